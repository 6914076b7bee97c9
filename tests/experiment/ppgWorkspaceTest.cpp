// The pulse-program workspace: editor files and history, compile and
// Compile & Transfer, the compiled view and export, the Modulation page.
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>

#include "common/textFile.h"
#include "controllerFixture.h"
#include "common/iniFile.h"
#include "experiment/configuration/configuration.h"
#include "experiment/queue/jobQueue.h"
#include "experiment/workspace/ppgWorkspace.h"

namespace mirvale::test {
namespace {

// Exercises the workspace controller against a real main controller and a view that records what
// it is told. The tests act as the user does: they queue file names for the dialogs, preset the
// answer to questions, call a workspace action and then compare panes, controls, history and files
// on disk. Transfers and variable changes pass through the main controller and its dispatcher, so
// those tests pump before they look. The fixture builds the workspace after the controller has
// started and removes it before the controller goes.
class TRecordingWorkspaceView : public TWorkspaceView {
 public:
  void showMessage(const std::string& text) override { messages.push_back(text); }
  // Normally the answer is given inside the call, so the workspace action has run to its end when
  // it returns. With deferAnswers the callback is stored instead and the action stays half done
  // until the test calls it.
  void ask(const std::string& text, std::function<void(bool)> answered) override {
    questions.push_back(text);
    if (deferAnswers)
      pending.push_back(std::move(answered));
    else
      answered(answer);
  }
  void chooseFile(TWorkspaceDialog, const std::string&, const std::string&,
                  std::function<void(const std::string&)> answer) override {
    // Each dialog takes the next queued name; with none queued it gets an empty name, as from a
    // cancelled dialog. The name is removed before the callback runs, so a dialog opened from
    // within the callback would take the following one.
    if (chosen.empty()) return answer("");
    std::string f = chosen.front();
    chosen.pop_front();
    answer(f);
  }
  void controlChanged(TWorkspaceControlId, const TControl&) override {}
  void workspacePaneChanged(TWorkspacePaneId, const TWorkspacePane&) override {}
  void showWorkspacePage(TWorkspacePage page) override { pages.push_back(page); }
  void showEditorLine(int line) override { editorLines.push_back(line); }

  std::vector<std::string> messages, questions;
  std::deque<std::string> chosen;
  std::vector<TWorkspacePage> pages;
  std::vector<int> editorLines;
  bool answer = true;
  // Questions left open until the test answers them, as a window does.
  bool deferAnswers = false;
  std::vector<std::function<void(bool)>> pending;
};

class WorkspaceTest : public ControllerTest {
 protected:
  void SetUp() override {
    start();
    workspace = std::make_unique<TWorkspaceController>(wview, *controller);
  }
  // The workspace was built on a reference to the controller, so it has to go before the base
  // class takes the controller down.
  void TearDown() override {
    workspace.reset();
    ControllerTest::TearDown();
  }
  // Writes the text over any earlier file of that name. The temporary stream closes at the end of
  // its statement, so the contents are on disk before the path is returned.
  std::string file(const std::string& name, const std::string& text = "") {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  // Returns a reference into the workspace, not a snapshot: do not keep it across
  // workspace.reset().
  const std::vector<std::string>& lines(TWorkspacePaneId id) { return workspace->pane(id).lines; }
  const TControl& ctl(TWorkspaceControlId id) { return workspace->control(id); }

  TRecordingWorkspaceView wview;
  std::unique_ptr<TWorkspaceController> workspace;
};

TEST_F(WorkspaceTest, OpenEditSaveAndSaveAsFollowTheHistoryRules) {
  const std::string a = file("a.ppg", "one\ntwo\n"), b = file("b.ppg", "bee\n");
  wview.chosen = {a};
  workspace->chooseAndOpenProgram();
  EXPECT_EQ(lines(TWorkspacePaneId::PPGMemo), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(ctl(TWorkspaceControlId::currentFileNameLabel).caption, a);
  EXPECT_EQ(ctl(TWorkspaceControlId::historyList).items, std::vector<std::string>{historyCaption(a)});
  // The folder follows the opened file and ends in a slash.
  EXPECT_EQ(workspace->ppgFolder(), dir + "/");
  EXPECT_FALSE(ctl(TWorkspaceControlId::ppgSaveBtn).enabled);

  ASSERT_TRUE(workspace->loadPulseProgram(b));
  // The file opened last goes to the front of the history.
  EXPECT_EQ(workspace->history(), (std::vector<std::string>{b, a}));
  // Opening a file already in the history neither moves it nor the selection.
  workspace->loadPulseProgram(a);
  EXPECT_EQ(workspace->history(), (std::vector<std::string>{b, a}));
  EXPECT_EQ(ctl(TWorkspaceControlId::historyList).itemIndex, 0);

  // Save of an entry that is not the first moves it to the front.
  workspace->selectRecentProgram(1);
  workspace->editProgramText({"one", "changed"});
  EXPECT_TRUE(ctl(TWorkspaceControlId::ppgSaveBtn).enabled);
  EXPECT_TRUE(controller->control(TControlId::compileButton).enabled);
  workspace->saveProgram();
  // Read back from disk, to show that the edit reached the file and not just the panes.
  EXPECT_EQ(readTextLines(a), (std::vector<std::string>{"one", "changed"}));
  EXPECT_EQ(workspace->history(), (std::vector<std::string>{a, b}));
  EXPECT_FALSE(ctl(TWorkspaceControlId::ppgSaveBtn).enabled);

  // Save As of an existing name asks first; it adds a second entry.
  wview.chosen = {a};
  wview.answer = false;
  workspace->saveProgramAs();
  EXPECT_EQ(wview.questions.back(), "Are you sure to overwrite the existing filea.ppg?");
  // The refusal leaves the history at two entries. The accepted Save As below adds a again without
  // removing the older entry, which gives a, a, b.
  EXPECT_EQ(workspace->history().size(), 2u);
  wview.chosen = {a};
  wview.answer = true;
  workspace->saveProgramAs();
  EXPECT_EQ(workspace->history(), (std::vector<std::string>{a, a, b}));
  // After Save As, New does not ask.
  wview.questions.clear();
  workspace->newProgram();
  EXPECT_TRUE(wview.questions.empty());
  EXPECT_TRUE(lines(TWorkspacePaneId::PPGMemo).empty());
  // New detaches the editor from its file: the name is empty and no history row is selected.
  EXPECT_EQ(controller->state().editorFileName, "");
  EXPECT_EQ(ctl(TWorkspaceControlId::historyList).itemIndex, -1);
}

TEST_F(WorkspaceTest, NoToADiscardQuestionChangesNothing) {
  const std::string a = file("a.ppg", "one\n"), b = file("b.ppg", "bee\n");
  workspace->loadPulseProgram(b);
  workspace->loadPulseProgram(a);
  workspace->editProgramText({"edited"});
  wview.answer = false;
  workspace->newProgram();
  // New asks in general terms, whereas opening another file names the one that would lose its
  // edits.
  EXPECT_EQ(wview.questions.back(), "Are you sure to discard the current texts without saving?");
  workspace->openRecentProgram(1);
  EXPECT_EQ(wview.questions.back(), "a.ppg has been modified. Are you sure to discard it?");
  // Close is refused by the same answer, so a stays in the history and its edited text in the
  // editor.
  workspace->closeRecentFiles();
  EXPECT_EQ(lines(TWorkspacePaneId::PPGMemo), std::vector<std::string>{"edited"});
  EXPECT_EQ(controller->state().editorFileName, a);
  EXPECT_EQ(workspace->history(), (std::vector<std::string>{a, b}));
  // The refused click put the selection back on the file shown.
  EXPECT_EQ(ctl(TWorkspaceControlId::historyList).itemIndex, 0);
}

TEST_F(WorkspaceTest, AnOpenQuestionChangesNothingUntilItIsAnswered) {
  const std::string a = file("a.ppg", "one\n"), b = file("b.ppg", "bee\n");
  workspace->loadPulseProgram(b);
  workspace->loadPulseProgram(a);
  workspace->editProgramText({"edited"});
  // Set after the loads and the edit, so just the two actions below are left waiting.
  wview.deferAnswers = true;
  workspace->openRecentProgram(1);
  workspace->newProgram();
  // Both actions have returned by now, each with its question open and nothing loaded or cleared.
  ASSERT_EQ(wview.pending.size(), 2u);
  EXPECT_EQ(lines(TWorkspacePaneId::PPGMemo), std::vector<std::string>{"edited"});
  EXPECT_EQ(controller->state().editorFileName, a);
  // Yes to the first loads b; the second is answered after the workspace
  // has gone and does nothing.
  wview.pending[0](true);
  EXPECT_EQ(controller->state().editorFileName, b);
  EXPECT_EQ(lines(TWorkspacePaneId::PPGMemo), std::vector<std::string>{"bee"});
  // The callback is run after the workspace has been destroyed, so it has to notice that by itself
  // before touching any member. The file name still being b shows that New did not go ahead.
  auto late = wview.pending[1];
  workspace.reset();
  late(true);
  EXPECT_EQ(controller->state().editorFileName, b);
}

TEST_F(WorkspaceTest, HistoryHoldsTwentyAndCloseLoadsTheNeighbour) {
  std::vector<std::string> names;
  // Twenty-one files for a history of twenty: loading them in order puts names[20] in front and
  // pushes names[0] out at the back, leaving names[1] last.
  for (int k = 0; k < 21; ++k) names.push_back(file("p" + std::to_string(k) + ".ppg", std::to_string(k) + "\n"));
  for (const auto& n : names) workspace->loadPulseProgram(n);
  ASSERT_EQ(workspace->history().size(), maxHistory);
  EXPECT_EQ(workspace->history().front(), names[20]);
  EXPECT_EQ(workspace->history().back(), names[1]);

  // Close of row 2 loads row 1; close of the top row loads the new top row.
  workspace->selectRecentProgram(2);
  workspace->closeRecentFiles();
  EXPECT_EQ(ctl(TWorkspaceControlId::historyList).itemIndex, 1);
  EXPECT_EQ(controller->state().editorFileName, names[19]);
  workspace->selectRecentProgram(0);
  workspace->closeRecentFiles();
  EXPECT_EQ(controller->state().editorFileName, names[19]);
  EXPECT_EQ(workspace->history().size(), 18u);

  // A vanished file is reported by a click and dropped; one met by Close is
  // dropped as well and the next entry loaded.
  std::filesystem::remove(names[17]);
  // The history is now 19, 17, 16, 15 and so on, so row 1 is the removed names[17]. The click
  // drops it, leaving 17 entries, and the editor keeps names[19].
  workspace->openRecentProgram(1);
  EXPECT_EQ(wview.messages.back(), "File " + names[17] + " does not exist.");
  EXPECT_EQ(workspace->history().size(), 17u);
  EXPECT_EQ(controller->state().editorFileName, names[19]);
  std::filesystem::remove(names[16]);
  workspace->selectRecentProgram(2);  // names[15]; its neighbour above has gone
  // Two entries go at once: names[15] is closed, and names[16] above it is found missing and
  // dropped. That takes 17 entries to 15 and leaves names[19] at row 0.
  workspace->closeRecentFiles();
  EXPECT_EQ(wview.messages.back(), "File " + names[16] + " does not exist.");
  EXPECT_EQ(controller->state().editorFileName, names[19]);
  EXPECT_EQ(ctl(TWorkspaceControlId::historyList).itemIndex, 0);
  EXPECT_EQ(workspace->history().size(), 15u);

  // Closing the last entry empties the editor.
  while (!workspace->history().empty()) {
    // The loop ends because each Close removes at least the selected top row.
    workspace->selectRecentProgram(0);
    workspace->closeRecentFiles();
  }
  EXPECT_FALSE(workspace->editorFileDefined());
  EXPECT_TRUE(lines(TWorkspacePaneId::PPGMemo).empty());
  EXPECT_EQ(ctl(TWorkspaceControlId::currentFileNameLabel).caption, "");
}

TEST_F(WorkspaceTest, CompileNeedsTheSavedFileAndReportsItsResult) {
  // Nothing has been opened yet, and a text without a file gets the same request to save as an
  // edited one.
  workspace->compileProgram();
  EXPECT_EQ(wview.messages.back(), "Please save the pulse program before compiling");
  const std::string p = file("one.ppg", onePulseSource());
  workspace->loadPulseProgram(p);
  workspace->editProgramText({"garbage"});
  // Compile & Transfer is held to the same rule: the unsaved edit stops it before anything is
  // compiled.
  workspace->compileAndTransferProgram();
  EXPECT_EQ(wview.messages.back(), "Please save the pulse program before compiling");
  EXPECT_FALSE(controller->state().ppgCompiled);

  // Loading the file again replaces the edited text with the saved one, so the compile may go
  // ahead.
  workspace->loadPulseProgram(p);
  workspace->compileProgram();
  ASSERT_TRUE(controller->state().ppgCompiled);
  EXPECT_EQ(workspace->pane(TWorkspacePaneId::errorMessageMemo).colour, TTextColour::green);
  EXPECT_EQ(ctl(TWorkspaceControlId::CHListView).items, (std::vector<std::string>{"CH1", "CH2", "CH3"}));
  EXPECT_EQ(wview.pages.back(), TWorkspacePage::compiledPPGPage);
  EXPECT_TRUE(controller->control(TControlId::transferButton).enabled);
  EXPECT_EQ(controller->state().acqLength, 64u);

  // Rows of the channel list count from 0 but channel tables from 1, so row 0 shows table(1).
  workspace->showCompiledChannel(0);
  const TChannelTable& t = controller->state().ppg->table(1);
  ASSERT_EQ(lines(TWorkspacePaneId::compiledPPGMemo).size(), t.compiledPPG.size());
  // A shown line joins three parallel lists of the table at the same index: the compiled code, the
  // line count of its command and the mnemonic.
  EXPECT_EQ(lines(TWorkspacePaneId::compiledPPGMemo)[0],
            t.compiledPPG[0] + "  | " + t.NOfLinesPerCommand[0] + " |  " + t.mnemonic[0]);

  // An error goes to the red pane and leaves nothing to transfer.
  std::ofstream(p) << "uses = gates.ini;\nstart\npulse(NOSUCH; TX)\n";
  // The file was rewritten behind the editor's back, and the error shows that the compiler reads
  // the file on disk, not the editor text. NOSUCH is a name the program does not define.
  workspace->compileAndTransferProgram();
  EXPECT_FALSE(controller->state().ppgCompiled);
  EXPECT_EQ(workspace->pane(TWorkspacePaneId::errorMessageMemo).colour, TTextColour::red);
  ASSERT_FALSE(lines(TWorkspacePaneId::errorMessageMemo).empty());
  EXPECT_NE(lines(TWorkspacePaneId::errorMessageMemo)[0].find("[ERROR ("), std::string::npos);
  EXPECT_EQ(wview.pages.back(), TWorkspacePage::errorsTab);
  // Nothing was sent in the whole test: the first compile did not transfer, and the failed one had
  // no program to send.
  EXPECT_TRUE(driver->takeLines().empty());
}

TEST_F(WorkspaceTest, WarningCountsNameTheirNumber) {
  // The program without an acquisition phase warns once; without PD as well
  // twice.
  const std::string base = onePulseSource();
  std::string withPhase = base, withoutPD = base;
  // Both edits rely on the exact text of the fixture's program. If "start" or the PD line were
  // missing, find() would return npos, and insert() or erase() would throw instead of testing the
  // wrong source.
  withPhase.insert(withPhase.find("start"), "acqphase = X;\n");
  withoutPD.erase(withoutPD.find("aux PD"), std::string("aux PD = 10m;\n").size());
  struct TCase {
    std::string source;
    // No warning gives the plain verdict, one warning is mentioned without a number, and from two
    // on the number is named.
    std::string verdict;
  } cases[] = {
      {withPhase, "Compilation has been successful."},
      {base, "Compilation has been successful, but please watch a warning message."},
      {withoutPD, "Compilation has been successful, but please watch 2 warning messages."},
  };
  for (const TCase& c : cases) {
    // The same file is overwritten for each case, so the compile has to pick up the new contents
    // each time.
    workspace->loadPulseProgram(file("w.ppg", c.source));
    workspace->compileProgram();
    ASSERT_TRUE(controller->state().ppgCompiled) << c.source;
    EXPECT_EQ(lines(TWorkspacePaneId::errorMessageMemo), std::vector<std::string>{c.verdict});
    // The verdict and the warnings go to separate panes: the message pane holds the verdict alone,
    // and the warnings are shown as the compiler listed them.
    EXPECT_EQ(lines(TWorkspacePaneId::WarningsMemo), controller->state().ppg->Warnings);
  }
}

TEST(ErrorReportLine, NamesTheLineOfTheCompiledFileOnly) {
  const std::pair<const char*, int> cases[] = {
      {"[ERROR (12) AT LINE 7] : Unknown gate", 7},
      {"[ERROR (3) AT LINE 40 OF /data/shapes.inc] : Unknown gate", 0},
      {"[ERROR (3) AT LINE ] : x", 0},
      {"Compilation has been successful.", 0},
      {"  [ERROR (3) AT LINE 2] : x", 0},
  };
  for (const auto& [report, line] : cases) EXPECT_EQ(errorReportLine(report), line) << report;
}

TEST_F(WorkspaceTest, DoubleClickOnAnErrorShowsItsLine) {
  workspace->loadPulseProgram(file("bad.ppg", "uses = gates.ini;\nstart\npulse(NOSUCH; TX)\n"));
  workspace->compileProgram();
  ASSERT_FALSE(lines(TWorkspacePaneId::errorMessageMemo).empty());
  // Row 0 reports the unknown gate on the third line of the source. Row 99 does not exist and must
  // be ignored, so exactly one editor line is recorded.
  workspace->showErrorLine(0);
  workspace->showErrorLine(99);
  EXPECT_EQ(wview.editorLines, std::vector<int>{3});
}

TEST_F(WorkspaceTest, CompileAndTransferSendsTheProgramAndExportWritesEachChannel) {
  workspace->loadPulseProgram(file("one.ppg", onePulseSource()));
  workspace->compileAndTransferProgram();
  // Lines are sent through the dispatcher, so the record is complete only when the line transfer
  // is no longer busy.
  pumpUntil([&] { return !controller->state().lineTransferBusy; });
  const auto sent = driver->takeLines();
  ASSERT_FALSE(sent.empty());
  // The transfer begins with channel 1 and selects it again at the end.
  EXPECT_EQ(sent.front(), "CH1");
  EXPECT_EQ(sent.back(), "CH1");

  wview.chosen = {dir + "/run.txt"};
  // The chosen extension is replaced by the channel: run.txt becomes run.ch1, run.ch2 and run.ch3.
  workspace->exportCompiledProgram();
  for (int c = 1; c <= 3; ++c)
    EXPECT_EQ(readTextLines(dir + "/run.ch" + std::to_string(c)), controller->state().ppg->table(c).compiledPPG)
        << c;
}

// A name given relative to the current folder (mirvaleNMR --open REL) is
// kept from the root: shown, remembered and compiled as the same file
// whatever the current folder later is.
TEST_F(WorkspaceTest, RelativeNameIsKeptFromTheRoot) {
  const std::string p = file("one.ppg", onePulseSource());
  // Taken from the current folder of the test process. The assertion after it makes sure that the
  // case really starts from a relative name.
  const std::string relative = std::filesystem::relative(p).string();
  ASSERT_FALSE(std::filesystem::path(relative).is_absolute());
  ASSERT_TRUE(workspace->loadPulseProgram(relative));
  const std::string& name = controller->state().editorFileName;
  EXPECT_TRUE(std::filesystem::path(name).is_absolute()) << name;
  // Compares the files themselves, since two different spellings of a path can lead to the same
  // file.
  EXPECT_TRUE(std::filesystem::equivalent(name, p));
  // An absolute path must also be free of dot steps; otherwise one file could stand in the history
  // under several names.
  EXPECT_EQ(name.find("/./"), std::string::npos);
  EXPECT_EQ(name.find("/../"), std::string::npos);
  EXPECT_EQ(ctl(TWorkspaceControlId::currentFileNameLabel).caption, name);
  EXPECT_EQ(workspace->history(), std::vector<std::string>{name});
  EXPECT_EQ(workspace->ppgFolder(), directoryOf(name));
  workspace->compileAndTransferProgram();
  pumpIdle();
  ASSERT_TRUE(controller->state().ppgCompiled);
  // The compiled program, the label and the saved history all have to carry this one name, not the
  // relative one that was passed in.
  EXPECT_EQ(controller->state().ppg->ppgFileName, name);
  EXPECT_EQ(controller->control(TControlId::currentPPGLabel).caption, "Current pulse program: " + name);
  TConfiguration saved;
  workspace->shutDown(saved);
  EXPECT_EQ(saved.editorHistory, std::vector<std::string>{name});
}

// The compiled page shows what the pulse programmer runs: after a variable
// is applied, the shown channel's lines and their descriptions carry the
// new value.
TEST_F(WorkspaceTest, CompiledPageFollowsAnAppliedVariable) {
  workspace->loadPulseProgram(file("one.ppg", onePulseSource()));
  workspace->compileAndTransferProgram();
  pumpIdle();
  workspace->showCompiledChannel(0);
  // Fetches the pane on each call, because applying a variable rewrites its lines.
  auto describes = [&](const std::string& text) {
    const auto& shown = lines(TWorkspacePaneId::compiledPPGMemo);
    return std::any_of(shown.begin(), shown.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  // There are 160 counts to a microsecond, so 5 us is 800. The code holds 4 less: 0x31C is 796,
  // and 796 + 4 = 800.
  ASSERT_TRUE(describes("OUT (0xA1) for 5 us (800=0x000000031C+4 counts)"));
  controller->variables().select(row("P1"));
  controller->variables().editValue("7");
  controller->variables().applyValue();
  // Applying goes through the dispatcher, so the compiled pane is compared only after the posted
  // work has run.
  pumpIdle();
  ASSERT_EQ(variable("P1").Value, 7);
  EXPECT_TRUE(describes("A1 000000045C"));
  // 7 us is 7 * 160 = 1120 counts, and 0x45C is 1116, again 4 less. The channel is not chosen
  // again: the page already shown has to refresh itself.
  EXPECT_TRUE(describes("OUT (0xA1) for 7 us (1120=0x000000045C+4 counts)"));
  EXPECT_FALSE(describes("for 5 us"));
}

// The experiment folder's program goes through the editor: a save opens the
// saved copy there, Load Experiment opens the experiment's program and
// compiles it as Compile & Transfer does; edits not saved are kept.
TEST_F(WorkspaceTest, ExperimentsOpenTheirProgramInTheEditor) {
  const std::string p = file("one.ppg", onePulseSource());
  workspace->loadPulseProgram(p);
  workspace->compileAndTransferProgram();
  ASSERT_TRUE(pumpIdle());
  // The save takes its target from these two fields, so they are set before the call.
  controller->state().dataFilePath = dir + "/exp";
  controller->state().dataFileName = "exp";
  ASSERT_TRUE(controller->experimentFiles().saveExperimentFolder());
  const std::string copy = dir + "/exp/one.ppg";
  // The text was not modified, so the editor moves on to the copy in the experiment folder.
  EXPECT_EQ(ctl(TWorkspaceControlId::currentFileNameLabel).caption, copy);
  ASSERT_FALSE(workspace->history().empty());
  EXPECT_EQ(workspace->history().front(), copy);
  EXPECT_EQ(readTextLines(copy), lines(TWorkspacePaneId::PPGMemo));

  // Back to the original program, so that the load below has to switch the editor to the copy by
  // itself.
  workspace->loadPulseProgram(p);
  (void)driver->takeLines();
  // The experiment file is named after the program, one.ppg giving one.exp. An empty result means
  // that the load succeeded.
  EXPECT_EQ(controller->experimentFiles().loadExperiment(dir + "/exp/one.exp"), "");
  ASSERT_TRUE(pumpIdle());
  EXPECT_EQ(ctl(TWorkspaceControlId::currentFileNameLabel).caption, copy);
  EXPECT_EQ(controller->state().editorFileName, copy);
  EXPECT_EQ(workspace->pane(TWorkspacePaneId::errorMessageMemo).colour, TTextColour::green);
  EXPECT_EQ(wview.pages.back(), TWorkspacePage::compiledPPGPage);
  EXPECT_TRUE(controller->state().ppgCompiled);
  // The record was emptied before the load, so these lines show that the program was transferred
  // and not just compiled.
  EXPECT_FALSE(driver->takeLines().empty());

  workspace->editProgramText({"edited"});
  // The save itself succeeds, but it must not reload the copy over the unsaved text; the editor
  // stays modified.
  ASSERT_TRUE(controller->experimentFiles().saveExperimentFolder());
  EXPECT_EQ(lines(TWorkspacePaneId::PPGMemo), std::vector<std::string>{"edited"});
  EXPECT_TRUE(workspace->modified());
  EXPECT_EQ(controller->state().editorFileName, copy);
}

TEST_F(WorkspaceTest, MapExpandsTheTemplateOverTheRows) {
  // Placeholders must appear in order from %1, with no gap and no lone percent sign. Extra fields
  // in a row are ignored: "10 20 30" fills a two-field template with 10 and 20. A row with too few
  // fields stops the mapping with a message, but the rows before it keep their results.
  struct TCase {
    std::string templ;
    std::vector<std::string> rows;
    std::vector<std::string> result;
    std::string message;
  } cases[] = {
      {"pulse %1 %2;", {"10 20 30"}, {"pulse 10 20;"}, ""},
      {"pulse %1 %2;", {"10 20", "10"}, {"pulse 10 20;"}, "Invalid expression."},
      {"%2", {"1 2"}, {"kept"}, "\"%\" must be followed by \"1\"."},
      {"a%1%", {"1"}, {"kept"}, "\"%\" must be followed by \"2\"."},
      {"plain", {"1"}, {"kept"}, "%1,%2,... not found."},
      {"d(%1)", {"  7\xE3\x80\x80" "8", "\b9"}, {"d(7)", "d(9)"}, ""},
  };
  for (const TCase& c : cases) {
    workspace->clearModulationSequence();
    wview.messages.clear();
    // Fills the result pane with a known line first, so that an old result cannot be mistaken for
    // the outcome of the case.
    workspace->editModulationParameters({"x"});
    workspace->editModulationSequence("%1");
    workspace->mapModulation();
    ASSERT_EQ(lines(TWorkspacePaneId::modSeqMemo), std::vector<std::string>{"x"});
    // A template error leaves the result as it was: "kept" stands for it.
    if (c.result == std::vector<std::string>{"kept"}) {
      // The template is still "%1", so the row "kept" is copied as it is.
      workspace->editModulationParameters({"kept"});
      workspace->mapModulation();
    }
    // In the last case leading blanks and a control character are skipped, and the wide space,
    // three bytes in UTF-8, ends the field. The row therefore gives 7, and the 8 after the wide
    // space is a second field that the template does not use.
    workspace->editModulationParameters(c.rows);
    workspace->editModulationSequence(c.templ);
    workspace->mapModulation();
    EXPECT_EQ(lines(TWorkspacePaneId::modSeqMemo), c.result) << c.templ;
    // Only the last message is compared; the list was emptied at the start of the case.
    EXPECT_EQ(wview.messages.empty() ? "" : wview.messages.back(), c.message) << c.templ;
  }
  workspace->clearModulationSequence();
  workspace->saveModulationSequence();
  EXPECT_EQ(wview.messages.back(), "Empty!");
  wview.chosen = {dir + "/missing.txt"};
  workspace->openModulationParameters();
  EXPECT_EQ(wview.messages.back(), "File does not exist.");
}

TEST_F(WorkspaceTest, HistoryAndFolderGoBackToTheConfiguration) {
  const std::string a = file("a.ppg", "x\n");
  TConfiguration config;
  config.editorHistory = {a};
  config.ppgFolder = "/somewhere/";
  // Start-up fills the history from the configuration. The configured folder holds until a file is
  // opened, and the load below replaces it with that file's folder.
  workspace->startUp(config);
  EXPECT_EQ(ctl(TWorkspaceControlId::historyList).items, std::vector<std::string>{historyCaption(a)});
  workspace->PPGMemoCaretMoved(3, 7);
  EXPECT_EQ(ctl(TWorkspaceControlId::editorStatusBar).text, "3 : 7");
  const std::string b = file("b.ppg", "y\n");
  workspace->loadPulseProgram(b);
  TConfiguration out;
  workspace->shutDown(out);
  // What was added in this session stands in front of what the configuration brought in.
  EXPECT_EQ(out.editorHistory, (std::vector<std::string>{b, a}));
  EXPECT_EQ(out.ppgFolder, dir + "/");
}

// Exit and the experiment queue replace or drop the editor text: unsaved
// edits are asked about first, and No leaves the text, the link and nmr.ini
// as they were.
TEST_F(WorkspaceTest, UnsavedEditsAreAskedAboutBeforeExitAndBeforeAQueueRuns) {
  const std::string a = file("a.ppg", "one\n");
  ASSERT_TRUE(workspace->loadPulseProgram(a));
  workspace->editProgramText({"one", "two"});
  const std::string iniFile = dir + "/nmr.ini";
  TIniFile nmrIni;
  TConfiguration config = loadConfiguration(iniFile, nmrIni, dir + "/");
  // The outcome starts with a value that no check here expects, so a shutdown that never reports
  // back fails the test. The callback writes to a local variable and therefore has to run before
  // the lambda returns; the view answers at once, and pumpIdle() lets posted work finish.
  auto exit = [&] {
    auto outcome = TMainController::TShutdown::exitedDuringRun;
    controller->shutDown(config, nmrIni, [&](TMainController::TShutdown o) { outcome = o; });
    pumpIdle();
    return outcome;
  };

  TJobQueue queue(*controller, dispatcher);
  queue.addJob(file("job.exp"));
  wview.answer = false;
  // This entry asks about the editor first; startQueue() would begin without a question.
  queue.runJobAfterEditorQuestion();
  EXPECT_FALSE(queue.running());
  EXPECT_EQ(exit(), TMainController::TShutdown::cancelled);
  const std::string asked = "a.ppg has been modified. Are you sure to discard it?";
  // Asked twice, once for the queue and once for the exit, because a No does not settle the matter
  // for the next action.
  EXPECT_EQ(wview.questions, (std::vector<std::string>{asked, asked}));
  EXPECT_TRUE(workspace->modified());
  EXPECT_EQ(lines(TWorkspacePaneId::PPGMemo), (std::vector<std::string>{"one", "two"}));
  // A cancelled exit must stop before its first lasting step: the link is still open and nmr.ini
  // has not been written.
  EXPECT_TRUE(link->usbOpen());
  EXPECT_FALSE(fileExists(iniFile));

  // A text of no file is asked about as New asks.
  wview.answer = true;
  // The answer is now Yes, so New drops the edits of a.ppg and leaves a text that belongs to no
  // file.
  workspace->newProgram();
  workspace->editProgramText({"three"});
  EXPECT_EQ(exit(), TMainController::TShutdown::exited);
  EXPECT_EQ(wview.questions.back(), "Are you sure to discard the current texts without saving?");
  // Written by the exit that went through; the cancelled one had left no file.
  EXPECT_TRUE(fileExists(iniFile));
}

}  // namespace
}  // namespace mirvale::test
