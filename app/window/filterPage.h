// The "Digital Filter" page beside the acquisition plot: the receiver's
// filter switched on and off, its cutoff set automatically from the dwell
// time or by hand on the track bar, and the pages below showing the
// frequency response, the impulse response and the coefficient words sent
// to the receiver ("RCVR Com."). Every event goes to the page controller.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "experiment/acquisition/filterPage.h"
#include "filter/filterPlotCanvas.h"

class QRadioButton;
class QGroupBox;
class QSlider;
class QLabel;
class QTabWidget;
class QPlainTextEdit;

namespace mirvale {

// One of the filter's pictures, drawn through the Qt canvas for the
// widget's own size whenever it is painted.
class TFilterPlotWidget : public QWidget {
  Q_OBJECT
 public:
  TFilterPlotWidget(std::function<TFilterPlot(int, int)> plot, QWidget* parent = nullptr);
  // The picture at the widget's present size.
  QImage picture() const;
  QSize sizeHint() const override { return {300, 220}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<TFilterPlot(int, int)> FPlot;
};

class TFilterPage : public QWidget, public TFilterView {
  Q_OBJECT
 public:
  explicit TFilterPage(TMainController& main, QWidget* parent = nullptr);
  ~TFilterPage() override;

  TFilterPageController& controller() { return *FController; }
  // Every control shown as the controller holds it now.
  void showAll();

  // TFilterView.
  void controlChanged(TFilterControlId id, const TControl& state) override;
  void redrawFilterPlots() override;

 private:
  QWidget* widgetOf(TFilterControlId id) const;

  QRadioButton *FOn, *FOff, *FAuto, *FManual;
  QGroupBox* FCutoffGroup;
  QSlider* FTrackBar;
  QLabel* FCutoffLabel;
  QTabWidget* FResponsePages;
  TFilterPlotWidget *FResponse, *FCoeff;
  QPlainTextEdit* FMemo;
  std::unique_ptr<TFilterPageController> FController;
};

}  // namespace mirvale
