// The acquisition parameter file, the amplitude-and-phase export and the
// text table.
#include <gmock/gmock.h>

#include <atomic>
#include <cmath>
#include <functional>

#include "data/dataFiles.h"
#include "experiment/queue/acquisitionSave.h"
#include "data/dataSetFiles.h"
#include "dataFileFixture.h"

using namespace mirvale;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

// Value holds the quantity in base units and numeric the same quantity in the declared unit, so a
// caller has to keep the two consistent: 1500 and 1.5 with unit "m", or 0.1 and 100 with unit "n".
// The reference returned is to the table's own entry.
TVariable& addVariable(TVariables& table, const std::string& name, TType type, double value, double numeric,
                       const std::string& unit, const std::string& caption) {
  TVariable& v = table.add(name, type);
  v.Value = value;
  v.Numeric = numeric;
  v.unitOfTimeString = unit;
  v.Caption = caption;
  return v;
}

// Turns a variable already in the table into an arrayed one; find's result is dereferenced
// unchecked, so the name has to exist. The first call fixes the table's array length and later
// calls take that length over, so their value lists must be equally long.
void makeArrayed(TVariables& table, const std::string& name, const std::vector<double>& values) {
  TVariable& v = *table.find(name);
  table.setNOfArray(table.NOfArray() + 1);
  // The count was raised just above, so 1 means this is the table's first array and its size
  // becomes the common length.
  if (table.NOfArray() == 1) table.setArrayLength(static_cast<int>(values.size()));
  v.setarrayLength(table.arrayLength());
  v.ArrayedValues = values;
  v.kindOfArray = TKindOfArray::Random;
  // The index list grows in call order, and that order, not the order of declaration, is the one
  // the "Array(s):" lines follow.
  table.arrayedVariableIndex.push_back(table.index(name));
}

// The variables of a small compiled program: a time variable without
// caption, one in milliseconds, an amplitude, and the auxiliary AL and DW
// (DW declared in nanoseconds).
void fillProgram(TVariables& table) {
  // The values are chosen so that a mix-up of Value and Numeric shows: D1 has 10 for both, while
  // TAU has 1500 against 1.5 and DW has 0.1 against 100.
  addVariable(table, "D1", TType::TimeVariable, 10, 10, "u", "No caption");
  addVariable(table, "TAU", TType::TimeVariable, 1500, 1.5, "m", "half echo");
  addVariable(table, "POWER", TType::ampVariable, 80, 80, "", "");
  addVariable(table, "AL", TType::intVariable, 2048, 2048, "", "Acquisition Length");
  addVariable(table, "DW", TType::TimeVariable, 0.1, 100, "n", "Dwell time");
}

}  // namespace

// ------------------------------------------------------ acquisition save

TEST(AcquisitionParameterFile, ListsParametersVariablesAndArrays) {
  TVariables table(3);
  fillProgram(table);
  // POWER is arrayed before D1 although D1 is declared first, so the expected array lines tell the
  // two orders apart.
  makeArrayed(table, "POWER", {80, 60.5, 40});
  makeArrayed(table, "D1", {10, 20, 30});
  std::vector<std::string> lines;
  ASSERT_TRUE(acquisitionParameterLines(table, "100.00", lines));
  // The dw line shows DW's Value 0.1 after a pass through 32 bits, written to 15 digits, whereas
  // the variable lines write Numeric with its unit: "1.5m", not 1500. An empty caption still
  // leaves its parentheses, as in "POWER () = 80".
  EXPECT_THAT(lines, ElementsAre("point=2048", "dw=0.100000001490116", "sf1=100.00", "", "Variables:",
                                 "D1 (No caption) = 10u", "TAU (half echo) = 1.5m", "POWER () = 80",
                                 "AL (Acquisition Length) = 2048", "DW (Dwell time) = 100n", "", "Array(s):",
                                 "POWER: 3 values ( 80 60.5 40 )", "D1: 3 values ( 10 20 30 )"));
}

TEST(AcquisitionParameterFile, CarrierTextAsTypedAndNoArray) {
  TVariables table(1);
  fillProgram(table);
  std::vector<std::string> lines;
  // The carrier text is copied behind "sf1=" without trimming or parsing, so the leading blank and
  // the "MHz" both survive.
  ASSERT_TRUE(acquisitionParameterLines(table, " 400.1 MHz", lines));
  EXPECT_EQ(lines[2], "sf1= 400.1 MHz");
  EXPECT_EQ(lines.back(), "no array");

  // A table without variables has no AL or DW to fill the first two lines from, and the call
  // reports failure.
  TVariables empty(1);
  EXPECT_FALSE(acquisitionParameterLines(empty, "100.00", lines).ok);
}

TEST_F(DataFileTest, AcquisitionSaveWritesThePairIntoANewFolder) {
  TVariables table(3);
  fillProgram(table);
  // The dwell time and point count repeat the table's DW and AL, because the parameter file is
  // written from the table while the data comes from this set.
  TFID_2D acq(0.1f, 2048);
  fillDistinct(acq, 2);
  acq.saveMode = TsaveMode::smBoth;
  std::atomic<bool> saving{false};
  // The steps the save leaves for later, with their delays.
  std::vector<std::pair<std::int64_t, std::function<void()>>> later;
  TAcquisitionSave what;
  // None of these nested folders exists yet in the fresh test folder, so the save has to make all
  // three levels.
  what.dir = path("exp/2014/run");
  what.baseName = "Untitled";
  what.variables = &table;
  what.dataSaving = &saving;
  // Steps are stored instead of run, which lets the test look at the flag before and after the
  // delayed step without waiting on a clock.
  what.later = [&](std::int64_t ms, std::function<void()> step) { later.emplace_back(ms, std::move(step)); };
  std::string info;
  ASSERT_TRUE(saveAcquisitionData(acq, what, &info));

  const std::string base = path("exp/2014/run/Untitled");
  // No carrier text is set in `what`, so 100.00 is what a save writes when none is given.
  EXPECT_THAT(bytesOf(base + ".sm2p"), ::testing::StartsWith("point=2048\r\ndw=0.100000001490116\r\nsf1=100.00\r\n"
                                                             "\r\nVariables:\r\n"));
  // Two FIDs of 2048 points, each point a 32-bit real and a 32-bit imaginary value, 8 bytes
  // together.
  EXPECT_EQ(bytesOf(base + ".sm2d").size(), 2u * 2048 * 8);
  EXPECT_TRUE(exists(base + ".dat"));
  // The save returns with the flag still set; a step 10 ms later clears it.
  EXPECT_TRUE(saving.load());
  // An assertion that ends the test is needed here, since the next lines index later[0].
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].first, 10);
  later[0].second();
  EXPECT_FALSE(saving.load());
  // The time comes from the clock, so only its pattern can be checked.
  EXPECT_THAT(info, MatchesRegex("\"Untitled\" saved at [0-9]+/[0-9]+/[0-9]+ [0-9]+:[0-9]+:[0-9]+\\."));

  // The data file's al comes from AL, and the pair reads back.
  TFID_2D back(0, 0);
  // The set starts with al 0, and the parameter file supplies the point count by which the data
  // file is divided into FIDs, so it is read first.
  ASSERT_TRUE(back.Readsm2pFile(base + ".sm2p"));
  EXPECT_EQ(back.al(), 2048u);
  EXPECT_EQ(back.dw(), 0.1f);
  EXPECT_EQ(back.sf1(), 100.0f);
  // The parameter file's name is passed on purpose: the reader finds the data file of the same
  // pair from it.
  ASSERT_TRUE(back.Readsm2dFile(base + ".sm2p"));
  ASSERT_EQ(back.length_2D(), 2u);
  // The file holds 32-bit values and fillDistinct makes numbers that are not exact in 32 bits, so
  // the original has to be narrowed before comparing.
  EXPECT_EQ(back.FID(1).real.sig[2047], static_cast<float>(acq.FID(1).real.sig[2047]));
  EXPECT_EQ(back.FID(1).imag.sig[5], static_cast<float>(acq.FID(1).imag.sig[5]));
}

TEST_F(DataFileTest, AcquisitionSaveReportsWhatItCannotWrite) {
  TVariables table(3);
  fillProgram(table);
  TFID_2D acq(1, 4);
  fillDistinct(acq, 1);
  // A plain file stands where a parent folder is needed, so "file/sub" cannot be created and the
  // save fails before it can write anything there.
  writeBytes(path("file"), "x");
  TAcquisitionSave what;
  what.dir = path("file/sub");
  what.baseName = "b";
  what.variables = &table;
  const TFileStatus s = saveAcquisitionData(acq, what);
  EXPECT_FALSE(s.ok);
  EXPECT_THAT(s.message, HasSubstr(path("file/sub")));
}

TEST(AcquisitionParameterFile, SavedAtLineHasNoLeadingZeros) {
  EXPECT_EQ(savedAtLine("Untitled", TDateTime{2014, 6, 6, 9, 5, 3}), "\"Untitled\" saved at 2014/6/6 9:5:3.");
  EXPECT_EQ(savedAtLine("T1", TDateTime{2024, 12, 31, 23, 59, 0}), "\"T1\" saved at 2024/12/31 23:59:0.");
}

// --------------------------------------------------- amplitude and phase

TEST(AmpPhaseExport, FileNamesAppendTheFIDNumberAfterTheWholeName) {
  // A single FID keeps the name untouched; from two FIDs on, a number counted from 1 follows even
  // the extension.
  EXPECT_THAT(ampPhaseFileNames("x.txt", 1), ElementsAre("x.txt"));
  EXPECT_THAT(ampPhaseFileNames("x.txt", 3), ElementsAre("x.txt_1", "x.txt_2", "x.txt_3"));
}

// The amplitude is taken from the magnitude passed in, not worked out from re and im: 2.5 stays
// 2.50 beside re = -1. The phase is the angle of (re, im) in degrees, and reverse flips its sign,
// so 90.00 becomes -90.00. 999999.88 is still written with two decimals, while 1234567 goes over
// to six digits and an exponent.
TEST(AmpPhaseExport, LinesWithTwoDecimals) {
  struct Case {
    double magnitude, re, im;
    bool reverse;
    const char* line;
  } cases[] = {
      {0, 0, 0, false, "0.00   0.00"},
      {0, 0, 0, true, "0.00   0.00"},
      // Magnitude below the smallest 32-bit value: amplitude 0, phase 0.
      {1e-50, 1e-50, 1e-50, false, "0.00   0.00"},
      {1, 0, 1, false, "1.00   90.00"},
      {1, 0, 1, true, "1.00   -90.00"},
      {1, -1, 0, false, "1.00   180.00"},
      {2.5, -1, -1e-12, false, "2.50   -180.00"},
      // A tiny negative phase rounds to zero and is written without sign.
      {1, 1, -1e-6, false, "1.00   0.00"},
      // The amplitude is the 32-bit value: 999999.9 is held as 999999.875.
      {999999.9, 1, 1, false, "999999.88   45.00"},
      {1234567, 1, 0, false, "1.23457E6   0.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(ampPhaseLine(c.magnitude, c.re, c.im, c.reverse), c.line) << c.line;
}

TEST_F(DataFileTest, ExportWritesOneFilePerFID) {
  TFID_2D set(1, 2);
  fillDistinct(set, 3);
  ASSERT_TRUE(exportAmplitudeAndPhase(set, path("x.txt"), false));
  // With several FIDs the bare name is not used for a file at all.
  EXPECT_FALSE(exists(path("x.txt")));
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(exists(path("x.txt_" + std::to_string(i))));
  // FIDs count from 0 and files from 1, so FID(1) belongs to x.txt_2.
  const TFID& f = set.FID(1);
  EXPECT_EQ(bytesOf(path("x.txt_2")), ampPhaseLine(f.abs.sig[0], f.real.sig[0], f.imag.sig[0], false) + "\r\n" +
                                          ampPhaseLine(f.abs.sig[1], f.real.sig[1], f.imag.sig[1], false) + "\r\n");
  // A check by hand beside the one through ampPhaseLine: the first point has real 100 + 0 + 0.1 =
  // 100.1 and imag -0.3 / 7 = -0.043, an angle of about -0.025 degrees, written as -0.02.
  EXPECT_EQ(bytesOf(path("x.txt_2")).substr(0, 14), "100.10   -0.02");

  TFID_2D one(1, 1);
  fillDistinct(one, 1);
  ASSERT_TRUE(exportAmplitudeAndPhase(one, path("one.txt"), true));
  // Real 0.1 and imag -0.0429 give magnitude 0.109 and phase -23.20, which the reverse flag turns
  // positive.
  EXPECT_EQ(bytesOf(path("one.txt")), "0.11   23.20\r\n");
  // Unlike the acquisition save, the export does not make a missing folder but fails.
  EXPECT_FALSE(exportAmplitudeAndPhase(one, path("no/folder/one.txt"), true).ok);
}

// -------------------------------------------------------------- text table

TEST(TextTable, ChecksAndMessages) {
  // The cases also fix the order of the checks. A blank sf1 is reported before a blank dw, an
  // empty table before an sf1 that is no number, and a column that is no number before the column
  // count, so "1 2 x" names x instead of complaining of three columns. A tab does not separate
  // columns: "1\t2" is one bad expression.
  struct Case {
    std::vector<std::string> lines;
    const char* sf1;
    const char* dw;
    const char* message;
  } cases[] = {
      {{"1 2"}, "", "", "sf1 is Empty."},
      {{"1 2"}, "100.0", "", "dw is empty."},
      {{}, "100.0", "1.0", "Text data is empty."},
      {{"1\t2"}, "", "1.0", "sf1 is Empty."},
      {{"1 2"}, "1OO", "1.0", "sf1: Invalid expression."},
      {{"1 2"}, "100.0", "1,0", "dw: Invalid expression."},
      {{}, "x", "1.0", "Text data is empty."},
      {{"1\t2"}, "100.0", "1.0", "Invalid expression: 1\t2"},
      {{"1 2", "1 2 3"}, "100.0", "1.0", "Too many columns?"},
      {{"1 2 x"}, "100.0", "1.0", "Invalid expression: x"},
      {{"5", "1 2"}, "100.0", "1.0", "Data column missing?"},
      {{"1,5 2"}, "100.0", "1.0", "Invalid expression: 1,5"},
  };
  for (const auto& c : cases) {
    // One FID of one point is set up beforehand, so that both a replaced object and a changed one
    // would be noticed.
    auto procData = std::make_unique<TFID_2D>(2.0f, 1);
    procData->add();
    TFID_2D* before = procData.get();
    const TFileStatus s = createFromTextTable(c.lines, c.sf1, c.dw, TDomain::dmTime, procData);
    EXPECT_FALSE(s.ok) << c.message;
    EXPECT_EQ(s.message, c.message);
    // A refused table leaves procData as it was.
    EXPECT_EQ(procData.get(), before) << c.message;
    EXPECT_EQ(procData->length_2D(), 1u) << c.message;
  }
}

TEST(TextTable, BuildsOneFIDOfOnePointPerLine) {
  // An empty pointer is enough, because the function creates the set itself.
  std::unique_ptr<TFID_2D> procData;
  // Blanks around the numbers do not matter, an empty line counts as the point (0, 0), and both \b
  // characters and the bytes E3 80 80 separate columns. The last literal is split because an 8
  // straight after \x80 would be read as part of that hex escape.
  ASSERT_TRUE(createFromTextTable({"1 2", "  3   -4.5 ", "", "0.1\b\b0.2", "7\xE3\x80\x80" "8\xE3\x80\x80"}, "300.5",
                                  "0.5", TDomain::dmFrequency, procData));
  ASSERT_TRUE(procData);
  EXPECT_EQ(procData->al(), 5u);
  EXPECT_EQ(procData->dw(), 0.5f);
  EXPECT_EQ(procData->sf1(), 300.5f);
  ASSERT_EQ(procData->length_2D(), 1u);
  const TFID& f = procData->FID(0);
  EXPECT_EQ(f.DW(), 0.5f);
  EXPECT_EQ(f.domain, TDomain::dmFrequency);
  // The f suffixes matter: numbers pass through 32 bits on their way into the double arrays, so
  // 0.1 is kept as 0.1f and would not equal the double 0.1.
  const double re[] = {1, 3, 0, 0.1f, 7};
  const double im[] = {2, -4.5, 0, 0.2f, 8};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(f.real.sig[k], re[k]) << k;
    EXPECT_EQ(f.imag.sig[k], im[k]) << k;
    EXPECT_EQ(f.abs.sig[k], std::sqrt(re[k] * re[k] + im[k] * im[k])) << k;
  }
  EXPECT_TRUE(procData->fileName.empty());
}

TEST_F(DataFileTest, TextTableFileMustExist) {
  std::vector<std::string> lines;
  const TFileStatus s = loadTextTable(path("none.txt"), lines);
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.message, "File does not exist.");
  writeBytes(path("t.txt"), "1 2\r\n3 4\r\n");
  ASSERT_TRUE(loadTextTable(path("t.txt"), lines));
  EXPECT_THAT(lines, ElementsAre("1 2", "3 4"));
}

// Which two files a name of a pair stands for, with only run.v2.sm2d and
// run1.sm2p on disk.
TEST_F(DataFileTest, PairFilesOfEveryNameOfAPair) {
  // One pair has just its data file and the other just its parameter file, which shows that either
  // one is enough for a pair to be recognised.
  writeBytes(path("run.v2.sm2d"), "");
  writeBytes(path("run1.sm2p"), "point=1\r\n");
  const struct {
    const char* name;
    const char* stem;  // of both files
  } cases[] = {
      {"run1", "run1"},          {"run1.sm2p", "run1"}, {"run1.SM2D", "run1"},
      {"run.v2", "run.v2"},      // its own pair, although only one file is there
      {"run.v2.sm2p", "run.v2"}, {"run1.bre", "run1"},  // a companion file names its pair
      {"run.v3", "run"},         // no pair of its own: the extension is changed
  };
  for (const auto& c : cases) {
    // A .sm2p or .sm2d ending is dropped whatever its case. Otherwise the whole name serves as the
    // stem if one of its two files exists, as for run.v2; failing that, the last extension is
    // replaced, so run.v3 gives run although no file of that pair is on disk.
    const mirvale::TSm2PairFiles pair = mirvale::sm2PairOf(path(c.name));
    EXPECT_EQ(pair.parameterFile, path(std::string(c.stem) + ".sm2p")) << c.name;
    EXPECT_EQ(pair.dataFile, path(std::string(c.stem) + ".sm2d")) << c.name;
  }
}
