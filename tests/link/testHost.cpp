/*
 * Plays the host against a USB driver: text goes out ended by CR, and answers are polled from the
 * driver's queues. Protocol waits run on the scaled FClock, while the limits that keep a test from
 * hanging run on the system clock. The two free functions supply a virtual driver from INI text
 * and compiled lines in the form sendLinesToPPG takes.
 */
#include "testHost.h"

#include <chrono>

#include "common/numberText.h"
#include "compiler/ppgCompiler.h"

namespace mirvale::test {

namespace {

std::int64_t realMs() { return systemClock().nowMs(); }

// The bytes are joined unsigned, so a high top byte never shifts into a sign bit; FF FF FF FE
// becomes -2.
std::int32_t bigEndian(const std::uint8_t* b) {
  return static_cast<std::int32_t>((std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                                   (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]});
}

}  // namespace

THost::THost(TUSBDriver& driver, TFTHandle ppg, TFTHandle rcvr) : FDriver(driver), FPPG(ppg), FRcvr(rcvr) {}

void THost::sendLinesToPPG(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    (void)writeBytes(FDriver, FPPG, line + "\r");
    FClock.sleepMs(1);
  }
}

std::string THost::receiverCommand(const std::string& text) {
  for (char c : toUpperAscii(text)) (void)writeBytes(FDriver, FRcvr, std::string_view(&c, 1));
  (void)writeBytes(FDriver, FRcvr, "\r");
  FClock.sleepMs(50);
  std::string answer;
  while (waitingBytes(FDriver, FRcvr) > 0) {
    std::uint8_t b = 0;
    std::uint32_t got = 0;
    FDriver.read(FRcvr, &b, 1, got);
    if (got == 1) answer += static_cast<char>(b);
  }
  return answer;
}

std::uint32_t THost::discardReceiverGarbage() {
  std::uint32_t discarded = 0;
  // Looks again after each pause, so bytes still arriving are dropped too; the CR goes out only
  // once the queue is found empty.
  while (std::uint32_t waiting = waitingBytes(FDriver, FRcvr)) {
    discarded += static_cast<std::uint32_t>(readWaiting(FDriver, FRcvr, 65536).size());
    (void)waiting;
    FClock.sleepMs(200);
  }
  (void)writeBytes(FDriver, FRcvr, "\r");
  return discarded;
}

// Here al is the number of points, one more than the value sent with SET AL: 0000000F goes with
// 16.
TTransfer THost::receiveTransfer(std::uint32_t al, int realLimitMs) {
  TTransfer t;
  std::int64_t realDeadline = realMs() + realLimitMs;
  std::uint32_t waiting = 0;
  while (true) {
    if (FDriver.queueStatus(FRcvr, waiting) != ftOk || realMs() > realDeadline) {
      t.stopped = true;
      return t;
    }
    if (waiting > 0) break;
    FClock.sleepMs(1);
  }
  // The 3000 ms run from the first bytes seen and cover the whole transfer, not the gap between
  // points.
  std::int64_t startMs = FClock.nowMs();
  while (t.points.size() < al) {
    if (FDriver.queueStatus(FRcvr, waiting) != ftOk) {
      t.stopped = true;
      return t;
    }
    // A point is taken only when all 8 bytes are queued, 4 for re and 4 for im, so reads stay
    // aligned.
    if (waiting < 8) {
      if (FClock.nowMs() - startMs > 3000) {
        t.timedOut = true;
        // Leaves only the loop, so a short transfer is still acknowledged; a failed driver returns
        // without CR.
        break;
      }
      FClock.sleepMs(1);
      continue;
    }
    std::uint8_t b[8];
    std::uint32_t got = 0;
    FDriver.read(FRcvr, b, 8, got);
    t.points.push_back({bigEndian(b), bigEndian(b + 4)});
  }
  (void)writeBytes(FDriver, FRcvr, "\r");
  return t;
}

std::string THost::readPPG() {
  auto bytes = readWaiting(FDriver, FPPG);
  return std::string(bytes.begin(), bytes.end());
}

std::string THost::readPPGUntil(char mark, int realLimitMs) {
  std::string seen;
  std::int64_t realDeadline = realMs() + realLimitMs;
  while (realMs() <= realDeadline) {
    seen += readPPG();
    // Bytes that came after the mark in the same read are returned as well.
    if (seen.find(mark) != std::string::npos) return seen;
    FClock.sleepMs(1);
  }
  return "";
}

std::unique_ptr<TSimDriver> simDriver(const std::string& iniText, TClock* clock) {
  TIniFile ini;
  ini.loadFromText(iniText);
  return createSimDriver(readSimConfig(ini), clock);
}

std::vector<std::string> compiledTransfer(const std::string& exampleName, int channels) {
  std::string path = std::string(MIRVALE_SOURCE_DIR) + "/examples/" + exampleName;
  TnmrPPG ppg(channels, path);
  std::vector<std::string> lines;
  // A failed load or compile gives an empty list, never a partial program.
  if (ppg.loadFromFile(path) != 0) return lines;
  ppg.compile();
  if (ppg.erra) return lines;
  for (int c = 1; c <= channels; ++c) {
    lines.push_back("CH" + std::to_string(c));
    const auto& table = ppg.table(c).compiledPPG;
    lines.insert(lines.end(), table.begin(), table.end());
  }
  lines.push_back("CH1");
  return lines;
}

}  // namespace mirvale::test
