/*
 * Shows which FID a plot displays and reports the user's choice through the callbacks, turning the
 * 0-based index outside into a number from 1 in the box: showFID(2, 5) gives the range 1 to 5 with
 * 3 shown, and choosing 4 calls onChosen(3).
 */
#include "window/fidChooser.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>

namespace mirvale {

TFIDChooser::TFIDChooser(const QString& name, QWidget* parent)
    : QWidget(parent), FBox(new QSpinBox(this)), FOf(new QLabel(this)) {
  setObjectName(name);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(new QLabel("FID", this));
  FBox->setObjectName(name + "SpinBox");
  // Typing 12 reports 12 once, when the entry is finished, not 1 and then 12.
  FBox->setKeyboardTracking(false);
  row->addWidget(FBox);
  FOf->setObjectName(name + "Count");
  row->addWidget(FOf);
  auto* stacked = new QCheckBox("Stacked", this);
  stacked->setObjectName(name + "Stacked");
  stacked->setToolTip("Every FID one above the other, the first at the bottom");
  row->addWidget(stacked);
  connect(stacked, &QCheckBox::toggled, this, [this](bool on) {
    if (onStacked) onStacked(on);
  });
  showFID(0, 0);
  connect(FBox, &QSpinBox::valueChanged, this, [this](int v) {
    if (onChosen && v >= 1) onChosen(static_cast<std::uint32_t>(v - 1));
  });
}

void TFIDChooser::showFID(std::uint32_t k, std::uint32_t n) {
  // setRange and setValue can both emit valueChanged; unblocked, a plot telling what it drew would
  // get it back as a new choice.
  const QSignalBlocker blocker(FBox);
  FBox->setRange(n > 0 ? 1 : 0, static_cast<int>(n));
  FBox->setValue(n > 0 ? static_cast<int>(k + 1) : 0);
  FBox->setEnabled(n > 1);
  FOf->setText("of " + QString::number(n));
}

}  // namespace mirvale
