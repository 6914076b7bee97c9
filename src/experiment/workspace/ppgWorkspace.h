// The pulse-program workspace: the "PPG Editor" page with its file
// commands and "Recent Files" history, Compile and Compile & Transfer, the
// "Compiled PPG" page with its channel list and export, and the
// "Modulation" page that expands one template line over rows of
// parameters. Like the acquisition pages it keeps the state of its
// controls and panes as plain data and tells the view of every change;
// file dialogs and questions are asked through the view before a command
// changes anything.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/pageControls.h"

namespace mirvale {

class TMainController;
struct TConfiguration;

enum class TWorkspaceControlId : int {
  newButton,                 // "New"
  openButton,                // "Open"
  ppgSaveBtn,                // "Save"
  saveAsButton,              // "Save As"
  compileAndTransferButton,  // "Compile & Transfer"
  currentFileNameLabel,      // the file-name bar above the editor
  editorStatusBar,           // first panel: "line : column"
  historyList,               // items: one caption per entry; itemIndex: selection
  CHListView,                // items "CH1" …; itemIndex: the channel shown
  CHListHint,                // text: the hint above the channel list
  exportButton,              // "Export to File"
  seqEdit,                   // the template line, "ppg Line"
  count
};
constexpr std::size_t kWorkspaceControlCount = static_cast<std::size_t>(TWorkspaceControlId::count);

enum class TWorkspacePaneId : int {
  PPGMemo,           // the editor text
  errorMessageMemo,  // "Error(s)": compiler messages, red; the success line, green
  WarningsMemo,
  compiledPPGMemo,   // one channel's compiled program
  modParamsMemo,     // rows of parameter values
  modSeqMemo,        // the expanded lines
  count
};
constexpr std::size_t kWorkspacePaneCount = static_cast<std::size_t>(TWorkspacePaneId::count);

enum class TTextColour { black, red, green, navy };

struct TWorkspacePane {
  std::vector<std::string> lines;
  TTextColour colour = TTextColour::black;
};

enum class TWorkspacePage { editorPage, compiledPPGPage, errorsTab };

// The file dialogs of the workspace; each starts in a folder with a name
// filled in.
// The window's file dialogs. The last three belong to the Experiments page:
// the data folder ("Path"), "Load Experiment" and "Add job".
enum class TWorkspaceDialog {
  openPPG,
  savePPGAs,
  exportCompiled,
  openModParams,
  saveModSeq,
  setDataPath,
  loadExperiment,
  addJob
};

// What the workspace shows: its dialogs, its controls (TPageView), its
// panes replaced as a whole, its file dialogs and the pages it brings to
// the front.
class TWorkspaceView : public TDialogs, public TPageView<TWorkspaceControlId> {
 public:
  // The dialog starts in `folder` with `fileName` filled in; chosen gets
  // the chosen file's full name, or empty when the dialog was cancelled,
  // once, later or at once, on the main thread.
  virtual void chooseFile(TWorkspaceDialog dialog, const std::string& folder, const std::string& fileName,
                          std::function<void(const std::string& chosen)> chosen) = 0;
  // A pane was replaced as a whole; edits the user types are not echoed.
  virtual void workspacePaneChanged(TWorkspacePaneId id, const TWorkspacePane& pane) = 0;
  virtual void showWorkspacePage(TWorkspacePage page) = 0;
  // The editor page in front with the caret at the start of that line
  // (from 1), scrolled into view.
  virtual void showEditorLine(int line) = 0;
  // The editor's text became different from its file, or the same again.
  virtual void editorModifiedChanged(bool /*modified*/) {}
};

// The source line an error report of the compiler names, when it is one of
// the compiled file itself ("[ERROR (n) AT LINE m] : …"); 0 otherwise (an
// imported file's report, the success line).
int errorReportLine(const std::string& report);

class TWorkspaceController {
 public:
  // The main controller holds the compiled program, the file name of the
  // editor and the acquisition side; it must outlive the workspace.
  TWorkspaceController(TWorkspaceView& view, TMainController& main);
  ~TWorkspaceController();
  TWorkspaceController(const TWorkspaceController&) = delete;
  TWorkspaceController& operator=(const TWorkspaceController&) = delete;

  const TControl& control(TWorkspaceControlId id) const { return FPage.control(id); }
  const TWorkspacePane& pane(TWorkspacePaneId id) const { return FPanes[static_cast<std::size_t>(id)]; }
  const std::vector<std::string>& history() const { return FHistory; }
  const std::string& ppgFolder() const { return FPPGFolder; }
  bool editorFileDefined() const { return FEditorFileDefined; }
  bool modified() const { return FModified; }

  // Takes the history and the pulse-program folder from nmr.ini at start,
  // and gives them back for the write at exit.
  void startUp(const TConfiguration& config);
  void shutDown(TConfiguration& config) const;

  // --- "PPG Editor"
  void newProgram();
  void chooseAndOpenProgram();
  void saveProgram();
  void saveProgramAs();
  // The user edited the text; the view already shows it.
  void editProgramText(std::vector<std::string> lines);
  // Caret after a click or key release, line and column from 1.
  void PPGMemoCaretMoved(int line, int column);
  // Loads a file into the editor; false (and the reason shown) when it
  // cannot be read.
  bool loadPulseProgram(const std::string& fileName);

  // --- "Recent Files"
  // A click on row `row` (selects it, then opens that file).
  void openRecentProgram(int row);
  // The selection alone, as a right click before the pop-up menu makes it.
  void selectRecentProgram(int row);
  // The pop-up menu's "Close".
  void closeRecentFiles();

  // --- compile
  void compileProgram();
  // A double click on row `row` of the error pane: an error of the
  // compiled file shows its line in the editor.
  void showErrorLine(int row);
  void compileAndTransferProgram();

  // --- "Compiled PPG"
  void showCompiledChannel(int row);
  void exportCompiledProgram();

  // --- "Modulation"
  void openModulationParameters();
  void clearModulationParameters();
  void clearModulationSequence();
  void editModulationParameters(std::vector<std::string> lines);
  void editModulationSequence(const std::string& text);
  void mapModulation();
  void saveModulationSequence();

 private:
  TControl& ctl(TWorkspaceControlId id) { return FPage.edit(id); }
  void changed(TWorkspaceControlId id) { FPage.changed(id); }
  void setEnabled(TWorkspaceControlId id, bool enabled) { FPage.setEnabled(id, enabled); }
  void setCaption(TWorkspaceControlId id, const std::string& caption) { FPage.setCaption(id, caption); }
  void setText(TWorkspaceControlId id, const std::string& text) { FPage.setText(id, text); }
  void setPane(TWorkspacePaneId id, std::vector<std::string> lines, TTextColour colour = TTextColour::black);
  void setCompileEnabled(bool enabled);

  std::string& editorFileName();
  // The history list shown with `selected` as its selection.
  void showHistory(int selected);
  void insertHistoryFront(const std::string& fileName);
  int historyRowOf(const std::string& fileName) const;
  // Reads the file into the editor; false with the reason shown.
  bool readIntoEditor(const std::string& fileName);
  // Runs go() at once when the text is not modified, else after Yes to
  // the question (its text; by default "… has been modified. Are you sure
  // to discard it?"). No changes nothing.
  void afterDiscard(std::function<void()> go, const std::string& question = "");
  // The answer's callback does nothing once the workspace is gone.
  std::function<void(bool)> onYes(std::function<void()> go);
  void openFromHistory(int selected);
  void closeHistoryEntry(int selected);
  void newText();
  void saveAs(const std::string& chosen);
  // Loads the history entry at `row` without changing the history order.
  bool loadHistoryEntry(int row);
  void clearEditor();
  bool writeEditorTo(const std::string& fileName);

  TWorkspaceView& FView;
  TMainController& FMain;
  TPageControls<TWorkspaceControlId> FPage;
  std::array<TWorkspacePane, kWorkspacePaneCount> FPanes;
  std::vector<std::string> FHistory;
  std::string FPPGFolder;
  bool FEditorFileDefined = false;
  bool FModified = false;
  // Sets FModified and tells the view when it changes.
  void setModified(bool modified);
  // Cleared when the workspace goes; an answer that comes later checks it.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace mirvale
