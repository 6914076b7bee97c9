/*
 * Lays out the display, scale and range controls of the process plot and ties them to the plot
 * controller, then gives the phase fields their wheel and key handling. A user's action calls the
 * controller; its answer returns through controlChanged(), which finds the widget by id in FBound.
 * Where the controller may settle on another value than the one asked for, the widget is set again
 * from the controller's state. The phase filter works on the field's text: it turns the angle in
 * steps, applies it on Enter and commits it when the focus leaves.
 */
#include "window/processPlotControls.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "window/controlMirror.h"

namespace mirvale {

namespace {

// A wheel notch is 120 eighths of a degree of the wheel.
constexpr int kWheelNotch = 120;

}  // namespace

TProcessPlotControls::TProcessPlotControls(TDataProcessController& page, QWidget* parent)
    : QWidget(parent) {
  setObjectName("processPlotControls");
  using Id = TProcessPlotControlId;
  TProcessPlotController& plot = page.plot();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  auto* range = new QHBoxLayout;
  FIni = named(new QSlider(Qt::Horizontal, this), "ProcIniTrackBar");
  FFin = named(new QSlider(Qt::Horizontal, this), "ProcFinTrackBar");
  auto* fix = named(new QCheckBox("Fix plot range", this), "procFixPlotRangeCheckBox");
  range->addWidget(FIni, 1);
  range->addWidget(FFin, 1);
  range->addWidget(fix);
  layout->addLayout(range);

  auto* row = new QHBoxLayout;
  auto* display = new QGroupBox("Display option", this);
  auto* d = new QHBoxLayout(display);
  d->setContentsMargins(6, 2, 6, 2);
  auto* real = named(new QCheckBox("Real", display), "procRealCheckBox");
  auto* imag = named(new QCheckBox("Imag", display), "procImagCheckBox");
  auto* abs = named(new QCheckBox("Abs", display), "procAbsCheckBox");
  auto* polar = named(new QCheckBox("Polar plot", display), "procPolarPlotCheckBox");
  for (QCheckBox* b : {real, imag, abs, polar}) d->addWidget(b);
  row->addWidget(display);

  auto* scale = new QGroupBox("Scale", this);
  auto* s = new QHBoxLayout(scale);
  s->setContentsMargins(6, 2, 6, 2);
  FAutoScale = named(new QCheckBox("Auto Scale", scale), "processAutoScaleCheckBox");
  auto* plus = named(new QPushButton("+", scale), "procPlusButton");
  auto* minus = named(new QPushButton("-", scale), "procMinusButton");
  for (QPushButton* b : {plus, minus}) b->setFixedWidth(28);
  s->addWidget(FAutoScale);
  s->addWidget(plus);
  s->addWidget(minus);
  row->addWidget(scale);
  // The stretch takes the spare width, so widgets that addToDisplayRow() adds later stand at the
  // far end of the row.
  row->addStretch(1);
  layout->addLayout(row);
  FDisplayRow = row;

  // While an operation runs off the main thread: its name, how far it has
  // come and a way to stop it.
  FProgressRow = new QWidget(this);
  auto* p = new QHBoxLayout(FProgressRow);
  p->setContentsMargins(0, 0, 0, 0);
  FProgressLabel = named(new QLabel(FProgressRow), "operationProgressLabel");
  FProgress = named(new QProgressBar(FProgressRow), "operationProgressBar");
  FCancel = named(new QPushButton("Cancel", FProgressRow), "cancelOperationButton");
  p->addWidget(FProgressLabel);
  p->addWidget(FProgress, 1);
  p->addWidget(FCancel);
  FProgressRow->hide();
  layout->addWidget(FProgressRow);

  // Made without a parent, because it belongs to none of the layouts here: the page fetches it
  // through offsetBar() and places it.
  FOffset = named(new QScrollBar(Qt::Vertical), "procVOffsetScrollBar");
  FOffset->setToolTip("Vertical offset of the zero line");

  // Filled before setView(), since controlChanged() looks widgets up here and ignores an id that
  // is missing. The Auto Scale box is not in the map, so this path does not update it.
  FBound = {{Id::realCheckBox, real},       {Id::imagCheckBox, imag},         {Id::absCheckBox, abs},
            {Id::polarPlotCheckBox, polar}, {Id::plusButton, plus},           {Id::minusButton, minus},
            {Id::vOffsetScrollBar, FOffset}, {Id::ProcIniTrackBar, FIni},     {Id::ProcFinTrackBar, FFin},
            {Id::fixPlotRangeCheckBox, fix}};
  plot.setView(this);
  // The starting state is written before the signals are connected, so setting the widgets up does
  // not call back into the controller.
  for (const auto& [id, w] : FBound) mirrorControl(w, plot.control(id));

  // Reads the state back after a request, so the widget shows what the controller kept rather than
  // what was clicked or dragged.
  auto resync = [this, &plot](Id id) { controlChanged(id, plot.control(id)); };
  for (auto [box, id] : {std::pair{real, Id::realCheckBox}, std::pair{imag, Id::imagCheckBox},
                         std::pair{abs, Id::absCheckBox}})
    connect(box, &QCheckBox::clicked, this, [&plot, resync, id](bool on) {
      plot.showProcessPart(id, on);
      resync(id);
    });
  // clicked comes from the user's action and not from setChecked(), so showing a state in a check
  // box does not send it back as a new request.
  connect(polar, &QCheckBox::clicked, this, [&plot](bool on) { plot.setProcessPolarPlot(on); });
  connect(fix, &QCheckBox::clicked, this, [&plot](bool on) { plot.fixProcessPlotRange(on); });
  connect(FAutoScale, &QCheckBox::clicked, this, [&page, &plot](bool on) {
    // Auto Scale is held in two places, the page's controls and the plot controller, and both have
    // to be told.
    page.setChecked(TProcessControlId::autoScaleCheckBox, on);
    plot.setAutoScale(on);
  });
  connect(plus, &QPushButton::clicked, this, [&plot] { plot.scaleUp(); });
  connect(minus, &QPushButton::clicked, this, [&plot] { plot.scaleDown(); });
  connect(FOffset, &QScrollBar::valueChanged, this, [&plot](int v) { plot.setVerticalOffset(v); });
  // The controller may hold a bar back (a range of at least one point); the
  // bar then shows where it stopped.
  connect(FIni, &QSlider::valueChanged, this, [&plot, resync](int v) {
    plot.setFirstPointShown(v);
    resync(Id::ProcIniTrackBar);
  });
  connect(FFin, &QSlider::valueChanged, this, [&plot, resync](int v) {
    plot.setLastPointShown(v);
    resync(Id::ProcFinTrackBar);
  });
  connect(FCancel, &QPushButton::clicked, this, [&page] { page.cancelOperation(); });
}

TProcessPlotControls::~TProcessPlotControls() = default;

void TProcessPlotControls::controlChanged(TProcessPlotControlId id, const TControl& state) {
  auto it = FBound.find(id);
  if (it != FBound.end()) mirrorControl(it->second, state);
}

void TProcessPlotControls::showProgress(const std::string& name, std::uint64_t done, std::uint64_t total) {
  FProgressLabel->setText(qs(name));
  if (total == 0) {
    // Nothing reported yet: a busy bar.
    FProgress->setRange(0, 0);
  } else {
    // Also ends the busy display, whose range is 0 to 0. Progress is counted in thousandths: 50 of
    // 200 gives 250, and a count past the total is held at 1000.
    FProgress->setRange(0, 1000);
    FProgress->setValue(static_cast<int>(std::min<std::uint64_t>(1000, done * 1000 / total)));
  }
  FProgressRow->show();
}

void TProcessPlotControls::hideProgress() { FProgressRow->hide(); }

// ------------------------------------------------------------ phase fields

TPhaseFieldFilter::TPhaseFieldFilter(QLineEdit* field, TProcessMode mode, TDataProcessController& page)
    : QObject(field), FField(field), FMode(mode), FPage(page) {
  // The field is also the filter's parent, so the filter is deleted along with it.
  field->installEventFilter(this);
  field->setToolTip("Mouse wheel or up/down keys: turn the phase in steps of 1 degree (Shift: 0.1, Ctrl: 10)");
}

void TPhaseFieldFilter::turn(int steps, Qt::KeyboardModifiers modifiers) {
  double step = TInteractivePhase::kStepDeg;
  // Shift and Ctrl together cancel out and leave the normal step.
  if (modifiers & Qt::ShiftModifier) step /= 10;
  if (modifiers & Qt::ControlModifier) step *= 10;
  // The text shown goes in as the starting angle, and the text returned becomes the new one.
  FField->setText(qs(FPage.phasing().step(FMode, ss(FField->text()), steps, step)));
}

bool TPhaseFieldFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched != FField) return false;
  switch (event->type()) {
    case QEvent::Wheel: {
      // Without the focus the event goes on to its usual handling, so scrolling over the field
      // does not turn the phase by accident.
      if (!FField->hasFocus()) return false;
      auto* wheel = static_cast<QWheelEvent*>(event);
      FWheelEighths += wheel->angleDelta().y();
      // Whole notches are taken out and the rest is kept: three moves of 50 add up to 150, which
      // gives one step and leaves 30. Division rounds toward zero, so -150 gives one step down and
      // leaves -30.
      const int notches = FWheelEighths / kWheelNotch;
      FWheelEighths -= notches * kWheelNotch;
      if (notches != 0) turn(notches, wheel->modifiers());
      // Taken even when no full notch has been reached, because the angle has already been added
      // to the sum.
      return true;
    }
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Enter applies the angle shown (the one turned by hand, or one
        // typed) and the field starts again from 0; a refused angle stays
        // for the user to mend.
        const TApplyResult r = FPage.applyOperation(FMode, {TParameterValue{0, ss(FField->text())}});
        if (r.outcome != TApplyOutcome::refused && r.outcome != TApplyOutcome::failed) FField->setText("0");
        return true;
      }
      // Other keys go on to the field, so an angle can be typed as usual.
      if (key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) return false;
      turn(key->key() == Qt::Key_Up ? 1 : -1, key->modifiers());
      return true;
    }
    case QEvent::FocusOut:
      // Drops a partial notch, so it does not count toward the first step after the field is
      // entered again.
      FWheelEighths = 0;
      // The field returns to 0 only if commit() reports true; otherwise its text stays as it is.
      if (FPage.phasing().commit(FMode)) FField->setText("0");
      // The event is passed on, because the line edit has its own work to do when it loses the
      // focus.
      return false;
    default: return false;
  }
}

void TProcessPlotControls::addToDisplayRow(QWidget* w) { FDisplayRow->addWidget(w); }

}  // namespace mirvale
