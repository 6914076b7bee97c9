// The virtual receiver: its commands and answers, the accumulation and the
// transfers it sends, and the signal of the sample as the pulse program
// excites it; the settings file of the virtual spectrometer.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "common/numberText.h"
#include "link/sim/simReceiver.h"
#include "testHost.h"

using namespace mirvale;
using namespace mirvale::test;

namespace {

TEST(VirtualReceiver, AnswersCommandsAndRefusesBadValues) {
  TSimConfig config;
  TSimReceiver r(config);
  const std::pair<std::string, std::string> cases[] = {
      {"SET AL 000003FF", "OK AL=1024"},
      {"set al 3ff", "OK AL=1024"},
      {"SET AL 00000000", "ERROR: AL out of range"},  // one point is not an FID
      {"SET AL 00008000", "ERROR: AL out of range"},  // 32769 points
      {"SET AL 00007FFF", "OK AL=32768"},
      {"SET NA 00000030", "OK NA=48"},
      {"SET NA 00000000", "ERROR: NA out of range"},
      {"SET DW 00000190", "OK DW=400"},
      {"SET DW 000001G0", "ERROR: bad value"},
      {"SET DW 123456789", "ERROR: bad value"},
      {"SET ST 5", "OK ST=5"},
      {"SET ST 0", "ERROR: ST out of range"},
      {"SET AF 00000004", "OK AF=00000004"},
      {"SET AF 00000002", "ERROR: AF takes 00000000 or 00000004"},
      {"SET AF 00000000", "OK AF=00000000"},
      {"SET CO " + std::string(405, '7'), "OK CO"},
      {"SET CO " + std::string(404, '7'), "ERROR: CO takes 405 hexadecimal digits"},
      {"SET AL", "ERROR: missing value"},
      {"SET XY 00000001", "ERROR: unknown command"},
      {"HELLO", "ERROR: unknown command"},
      {"", ""},
      {"G", ""},  // never an answer: the data stream follows
  };
  for (const auto& [sent, answer] : cases) EXPECT_EQ(r.command(sent), answer) << sent;
  EXPECT_EQ(r.AL(), 32768u);
  EXPECT_EQ(r.NA(), 48u);
  EXPECT_EQ(r.dwellTicks(), 400u);
  EXPECT_EQ(r.ST(), 5u);
  EXPECT_FALSE(r.filterOn());
  EXPECT_TRUE(r.armed());
  // A command to an armed receiver means the run was stopped: it disarms.
  EXPECT_EQ(r.command("SET ST 00000001"), "OK ST=1");
  EXPECT_FALSE(r.armed());
}

std::int32_t word(const std::vector<std::uint8_t>& b, std::size_t offset) {
  return static_cast<std::int32_t>((std::uint32_t{b[offset]} << 24) | (std::uint32_t{b[offset + 1]} << 16) |
                                   (std::uint32_t{b[offset + 2]} << 8) | std::uint32_t{b[offset + 3]});
}

// A receiver of a constant sample (no decay, no offset, no noise, no
// excitation model), armed for na scans with st scans per transfer.
struct TReceiverFixture {
  TReceiverFixture(double re, double im, std::uint32_t na, std::uint32_t st, bool filter = false, int adcBits = 14) {
    config.noise = 0;
    config.adcBits = adcBits;
    config.txLine = -1;
    config.lines = {{0, std::hypot(re, im), 1e9, std::atan2(im, re) * 180 / 3.14159265358979323846}};
    receiver = std::make_unique<TSimReceiver>(config);
    receiver->command("SET AL 00000003");
    receiver->command("SET NA " + hexField(na, 8));
    receiver->command("SET ST " + hexField(st, 8));
    if (filter) receiver->command("SET AF 00000004");
    receiver->command("G");
  }
  // Acquires one scan; returns the transfer it completed (maybe none).
  std::vector<std::uint8_t> scan() {
    if (!receiver->trigger(0, 0)) return {};
    return receiver->finishAcquisition();
  }
  TSimConfig config;
  std::unique_ptr<TSimReceiver> receiver;
};

TEST(VirtualReceiver, SendsPointsAsTwoBigEndianSignedIntegers) {
  TReceiverFixture f(256, -2, 1, 1);
  auto bytes = f.scan();
  ASSERT_EQ(bytes.size(), 4u * 8);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFE}));
}

TEST(VirtualReceiver, TransfersEveryStepScansAndAfterTheLastAndWaitsForCR) {
  // NA 5, step 2: transfers after scans 2, 4 and 5, each with the sum of
  // its own scans.
  TReceiverFixture f(10, 1, 5, 2);
  std::vector<std::int32_t> sums;
  for (int scan = 1; scan <= 5; ++scan) {
    auto bytes = f.scan();
    if (bytes.empty()) continue;
    sums.push_back(word(bytes, 0));
    EXPECT_EQ(word(bytes, 4), static_cast<std::int32_t>(sums.size() < 3 ? 2 : 1));
    EXPECT_TRUE(f.receiver->busy()) << "busy until the host acknowledges";
    EXPECT_FALSE(f.receiver->trigger(0, 0)) << "a trigger while busy is missed";
    f.receiver->command("");
  }
  EXPECT_EQ(sums, (std::vector<std::int32_t>{20, 20, 10}));
  EXPECT_FALSE(f.receiver->armed()) << "all scans done";
  EXPECT_FALSE(f.receiver->trigger(0, 0));
}

// A signal beyond the 14-bit converter is clipped in every scan, before
// the filter's gain and the sum: the sum of NA scans never leaves NA times
// the converter's range, which the receiver scale shows.
TEST(VirtualReceiver, ConverterClipsEachScanBeforeTheFilterAndTheSum) {
  TReceiverFixture f(10000, -9000, 2, 2);
  f.scan();
  auto bytes = f.scan();
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(word(bytes, 0), 2 * 8191);
  EXPECT_EQ(word(bytes, 4), 2 * -8192);
  TReceiverFixture filtered(10000, 8191, 1, 1, true);
  bytes = filtered.scan();
  EXPECT_EQ(word(bytes, 0), 8191 * 320);
  EXPECT_EQ(word(bytes, 4), 8191 * 320);
  TReceiverFixture wide(10000, -9000, 1, 1, false, 16);
  bytes = wide.scan();
  EXPECT_EQ(word(bytes, 0), 10000);
  EXPECT_EQ(word(bytes, 4), -9000);
}

TEST(VirtualReceiver, AccumulationSaturatesAndTheFilterScalesBy320) {
  TReceiverFixture big(2e9, -2e9, 2, 2, false, 32);
  big.scan();
  auto bytes = big.scan();
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(word(bytes, 0), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(word(bytes, 4), std::numeric_limits<std::int32_t>::min());

  TReceiverFixture filtered(100, -3, 1, 1, true);
  bytes = filtered.scan();
  EXPECT_EQ(word(bytes, 0), 32000);
  EXPECT_EQ(word(bytes, 4), -960);
}

// The nutation curve: one scan per pulse length of the transmitter gate
// (line 0), acquired from the rise of the acquisition gate (line 1).
TEST(VirtualSample, SignalFollowsTheSineOfTheNutationAngle) {
  auto driver = simDriver("[TIMING]\nspeed=0\n[SAMPLE]\nline1=0, 5000, 1000, 0\nnoise=0\n");
  TFTHandle ppg = kNoHandle, rcvr = kNoHandle;
  ASSERT_EQ(driver->openByDescription("mirvale virtual spectrometer A", ppg), ftOk);
  ASSERT_EQ(driver->openByDescription("mirvale virtual spectrometer B", rcvr), ftOk);
  THost host(*driver, ppg, rcvr);
  host.receiverCommand("SET AL 00000001");
  host.receiverCommand("SET NA 00000001");
  // 50 kHz nutation: 5 us is 90 degrees.
  for (double pulseUs : {1.25, 2.5, 5.0, 7.5, 10.0, 15.0}) {
    SCOPED_TRACE(pulseUs);
    auto counts = static_cast<std::uint32_t>(pulseUs * 160) - 4;
    host.sendLinesToPPG({"CH1", "000 = 10 0000000001 00000000 00000000",
                         "001 = A1 00" + hexField(counts, 8) + " 00000000 00000001",
                         "002 = A1 000000063C 00000000 00000002", "003 = A3 0000000002 00000000 00000000",
                         "004 = 18 0000000000 00000000 00000000", "005 = 00 0000000000 00000000 00000000"});
    host.receiverCommand("G");
    host.readPPG();
    host.sendLinesToPPG({"G"});
    TTransfer t = host.receiveTransfer(2);
    ASSERT_EQ(t.points.size(), 2u);
    double expected = 5000 * std::sin(2 * 3.14159265358979323846 * 50000 * pulseUs * 1e-6);
    EXPECT_NEAR(t.points[0].re, expected, 1.0);
    EXPECT_EQ(t.points[0].im, 0);
    ASSERT_FALSE(host.readPPGUntil('*').empty());
  }
}

TEST(SimConfig, EveryKeyHasADefaultAndBadValuesKeepIt) {
  TIniFile empty;
  std::vector<std::string> warnings;
  TSimConfig d = readSimConfig(empty, &warnings);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(d.devices, 2);
  EXPECT_EQ(d.txLine, 0);
  EXPECT_EQ(d.acqLine, 1);
  EXPECT_EQ(d.speed, 1);
  EXPECT_EQ(d.adcBits, 14);
  ASSERT_EQ(d.lines.size(), 1u);

  TIniFile bad;
  bad.loadFromText(
      "[USB]\ndevices=-1\n[TIMING]\nspeed=fast\n[EXCITATION]\ntxLine=64\n"
      "[SAMPLE]\nline1=1000, 5\nline2=-200, 300, 2, 45\n[FAULTS]\nfailOpenB=2\n[RECEIVER]\nadcBits=40\n");
  TSimConfig c = readSimConfig(bad, &warnings);
  EXPECT_EQ(c.devices, 2);
  EXPECT_EQ(c.speed, 1);
  EXPECT_EQ(c.txLine, 0);
  EXPECT_FALSE(c.failOpenB);
  EXPECT_EQ(c.adcBits, 14);
  ASSERT_EQ(c.lines.size(), 1u) << "the line that does not parse is left out";
  EXPECT_EQ(c.lines[0].offsetHz, -200);
  EXPECT_EQ(c.lines[0].phaseDeg, 45);
  EXPECT_EQ(warnings.size(), 6u);
  EXPECT_EQ(warnings[0], "virtual spectrometer: [USB] devices=-1 is not valid; the default is used");
}

TEST(SimConfig, TheExampleFileReadsCleanlyAndMatchesTheExampleGates) {
  TIniFile example(std::string(MIRVALE_SOURCE_DIR) + "/examples/virtualSpectrometer.ini");
  ASSERT_FALSE(example.readSections().empty());
  std::vector<std::string> warnings;
  TSimConfig c = readSimConfig(example, &warnings);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  // TX is output line 0 and ADC line 1 of rf channel 1 in examples/gates.ini.
  EXPECT_EQ(c.txLine, 0);
  EXPECT_EQ(c.acqLine, 1);
  EXPECT_EQ(c.nutationHz, 50000);
}

}  // namespace

// The spin model's thermal noise enters before the filter: the filter's
// taps set its level and its band as they would for white noise,
// sd = noise·sqrt(Σh²) and a correlation of neighbouring points (DW 1 us, 4
// converter samples apart) of Σ h_m h_(m+4) / Σ h², none at DW 40 us,
// where the filters of neighbouring points do not overlap. A seed gives the
// same noise again.
TEST(VirtualReceiver, ThermalNoisePassesTheFilter) {
  struct TCase {
    const char* what;
    int taps;  // of word `word` at the start, the rest 0; 0: filter off
    int word;
    std::uint32_t dwTicks = 40;  // of 25 ns
  };
  auto noiseOf = [](const TCase& c, std::uint64_t seed) {
    TSimConfig config;
    config.model = TSimModel::bloch;
    config.lines = {};
    config.noise = 100;
    config.seed = seed;
    config.adcBits = 24;
    TSimReceiver receiver(config);
    receiver.command("SET AL 00001FFF");
    receiver.command("SET DW " + hexField(c.dwTicks, 8));
    receiver.command("SET NA 00000001");
    receiver.command("SET ST 00000001");
    if (c.taps > 0) {
      std::string co;
      for (int m = 0; m < 135; ++m) co += m < c.taps ? hexField(static_cast<std::uint32_t>(c.word), 3) : "000";
      EXPECT_EQ(receiver.command("SET AF 00000004"), "OK AF=00000004");
      EXPECT_EQ(receiver.command("SET CO " + co), "OK CO");
    }
    receiver.command("G");
    EXPECT_TRUE(receiver.trigger(0, 0));
    const std::vector<std::uint8_t> bytes = receiver.finishAcquisition();
    std::vector<double> v;
    for (std::size_t k = 0; k < bytes.size(); k += 4)
      v.push_back(word(bytes, k) / (c.taps > 0 ? TSimReceiver::kFilterGain : 1.0));
    return v;
  };
  for (const TCase& c : {TCase{"off", 0, 0}, TCase{"one tap of 1", 1, 511}, TCase{"32 taps of 16/511", 32, 16},
                       TCase{"32 taps, DW 40 us", 32, 16, 1600}}) {
    SCOPED_TRACE(c.what);
    const std::vector<double> v = noiseOf(c, 7);
    ASSERT_EQ(v.size(), 2u * 8192);
    double sumSquares = 0, lagged = 0;
    for (std::size_t k = 0; k < v.size(); ++k) {
      sumSquares += v[k] * v[k];
      if (k + 2 < v.size()) lagged += v[k] * v[k + 2];  // the same part of the next point
    }
    double h2 = 1, h2Lag = 0;
    if (c.taps > 0) {
      const double h = c.word / 511.0;
      h2 = c.taps * h * h;
      h2Lag = c.dwTicks == 40 ? std::max(0, c.taps - 4) * h * h : 0;
    }
    EXPECT_NEAR(std::sqrt(sumSquares / v.size()), 100 * std::sqrt(h2), 0.03 * 100 * std::sqrt(h2));
    EXPECT_NEAR(lagged / sumSquares, h2Lag / h2, 0.05);
    EXPECT_EQ(noiseOf(c, 7), v);
    EXPECT_NE(noiseOf(c, 8), v);
  }
}
