// The tool tabs of the "Data Process" page that hold its commands besides
// the recorded operations: "Export / import" (amplitude and phase, Vnmr,
// Bruker), "Text data" (the text table), "Statictics" ("SNR"), "tentative"
// ("Get Field", "Save"), "Misc" (one point by hand), "Misc (2)" ("Alias",
// the noise generator, the data domain with the ppm axis) and "Return
// values" (the click read-out and "Array"). Each tab is a thin form over
// the core's TDataProcessCommands (experiment/dataProcessCommands.h).
#pragma once

#include <QObject>
#include <QWidget>
#include <map>
#include <vector>

#include "experiment/dataprocess/dataProcessCommands.h"
#include "window/controlMirror.h"

class QCheckBox;
class QPlainTextEdit;
class QTabWidget;

namespace mirvale {

class TAcqPlotWidget;

class TProcessCommandTabs : public QObject, public TProcessCommandsView {
  Q_OBJECT
 public:
  // Adds the tabs to `tabs` and takes the left clicks of `plot`.
  TProcessCommandTabs(TDataProcessController& page, QTabWidget* tabs, TAcqPlotWidget* plot);
  ~TProcessCommandTabs() override;

  TDataProcessCommands& commands() { return FCommands; }
  QWidget* returnValuesTab() const { return FReturnValues; }

  // TProcessCommandsView.
  void controlChanged(TProcessCommandId id, const TControl& state) override;
  void paneLineAdded(TProcessCommandPane pane, const std::string& line) override;
  void paneLastLineSet(TProcessCommandPane pane, const std::string& line) override;
  void paneFirstLineDeleted(TProcessCommandPane pane) override;
  void paneCleared(TProcessCommandPane pane) override;
  void showReturnValues() override;

 private:
  QWidget* exportImportTab();
  QWidget* textDataTab();
  QWidget* statisticsTab();
  QWidget* tentativeTab();
  QWidget* miscTab();
  QWidget* peaksAndIntegrals(QWidget* tab);
  QWidget* misc2Tab();
  QWidget* returnValuesPage();
  // A line edit whose typing goes to the field `id`.
  QWidget* field(TProcessCommandId id, const char* name, QWidget* parent);
  QPlainTextEdit* memo(TProcessCommandPane pane, const char* name, QWidget* parent);
  // A check box that shows the control `id` and sets it when clicked.
  QCheckBox* checkBox(TProcessCommandId id, const char* name, const QString& caption, QWidget* parent);
  void bind(TProcessCommandId id, QWidget* widget) { FBound[id].push_back(widget); }

  TDataProcessCommands FCommands;
  QTabWidget* FTabs;
  QWidget* FReturnValues = nullptr;
  std::map<TProcessCommandId, std::vector<QWidget*>> FBound;
  std::map<TProcessCommandPane, TPaneMirror> FPanes;
};

}  // namespace mirvale
