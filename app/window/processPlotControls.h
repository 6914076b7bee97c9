// The controls under and beside the process plot of the "Data Process"
// page ("Display option", "Scale", the range bars with "Fix plot range",
// the vertical offset bar), the progress of an operation that runs off the
// main thread with its "Cancel", and the phase fields turned by the wheel
// or the arrow keys. Each forwards to the page's controller and shows the
// state the controller keeps.
#pragma once

#include <QObject>
#include <QWidget>
#include <map>

#include "experiment/dataprocess/dataProcessPage.h"

class QHBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QSlider;

namespace mirvale {

class TProcessPlotControls : public QWidget, public TPageView<TProcessPlotControlId> {
  Q_OBJECT
 public:
  // The page detaches the plot controller from it before the controller
  // goes.
  TProcessPlotControls(TDataProcessController& page, QWidget* parent = nullptr);
  ~TProcessPlotControls() override;

  QCheckBox* autoScale() const { return FAutoScale; }
  // The vertical offset bar, placed beside the plot by the page.
  QScrollBar* offsetBar() const { return FOffset; }
  // Puts a widget at the end of the row of the display and scale choices.
  void addToDisplayRow(QWidget* w);
  QSlider* iniBar() const { return FIni; }
  QSlider* finBar() const { return FFin; }
  // An operation running off the main thread.
  void showProgress(const std::string& name, std::uint64_t done, std::uint64_t total);
  void hideProgress();

  void controlChanged(TProcessPlotControlId id, const TControl& state) override;

 private:
  QHBoxLayout* FDisplayRow = nullptr;
  std::map<TProcessPlotControlId, QWidget*> FBound;
  QCheckBox* FAutoScale;
  QScrollBar* FOffset;
  QSlider* FIni;
  QSlider* FFin;
  QWidget* FProgressRow;
  QLabel* FProgressLabel;
  QProgressBar* FProgress;
  QPushButton* FCancel;
};

// The angle field of a phase correction: while it has the focus, the wheel
// and the up and down keys turn the phase in small steps (Shift: a tenth,
// Ctrl: ten times), the spectrum following at once; leaving the field
// records the angle turned.
class TPhaseFieldFilter : public QObject {
 public:
  TPhaseFieldFilter(QLineEdit* field, TProcessMode mode, TDataProcessController& page);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void turn(int steps, Qt::KeyboardModifiers modifiers);

  QLineEdit* FField;
  TProcessMode FMode;
  TDataProcessController& FPage;
  // Wheel angles below one notch add up (touch pads send small ones).
  int FWheelEighths = 0;
};

}  // namespace mirvale
