// The experiment file and the experiment folder: writing and reading back,
// the folder's files, the Save command and the names a file may hold.
#include <gmock/gmock.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include <filesystem>
#include <fstream>
#include <locale>

#include "common/iniFile.h"
#include "common/numberText.h"
#include "common/textFile.h"
#include "controllerFixture.h"
#include "experiment/queue/experimentFile.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

namespace {

// Each test begins with a running controller, a loaded one-pulse program and a data location whose
// folder does not exist yet. The tests then work through the controller as the window would and
// judge the outcome by three things: the files on disk, the controller's state and the messages
// the view has collected.
class ExperimentFileTest : public ControllerTest {
 protected:
  // The order matters: the program must be loaded before the editor's file name is set, since that
  // name decides that a save writes test.ppg and test.exp. The messages are cleared last, so a
  // test can compare the whole list with what it caused itself. A failed load ends the set-up, and
  // the test body is then not run.
  void SetUp() override {
    start();
    ASSERT_TRUE(load(onePulseSource()));
    controller->state().editorFileName = dir + "/test.ppg";
    setDataLocation(dir + "/exp");
    view.messages.clear();
  }
  // Sets path and name together, as a save uses both: for dir/exp the name is "exp", which gives
  // exp.log and exp.sm2d inside that folder. It writes the state directly and so passes by the
  // checks of setDataFolder.
  void setDataLocation(const std::string& path) {
    controller->state().dataFilePath = path;
    controller->state().dataFileName = fs::path(path).filename().string();
  }
  // Goes through the same four steps as a user: variable, kind, lines, apply. The name must be in
  // the combo box's list, because a name that is not found gives the index one past the last item.
  void randomArray(const std::string& name, const std::vector<std::string>& lines) {
    const auto& items = controller->control(TControlId::variableComboBox).items;
    controller->run().chooseVariableToArray(static_cast<int>(std::find(items.begin(), items.end(), name) - items.begin()));
    controller->run().chooseArrayKind(1);
    controller->run().setRandomArrayLines(lines);
    controller->run().applyRandomArray();
  }
  // With the error code, a folder that does not exist gives an empty list instead of an exception.
  // The order of a directory listing is not defined, hence the sort. Names that begin with a dot
  // are listed too, so an exact comparison also shows that no temporary folder was left.
  std::vector<std::string> files(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The stream is a temporary that closes at the end of its statement, so the text is complete on
  // disk before the caller gets the path.
  std::string writeFile(const std::string& name, const std::string& text) {
    const std::string path = dir + "/" + name;
    std::ofstream(path) << text;
    return path;
  }
  const TControl& ctl(TControlId id) { return controller->control(id); }
};

// A copy of what defines one array, kept so that the state before a save can be compared with the
// state after a load. The values are compared exactly, with no tolerance: a number that lost a
// digit on its way through the text would show.
struct TArrayState {
  TKindOfArray kind;
  std::vector<double> values;
  bool operator==(const TArrayState&) const = default;
};

TEST_F(ExperimentFileTest, AutomaticSaveAndCarrierFieldGoIntoTheFileAndComeBack) {
  controller->experimentFiles().setAutomaticDataSave(true);
  controller->experimentFiles().editCarrierFrequency("121.5");
  EXPECT_TRUE(ctl(TControlId::automaticDataSaveCheckBox).checked);
  ASSERT_TRUE(controller->experimentFiles().saveExperimentFolder());
  TIniFile ini(dir + "/exp/test.exp");
  EXPECT_TRUE(ini.readBool("File", "automaticDataSave", false));
  EXPECT_EQ(ini.readFloat("File", "carrierFrequency", 0), 121.5);

  // Both settings are given other values first. Without this the checks after the load would pass
  // on what was left from before the save.
  controller->experimentFiles().setAutomaticDataSave(false);
  controller->experimentFiles().editCarrierFrequency("300");
  EXPECT_EQ(controller->experimentFiles().loadExperiment(dir + "/exp/test.exp"), "");
  EXPECT_TRUE(ctl(TControlId::automaticDataSaveCheckBox).checked);
  EXPECT_EQ(controller->state().carrierFrequencyText, "121.5");

  // A field that is no number stops the save with the reason.
  controller->experimentFiles().editCarrierFrequency("12x");
  EXPECT_FALSE(controller->experimentFiles().saveExperimentFolder());
}

TEST_F(ExperimentFileTest, TwoLinearAndOneRandomArrayReadBackUnchanged) {
  // All three arrays have three values, the length they share in the file: P1 takes 2.5, 2.6 and
  // 2.7, POWER takes 10, 22.5 and 35, and PH takes its three lines as given.
  linearArray("P1", "2.5", "0.1", "3");           // us
  linearArray("POWER", "10", "12.5", "3");
  randomArray("PH", {"0", "90.25", "-2.5"});
  ASSERT_THAT(view.messages, IsEmpty());
  controller->options().editScansPerSequenceText("3");
  controller->options().runScansPerSequenceShown();
  controller->options().editAcqPhaseText("12.5");
  controller->setChecked(TControlId::automaticDataSaveCheckBox, true);
  controller->state().carrierFrequencyText = "270.13";
  controller->state().manualCutoff = true;
  controller->state().digitalFilter.setCutOff(settleCutoff(0.1f).cutOff);
  // The cutoff is read back from the filter, since the settled value need not be exactly the 0.1
  // asked for. The later comparison is with what the filter really held.
  const float cutoff = controller->state().digitalFilter.CutOff();

  // Taken before the save and the new transfer, because the transfer empties the list and the
  // arrays.
  const std::vector<std::string> listBefore = ctl(TControlId::ArrayVariableListBox).items;
  std::map<std::string, TArrayState> before;
  for (const char* n : {"P1", "POWER", "PH"})
    before[n] = {variable(n).kindOfArray, variable(n).ArrayedValues};
  ASSERT_TRUE(controller->experimentFiles().saveExperimentFolder());

  const std::string exp = dir + "/exp/test.exp";
  // The sections come in a fixed order, with one section for each arrayed variable between "Array"
  // and "Acquisition", in the order the arrays were made. The index stored under "Array" is the
  // row of PH, the variable arrayed last.
  TIniFile ini(exp);
  EXPECT_EQ(ini.readSections(), (std::vector<std::string>{"General", "File", "Array", "P1", "POWER", "PH",
                                                          "Acquisition", "Transfer", "digitalFilter"}));
  EXPECT_EQ(ini.readSection("Array"), (std::vector<std::string>{"Enabled", "nOfArrayedVariables", "arrayLength",
                                                                "arrayedVariableIndex", "Variable_0", "Variable_1",
                                                                "Variable_2"}));
  EXPECT_EQ(ini.readString("Array", "arrayedVariableIndex", ""), std::to_string(row("PH")));
  EXPECT_EQ(ini.readString("P1", "increment", ""), "0.1");
  EXPECT_EQ(ini.readString("PH", "value_2", ""), "-2.5");
  // The two texts hold only for a cutoff of exactly 0.1, so they are checked only if the filter
  // settled there.
  if (cutoff == 0.1f) {
    EXPECT_EQ(ini.readString("digitalFilter", "cutoffFreuency", ""), "0.4");
    EXPECT_EQ(ini.readString("digitalFilter", "normalizedCutoffFrequency", ""), "0.1");
  }

  // A fresh transfer forgets every array and option; the file restores them.
  controller->run().transferProgram();
  controller->options().runOneScanPerSequence();
  controller->options().editAcqPhaseText("0");
  controller->state().manualCutoff = false;
  // Proves that the arrays are really gone, so that what is found after the load can only have
  // come from the file.
  ASSERT_THAT(ctl(TControlId::ArrayVariableListBox).items, IsEmpty());
  EXPECT_EQ(controller->experimentFiles().loadExperiment(exp), "");
  EXPECT_THAT(view.messages, IsEmpty());
  EXPECT_EQ(ctl(TControlId::ArrayVariableListBox).items, listBefore);
  for (const char* n : {"P1", "POWER", "PH"}) {
    TArrayState after{variable(n).kindOfArray, variable(n).ArrayedValues};
    EXPECT_EQ(after, before[n]) << n;
  }
  EXPECT_TRUE(ctl(TControlId::enableArrayCheckBox).checked);
  EXPECT_TRUE(controller->state().arrayDefined);
  EXPECT_EQ(controller->state().scansPerSequence, 3u);
  EXPECT_EQ(ctl(TControlId::AcqPhaseEdit).text, "12.5");
  EXPECT_TRUE(ctl(TControlId::automaticDataSaveCheckBox).checked);
  EXPECT_EQ(controller->state().carrierFrequencyText, "270.13");
  EXPECT_TRUE(controller->state().manualCutoff);
  EXPECT_EQ(controller->state().digitalFilter.CutOff(), cutoff);
  // Loading moves the data location to the experiment's folder.
  EXPECT_EQ(controller->state().dataFilePath, dir + "/exp");
  EXPECT_EQ(controller->state().editorFileName, dir + "/exp/test.ppg");
}

TEST_F(ExperimentFileTest, SaveWithoutDataWritesSourceExperimentAndCopiesOnly) {
  controller->variables().select(row("P1"));
  controller->variables().editValue("7.25");
  controller->variables().chooseUnit(1);
  controller->variables().applyValue();
  ASSERT_TRUE(controller->experimentFiles().saveExperimentFolder());
  // The list is exact: with no run there are no data and no log, and the save must not leave empty
  // ones. From here on the editor works on the copy in the experiment's folder, as the last check
  // of this test shows.
  EXPECT_EQ(files(dir + "/exp"), (std::vector<std::string>{"gates.ini", "test.exp", "test.ppg"}));
  auto source = readTextLines(dir + "/exp/test.ppg");
  ASSERT_TRUE(source);
  EXPECT_THAT(*source, Contains("time P1 = 7.25u (pulse length);"));
  EXPECT_THAT(*source, Contains("aux NA = 4;"));
  // Only the declaration takes the new value. The pulse command still names P1, so the saved
  // program can be edited and arrayed like the first one.
  EXPECT_THAT(*source, Contains("pulse(P1; TX, A1(POWER), PH1(PH))"));
  // The copy compiles to the values in use.
  TnmrPPG copy(3, dir + "/exp/test.ppg");
  ASSERT_EQ(copy.loadFromFile(dir + "/exp/test.ppg"), 0);
  copy.compile();
  ASSERT_TRUE(copy.compiled && !copy.erra);
  EXPECT_EQ(copy.Variables.find("P1")->Value, 7.25);
  EXPECT_EQ(controller->state().editorFileName, dir + "/exp/test.ppg");
}

TEST_F(ExperimentFileTest, ImportedFilesBesideTheProgramAreCopied) {
  std::ofstream(dir + "/sub.inc") << "delay(2u)\n";
  fs::create_directories(dir + "/elsewhere");
  std::ofstream(dir + "/elsewhere/far.inc") << "delay(3u)\n";
  std::string source = onePulseSource();
  // The 10 is the length of "delay(10u)", which gives way to two imports: one by bare name from
  // the program's own folder, one by full path from another folder. Only the first, sub.inc, is
  // copied. The path to far.inc does not depend on where the program lies.
  source.replace(source.find("delay(10u)"), 10, "import(sub.inc)\nimport(" + dir + "/elsewhere/far.inc)");
  ASSERT_TRUE(compile(source));
  ASSERT_TRUE(controller->experimentFiles().saveExperimentFolder());
  EXPECT_EQ(files(dir + "/exp"), (std::vector<std::string>{"gates.ini", "sub.inc", "test.exp", "test.ppg"}));
}

TEST_F(ExperimentFileTest, SaveAfterARunWritesDataAndLog) {
  ASSERT_TRUE(runToEnd());
  ASSERT_TRUE(controller->experimentFiles().saveExperimentFolder());
  EXPECT_EQ(files(dir + "/exp"), (std::vector<std::string>{"exp.log", "exp.sm2d", "exp.sm2p", "gates.ini", "test.exp",
                                                           "test.ppg"}));
  auto log = readTextLines(dir + "/exp/exp.log");
  ASSERT_TRUE(log);
  EXPECT_THAT(*log, Contains(HasSubstr("Sequence FINISHED")));
  // The line that reports the save is in the saved log itself, so it must be added before the log
  // is written.
  EXPECT_THAT(*log, Contains("\"exp\" saved at 2014/6/6 7:54:3."));
}

// A save during a run holds the receive thread off for a moment after the
// write without holding the main thread: the save returns at once and a
// later step lets the transfers go on.
TEST_F(ExperimentFileTest, SaveDuringARunReleasesTheReceiveThreadInALaterStep) {
  // With 400 scans the run is still going when the save comes.
  ASSERT_TRUE(load(onePulseSource(400)));
  ASSERT_TRUE(controller->run().startRun());
  // The length is tested first, because record 0 can be asked for its scan count only once there
  // is a record.
  ASSERT_TRUE(pumpUntil([&] { return acq().length_2D() > 0 && acq().FID(0).actualNA > 0; }));
  ASSERT_TRUE(controller->state().running);
  ASSERT_TRUE(controller->experimentFiles().saveExperimentFolder());
  EXPECT_TRUE(controller->state().dataSaving.load());
  EXPECT_TRUE(fileExists(dir + "/exp/exp.sm2d"));
  ASSERT_TRUE(pumpUntil([&] { return !controller->state().dataSaving.load(); }));
  // Counted after the hold has ended, so any growth from here on shows that transfers go on. The
  // wait below also ends if the run dies, which is why the count is compared once more after it.
  const int scans = acq().FID(0).actualNA;
  ASSERT_TRUE(pumpUntil([&] { return acq().FID(0).actualNA > scans || !controller->run().runActive(); }));
  EXPECT_GT(acq().FID(0).actualNA, scans);
  controller->run().stopRun();
  EXPECT_TRUE(pumpUntil([&] { return !controller->run().runActive() && !controller->busy(); }));
}

TEST_F(ExperimentFileTest, PathNamesTheFolderAndLoadShowsItsError) {
  // The extension is cut off and what remains serves twice, as the folder's path and as the name
  // of the data: run7.sm2d gives the folder dir/run7 and the name "run7".
  controller->experimentFiles().setDataFolder(dir + "/run7.sm2d");
  EXPECT_EQ(controller->state().dataFileName, "run7");
  EXPECT_EQ(controller->state().dataFilePath, dir + "/run7");
  controller->experimentFiles().saveDataNow();
  EXPECT_TRUE(fileExists(dir + "/run7/test.exp"));
  // This way of loading shows the error to the user, whereas loadExperiment returns it as text and
  // leaves the showing to its caller.
  controller->experimentFiles().chooseAndLoadExperiment(dir + "/none.exp");
  EXPECT_THAT(view.messages, ::testing::ElementsAre("File does not exist."));
}

// Load Experiment would replace the running program and its settings.
TEST_F(ExperimentFileTest, LoadExperimentIsRefusedDuringARun) {
  ASSERT_TRUE(load(onePulseSource(400)));
  // Gives the load a valid file, so that the run is the only reason left to refuse it.
  ASSERT_TRUE(controller->experimentFiles().saveExperimentFolder());
  const std::string program = controller->state().ppg->ppgFileName;
  ASSERT_TRUE(controller->run().startRun());
  // startRun returns before the instruments run, so the test has to pump until the running flag is
  // set. The program's name, noted before the start, must be the same after the refusal.
  ASSERT_TRUE(pumpUntil([&] { return controller->state().running.load(); }));
  controller->experimentFiles().chooseAndLoadExperiment(controller->state().dataFilePath + "/test.exp");
  EXPECT_THAT(view.messages, ElementsAre("Cannot load an experiment, because the pulse program is running."));
  EXPECT_EQ(controller->state().ppg->ppgFileName, program);
  EXPECT_TRUE(controller->state().running);
  controller->run().stopRun();
  EXPECT_TRUE(pumpUntil([&] { return !controller->run().runActive() && !controller->busy(); }));
}

// Names given in the window's fields go into the experiment file and
// nmr.ini: one with a line break is refused where it is given.
TEST_F(ExperimentFileTest, NamesWithLineBreaksAreRefusedWhereGiven) {
  const std::string path = controller->state().dataFilePath;
  controller->experimentFiles().setDataFolder(dir + "/a\nb.x");
  EXPECT_THAT(view.messages, ElementsAre(HasSubstr("holds a line break")));
  EXPECT_EQ(controller->state().dataFilePath, path);
  EXPECT_FALSE(controller->experimentFiles().loadPulseProgram(dir + "/test\r.ppg"));
  // Here the break is in the folder part, not in the file's name: the whole path is checked. Line
  // feed and carriage return are both refused, and the data location stays as it was.
  EXPECT_THAT(controller->experimentFiles().loadExperiment(dir + "/x\n/test.exp"), HasSubstr("holds a line break"));
  EXPECT_EQ(controller->state().dataFilePath, path);
}

TEST_F(ExperimentFileTest, SubdirectoryTakesTheNextFreeNumber) {
  fs::create_directories(dir + "/exp/1");
  fs::create_directories(dir + "/exp/2");
  controller->setChecked(TControlId::createSubdirectoryCheckBox, true);
  controller->experimentFiles().saveDataNow();
  EXPECT_THAT(view.questions, IsEmpty());
  EXPECT_TRUE(fileExists(dir + "/exp/3/test.exp"));
  // Folder 2 is empty and still counts as taken: the save goes to 3, and the next one to 4. As
  // each of these folders is new, there is nothing to overwrite and no question is asked.
  EXPECT_TRUE(files(dir + "/exp/2").empty());
  controller->experimentFiles().saveDataNow();
  EXPECT_TRUE(fileExists(dir + "/exp/4/test.exp"));
}

// What a save cut short left behind is cleared by the next save: the
// temporary file of an interrupted write, and a numbered folder that holds
// only an unfinished set (taken again rather than skipped).
TEST_F(ExperimentFileTest, RemainsOfAnInterruptedSaveAreClearedByTheNextSave) {
  fs::create_directories(dir + "/exp/1/.mirvale-saving");
  std::ofstream(dir + "/exp/1/.mirvale-saving/test.exp") << "[File]\n";
  fs::create_directories(dir + "/exp/2/.mirvale-saving");
  // The marker file alone tells a complete set from an unfinished one; its content does not
  // matter. Folder 1 has no marker and is used again, folder 2 has one and is kept.
  std::ofstream(dir + "/exp/2/.mirvale-saving/.complete");
  controller->setChecked(TControlId::createSubdirectoryCheckBox, true);
  controller->experimentFiles().saveDataNow();
  EXPECT_EQ(files(dir + "/exp/1"), (std::vector<std::string>{"gates.ini", "test.exp", "test.ppg"}));
  // A complete set waiting to be put in place is data: that folder stays.
  EXPECT_TRUE(fs::exists(dir + "/exp/2/.mirvale-saving/.complete"));

  controller->setChecked(TControlId::createSubdirectoryCheckBox, false);
  setDataLocation(dir + "/plain");
  fs::create_directories(dir + "/plain");
  // The second case writes straight into the data folder. There the remains are a single file,
  // known by the ending added to the name of the file it was to become.
  std::ofstream(dir + "/plain/plain.sm2p.mirvale-tmp42") << "half";
  controller->experimentFiles().saveDataNow();
  EXPECT_EQ(files(dir + "/plain"), (std::vector<std::string>{"gates.ini", "test.exp", "test.ppg"}));
}

TEST_F(ExperimentFileTest, SaveCommandAsksBeforeOverwritingAnExistingFolder) {
  controller->experimentFiles().saveDataNow();  // no folder yet: no question
  EXPECT_THAT(view.questions, IsEmpty());
  ASSERT_TRUE(fileExists(dir + "/exp/test.exp"));
  // With the file gone, its absence after the answer "no" proves that nothing was written. The
  // question still comes, because it depends on the folder and not on the files in it.
  fs::remove(dir + "/exp/test.exp");
  view.answer = false;
  controller->experimentFiles().saveDataNow();
  EXPECT_THAT(view.questions, ::testing::ElementsAre(dir + "/exp already exists. Overwrite?"));
  EXPECT_FALSE(fileExists(dir + "/exp/test.exp"));
}

TEST_F(ExperimentFileTest, AFieldThatDoesNotParseWritesNothing) {
  for (auto [id, text] : std::vector<std::pair<TControlId, std::string>>{
           {TControlId::AcqPhaseEdit, "abc"}, {TControlId::nacqComboBox, "2.5"}}) {
    SCOPED_TRACE(controlName(id));
    // Puts every option back to a valid value first, as the case before has left a bad text in its
    // field. Each save then fails for one field only.
    controller->options().editAcqPhaseText("0");
    controller->options().runOneScanPerSequence();
    controller->options().transferEveryScan();
    if (id == TControlId::AcqPhaseEdit) controller->options().editAcqPhaseText(text);
    if (id == TControlId::nacqComboBox) {
      controller->options().editScansPerSequenceText(text);
      controller->options().runScansPerSequenceShown();
    }
    view.messages.clear();
    EXPECT_FALSE(controller->experimentFiles().saveExperimentFolder());
    EXPECT_THAT(view.messages, Contains(HasSubstr("\"" + text + "\"")));
    // The fields are checked before the folder is made, so a refused save leaves no empty folder
    // behind.
    EXPECT_FALSE(fs::exists(dir + "/exp"));
  }
  // The step box takes no text that is not a number: it keeps the one
  // before, which the save writes.
  controller->options().editAcqPhaseText("0");
  controller->options().runOneScanPerSequence();
  controller->options().editTransferStepText("7");
  controller->options().editTransferStepText("x");
  controller->options().transferEveryStepOfScans();
  EXPECT_EQ(controller->control(TControlId::stepComboBox).text, "7");
  EXPECT_EQ(controller->state().scansPerTransfer, 7u);
  controller->options().transferEveryScan();
  // Set in the state directly, past the field's own handling. A comma is not taken as a decimal
  // point, so "100,5" is no number and the save stops.
  controller->state().carrierFrequencyText = "100,5";
  EXPECT_FALSE(controller->experimentFiles().saveExperimentFolder());
  EXPECT_FALSE(fs::exists(dir + "/exp"));
}

TEST_F(ExperimentFileTest, NamesThatLeaveTheFolderAreRefusedAndNothingLoads) {
  const std::string program = onePulseSource();
  std::ofstream(dir + "/other.ppg") << program;
  // A file that loads, with every key the cases need. Each case replaces one entry of it, so a
  // refusal can only come from that entry.
  const std::string good =
      "[General]\nVersion=1\n[File]\nFilename=run\nPPGFilename=other.ppg\n[Array]\nEnabled=1\n"
      "nOfArrayedVariables=1\narrayLength=2\nVariable_0=P1\n[P1]\nkindOfArray=Linear\ninitialValue=1\nincrement=1\n"
      "[Acquisition]\nmoreThanOneScansPerSequence=1\nscansPerSequence=2\n[Transfer]\ntransferEveryScan=0\n"
      "scansPerTransfer=500\n";
  struct TCase {
    std::string from, to, named;
  };
  // The third text is what the error must quote. The pairs also mark a limit: 500 scans per
  // transfer load, 501 do not. With the program's NA of 4, 2147483647 scans per sequence would
  // make 8589934588 scans, more than the 4294967295 that 32 bits hold.
  const std::vector<TCase> cases = {
      {"Filename=run", "Filename=../run", "../run"},
      {"Filename=run", "Filename=/tmp/run", "/tmp/run"},
      {"PPGFilename=other.ppg", "PPGFilename=../other.ppg", "../other.ppg"},
      {"PPGFilename=other.ppg", "PPGFilename=sub\\other.ppg", "sub\\other.ppg"},
      {"PPGFilename=other.ppg", "PPGFilename=" + dir + "/other.ppg", dir + "/other.ppg"},
      {"Variable_0=P1", "Variable_0=../P1", "../P1"},
      {"initialValue=1", "initialValue=1,5", "1,5"},
      // The limits of the acquisition page: NA x scans per sequence must
      // not wrap in the receiver's 32-bit count.
      {"scansPerSequence=2", "scansPerSequence=2147483647", "2147483647"},
      {"scansPerSequence=2", "scansPerSequence=33", "33"},
      {"scansPerTransfer=500", "scansPerTransfer=501", "501"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.to);
    std::string text = good;
    text.replace(text.find(c.from), c.from.size(), c.to);
    const std::string file = writeFile("bad.exp", text);
    const std::string pathBefore = controller->state().dataFilePath;
    const std::string editorBefore = controller->state().editorFileName;
    const std::string error = controller->experimentFiles().loadExperiment(file);
    EXPECT_THAT(error, HasSubstr("\"" + c.named + "\""));
    EXPECT_THAT(error, HasSubstr(file));
    // A refused file leaves no trace: the names are checked before the data location or the
    // editor's file is changed.
    EXPECT_EQ(controller->state().dataFilePath, pathBefore);
    EXPECT_EQ(controller->state().editorFileName, editorBefore);
    EXPECT_FALSE(ctl(TControlId::enableArrayCheckBox).checked);
  }
  // The unchanged text must load, or the refusals above would prove nothing about the entries they
  // name.
  EXPECT_EQ(controller->experimentFiles().loadExperiment(writeFile("good.exp", good)), "");
  EXPECT_EQ(controller->state().dataFileName, "run");
  EXPECT_EQ(controller->state().scansPerSequence, 2u);
  // Two dots inside a name are only a name.
  std::string dots = good;
  dots.replace(dots.find("Filename=run"), 12, "Filename=run..2");
  EXPECT_EQ(controller->experimentFiles().loadExperiment(writeFile("dots.exp", dots)), "");
  EXPECT_EQ(controller->state().dataFileName, "run..2");
  // A line break would write a key of its own: the writer refuses it.
  for (const char* name : {"run\n[File]\nFilename=other", "run\rx"}) {
    TExperimentRecord r;
    r.fileName = name;
    std::string text;
    EXPECT_FALSE(experimentFileText(r, text)) << name;
  }
  // Two files with the same array have been loaded by now, and the list has one entry: a load
  // replaces the arrays and does not add to them. The entry stands for the values 1 and 2.
  EXPECT_THAT(ctl(TControlId::ArrayVariableListBox).items, ::testing::ElementsAre("P1: 1+(n-1)*1 (n=1..2)"));
}

TEST_F(ExperimentFileTest, MissingFilesAndSectionsAndUnknownVariables) {
  EXPECT_EQ(controller->experimentFiles().loadExperiment(dir + "/none.exp"), "File does not exist.");
  // Gives the load below an array to switch off. That file also has no Filename entry, which is
  // why the data name becomes "Untitled".
  linearArray("P1", "1", "1", "2");
  // No Array section: the array experiment goes off.
  EXPECT_EQ(controller->experimentFiles().loadExperiment(writeFile("plain.exp", "[File]\nPPGFilename=test.ppg\n")), "");
  EXPECT_FALSE(ctl(TControlId::enableArrayCheckBox).checked);
  EXPECT_THAT(ctl(TControlId::ArrayVariableListBox).items, IsEmpty());
  EXPECT_EQ(controller->state().dataFileName, "Untitled");
  // A program missing from the experiment's folder stops the loading.
  EXPECT_THAT(controller->experimentFiles().loadExperiment(writeFile("gone.exp", "[File]\nPPGFilename=gone.ppg\n")),
              HasSubstr("gone.ppg"));
  // Arrays that cannot be restored fail the loading with the file's name
  // and the reason; the array experiment is off.
  const std::string arrays = "[File]\nPPGFilename=test.ppg\n[Array]\nEnabled=1\narrayLength=2\n";
  // Each case fails at a different point: Q9 is not in the program, POWER reaches 60 + 50 = 110 at
  // its second value, and NA is in the program but is not offered as a variable to array.
  const struct {
    std::string text, reason;
  } refused[] = {
      {arrays + "Variable_0=Q9\n", "no variable Q9"},
      {arrays + "Variable_0=POWER\n[POWER]\ninitialValue=60\nincrement=50\n", "the value 110 at position 2"},
      {arrays + "Variable_0=NA\n", "no variable NA"},
  };
  for (const auto& k : refused) {
    const std::string file = writeFile("refused.exp", k.text);
    const std::string error = controller->experimentFiles().loadExperiment(file);
    EXPECT_THAT(error, HasSubstr(file)) << k.reason;
    EXPECT_THAT(error, HasSubstr(k.reason));
    EXPECT_FALSE(ctl(TControlId::enableArrayCheckBox).checked) << k.reason;
    EXPECT_THAT(ctl(TControlId::ArrayVariableListBox).items, IsEmpty()) << k.reason;
  }
}

TEST_F(ExperimentFileTest, ArrayedVariableNamedLikeASectionIsRefusedByTheWriter) {
  TExperimentRecord r;
  r.arrayEnabled = true;
  r.arrayLength = 2;
  // Each array gets a section under its variable's name, so this one would collide with the fixed
  // section "Array". The names differ only in case, and the writer still refuses.
  r.arrays.push_back({"ARRAY", 0, true, 1, 1, {}});
  std::string text;
  TFileStatus s = experimentFileText(r, text);
  EXPECT_FALSE(s);
  EXPECT_THAT(s.message, HasSubstr("ARRAY"));
}

// Only the values change: declarations sharing a line with other commands,
// split over two lines or followed by a comment keep every other character,
// and the copy compiles to the tables of the program with those values.
TEST_F(ExperimentFileTest, SavedSourceChangesOnlyTheValues) {
  // The text mixes both kinds of line ends on purpose, and puts the values of L and DW on the line
  // after their names. A writer that rebuilt whole lines would change one or the other.
  const std::string source =
      "uses = gates.ini; clk = 160; time P1 = 5u (No caption); time T2 = 1.5m (wait);\r\n"
      "loop L =\n  3; { loops }\nint K = 7 (count);\namp A = 12.5; phase PH = 90;  freq F = 10.25;\n"
      "aux PD = 10m; aux NA = 4; aux AL = 64;\naux DW\n = 10u;\nstart\ninit\nloop(1; L)\n"
      "pulse(P1; TX, A1(A), PH1(PH))\nendlp(1)\ndelay(T2)\npulse(ACQTIME; ADC)\nrelax\n";
  const std::string path = writeFile("shared.ppg", source);
  // Uses EXPECT throughout, because the ASSERT macros return without a value and cannot stand in a
  // function that returns the program.
  auto compileFile = [&](const std::string& file) {
    auto ppg = std::make_unique<TnmrPPG>(3, file);
    EXPECT_EQ(ppg->loadFromFile(file), 0);
    ppg->compile();
    EXPECT_TRUE(ppg->compiled && !ppg->erra) << file << ": " << (ppg->Messages.empty() ? "" : ppg->Messages[0]);
    return ppg;
  };
  auto ppg = compileFile(path);
  ppg->updateVariable("P1", 7.5, TUnitOfTime::microSeconds);
  ppg->updateVariable("L", 2);
  ppg->updateVariable("A", 50);
  ppg->updateVariable("NA", 8);
  ppg->updateVariable("DW", 20);
  const std::string saved = updatedSourceText(source, ppg->ppgLines, ppg->Variables);
  // Five values differ from the source: P1, L, A, NA and DW. DW was given as a bare 20 and keeps
  // the unit of its declaration, so it is written as 20u.
  EXPECT_EQ(saved,
            "uses = gates.ini; clk = 160; time P1 = 7.5u (No caption); time T2 = 1.5m (wait);\r\n"
            "loop L =\n  2; { loops }\nint K = 7 (count);\namp A = 50; phase PH = 90;  freq F = 10.25;\n"
            "aux PD = 10m; aux NA = 8; aux AL = 64;\naux DW\n = 20u;\nstart\ninit\nloop(1; L)\n"
            "pulse(P1; TX, A1(A), PH1(PH))\nendlp(1)\ndelay(T2)\npulse(ACQTIME; ADC)\nrelax\n");
  auto again = compileFile(writeFile("saved.ppg", saved));
  // The tables of the updated program and of the compiled copy must be equal on all three
  // channels, which shows that the saved text stands for what would run.
  for (int c = 1; c <= 3; ++c) EXPECT_EQ(again->table(c).compiledPPG, ppg->table(c).compiledPPG) << c;
  // A file changed since the compile: the compiled lines are rewritten.
  const std::string fromCompiled = updatedSourceText("changed\n", ppg->ppgLines, ppg->Variables);
  // The given text no longer matches the compiled lines, so it is dropped. The lines are joined
  // with a carriage return and line feed each, even where the source had a line feed alone.
  EXPECT_THAT(fromCompiled, HasSubstr("aux PD = 10m; aux NA = 8; aux AL = 64;\r\naux DW\r\n = 20u;\r\n"));
}

// A locale that writes "," must not reach the file.
TEST(ExperimentNumbers, PointOnEveryLocaleAndShortestForm) {
  struct TComma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The locale owns the new facet and deletes it. The global locale is put back before the checks,
  // so that neither they nor later tests run with the comma.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new TComma));
  TExperimentRecord r;
  r.carrierFrequencyMHz = 0.1 + 0.2;
  r.acquisitionPhaseDeg = 12.5;
  std::string text;
  ASSERT_TRUE(experimentFileText(r, text));
  std::locale::global(previous);
  EXPECT_THAT(text, HasSubstr("carrierFrequency=0.30000000000000004\r\n"));
  EXPECT_THAT(text, HasSubstr("acquisitionPhase=12.5\r\n"));
  EXPECT_EQ(shortestNumber(1e-7), "1E-7");
  // The shortest form must still give back the same double: 0.1 + 0.2 needs all 17 digits, and
  // cutting it to 0.3 would be another number.
  EXPECT_EQ(*parseNumber(shortestNumber(0.1 + 0.2)), 0.1 + 0.2);
}

}  // namespace

// Writes a record, reads it back and writes it again. Comparing the two texts covers every entry
// the writer puts out, without naming the fields one by one. The file name passed to the reader
// serves only its messages here, as the refused text at the end shows.
TEST(ExperimentFileText, ReadsFromMemoryAsFromTheFile) {
  TExperimentRecord record;
  record.fileName = "sample";
  record.carrierFrequencyMHz = 270.13;
  record.arrayEnabled = true;
  record.arrayLength = 2;
  TExperimentArray a;
  a.name = "P1";
  a.linear = false;
  a.values = {1.5, 2.5};
  record.arrays.push_back(a);
  std::string text;
  ASSERT_TRUE(experimentFileText(record, text));
  TExperimentRecord read;
  const TFileStatus s = readExperimentText(text, "mem.exp", read);
  ASSERT_TRUE(s.ok) << s.message;
  std::string again;
  ASSERT_TRUE(experimentFileText(read, again));
  EXPECT_EQ(again, text);

  const TFileStatus bad = readExperimentText("[File]\nFilename=../x\n", "mem.exp", read);
  EXPECT_FALSE(bad.ok);
  EXPECT_THAT(bad.message, HasSubstr("mem.exp"));
}
