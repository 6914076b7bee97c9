// The host's side of the instrument protocols, reduced to what the tests of
// the link layer need: writing lines to the pulse programmer, receiver
// commands with their 50 ms answer wait, the buffer clean-up, and reading
// one transfer as the FID receive thread does (8 bytes per point, at most
// 3000 ms per transfer, CR afterwards). Everything goes through the driver
// interface only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "link/modifiedD2XXUnit.h"
#include "link/sim/simBackend.h"

namespace mirvale::test {

// Records what the link shows.
class TRecordingMessages : public TLinkMessages {
 public:
  void showMessage(const std::string& text) override { shown.push_back(text); }
  void showError(const std::string& text) override { shown.push_back("[error] " + text); }
  std::vector<std::string> shown;
};

struct TPoint {
  std::int32_t re = 0;
  std::int32_t im = 0;
};

struct TTransfer {
  std::vector<TPoint> points;  // the points that arrived
  bool timedOut = false;
  bool stopped = false;  // the driver failed (device gone) or nothing came at all
};

class THost {
 public:
  // Host waits run on a clock 1000 times faster than real time, so the
  // 3000 ms transfer timeout costs 3 ms.
  THost(TUSBDriver& driver, TFTHandle ppg, TFTHandle rcvr);

  void sendLinesToPPG(const std::vector<std::string>& lines);
  std::string receiverCommand(const std::string& text);
  // Discards what the receiver left queued and ends with CR; returns the
  // number of bytes discarded.
  std::uint32_t discardReceiverGarbage();
  // Waits (at most realLimitMs of real time) for a transfer to begin, reads
  // al points with the 3000 ms timeout, then acknowledges with CR.
  TTransfer receiveTransfer(std::uint32_t al, int realLimitMs = 20000);
  // Everything the pulse programmer sent until `mark` arrived (or the real
  // time limit passed); empty when it did not arrive.
  std::string readPPGUntil(char mark, int realLimitMs = 20000);
  std::string readPPG();

  TClock& clock() { return FClock; }

 private:
  TUSBDriver& FDriver;
  TFTHandle FPPG;
  TFTHandle FRcvr;
  TScaledClock FClock{1000};
};

// A sim driver with the settings given as INI text.
std::unique_ptr<TSimDriver> simDriver(const std::string& iniText, TClock* clock = nullptr);

// The compiled lines of an example program, as the transfer sends them:
// "CH1", channel 1's lines, "CH2", …, then "CH1".
std::vector<std::string> compiledTransfer(const std::string& exampleName, int channels = 3);

}  // namespace mirvale::test
