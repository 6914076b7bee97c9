/*
 * Turns the editor page's commands into file reads, file writes, compiler runs and pane updates. A
 * command first checks the state, then asks the view for any answer or file it needs, and finally
 * changes the fields and panes and tells the view. The editor's file name and the compiled program
 * live in the main controller's state, while the text, the history and the modified flag are kept
 * here. Compiling needs a text that has a file and no unsaved edits, because the compiler reads
 * the disk; the program it builds is handed to the main controller, from which transfer, channel
 * display and export take it.
 */
#include "experiment/workspace/ppgWorkspace.h"

#include <memory>

#include "common/textFile.h"
#include "compiler/channelExport.h"
#include "experiment/configuration/configuration.h"
#include "experiment/acquisition/mainController.h"

namespace mirvale {

namespace {

// The editor and the files it writes use the platform's line end.
constexpr const char* kLineEnd = "\n";

const char* kSaveFirst = "Please save the pulse program before compiling";
const char* kDiscardQuestion = "Are you sure to discard the current texts without saving?";

// The parameter is wide enough for U+3000, but rowTokens passes single bytes, so it matches that
// character's three bytes itself before it calls this.
bool isSeparator(char32_t c) { return c == U' ' || c == U'\b' || c == U'\u3000'; }

// Splits a row at blanks, backspaces and ideographic spaces (U+3000, three
// bytes in UTF-8); a token is a maximal run of other characters.
std::vector<std::string> rowTokens(const std::string& row) {
  // For example, "10  20" gives "10" and "20": the second blank finds the token empty, so a run of
  // separators adds no empty token.
  std::vector<std::string> tokens;
  std::string token;
  auto flush = [&] {
    if (!token.empty()) tokens.push_back(token);
    token.clear();
  };
  for (std::size_t i = 0; i < row.size();) {
    // Near the end of the row compare() sees fewer than three bytes and reports a difference, so
    // no bounds check is needed. The test must come before the single-byte one, because the three
    // bytes have to be skipped together.
    if (row.compare(i, 3, "\xE3\x80\x80") == 0) {
      flush();
      i += 3;
      continue;
    }
    if (isSeparator(static_cast<unsigned char>(row[i]))) {
      flush();
      ++i;
      continue;
    }
    // Bytes of other multi-byte characters are copied one at a time and come out unbroken in the
    // token.
    token += row[i++];
  }
  // The last token has no separator after it and would be lost without this flush.
  flush();
  return tokens;
}

// Strips blanks and control characters such as tabs and carriage returns from both ends. The cast
// to unsigned char matters where char is signed: UTF-8 bytes from 0x80 up would otherwise be
// negative and count as blanks. A row of blanks gives an empty string.
std::string trimmedRow(const std::string& row) {
  std::size_t b = 0, e = row.size();
  while (b < e && static_cast<unsigned char>(row[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(row[e - 1]) <= ' ') --e;
  return row.substr(b, e - b);
}

}  // namespace

int errorReportLine(const std::string& report) {
  static const std::string head = "[ERROR (";
  static const std::string at = ") AT LINE ";
  static const std::string tail = "] : ";
  // rfind with position 0 can match only at the start, so this is a prefix test that does not
  // search the rest of the text.
  if (report.rfind(head, 0) != 0) return 0;
  const std::size_t a = report.find(at, head.size());
  if (a == std::string::npos) return 0;
  std::size_t k = a + at.size();
  int line = 0;
  const std::size_t digits = k;
  // Source files are far shorter than a million lines.
  while (k < report.size() && k - digits < 7 && report[k] >= '0' && report[k] <= '9')
    line = line * 10 + (report[k++] - '0');
  // At most seven digits are read, so the number fits an int; an eighth digit fails the tail
  // comparison and the result is 0. k never passes the end of the report, so compare() does not
  // throw.
  if (k == digits || report.compare(k, tail.size(), tail) != 0) return 0;
  return line;
}

void TWorkspaceController::setModified(bool modified) {
  // The view hears only of real changes. editProgramText calls this for each edit, and without the
  // test every one would be reported.
  if (FModified == modified) return;
  FModified = modified;
  FView.editorModifiedChanged(modified);
}

TWorkspaceController::TWorkspaceController(TWorkspaceView& view, TMainController& main)
    : FView(view), FMain(main), FPage(&view) {
  // The starting values are written straight into the controls and panes, without changed() or
  // setPane().
  ctl(TWorkspaceControlId::ppgSaveBtn).enabled = false;
  ctl(TWorkspaceControlId::editorStatusBar).text = "1 : 1";
  ctl(TWorkspaceControlId::CHListHint).text =
      "Select the channel of \nwhich you want to \nview the complied pulse \nprogram.";
  FPanes[static_cast<std::size_t>(TWorkspacePaneId::errorMessageMemo)].colour = TTextColour::red;
  FPanes[static_cast<std::size_t>(TWorkspacePaneId::compiledPPGMemo)].colour = TTextColour::navy;
  // These hooks let the main controller reach the editor without knowing this class. They capture
  // this, so they must not outlive the workspace; the destructor removes them.
  FMain.programEditor.open = [this](const std::string& path) { return loadPulseProgram(path); };
  FMain.programEditor.modified = [this] { return FModified; };
  FMain.programEditor.compileAndTransfer = [this] { compileAndTransferProgram(); };
  FMain.programEditor.confirmDiscard = [this](std::function<void(bool)> answered) {
    if (!FModified) return answered(true);
    // A text that belongs to no file yet is asked about as New asks.
    const std::string& name = editorFileName();
    FView.ask(name.empty() ? kDiscardQuestion : fileNameOf(name) + " has been modified. Are you sure to discard it?",
              std::move(answered));
  };
  FMain.programEditor.compiledPatched = [this] {
    // Patching keeps the channel on display, so its text is built again from the changed tables.
    // With no channel selected the index is -1 and nothing is redrawn.
    const int shown = control(TWorkspaceControlId::CHListView).itemIndex;
    if (shown >= 0) showCompiledChannel(shown);
  };
}

TWorkspaceController::~TWorkspaceController() {
  *FAlive = false;
  // The hooks hold a pointer to this object, and the main controller outlives it, so a later call
  // through them would reach freed memory.
  FMain.programEditor = {};
}

void TWorkspaceController::startUp(const TConfiguration& config) {
  FHistory = config.editorHistory;
  // Only an oversized list is cut, and the cut drops entries from the back, where the oldest
  // insertions are.
  if (FHistory.size() > maxHistory) FHistory.resize(maxHistory);
  FPPGFolder = config.ppgFolder;
  FEditorFileDefined = false;
  showHistory(-1);
}

void TWorkspaceController::shutDown(TConfiguration& config) const {
  config.editorHistory = FHistory;
  config.ppgFolder = FPPGFolder;
}

// ------------------------------------------------------------ controls

void TWorkspaceController::setPane(TWorkspacePaneId id, std::vector<std::string> lines, TTextColour colour) {
  // Replaces text and colour together. The colour defaults to black, so a caller that wants a pane
  // to stay red or navy must pass that colour each time.
  TWorkspacePane& p = FPanes[static_cast<std::size_t>(id)];
  p.lines = std::move(lines);
  p.colour = colour;
  FView.workspacePaneChanged(id, p);
}

void TWorkspaceController::setCompileEnabled(bool enabled) { FMain.enableControl(TControlId::compileButton, enabled); }

// Returns a reference into the main controller's state, so assigning to it or clearing it renames
// the editor's file for the main controller too.
std::string& TWorkspaceController::editorFileName() { return FMain.state().editorFileName; }

// ------------------------------------------------------------- history

void TWorkspaceController::showHistory(int selected) {
  // Rebuilds every caption from FHistory, so rows of the control and indexes of FHistory stay the
  // same numbers. A selection outside the list becomes -1, meaning none.
  TControl& h = ctl(TWorkspaceControlId::historyList);
  h.items.clear();
  for (const std::string& f : FHistory) h.items.push_back(historyCaption(f));
  h.itemIndex = selected >= 0 && selected < static_cast<int>(FHistory.size()) ? selected : -1;
  changed(TWorkspaceControlId::historyList);
}

void TWorkspaceController::insertHistoryFront(const std::string& fileName) {
  FHistory.insert(FHistory.begin(), fileName);
  // The list is within its limit before the insertion, so it can be at most one entry too long and
  // a single pop_back is enough.
  if (FHistory.size() > maxHistory) FHistory.pop_back();
  showHistory(0);
}

int TWorkspaceController::historyRowOf(const std::string& fileName) const {
  for (std::size_t k = 0; k < FHistory.size(); ++k)
    if (FHistory[k] == fileName) return static_cast<int>(k);
  return -1;
}

void TWorkspaceController::selectRecentProgram(int row) {
  if (row < -1 || row >= static_cast<int>(FHistory.size())) row = -1;
  TControl& h = ctl(TWorkspaceControlId::historyList);
  if (h.itemIndex == row) return;
  h.itemIndex = row;
  changed(TWorkspaceControlId::historyList);
}

std::function<void(bool)> TWorkspaceController::onYes(std::function<void()> go) {
  // The shared flag is copied into the callback, so it can still be read after the workspace is
  // destroyed. Testing it comes before go(), which normally captures this.
  return [alive = FAlive, go = std::move(go)](bool yes) {
    if (yes && *alive) go();
  };
}

void TWorkspaceController::afterDiscard(std::function<void()> go, const std::string& question) {
  if (!FModified) return go();
  FView.ask(question.empty() ? fileNameOf(editorFileName()) + " has been modified. Are you sure to discard it?"
                             : question,
            onYes(std::move(go)));
}

bool TWorkspaceController::loadHistoryEntry(int row) {
  // The entry is copied so that it does not depend on FHistory during the calls below. Reading
  // comes first: when it fails, the file name, folder and Save button still describe the text that
  // stays in the editor.
  const std::string entry = FHistory[static_cast<std::size_t>(row)];
  if (!readIntoEditor(entry)) return false;
  editorFileName() = entry;
  FPPGFolder = directoryOf(entry);
  FEditorFileDefined = true;
  setEnabled(TWorkspaceControlId::ppgSaveBtn, false);
  setCaption(TWorkspaceControlId::currentFileNameLabel, entry);
  return true;
}

void TWorkspaceController::openRecentProgram(int row) {
  selectRecentProgram(row);
  const int selected = control(TWorkspaceControlId::historyList).itemIndex;
  if (selected < 0) return;
  // The file the editor holds already: the editor comes to the front.
  if (FHistory[static_cast<std::size_t>(selected)] == editorFileName())
    return FView.showWorkspacePage(TWorkspacePage::editorPage);
  // The name is copied because the entry may be erased just below, and because the question's
  // callback looks the file up again by name.
  const std::string entry = FHistory[static_cast<std::size_t>(selected)];
  if (!fileExists(entry)) {
    FView.showMessage("File " + entry + " does not exist.");
    FHistory.erase(FHistory.begin() + selected);
    showHistory(historyRowOf(editorFileName()));
    return;
  }
  if (!FModified) return openFromHistory(selected);
  // afterDiscard is not used here because No has work to do as well. With the editor's file in row
  // 0 and a click on row 2, the selection is already on 2 when the question appears, and No must
  // move it back to 0.
  FView.ask(fileNameOf(editorFileName()) + " has been modified. Are you sure to discard it?",
            [this, alive = FAlive, entry](bool yes) {
              if (!*alive) return;
              // The history may have changed while the question was open.
              const int row = historyRowOf(entry);
              if (!yes || row < 0) return showHistory(historyRowOf(editorFileName()));
              openFromHistory(row);
            });
}

void TWorkspaceController::openFromHistory(int selected) {
  // A failed read has been reported by readIntoEditor; the selection goes back to the file still
  // in the editor, or to none if that file is not listed.
  if (!loadHistoryEntry(selected)) return showHistory(historyRowOf(editorFileName()));
  // The program opened is shown in the editor.
  FView.showWorkspacePage(TWorkspacePage::editorPage);
}

void TWorkspaceController::closeRecentFiles() {
  const int selected = control(TWorkspaceControlId::historyList).itemIndex;
  if (selected < 0) return;
  const std::string entry = FHistory[static_cast<std::size_t>(selected)];
  // The entry is captured by name, since its row may be different, or gone, by the time the
  // question is answered.
  afterDiscard([this, entry] {
    const int row = historyRowOf(entry);
    if (row >= 0) closeHistoryEntry(row);
  });
}

void TWorkspaceController::closeHistoryEntry(int selected) {
  // Each pass removes one entry, so the loop ends with a file loaded or with an empty list. With
  // A, B, C listed and B closed, A is tried next; if A cannot be loaded it is removed too and C
  // follows.
  while (true) {
    FHistory.erase(FHistory.begin() + selected);
    if (FHistory.empty()) {
      showHistory(-1);
      clearEditor();
      return;
    }
    // The neighbour above takes over the selection; when the top row was removed, the entry that
    // moved up into row 0 does.
    selected = selected > 0 ? selected - 1 : 0;
    showHistory(selected);
    // An entry whose file has gone is reported and closed as well, so the
    // selection never rests on a file that is not the one shown.
    if (fileExists(FHistory[static_cast<std::size_t>(selected)])) {
      if (loadHistoryEntry(selected)) return;
    } else {
      FView.showMessage("File " + FHistory[static_cast<std::size_t>(selected)] + " does not exist.");
    }
  }
}

// -------------------------------------------------------------- editor

void TWorkspaceController::clearEditor() {
  // With no name and FEditorFileDefined false, Compile is refused and edits leave Save disabled
  // until the text gets a file through Save As or Open.
  editorFileName().clear();
  setCaption(TWorkspaceControlId::currentFileNameLabel, "");
  setPane(TWorkspacePaneId::PPGMemo, {});
  setModified(false);
  FEditorFileDefined = false;
  setEnabled(TWorkspaceControlId::ppgSaveBtn, false);
}

bool TWorkspaceController::readIntoEditor(const std::string& fileName) {
  // The pane and the flags are touched only after a successful read, so a failure leaves the
  // current text and its modified state as they were. The callers set the file name, folder and
  // Save button.
  auto lines = readTextLines(fileName);
  if (!lines) {
    FView.showMessage("Cannot open file \"" + fileName + "\".");
    return false;
  }
  setPane(TWorkspacePaneId::PPGMemo, std::move(*lines));
  setModified(false);
  setCompileEnabled(true);
  return true;
}

bool TWorkspaceController::loadPulseProgram(const std::string& name) {
  // The name stays valid whatever the current folder later is: it is shown,
  // kept in the history and in nmr.ini, and compiled from.
  const std::string fileName = absolutePath(name);
  if (!readIntoEditor(fileName)) return false;
  FPPGFolder = directoryOf(fileName);
  editorFileName() = fileName;
  FEditorFileDefined = true;
  setEnabled(TWorkspaceControlId::ppgSaveBtn, false);
  // A file already listed keeps its place and is not entered twice.
  if (historyRowOf(fileName) < 0) insertHistoryFront(fileName);
  setCaption(TWorkspaceControlId::currentFileNameLabel, fileName);
  return true;
}

void TWorkspaceController::editProgramText(std::vector<std::string> lines) {
  // Written directly instead of through setPane, because the view already shows this text and is
  // not to be sent it again.
  FPanes[static_cast<std::size_t>(TWorkspacePaneId::PPGMemo)].lines = std::move(lines);
  setModified(true);
  setCompileEnabled(true);
  // An enabled Save button also serves as the mark of unsaved edits that Compile checks. A text
  // without a file leaves it disabled; FEditorFileDefined blocks compiling in that case.
  if (!editorFileName().empty()) setEnabled(TWorkspaceControlId::ppgSaveBtn, true);
}

void TWorkspaceController::PPGMemoCaretMoved(int line, int column) {
  setText(TWorkspaceControlId::editorStatusBar, std::to_string(line) + " : " + std::to_string(column));
}

void TWorkspaceController::newProgram() {
  afterDiscard([this] { newText(); }, kDiscardQuestion);
}

void TWorkspaceController::newText() {
  setPane(TWorkspacePaneId::PPGMemo, {});
  setModified(false);
  FEditorFileDefined = false;
  selectRecentProgram(-1);
  setCaption(TWorkspaceControlId::currentFileNameLabel, "");
  editorFileName().clear();
  setEnabled(TWorkspaceControlId::ppgSaveBtn, false);
}

void TWorkspaceController::chooseAndOpenProgram() {
  afterDiscard(
      [this] {
        FView.chooseFile(TWorkspaceDialog::openPPG, FPPGFolder, editorFileName(), [this](const std::string& chosen) {
          if (!chosen.empty()) loadPulseProgram(chosen);
        });
      },
      kDiscardQuestion);
}

bool TWorkspaceController::writeEditorTo(const std::string& fileName) {
  std::string error;
  if (writeTextLines(fileName, pane(TWorkspacePaneId::PPGMemo).lines, &error, kLineEnd)) return true;
  FView.showMessage(error);
  return false;
}

void TWorkspaceController::saveProgram() {
  // After a failed write the text stays modified and Save stays enabled, so the user can try
  // again.
  if (editorFileName().empty() || !writeEditorTo(editorFileName())) return;
  setModified(false);
  setEnabled(TWorkspaceControlId::ppgSaveBtn, false);
  const int selected = control(TWorkspaceControlId::historyList).itemIndex;
  if (selected <= 0) return;
  FHistory.erase(FHistory.begin() + selected);
  insertHistoryFront(editorFileName());
}

void TWorkspaceController::saveProgramAs() {
  FView.chooseFile(TWorkspaceDialog::savePPGAs, FPPGFolder, editorFileName(), [this](const std::string& chosen) {
    if (chosen.empty()) return;
    if (!fileExists(chosen)) return saveAs(chosen);
    FView.ask("Are you sure to overwrite the existing file" + fileNameOf(chosen) + "?",
              onYes([this, chosen] { saveAs(chosen); }));
  });
}

void TWorkspaceController::saveAs(const std::string& name) {
  const std::string chosen = absolutePath(name);
  // Nothing is renamed until the file is written; a failed write leaves the editor attached to its
  // former file.
  if (!writeEditorTo(chosen)) return;
  setModified(false);
  FPPGFolder = directoryOf(chosen);
  editorFileName() = chosen;
  FEditorFileDefined = true;
  setEnabled(TWorkspaceControlId::ppgSaveBtn, false);
  insertHistoryFront(chosen);
  setCaption(TWorkspaceControlId::currentFileNameLabel, chosen);
}

// ------------------------------------------------------------- compile

void TWorkspaceController::compileProgram() {
  if (!FEditorFileDefined || control(TWorkspaceControlId::ppgSaveBtn).enabled) {
    FView.showMessage(kSaveFirst);
    return;
  }
  // A run steps, stops and saves with the program it started with.
  if (FMain.run().runActive() || FMain.state().running) {
    FView.showMessage("Cannot compile, because the pulse program is running.");
    return;
  }
  setPane(TWorkspacePaneId::errorMessageMemo, {}, TTextColour::red);
  FMain.clearInformation();
  setPane(TWorkspacePaneId::WarningsMemo, {});

  TAppState& s = FMain.state();
  // The new program is built apart from the installed one, which stays in place until
  // installCompiledProgram is called.
  auto ppg = std::make_unique<TnmrPPG>(s.nOfChannels, editorFileName());
  ppg->ppgLines.clear();
  // The compiler reads the saved file, never the editor text.
  if (ppg->loadFromFile(editorFileName()) == 0) ppg->compile();
  for (const std::string& line : ppg->info) FMain.logInformation(line);
  setPane(TWorkspacePaneId::WarningsMemo, ppg->Warnings);

  if (ppg->erra || !ppg->compiled) {
    // The messages are copied first because the move gives the program away, and ppg is empty
    // afterwards.
    std::vector<std::string> messages = ppg->Messages;
    FMain.run().installCompiledProgram(std::move(ppg));
    FView.showWorkspacePage(TWorkspacePage::errorsTab);
    setPane(TWorkspacePaneId::errorMessageMemo, std::move(messages), TTextColour::red);
    return;
  }
  // These values are taken from ppg while it is still owned here; it is handed over as the last
  // step.
  const std::size_t warnings = ppg->Warnings.size();
  const int channels = ppg->NOFChannels();
  std::string verdict = "Compilation has been successful.";
  if (warnings == 1) verdict = "Compilation has been successful, but please watch a warning message.";
  if (warnings > 1)
    verdict = "Compilation has been successful, but please watch " + std::to_string(warnings) + " warning messages.";
  setPane(TWorkspacePaneId::errorMessageMemo, {verdict}, TTextColour::green);
  FView.showWorkspacePage(TWorkspacePage::compiledPPGPage);
  setPane(TWorkspacePaneId::compiledPPGMemo, {}, TTextColour::navy);
  TControl& ch = ctl(TWorkspaceControlId::CHListView);
  ch.items.clear();
  for (int c = 1; c <= channels; ++c) ch.items.push_back("CH" + std::to_string(c));
  // No channel is selected after a compile, which matches the emptied pane above;
  // showCompiledChannel fills it when a row is picked.
  ch.itemIndex = -1;
  changed(TWorkspaceControlId::CHListView);
  FMain.run().installCompiledProgram(std::move(ppg));
}

void TWorkspaceController::showErrorLine(int row) {
  const auto& lines = pane(TWorkspacePaneId::errorMessageMemo).lines;
  if (row < 0 || row >= static_cast<int>(lines.size())) return;
  const int line = errorReportLine(lines[static_cast<std::size_t>(row)]);
  if (line <= 0) return;
  // The report names the saved file's line; after an edit it may have moved.
  FView.showEditorLine(line);
}

void TWorkspaceController::compileAndTransferProgram() {
  // compileProgram makes the same check but returns no result. Without it here, an unsaved text
  // would be refused and a program compiled earlier would still be transferred.
  if (!FEditorFileDefined || control(TWorkspaceControlId::ppgSaveBtn).enabled) {
    FView.showMessage(kSaveFirst);
    return;
  }
  compileProgram();
  if (FMain.state().ppgCompiled) FMain.run().transferProgram();
}

// -------------------------------------------------------- compiled PPG

void TWorkspaceController::showCompiledChannel(int row) {
  const TnmrPPG& ppg = *FMain.state().ppg;
  TControl& ch = ctl(TWorkspaceControlId::CHListView);
  // The row must exist both in the list and in the program, since the list is filled by a compile
  // and the program is held elsewhere.
  if (row < 0 || row >= static_cast<int>(ch.items.size()) || row >= ppg.NOFChannels()) return;
  if (ch.itemIndex != row) {
    ch.itemIndex = row;
    changed(TWorkspaceControlId::CHListView);
  }
  // Rows count from 0 and channels from 1, so row 0 shows CH1.
  const TChannelTable& t = ppg.table(row + 1);
  std::vector<std::string> lines;
  lines.reserve(t.compiledPPG.size());
  for (std::size_t i = 0; i < t.compiledPPG.size(); ++i) {
    // The two side columns may be shorter than the program, and missing cells are shown empty. The
    // conditional yields a temporary string, which the reference keeps alive to the end of the
    // pass.
    const std::string& n = i < t.NOfLinesPerCommand.size() ? t.NOfLinesPerCommand[i] : std::string();
    const std::string& m = i < t.mnemonic.size() ? t.mnemonic[i] : std::string();
    lines.push_back(t.compiledPPG[i] + "  | " + n + " |  " + m);
  }
  // CH1 to CH3 are navy and channels from CH4 on are black.
  setPane(TWorkspacePaneId::compiledPPGMemo, std::move(lines), row <= 2 ? TTextColour::navy : TTextColour::black);
}

void TWorkspaceController::exportCompiledProgram() {
  const TnmrPPG& ppg = *FMain.state().ppg;
  if (!ppg.compiled) return;
  FView.chooseFile(TWorkspaceDialog::exportCompiled, FPPGFolder, "", [this](const std::string& chosen) {
    if (chosen.empty()) return;
    std::string error;
    // The program is the one compiled when the file is chosen.
    const TnmrPPG& program = *FMain.state().ppg;
    if (!program.compiled) return;
    if (!exportChannels(program, chosen, error)) FView.showMessage(error);
  });
}

// ---------------------------------------------------------- modulation

void TWorkspaceController::openModulationParameters() {
  FView.chooseFile(TWorkspaceDialog::openModParams, FPPGFolder, "", [this](const std::string& chosen) {
    if (chosen.empty()) return;
    // A missing file and an unreadable one both end up as nullopt and share one message; the pane
    // keeps its rows in either case.
    auto lines = fileExists(chosen) ? readTextLines(chosen) : std::nullopt;
    if (!lines) {
      FView.showMessage("File does not exist.");
      return;
    }
    setPane(TWorkspacePaneId::modParamsMemo, std::move(*lines));
  });
}

void TWorkspaceController::clearModulationParameters() { setPane(TWorkspacePaneId::modParamsMemo, {}); }

void TWorkspaceController::clearModulationSequence() { setPane(TWorkspacePaneId::modSeqMemo, {}); }

void TWorkspaceController::editModulationParameters(std::vector<std::string> lines) {
  FPanes[static_cast<std::size_t>(TWorkspacePaneId::modParamsMemo)].lines = std::move(lines);
}

void TWorkspaceController::editModulationSequence(const std::string& text) {
  ctl(TWorkspaceControlId::seqEdit).text = text;
}

void TWorkspaceController::mapModulation() {
  // The template is cut at its placeholders: "a%1b%2c" gives the pieces "a" and "b" and the final
  // piece "c". The row "10 20 30" then becomes "a10b20c", the surplus third value being ignored.
  const std::string& templ = control(TWorkspaceControlId::seqEdit).text;
  std::vector<std::string> pieces;
  std::string piece;
  int k = 1;
  for (std::size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] != '%') {
      piece += templ[i];
      continue;
    }
    // At most nine placeholders, %1 … %9, numbered in order.
    if (k > 9 || i + 1 >= templ.size() || templ[i + 1] != static_cast<char>('0' + k)) {
      FView.showMessage("\"%\" must be followed by \"" + std::to_string(k) + "\".");
      // A bad template is refused before any row is expanded, so the earlier result stays in its
      // pane.
      return;
    }
    pieces.push_back(piece);
    piece.clear();
    ++i;
    ++k;
  }
  const std::size_t m = pieces.size();
  if (m == 0) {
    FView.showMessage("%1,%2,... not found.");
    return;
  }
  const std::string finalPiece = piece;
  std::vector<std::string> result;
  for (const std::string& row : pane(TWorkspacePaneId::modParamsMemo).lines) {
    const std::vector<std::string> tokens = rowTokens(trimmedRow(row));
    // An empty row has no tokens and therefore also stops the expansion here.
    if (tokens.size() < m) {
      // The rows expanded so far stay.
      setPane(TWorkspacePaneId::modSeqMemo, std::move(result));
      FView.showMessage("Invalid expression.");
      return;
    }
    std::string line;
    // Each piece is the text before its placeholder, so piece and token alternate; the text after
    // the last placeholder is added once at the end.
    for (std::size_t j = 0; j < m; ++j) line += pieces[j] + tokens[j];
    result.push_back(line + finalPiece);
  }
  setPane(TWorkspacePaneId::modSeqMemo, std::move(result));
}

void TWorkspaceController::saveModulationSequence() {
  const auto& lines = pane(TWorkspacePaneId::modSeqMemo).lines;
  if (lines.empty()) {
    FView.showMessage("Empty!");
    return;
  }
  FView.chooseFile(TWorkspaceDialog::saveModSeq, FPPGFolder, "", [this](const std::string& chosen) {
    if (chosen.empty()) return;
    std::string error;
    // The pane is read again when the file is chosen, so the lines written are those it holds
    // then, not those it held when the dialog opened.
    if (!writeTextLines(chosen, pane(TWorkspacePaneId::modSeqMemo).lines, &error, kLineEnd)) FView.showMessage(error);
  });
}

}  // namespace mirvale
