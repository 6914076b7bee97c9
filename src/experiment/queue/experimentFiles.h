// The experiment folder and the experiment files: the data location (Path,
// the text-file and automatic-save choices, the carrier frequency), the
// Save command, the folder's files (data, log, the source with the values
// in use, the experiment file, copies of the gate and imported files)
// written all or nothing, and the loading of an experiment file, which
// compiles and transfers its program and sets the options and arrays it
// records. The run asks it to save at the end of a run that is saved.
#pragma once

#include <functional>
#include <string>

#include "data/dataFiles.h"
#include "experiment/acquisition/acquisitionContext.h"
#include "experiment/acquisition/acquisitionOptions.h"
#include "experiment/acquisition/runControl.h"
#include "experiment/queue/experimentFile.h"

namespace mirvale {

// What the experiment files tell the window besides their controls.
class TExperimentFilesView {
 public:
  virtual ~TExperimentFilesView() = default;
  // A message box with one OK button (why a save or a load failed).
  virtual void showMessage(const std::string& text) = 0;
  // A Yes/No question ("… already exists. Overwrite?"); the answer comes
  // through the callback.
  virtual void ask(const std::string& text, std::function<void(bool yes)> answered) = 0;
};

class TExperimentFiles : private TAcquisitionService {
 public:
  TExperimentFiles(TAcquisitionContext& shared, TExperimentFilesView& view, TRunControl& run,
                   TAcquisitionOptions& options);

  // The Save command of the data location.
  void saveDataNow();
  // "Path" with the name chosen in the save dialog: the data go into a
  // folder of that name (without extension) beside it.
  void setDataFolder(const std::string& chosen);
  // "Save a text data file (.dat)".
  void setTextDataSaved(bool checked);
  // "Automatic data save": every finished run is saved as an experiment folder.
  void setAutomaticDataSave(bool checked);
  // The carrier frequency field (MHz) as typed; it goes into the data's
  // parameter file as it stands and is read as a number when saved.
  void editCarrierFrequency(const std::string& text);
  // "Load Experiment" with the chosen file; a failure is shown.
  void chooseAndLoadExperiment(const std::string& file);
  // Writes the experiment folder; a failure is shown and returned. Nothing
  // is written when a field of the experiment file does not parse.
  TFileStatus saveExperimentFolder();
  // The settings of the controls as the experiment file records them.
  TFileStatus captureExperiment(TExperimentRecord& record) const;
  // Loads, compiles, transfers and applies an experiment file; an empty
  // text on success, else why not ("File does not exist.").
  std::string loadExperiment(const std::string& file);
  // The editor takes the file; false (and the reason shown) when it
  // cannot be read.
  bool loadPulseProgram(const std::string& path);
  // Compile & Transfer of the editor's file; false when it did not compile.
  bool compileAndTransfer();

 private:
  // The experiment folder written with the data set `dataName` replacing a
  // set of that name (replace) or not; see saveExperimentFolder.
  TFileStatus writeExperimentFolder(int landing);

  TExperimentFilesView& FView;
  TRunControl& FRun;
  TAcquisitionOptions& FOptions;
  // While a failed save's set is saved into a folder of the user's.
  std::string FRescueFolder;
};

}  // namespace mirvale
