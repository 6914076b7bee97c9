/*
 * Checks the operations that combine a data set with a second one stored on disk as an .sm2p
 * parameter file and an .sm2d data file. Each test writes its files into a temporary directory,
 * points an element at them and runs Process on a set in memory, where 0 means done and 1 refused.
 * The first test carries one set through several steps. The others check that a refusal gives its
 * exact message and leaves the set as it was.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <fstream>

#include "process/process.h"
#include "processFixture.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::ElementsAre;

namespace {

template <typename TOp>
TOp operationOn(const std::string& base, float weight = 1) {
  TOp op;
  op.setFilePair(base + ".sm2p");
  // For a type outside TWeightedFileOperation the call is discarded at compile time, so that type
  // needs no setWeight; a weight passed for it is silently ignored.
  if constexpr (std::is_base_of_v<TWeightedFileOperation, TOp>) op.setWeight(weight);
  return op;
}

}  // namespace

TEST(FileOperations, AddSubtractMultiplyDivideAndJoin) {
  TTempDir dir("fileops");
  auto reference = makeSet({{{3, 4}, {1, 0}}, {{3, 4}, {0, 1}}});
  writePair(*reference, dir.path("ref"));

  auto set = makeSet({{{1, 2}, {1, 1}}, {{-5, 10}, {2, 2}}});
  auto sub = operationOn<TFIDSubtractFID>(dir.path("ref"));
  auto copy = makeSet({{{3, 4}, {1, 0}}, {{3, 4}, {0, 1}}});
  ASSERT_EQ(sub.Process(*copy), 0) << sub.errorMessage;
  EXPECT_THAT(copy->FID(1).abs.sig, ElementsAre(0, 0));
  EXPECT_EQ(sub.caption(), "Subtract by data file " + dir.path("ref.sm2d") + " with a weighting factor of 1");

  auto add = operationOn<TFIDAddFID>(dir.path("ref"), 0.5f);
  ASSERT_EQ(add.Process(*set), 0);
  // Adds half the reference: (1+2i) + 0.5(3+4i) = 2.5+4i, and (1+i) + 0.5(1+0i) = 1.5+i.
  EXPECT_THAT(pointsOf(set->FID(0)), ElementsAre(std::complex<double>(2.5, 4), std::complex<double>(1.5, 1)));

  set = makeSet({{{1, 2}, {1, 1}}, {{-5, 10}, {2, 2}}});
  auto mul = operationOn<TFIDMultiplyFID>(dir.path("ref"));
  ASSERT_EQ(mul.Process(*set), 0);
  // A full complex product: (1+2i)(3+4i) = 3-8 + (4+6)i = -5+10i. The division below starts from
  // this result and has to return 1+2i.
  EXPECT_EQ(pointsOf(set->FID(0))[0], std::complex<double>(-5, 10));
  auto div = operationOn<TFIDDivideFID>(dir.path("ref"));
  ASSERT_EQ(div.Process(*set), 0);
  EXPECT_EQ(pointsOf(set->FID(0))[0], std::complex<double>(1, 2));
  EXPECT_EQ(div.caption(), "Divide by data file " + dir.path("ref.sm2d"));

  // A file of another point count joins; with factor 0 the new points are 0.
  auto shortRef = makeSet({{7}, {8}});
  writePair(*shortRef, dir.path("short"));
  auto join = operationOn<TFIDJoinFID>(dir.path("short"), 2);
  ASSERT_EQ(join.Process(*set), 0);
  EXPECT_EQ(set->al(), 3u);
  EXPECT_DOUBLE_EQ(set->FID(1).real.sig[2], 16);
  EXPECT_DOUBLE_EQ(set->FID(1).abs.sig[2], 16);
  auto zeroJoin = operationOn<TFIDJoinFID>(dir.path("short"), 0);
  ASSERT_EQ(zeroJoin.Process(*set), 0);
  EXPECT_EQ(set->al(), 4u);
  EXPECT_EQ(set->FID(0).real.sig[3], 0);
}

TEST(FileOperations, RefuseBeforeChangingAnything) {
  TTempDir dir("fileref");
  writePair(*makeSet({{1, 2}, {3, 4}}), dir.path("two"));
  writePair(*makeSet({{1, 2, 3}, {4, 5, 6}}), dir.path("three"));
  writePair(*makeSet({{1, 2}}), dir.path("single"));
  {
    auto zero = makeSet({{1, 2}, {3, 4}, {5, 6}});
    // A complex divisor is zero only when both parts are 0. The magnitudes are stored separately,
    // so they are renewed after the parts are written directly.
    zero->FID(2).real.sig[1] = 0;
    zero->FID(2).imag.sig[1] = 0;
    zero->FID(2).updateAbs();
    writePair(*zero, dir.path("zero"));
  }
  std::ofstream(dir.path("nopoint.sm2p")) << "dw=10\r\nsf1=100\r\n";
  std::ofstream(dir.path("nopoint.sm2d")) << "12345678";
  std::ofstream(dir.path("orphan.sm2p")) << "point=2\r\n";

  struct TCase {
    TProcessMode mode;
    std::string file;
    std::string message;
  };
  // The file "three" differs from the set in both point count and FID count, and the point count
  // is what gets reported. The divide message counts from 0: index 1 is the second point.
  const std::vector<TCase> cases = {
      {TProcessMode::AddFID, "missing", "AddFID: File " + dir.path("missing.sm2p") + " does not exist."},
      {TProcessMode::JoinFID, "orphan", "JoinFID: File " + dir.path("orphan.sm2d") + " does not exist."},
      {TProcessMode::multiplyFID, "nopoint",
       "MultiplyFID: Entry \"point\" could not be found in " + dir.path("nopoint.sm2p") + "."},
      {TProcessMode::AddFID, "three", "AddFID: Cannot add data with different data lengths."},
      {TProcessMode::subtractFID, "single", "SubtractFID: Cannot subtract data with different 2D-data lengths."},
      {TProcessMode::JoinFID, "single", "JoinFID: Cannot join data with different 2D-data lengths."},
      {TProcessMode::divideFID, "zero", "DivideFID: Cannot divide by zero. (1th point)"},
  };
  for (const TCase& c : cases) {
    auto set = makeSet({{1, 2}, {3, 4}, {5, 6}});
    auto op = createProcessElement(c.mode);
    // The .sm2d name selects the same pair as the .sm2p name does.
    static_cast<TFileOperation&>(*op).setFilePair(dir.path(c.file + ".sm2d"));
    EXPECT_EQ(op->Process(*set), 1) << c.message;
    EXPECT_TRUE(op->error);
    EXPECT_EQ(op->errorMessage, c.message);
    EXPECT_EQ(set->al(), 2u);
    // In the divide case this FID meets the zero at its second point. Its first would give 5/5 =
    // 1, so the 5 shows that no division came before the check.
    EXPECT_THAT(realOf(set->FID(2)), ElementsAre(5, 6));
  }
}

// A data file shorter than one FID holds no FID: the FID-count message, not
// a read error, and the set stays as it was.
TEST(FileOperations, AReferenceShorterThanOneFIDHasTheWrongFIDCount) {
  TTempDir dir("fileshort");
  std::ofstream(dir.path("short.sm2p")) << "point=2\r\n";
  std::ofstream(dir.path("short.sm2d")) << "12345678";
  for (const auto& [mode, message] : std::vector<std::pair<TProcessMode, std::string>>{
           {TProcessMode::AddFID, "AddFID: Cannot add data with different 2D-data lengths."},
           {TProcessMode::divideFID, "DivideFID: Cannot divide data with different 2D-data lengths."},
           {TProcessMode::JoinFID, "JoinFID: Cannot join data with different 2D-data lengths."}}) {
    auto set = makeSet({{1, 2}});
    auto op = createProcessElement(mode);
    static_cast<TFileOperation&>(*op).setFilePair(dir.path("short.sm2p"));
    EXPECT_EQ(op->Process(*set), 1);
    EXPECT_EQ(op->errorMessage, message);
    EXPECT_THAT(realOf(set->FID(0)), ElementsAre(1, 2));
  }
}
