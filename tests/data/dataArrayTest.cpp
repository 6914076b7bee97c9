// The array of an arrayed data set: read from the experiment folder a run
// wrote, kept in a processed pair's parameter file and read back.
#include <gmock/gmock.h>

#include "data/dataFiles.h"
#include "dataFileFixture.h"

using namespace mirvale;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

// The acquisition parameter file of a run with TAU (a time variable) and
// POWER (an amplitude) arrayed over three steps, as the acquisition writer
// words it.
const char* kAcquisitionParameters =
    "point=2\r\ndw=10\r\nsf1=100.00\r\n\r\nVariables:\r\n"
    "TAU (recovery delay) = 10000u\r\nPOWER (transmitter amplitude) = 100\r\nDW (Dwell time) = 10u\r\n\r\n"
    "Array(s):\r\nTAU: 3 values ( 10000 30000 50000 )\r\nPOWER: 3 values ( 100 50 20 )\r\n";

const char* kExperimentFile =
    "[General]\r\nVersion=1\r\n[File]\r\nFilename=ir\r\nPPGFilename=ir.ppg\r\n"
    "[Array]\r\nEnabled=1\r\nnOfArrayedVariables=2\r\narrayLength=3\r\nVariable_0=TAU\r\nVariable_1=POWER\r\n"
    "[TAU]\r\nkindOfArray=Linear\r\ninitialValue=10000\r\nincrement=20000\r\n"
    "[POWER]\r\nkindOfArray=Random\r\nvalue_0=100\r\nvalue_1=50\r\nvalue_2=20\r\n";

}  // namespace

TEST_F(DataFileTest, RunFolderGivesTheArrayFromItsExperimentFileInTheUnitOfItsSize) {
  // The experiment file's values are in us; another experiment file for
  // other data in the same folder is passed over.
  writeBytes(path("ir.sm2p"), kAcquisitionParameters);
  writeBytes(path("ir.sm2d"), std::string(3 * 16, '\0'));
  writeBytes(path("ir.exp"), kExperimentFile);
  writeBytes(path("another.exp"), "[File]\r\nFilename=other\r\n[Array]\r\nEnabled=0\r\n");
  TFID_2D set(0, 0);
  ASSERT_TRUE(set.Readsm2pFile(path("ir.sm2d")));
  ASSERT_EQ(set.array.variables.size(), 2u);
  const TArrayedVariable& tau = set.array.variables[0];
  EXPECT_EQ(set.array.axisLabel(0), "TAU (ms)");
  EXPECT_TRUE(tau.linear);
  EXPECT_THAT(tau.values, ElementsAre(10, 30, 50));
  EXPECT_EQ(set.array.axisLabel(1), "POWER");
  EXPECT_FALSE(set.array.variables[1].linear);
  EXPECT_THAT(set.array.variables[1].values, ElementsAre(100, 50, 20));
  EXPECT_FALSE(set.array.alongPoints);
  ASSERT_TRUE(set.Readsm2dFile(path("ir.sm2d")));
  EXPECT_TRUE(set.array.fits(set.length_2D(), set.al()));
}

TEST_F(DataFileTest, RunFolderWithoutExperimentFileTakesTheArrayLinesAndNoArrayIsEmpty) {
  struct TCase {
    const char* parameters;
    std::vector<double> values;
    const char* label;
  };
  const TCase cases[] = {
      {kAcquisitionParameters, {10, 30, 50}, "TAU (ms)"},
      // Short pulses stay in us, a long delay goes to s.
      {"point=2\r\nVariables:\r\nP1 (pulse) = 1u\r\n\r\nArray(s):\r\nP1: 2 values ( 0.5 20 )\r\n", {0.5, 20}, "P1 (us)"},
      {"point=2\r\nVariables:\r\nD1 (delay) = 1s\r\n\r\nArray(s):\r\nD1: 2 values ( 1000000 2500000 )\r\n", {1, 2.5},
       "D1 (s)"},
      {"point=2\r\ndw=10\r\n\r\nVariables:\r\n\r\nArray(s):\r\nno array\r\n", {}, ""},
      {"point=2\r\ndw=10\r\nsf1=100\r\n", {}, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.parameters);
    writeBytes(path("run.sm2p"), c.parameters);
    TFID_2D set(0, 0);
    ASSERT_TRUE(set.Readsm2pFile(path("run.sm2p")));
    EXPECT_EQ(set.array.length(), c.values.size());
    if (c.values.empty()) continue;
    EXPECT_THAT(set.array.variables[0].values, ElementsAreArray(c.values));
    EXPECT_EQ(set.array.axisLabel(), c.label);
  }
  // A processed pair beside a run's experiment file is not the run's data.
  writeBytes(path("ir.exp"), kExperimentFile);
  writeBytes(path("run.sm2p"), "point=2\r\ndw=10\r\nsf1=100\r\n");
  TFID_2D processed(0, 0);
  ASSERT_TRUE(processed.Readsm2pFile(path("run.sm2p")));
  EXPECT_TRUE(processed.array.empty());
}

TEST_F(DataFileTest, RunFolderOfSeveralFIDsPerStepGivesEachValueForEveryFID) {
  writeBytes(path("ir.sm2p"), kAcquisitionParameters);
  writeBytes(path("ir.exp"), std::string(kExperimentFile) + "[Acquisition]\r\n2DAcquisition=2\r\n");
  TFID_2D set(0, 0);
  ASSERT_TRUE(set.Readsm2pFile(path("ir.sm2p")));
  ASSERT_EQ(set.array.variables.size(), 2u);
  EXPECT_THAT(set.array.variables[0].values, ElementsAre(10, 10, 30, 30, 50, 50));
  EXPECT_THAT(set.array.variables[1].values, ElementsAre(100, 100, 50, 50, 20, 20));
}

TEST_F(DataFileTest, ProcessedPairKeepsTheArrayAsKeysOnlyWhileItFitsTheSet) {
  TFID_2D saved(10, 3);
  for (int i = 0; i < 2; ++i) saved.add();
  saved.array.variables = {{"P1", "us", true, {1, 2.5, 4}}, {"POWER", "", false, {100, 1E-7, -3}}};
  saved.array.alongPoints = true;
  ASSERT_TRUE(saveProcessedData(saved, path("p.sm2d"), false, false));
  EXPECT_EQ(bytesOf(path("p.sm2p")),
            "point=3\r\ndw=10\r\nsf1=0\r\narray=P1\r\narrayUnit=us\r\narrayKind=linear\r\narrayValues=1 2.5 4\r\n"
            "array=POWER\r\narrayKind=random\r\narrayValues=100 1E-7 -3\r\narrayAlong=points\r\n");
  TFID_2D read(0, 0);
  ASSERT_TRUE(read.Readsm2pFile(path("p.sm2p")));
  EXPECT_EQ(read.al(), 3u);
  ASSERT_EQ(read.array.variables.size(), 2u);
  EXPECT_EQ(read.array.axisLabel(0), "P1 (us)");
  EXPECT_THAT(read.array.variables[1].values, ElementsAre(100, 1E-7, -3));
  EXPECT_FALSE(read.array.variables[1].linear);
  EXPECT_TRUE(read.array.alongPoints);

  // Along the FIDs the three steps no longer match the two FIDs.
  saved.array.alongPoints = false;
  ASSERT_TRUE(saveProcessedData(saved, path("q.sm2d"), false, false));
  EXPECT_EQ(bytesOf(path("q.sm2p")), "point=3\r\ndw=10\r\nsf1=0\r\n");
}

TEST_F(DataFileTest, ArrayKeysThatDoNotReadLoseTheArrayWithAWarningNotTheSet) {
  const char* bad[] = {"point=4\r\narray=P1\r\narrayValues=1 x 3\r\n", "point=4\r\narrayValues=1 2\r\n",
                       "point=4\r\narray=P1\r\narrayValues=1 2\r\narray=P2\r\narrayValues=1\r\n"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    writeBytes(path("bad.sm2p"), text);
    TFID_2D set(0, 0);
    const TFileStatus s = set.Readsm2pFile(path("bad.sm2p"));
    ASSERT_TRUE(s);
    EXPECT_EQ(set.al(), 4u);
    EXPECT_TRUE(set.array.empty());
    EXPECT_THAT(s.warning, HasSubstr("bad.sm2p"));
  }
}
