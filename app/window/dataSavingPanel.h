// The data-saving controls of the "Experiments" page: "Path" with the data
// folder it chose, the data "Save", "Save a text data file (.dat)",
// "Automatic data save", the carrier frequency field and "Load
// Experiment". Every event goes to the main controller.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "experiment/workspace/ppgWorkspace.h"
#include "window/bindings.h"

class QLineEdit;

namespace mirvale {

class TMainController;

class TDataSavingPanel : public QWidget {
  Q_OBJECT
 public:
  // The window's file dialog: chosen(full name, or empty when cancelled).
  using TChooser = std::function<void(TWorkspaceDialog, const std::string& folder, const std::string& name,
                                      std::function<void(const std::string& chosen)> chosen)>;
  TDataSavingPanel(TMainController& main, TBindings& bindings, TChooser choose, QWidget* parent = nullptr);
  // The folder and carrier fields as the controller holds them (after a
  // path was chosen or an experiment loaded, here or by the job queue).
  void showFields();

  void pathButtonClick();
  void chooseAndLoadExperiment();

 private:
  TMainController& FMain;
  TChooser FChoose;
  QLineEdit *FDirectory, *FCarrier;
};

}  // namespace mirvale
