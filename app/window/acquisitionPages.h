// The pages of the acquisition side: the "NMR" page (run controls, the
// acquisition plot with its display controls, and the terminal and
// information panel below it), and the "Variables", "Array" and "Options"
// tabs beside the plot. Each forwards its events to the main controller's
// handler of the same name and shows the control states it keeps.
#pragma once

#include <QPointer>
#include <QWidget>

#include "window/bindings.h"
#include "window/filterPage.h"

class QTabWidget;
class QPlainTextEdit;
class QPushButton;
class QCheckBox;
class QRadioButton;
class QSlider;
class QScrollBar;

namespace mirvale {

class TMainController;
class TAcqPlotWidget;
class TFIDChooser;
class TGPIBPage;

// "Display option" and "Scale" of the acquisition plot: the parts shown,
// the polar plot, the scale mode with "+" and "-", the vertical offset and
// the range bars with "Fix plot range".
class TPlotControls : public QWidget {
  Q_OBJECT
 public:
  TPlotControls(TMainController& main, TBindings& bindings, QWidget* parent = nullptr);
  QScrollBar* offsetBar() const { return FOffset; }

 private:
  QCheckBox *FReal, *FImag, *FAbs, *FPolar, *FFixRange;
  QRadioButton *FReceiverScale, *FDataScale, *FManualScale;
  QPushButton *FPlus, *FMinus;
  QScrollBar* FOffset;
  QSlider *FIni, *FFin;
};

// The terminal and information panel below the plot (InterfacePanel).
class TInterfacePanel : public QWidget {
  Q_OBJECT
 public:
  TInterfacePanel(TMainController& main, TBindings& bindings, QWidget* parent = nullptr);
  QTabWidget* tabs() const { return FTabs; }
  QPlainTextEdit* ppgTerminal() const { return FPPGTerminal; }
  QPlainTextEdit* receiverTerminal() const { return FRcvrTerminal; }
  // The GPIB terminal page goes when no GPIB instrument is used.
  void removeGPIBPage();
  TGPIBPage* gpibPage() const { return FGPIBPage; }

 private:
  QTabWidget* FTabs;
  QPlainTextEdit *FPPGTerminal, *FRcvrTerminal;
  TGPIBPage* FGPIBPage;
};

class TVariablesPage : public QWidget {
  Q_OBJECT
 public:
  TVariablesPage(TMainController& main, TBindings& bindings, QWidget* parent = nullptr);
};

class TArrayPage : public QWidget {
  Q_OBJECT
 public:
  TArrayPage(TMainController& main, TBindings& bindings, QWidget* parent = nullptr);
};

class TOptionsPage : public QWidget {
  Q_OBJECT
 public:
  TOptionsPage(TMainController& main, TBindings& bindings, QWidget* parent = nullptr);
};

class TNMRPage : public QWidget {
  Q_OBJECT
 public:
  TNMRPage(TMainController& main, TBindings& bindings, QWidget* parent = nullptr);
  TAcqPlotWidget* plot() const { return FPlot; }
  TPlotControls* plotControls() const { return FPlotControls; }
  TInterfacePanel* interfacePanel() const { return FInterface; }
  // The tabs beside the plot: "Variables", "Array", "Options" and the
  // places of the pages still to come.
  QTabWidget* sideTabs() const { return FSideTabs; }
  TFilterPage* filterPage() const { return FFilter; }
  // "Style setting" under the plot; the window opens the style settings.
  QPushButton* styleSetButton() const { return FStyleSet; }
  // "Hide interface" / "Show interface".
  void ShowHideInterfaceButtonClick();

 private:
  TMainController& FMain;
  TAcqPlotWidget* FPlot;
  TPlotControls* FPlotControls;
  TFIDChooser* FFIDChooser;
  TInterfacePanel* FInterface;
  QTabWidget* FSideTabs;
  // Goes before the controllers do (TMainWindow::releasePages).
  QPointer<TFilterPage> FFilter;
  QPushButton* FShowHide;
  QPushButton* FStyleSet;
  int FArrayTab = -1;
};

}  // namespace mirvale
