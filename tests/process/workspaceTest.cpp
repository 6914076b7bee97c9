/*
 * Checks the text and data results of workspace operations and of the noise generator on small
 * synthetic sets whose answers can be worked out by hand. The read-out and field tests compare
 * formatted strings with positions derived from the dwell time and point count. The editing and
 * noise tests also check that a refused call leaves the set as it was. Steps within a test build
 * on each other, since the same set is changed in place from one block to the next, so their order
 * matters.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cmath>

#include "process/noise.h"
#include "process/workspace.h"
#include "processFixture.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::ElementsAre;

TEST(ClickReadout, TimeAndFrequencyPositionsWithStatistics) {
  auto set = makeRealSet(1, 1024, [](std::uint32_t, std::uint32_t i) { return i < 100 ? 1.0 : 3.0; });
  // The dwell time is in microseconds: 100 points of 10 us put the clicked point at 1 ms.
  set->Setdw(10);
  TPlotView view;
  view.latestClickedXPosition = 50;
  const auto lines = clickReadoutLines(view, *set, 100);
  ASSERT_EQ(lines.size(), 18u);
  // Both end points count: points 50 to 100 are fifty 1s and one 3, so the sum is 53 and the
  // average 53/51 = 1.0392. The deviation divides by N, not N - 1: sqrt(59/51 - 1.0392^2) =
  // 0.2773.
  EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 10),
              ElementsAre("Clicked point: 100 (1 ms)", "Real: 3", "Imag: 0", "Abs: 3", "Phase: 0",
                          "Previous point:50 (Delta = 0.5 ms)", "[Real]", "    Sum: 53",
                          "    Average: 1.0392", "    Standard Deviation: 0.2773"));

  // Clicking the same point again leaves no range, so the statistics drop out and six lines
  // remain.
  view.latestClickedXPosition = 100;
  EXPECT_EQ(clickReadoutLines(view, *set, 100).size(), 6u);

  // The spectral width is 1/10 us = 100 kHz, or 0.097656 kHz per point, with zero at point 512.
  // The previous point now lies above the clicked one, yet the delta stays positive.
  set->FID(0).domain = TDomain::dmFrequency;
  view.latestClickedXPosition = 612;
  const auto freq = clickReadoutLines(view, *set, 512);
  EXPECT_EQ(freq[0], "Clicked point: 512 (0 kHz)");
  EXPECT_EQ(freq[5], "Previous point:612 (Delta = 9.7656 kHz)");

  // With the axis in ppm of sf1 the read-out follows it: 9.7656 kHz of
  // 100 MHz is 97.656 ppm, and point 0 lies 50 kHz (500 ppm) above the carrier.
  set->Setsf1(100);
  view.ppmAxis = true;
  EXPECT_EQ(clickReadoutLines(view, *set, 512)[5], "Previous point:612 (Delta = 97.656 ppm)");
  EXPECT_EQ(clickReadoutLines(view, *set, 0)[0], "Clicked point: 0 (500 ppm)");
  // The time domain keeps its milliseconds.
  set->FID(0).domain = TDomain::dmTime;
  EXPECT_EQ(clickReadoutLines(view, *set, 100)[0], "Clicked point: 100 (1 ms)");
}

TEST(Workspace, SnrFieldAliasAndPoints) {
  auto set = makeSet({{1, 3}});
  std::string line;
  ASSERT_TRUE(snrLine(*set, line));
  EXPECT_EQ(line, "average: 2 standard deviation: 1 SNR: 2");
  // A zero deviation still returns true; the text replaces the division.
  auto flat = makeSet({{2, 2}});
  ASSERT_TRUE(snrLine(*flat, line));
  EXPECT_EQ(line, "average: 2 standard deviation: 0 SNR: undefined (the standard deviation is 0)");
  auto two = makeSet({{1}, {2}});
  EXPECT_FALSE(snrLine(*two, line));

  // Peak at point 256 of 1024 with dw 10 us: 0.05 MHz - 0.025 MHz above f0.
  auto peak = makeRealSet(2, 1024, [](std::uint32_t j, std::uint32_t i) { return i == 256u + j ? 5.0 : 0.0; });
  peak->Setdw(10);
  std::vector<std::string> field;
  ASSERT_TRUE(fieldLines(*peak, "42.58", "63.87", field).ok);
  ASSERT_EQ(field.size(), 2u);
  // A point is 1/10240 MHz wide, so the peak of FID 0 gives (63.87 + 0.025) / 42.58, about 1.5006.
  EXPECT_NEAR(std::stod(field[0]), (63.87 + 0.05 - 256 / 10240.0) / 42.58, 1e-12);
  EXPECT_EQ(fieldLines(*peak, "0", "63.87", field).message, "Get Field: The gyromagnetic ratio cannot be 0.");

  auto single = makeSet({{{1, 2}, 3}});
  ASSERT_TRUE(aliasFID(*single, "4").ok);
  ASSERT_EQ(single->length_2D(), 4u);
  EXPECT_EQ(pointsOf(single->FID(3)), pointsOf(single->FID(0)));
  // The set now holds four FIDs, so a second alias reports nothing to do and keeps the count.
  ASSERT_TRUE(aliasFID(*single, "2").nothing);
  EXPECT_EQ(single->length_2D(), 4u);

  // This refusal relies on the alias above having made the set arrayed.
  EXPECT_EQ(addPoint(*single, "1", "0", true).message, "Sorry, this operation can be used only for non-arrayed data.");
  auto points = makeSet({{1, 2}});
  EXPECT_EQ(addPoint(*points, "5", "x", false).message, "Invalid expression.");
  ASSERT_TRUE(addPoint(*points, "5", "0", false).ok);
  // The last argument picks the end: false inserts at the front, true appends. The failed call
  // before left no point behind.
  EXPECT_THAT(realOf(points->FID(0)), ElementsAre(5, 1, 2));
  EXPECT_EQ(points->al(), 3u);
  ASSERT_TRUE(addPoint(*points, "0.1", "-1", true).ok);
  // The text is parsed in single precision, so comparing with the double 0.1 would fail.
  EXPECT_EQ(points->FID(0).real.sig[3], static_cast<double>(0.1f));

  toggleDomain(*points);
  EXPECT_EQ(points->FID(0).domain, TDomain::dmFrequency);
  toggleDomain(*points);
  EXPECT_EQ(points->FID(0).domain, TDomain::dmTime);
}

TEST(NoiseGenerator, RefusalsZerosAndSpread) {
  std::unique_ptr<TFID_2D> procData = makeSet({{1, 2}});
  TProcessOperations operations;
  operations.add(TProcessMode::FFT);
  EXPECT_EQ(generateNoise("40000", "1", "1.0", 1, procData, operations).message, "out of range");
  EXPECT_EQ(generateNoise("1024", "8193", "1.0", 1, procData, operations).message, "out of range");
  EXPECT_EQ(generateNoise("1024", "1", "loud", 1, procData, operations).message,
            "Invalid expression for the noise amplitude.");
  // Refused calls keep both the old data and the queued FFT; the successful call below empties the
  // queue.
  EXPECT_EQ(procData->al(), 2u);
  EXPECT_EQ(operations.Count(), 1u);

  ASSERT_TRUE(generateNoise("16", "3", "0", 1, procData, operations).ok);
  EXPECT_EQ(operations.Count(), 0u);
  ASSERT_EQ(procData->length_2D(), 3u);
  EXPECT_EQ(procData->al(), 16u);
  EXPECT_FLOAT_EQ(procData->sf1(), 100);
  EXPECT_THAT(procData->FID(2).abs.sig, ::testing::Each(0.0));

  // Each part has the standard deviation of the amplitude, also far from 1.
  for (double sigma : {0.01, 1.0, 1000.0}) {
    ASSERT_TRUE(generateNoise("32768", "2", std::to_string(sigma), 7, procData, operations).ok);
    const double sd = procData->FID(1).real.standardDeviation();
    // With 32768 points the estimate scatters by about 1/sqrt(2 * 32768) = 0.4 %, so 3 % leaves
    // ample room.
    EXPECT_NEAR(sd / sigma, 1, 0.03) << sigma;
    EXPECT_NEAR(procData->FID(1).imag.standardDeviation() / sigma, 1, 0.03) << sigma;
    EXPECT_NE(procData->FID(0).real.sig[0], procData->FID(1).real.sig[0]);
  }

  // A set big enough to be filled on several threads is the same for the
  // same seed, FID by FID.
  ASSERT_TRUE(generateNoise("32768", "24", "1.0", 11, procData, operations).ok);
  // Starts as a null pointer, so the generator has to create the set itself.
  std::unique_ptr<TFID_2D> again;
  ASSERT_TRUE(generateNoise("32768", "24", "1.0", 11, again, operations).ok);
  for (std::uint32_t j = 0; j < 24; ++j) ASSERT_EQ(again->FID(j).imag.sig, procData->FID(j).imag.sig) << j;
  // Without this, a generator repeating one sequence in every FID would pass the comparison above.
  EXPECT_NE(again->FID(23).imag.sig, again->FID(22).imag.sig);
}
