/*
 * Builds the form and passes the text of its fields to the panel as typed, without parsing or
 * checking it here. Each button makes one panel call and then runs showResult, which reads the
 * panel's lines again, so the refresh has to follow the call.
 */
#include "window/arrayFitGroup.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "window/controlMirror.h"

namespace mirvale {

// The panel is held by reference and used on every click, so it must outlive this widget.
TArrayFitGroup::TArrayFitGroup(TArrayFitPanel& panel, QWidget* parent) : QWidget(parent), FPanel(panel) {
  setObjectName("arrayFitGroup");
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  FModel = named(new QComboBox(this), "fitModelComboBox");
  for (TFitModel m : {TFitModel::t1Inversion, TFitModel::t1Saturation, TFitModel::t2, TFitModel::nutation,
                      TFitModel::exponential}) {
    // The visible text joins name and formula, while the item data holds the name alone. Fit
    // passes on the data, so the wording shown can change without affecting it.
    FModel->addItem(qs(std::string(fitModelName(m)) + "   " + fitModelFormula(m)), qs(fitModelName(m)));
  }
  FPoint = named(new QLineEdit(this), "fitPointEdit");
  // A placeholder is only displayed: a field left empty reaches the panel as an empty string, not
  // as "0".
  FPoint->setPlaceholderText("0");
  FPoint->setToolTip("The point of each FID taken, counted from 0");
  FRegion = named(new QLineEdit(this), "fitRegionEdit");
  FRegion->setPlaceholderText("FROM:TO");
  FRegion->setToolTip("Instead of one point, the sum of the points FROM to TO (the integral of a line)");
  FScale = named(new QLineEdit(this), "fitScaleEdit");
  FScale->setPlaceholderText("1");
  FScale->setToolTip("Multiplies the variable's values: 2 when the arrayed delay is half the echo time");
  form->addRow("Model", FModel);
  form->addRow("Point", FPoint);
  form->addRow("Region", FRegion);
  form->addRow("Scale of the variable", FScale);
  layout->addLayout(form);
  FFit = button("fitButton", "Fit", this);
  QPushButton* showCurve = button("fitShowButton", "Show", this);
  showCurve->setToolTip("Draws the chosen point of every FID against the arrayed variable, without a fit");
  QPushButton* clear = button("fitClearButton", "Clear", this);
  layout->addLayout(rowOf({FFit, showCurve, clear}));
  FResult = named(new QLabel(this), "fitResultLabel");
  FResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FResult->setWordWrap(true);
  layout->addWidget(FResult);
  layout->addStretch(1);
  connect(FFit, &QPushButton::clicked, this, [this] {
    FPanel.fit(ss(FModel->currentData().toString()), ss(FPoint->text()), ss(FRegion->text()), ss(FScale->text()));
    showResult();
  });
  connect(showCurve, &QPushButton::clicked, this, [this] {
    FPanel.show(ss(FPoint->text()), ss(FRegion->text()), ss(FScale->text()));
    showResult();
  });
  connect(clear, &QPushButton::clicked, this, [this] {
    FPanel.clear();
    showResult();
  });
}

void TArrayFitGroup::showResult() {
  QString text;
  // The break goes before a line once there is text, so "a" and "b" give two rows with no trailing
  // break. With no lines the label is emptied.
  for (const std::string& line : FPanel.resultLines()) text += (text.isEmpty() ? "" : "\n") + qs(line);
  FResult->setText(text);
}

}  // namespace mirvale
