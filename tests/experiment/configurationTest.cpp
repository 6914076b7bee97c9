// nmr.ini: every key and its order, the history rules, the data file name,
// the plot styles and where the file lies.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "common/textFile.h"
#include "common/numberText.h"
#include "experiment/configuration/configuration.h"
#include "link/usbDrivers.h"

namespace mirvale::test {
namespace {

namespace fs = std::filesystem;

const char* const kHome = "/home/tester/";

class Configuration : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    FFolder = (fs::temp_directory_path() / ("mirvale-config-" + std::to_string(getpid()) + "-" + std::to_string(rd())))
                  .string() +
              "/";
    fs::create_directories(FFolder);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(FFolder, ec);
  }
  std::string makeFile(const std::string& name) {
    std::string path = FFolder + name;
    writeFileAtomic(path, "x");
    return path;
  }
  std::string iniName() const { return FFolder + "nmr.ini"; }

  std::string FFolder;
};

// Every field away from its default, so that a key that is not written or
// not read shows in the round trip.
TConfiguration everythingChanged(const std::string& folder, const std::vector<std::string>& history) {
  TConfiguration c = defaultConfiguration(kHome);
  c.useGPIB = 1;
  c.dataFilePath = "/data/nmr/run7";
  c.ppgFolder = "/data/ppg/";
  c.window = {-5, 20, 800, 600};
  c.editorHistory = history;
  std::uint32_t colour = 0x010203;
  for (TPlotStyle* s : {&c.acqStyle, &c.procStyle}) {
    for (std::uint32_t* f : {&s->backgroundColor, &s->realColor, &s->imagColor, &s->absColor, &s->polarPlotColor,
                             &s->cursorColor, &s->axisColor, &s->canvasFontColor, &s->axisFontColor})
      *f = colour++;
    s->axisWidth = 3;
    s->penWidth = 4;
    s->cursorPenWidth = 5;
    s->canvasFontName = "DejaVu Sans";
    s->canvasFontSize = 9;
    s->canvasFontStyle = 5;
    s->axisFontName = "DejaVu Serif";
    s->axisFontSize = 13;
    s->axisFontStyle = 10;
  }
  c.procStyle.penWidth = 6;
  c.link.device = "sim";
  c.link.simConfigFile = folder + "virtualSpectrometer.ini";
  c.gpib.device = "sim";
  c.gpib.libraryName = "libgpib.so.1";
  return c;
}

std::string writtenText(const TConfiguration& c, const std::string& iniFileName) {
  TIniFile ini;
  ini.loadFromFile(iniFileName + ".absent");
  writeConfiguration(ini, c);
  return ini.toText();
}

TEST_F(Configuration, RoundTripKeepsEveryKeyInItsOrder) {
  std::vector<std::string> history = {makeFile("b.ppg"), makeFile("a.ppg")};
  TConfiguration original = everythingChanged(FFolder, history);
  writeFileAtomic(iniName(), "[OLDER]\nkept=yes\n");

  TIniFile ini;
  TConfiguration start = loadConfiguration(iniName(), ini, kHome);
  ASSERT_TRUE(saveConfiguration(original, ini));

  TIniFile reread(iniName());
  TConfiguration back = readConfiguration(reread, kHome);
  EXPECT_EQ(writtenText(back, iniName()), writtenText(original, iniName()));
  EXPECT_EQ(back.editorHistory, history);
  EXPECT_EQ(back.link.simConfigFile, FFolder + "virtualSpectrometer.ini");
  // A settings file beside nmr.ini is written by its bare name.
  EXPECT_EQ(reread.readString("USB", "simConfig", ""), "virtualSpectrometer.ini");
  EXPECT_EQ(reread.readString("OLDER", "kept", ""), "yes");

  std::vector<std::string> expected = {"MISC",    "useGPIB", "FILE",       "DataFilePath", "ppgFilePath",
                                       "WINDOW",  "left",    "top",        "width",        "height",
                                       "HISTORY", "count",   "filename_0", "filename_1"};
  const char* styleKeys[] = {
      "backgroundColor", "realColor",       "imagColor",    "absColor",       "polarPlotColor", "cursorColor",
      "axisWidth",       "axisColor",       "penWidth",     "cursorPenWidth", "canvasFontName", "canvasFontSize",
      "canvasFontColor", "canvasFontStyle", "axisFontName", "axisFontSize",   "axisFontColor",  "axisFontStyle"};
  for (const char* section : {"STYLE_ACQ", "STYLE_PROC"}) {
    expected.push_back(section);
    expected.insert(expected.end(), std::begin(styleKeys), std::end(styleKeys));
  }
  expected.insert(expected.end(), {"USB", "device", "simConfig", "GPIB", "device", "library"});
  TIniFile fresh;
  writeConfiguration(fresh, original);
  std::vector<std::string> order;
  for (const std::string& section : fresh.readSections()) {
    order.push_back(section);
    for (const std::string& key : fresh.readSection(section)) order.push_back(key);
  }
  EXPECT_EQ(order, expected);
}

TEST_F(Configuration, HistoryDropsMissingFilesAndTheNextExitRewritesTheCount) {
  std::string first = makeFile("first.ppg");
  std::string third = makeFile("third.ppg");
  writeFileAtomic(iniName(), "[HISTORY]\ncount=3\nfilename_0=" + first + "\nfilename_1=" + FFolder +
                                 "gone.ppg\nfilename_2=" + third + "\n");
  TIniFile ini;
  TConfiguration c = loadConfiguration(iniName(), ini, kHome);
  EXPECT_EQ(c.editorHistory, (std::vector<std::string>{first, third}));
  EXPECT_EQ(historyCaption(first), "first.ppg  (" + FFolder + ")");

  ASSERT_TRUE(saveConfiguration(c, ini));
  TIniFile reread(iniName());
  EXPECT_EQ(reread.readInteger("HISTORY", "count", -1), 2);
  EXPECT_EQ(reread.readString("HISTORY", "filename_0", ""), first);
  EXPECT_EQ(reread.readString("HISTORY", "filename_1", ""), third);
  // Beyond the count the old key stays; count bounds the reading.
  EXPECT_EQ(reread.readString("HISTORY", "filename_2", ""), third);
}

// A name with a line break cannot be one value of nmr.ini: it is left out,
// and the file loads again with every other value.
TEST_F(Configuration, NamesWithLineBreaksAreNotWritten) {
  const std::string kept = makeFile("kept.ppg");
  TConfiguration c = everythingChanged(FFolder, {makeFile("a\nb.ppg"), kept});
  c.dataFilePath = FFolder + "x\n[MISC]\nuseGPIB=1";
  TIniFile ini;
  writeConfiguration(ini, c);
  TIniFile reread;
  reread.loadFromText(ini.toText());
  TConfiguration back = readConfiguration(reread, kHome);
  EXPECT_EQ(back.editorHistory, std::vector<std::string>{kept});
  EXPECT_EQ(back.useGPIB, c.useGPIB);
  EXPECT_EQ(reread.readSections(), ini.readSections());
  EXPECT_FALSE(reread.valueExists("FILE", "DataFilePath"));
}

// The memory the data-process operations may take: the machine's unless
// nmr.ini gives a limit, which is then kept.
TEST(ConfigurationMemoryLimit, ReadAndKeptOnlyWhenGiven) {
  TIniFile ini;
  ini.loadFromText("[MISC]\nmemoryLimitMB=500\n");
  TConfiguration c = readConfiguration(ini, kHome);
  EXPECT_EQ(c.memoryLimitMB, 500u);
  TIniFile written;
  writeConfiguration(written, c);
  EXPECT_EQ(written.readInteger("MISC", "memoryLimitMB", 0), 500);
  TIniFile none;
  writeConfiguration(none, defaultConfiguration(kHome));
  EXPECT_FALSE(none.valueExists("MISC", "memoryLimitMB"));
}

TEST_F(Configuration, HistoryKeepsTheTwentyMostRecentAndSurvivesADamagedCount) {
  std::string text = "[HISTORY]\ncount=1000000000\n";
  std::vector<std::string> files;
  for (int i = 0; i < 25; ++i) {
    files.push_back(makeFile("p" + std::to_string(i) + ".ppg"));
    text += "filename_" + std::to_string(i) + "=" + files.back() + "\n";
  }
  TIniFile ini;
  ini.loadFromText(text);
  TConfiguration c = readConfiguration(ini, kHome);
  EXPECT_EQ(c.editorHistory, std::vector<std::string>(files.begin(), files.begin() + maxHistory));
}

// The folders of a first start lie in the user's home folder, where the
// user may write; a folder that nmr.ini names is kept as it is, even the
// root.
TEST(ConfigurationDefaultFolders, AreInTheHomeFolderAndAnIniFolderIsKept) {
  const char* saved = std::getenv("HOME");
  const std::string home = saved ? saved : "";
  setenv("HOME", "/home/tester", 1);
  EXPECT_EQ(defaultDataFolder(), "/home/tester/");
  if (saved)
    setenv("HOME", home.c_str(), 1);
  else
    unsetenv("HOME");
  EXPECT_EQ(defaultDataFilePath("/home/tester/"), "/home/tester/mirvaleNMR/Untitled");
  TIniFile ini;
  ini.loadFromText("[FILE]\nDataFilePath=/\nppgFilePath=/srv/ppg/\n");
  TConfiguration c = readConfiguration(ini, kHome);
  EXPECT_EQ(c.dataFilePath, "/");
  EXPECT_EQ(c.ppgFolder, "/srv/ppg/");
}

TEST(ConfigurationDataFileName, IsTheLastComponentOfThePath) {
  const std::pair<const char*, const char*> cases[] = {{"D:\\nmr\\run7", "run7"},
                                                       {"D:\\nmr\\", ""},
                                                       {"/home/u/nmr/run7", "run7"},
                                                       {"/home/u/", ""},
                                                       {"/data\\run8", "run8"},
                                                       {"run7", "run7"},
                                                       {"", ""}};
  for (const auto& [path, name] : cases) EXPECT_EQ(dataFileName(path), name) << path;
}

TEST(ConfigurationValues, MissingOrUnparsableValuesGiveTheDefaults) {
  TIniFile ini;
  ini.loadFromText(
      "[misc]\nusegpib=65537\n"
      "[FILE]\nDataFilePath=\n"
      "[WINDOW]\nleft=12px\ntop=99999999999\nwidth=-40\n"
      "[STYLE_ACQ]\ncanvasFontStyle=257\naxisFontStyle=bold\nrealColor=abc\nabsColor=-5\n"
      "imagColor=16777216\npenWidth=\naxisFontSize=12\ncanvasFontName=DejaVu Sans\n");
  std::vector<std::string> warnings;
  TConfiguration c = readConfiguration(ini, kHome, &warnings);
  // Each value that cannot be used is named with its key; an empty one is
  // taken as missing.
  const char* const tail = " is not valid; the default is used";
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          std::string("nmr.ini: [MISC] useGPIB=65537") + tail,
                          std::string("nmr.ini: [WINDOW] left=12px") + tail,
                          std::string("nmr.ini: [WINDOW] top=99999999999") + tail,
                          std::string("nmr.ini: [STYLE_ACQ] realColor=abc") + tail,
                          std::string("nmr.ini: [STYLE_ACQ] imagColor=16777216") + tail,
                          std::string("nmr.ini: [STYLE_ACQ] absColor=-5") + tail,
                          std::string("nmr.ini: [STYLE_ACQ] axisFontStyle=bold") + tail,
                      }));
  EXPECT_EQ(c.useGPIB, 0);  // not cut down to 1
  // A first start saves into a folder of its own in the home folder, under
  // a data file name; the pulse-program dialogs open in the home folder.
  EXPECT_EQ(c.dataFilePath, std::string(kHome) + "mirvaleNMR/Untitled");
  EXPECT_EQ(c.ppgFolder, kHome);
  EXPECT_EQ(dataFileName(c.dataFilePath), "Untitled");
  EXPECT_EQ(c.window.left, 194);
  EXPECT_EQ(c.window.top, 110);
  EXPECT_EQ(c.window.width, -40);
  EXPECT_EQ(c.window.height, 838);
  EXPECT_EQ(c.acqStyle.canvasFontStyle, 1);  // low 8 bits: bold
  EXPECT_EQ(c.acqStyle.axisFontStyle, 0);
  EXPECT_EQ(c.acqStyle.realColor, 255u);
  EXPECT_EQ(c.acqStyle.absColor, 65535u);
  EXPECT_EQ(c.acqStyle.imagColor, 65280u);
  EXPECT_EQ(c.acqStyle.penWidth, 2);
  EXPECT_EQ(c.acqStyle.axisFontSize, 12);
  EXPECT_EQ(c.acqStyle.canvasFontName, "DejaVu Sans");
  // The sections differ in their defaults only in the cursor pen width.
  EXPECT_EQ(c.acqStyle.cursorPenWidth, 2);
  EXPECT_EQ(c.procStyle.cursorPenWidth, 1);
  EXPECT_EQ(c.procStyle.axisColor, 5592405u);
  EXPECT_EQ(c.link.device, "ftdi");
  EXPECT_EQ(c.gpib.device, "library");
  EXPECT_EQ(c.gpib.libraryName, "libgpib.so.0");
}

// A comment after a value belongs to the value, as in every reader of such
// files: the warning and the device error say which key holds what.
TEST(ConfigurationValues, ACommentAfterAValueIsNamedWithItsKey) {
  TIniFile ini;
  ini.loadFromText(
      "[MISC]\nuseGPIB=1 ; a supply is used\n[USB]\ndevice=sim ; the virtual one\n[GPIB]\ndevice=sim ; virtual\n");
  std::vector<std::string> warnings;
  TConfiguration c = readConfiguration(ini, kHome, &warnings);
  EXPECT_EQ(c.useGPIB, 0);
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "nmr.ini: [MISC] useGPIB=1 ; a supply is used is not valid; the default is used",
                          "nmr.ini: [GPIB] device=sim ; virtual is not a GPIB device (choose library or sim)"}));
  std::string error;
  EXPECT_EQ(createUSBDriver(c.link, error), nullptr);
  EXPECT_EQ(error, "unknown device \"sim ; the virtual one\" ([USB] device in nmr.ini; choose ftdi, d2xx or sim)");
  // Named on the command line instead, the name stands alone.
  c.link.device = "usb3";
  EXPECT_EQ(createUSBDriver(c.link, error), nullptr);
  EXPECT_EQ(error, "unknown device \"usb3\" (choose ftdi, d2xx or sim)");
}

// The settings shown in the README and the example files put their comments
// on lines of their own, so that they read as they are meant.
TEST(ConfigurationValues, DocumentedSettingsKeepCommentsOnTheirOwnLines) {
  std::vector<std::pair<std::string, std::vector<std::string>>> texts;
  auto readme = readTextLines(std::string(MIRVALE_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(readme);
  std::vector<std::string> iniLines;
  bool inIni = false;
  for (const std::string& line : *readme) {
    if (line.rfind("```", 0) == 0) {
      inIni = line == "```ini";
      continue;
    }
    if (inIni) iniLines.push_back(line);
  }
  ASSERT_FALSE(iniLines.empty());
  texts.push_back({"README.md", iniLines});
  for (const auto& entry : fs::directory_iterator(std::string(MIRVALE_SOURCE_DIR) + "/examples"))
    if (entry.path().extension() == ".ini") texts.push_back({entry.path().filename().string(), *readTextLines(entry.path().string())});
  for (const auto& [name, lines] : texts)
    for (const std::string& line : lines) {
      const std::string text = trimBlanks(line);
      if (text.empty() || text[0] == ';' || text[0] == '#' || text[0] == '[') continue;
      auto eq = text.find('=');
      EXPECT_TRUE(eq == std::string::npos || text.find(';', eq) == std::string::npos) << name << ": " << line;
    }
}

TEST(ConfigurationStyles, ApplyingGivesTheViewTheStyleAndNamesTheRecordToRedraw) {
  TPlotStyle style = defaultProcStyle();
  style.realColor = 0x123456;
  style.cursorPenWidth = 9;
  style.axisFontSize = 14;
  style.axisFontStyle = 3;
  style.canvasFontName = "DejaVu Sans";

  TFID_2D acq(1.0f, 1);
  TPlotView acqView;
  EXPECT_EQ(applyAcqStyle(style, acqView, acq), std::nullopt);
  EXPECT_EQ(acqView.style.realColor, 0x123456u);
  EXPECT_EQ(acqView.style.axisFontSize, 14);
  EXPECT_EQ(acqView.style.axisFontStyle, 3);
  EXPECT_EQ(acqView.style.canvasFontName, "DejaVu Sans");
  EXPECT_EQ(acqView.style.cursorPenWidth, 9);  // kept for nmr.ini; the cursor is drawn 1 pixel wide
  acq.add();
  acq.add();
  acq.add();
  acqView.currentFID = 0;
  EXPECT_EQ(applyAcqStyle(style, acqView, acq), 2u);

  TFID_2D proc(1.0f, 1);
  TPlotView procView;
  EXPECT_EQ(applyProcStyle(style, procView, proc), std::nullopt);
  proc.add();
  proc.add();
  procView.currentFID = 1;
  EXPECT_EQ(applyProcStyle(style, procView, proc), 1u);
}

TEST_F(Configuration, LiesBesideTheProgramOrInTheUsersConfigurationFolder) {
  struct TCase {
    bool writable;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const TCase cases[] = {
      {true, "/x/cfg", "/home/u", "/opt/mirvale/nmr.ini"},
      {false, "/x/cfg", "/home/u", "/x/cfg/mirvaleNMR/nmr.ini"},
      {false, "relative/cfg", "/home/u", "/home/u/.config/mirvaleNMR/nmr.ini"},
      {false, "", "/home/u/", "/home/u/.config/mirvaleNMR/nmr.ini"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(chooseIniFileName("/opt/mirvale/", c.writable, c.xdg, c.home), c.expected) << c.xdg;

  // The latest acquisition's scratch copy lies beside the program with
  // nmr.ini, else in the user's cache folder.
  const TCase temporary[] = {
      {true, "/x/cache", "/home/u", "/opt/mirvale/"},
      {false, "/x/cache", "/home/u", "/x/cache/mirvaleNMR"},
      {false, "relative/cache", "/home/u", "/home/u/.cache/mirvaleNMR"},
      {false, "", "/home/u/", "/home/u/.cache/mirvaleNMR"},
  };
  for (const TCase& c : temporary)
    EXPECT_EQ(chooseTemporaryFIDFolder("/opt/mirvale/", c.writable, c.xdg, c.home), c.expected) << c.xdg;

  // The configuration folder may not exist yet.
  TIniFile ini;
  TConfiguration config = loadConfiguration(FFolder + "cfg/mirvaleNMR/nmr.ini", ini, kHome);
  ASSERT_TRUE(saveConfiguration(config, ini));
  EXPECT_TRUE(fileExists(FFolder + "cfg/mirvaleNMR/nmr.ini"));
}

}  // namespace
}  // namespace mirvale::test
