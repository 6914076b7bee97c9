// The virtual GPIB instrument: a magnet current supply listening at primary
// address 4 of board 0, as the laboratory's supply does. It stands in for
// the real instrument in the virtual spectrometer set-up and in the tests.
//
// It takes command lines ended by LF; CR and blanks around a command are
// ignored, letters may be in either case. Answers end with CR LF and wait
// to be read:
//   *IDN?          -> "MIRVALE,VIRTUAL MAGNET CURRENT SUPPLY,0,1.0"
//   SET MID value  -> remembers the value (a decimal number); no answer
//   MID?           -> the value last set, in the number text form ("0"
//                     before any was set)
// Anything else, and a SET MID whose value does not parse, is ignored and
// counted as a command error. A read with no answer waiting ends at once
// with the time-limit status, as a real read would after its second.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gpib/gpibLibrary.h"

namespace mirvale {

constexpr int kMagnetSupplyAddress = 4;

class TVirtualMagnetSupply : public TGPIBLibrary {
 public:
  std::string name() const override { return "sim"; }
  std::string summary() const override;
  bool simulated() const override { return true; }

  int ibdev(int boardIndex, int primaryAddress, int secondaryAddress, int timeoutCode, int eotMode,
            int eosMode) override;
  int ibwrt(int descriptor, const void* bytes, long count) override;
  int ibrd(int descriptor, void* buffer, long count) override;
  int ibsta() const override { return FStatus; }
  long ibcnt() const override { return FCount; }

  // What the supply has seen, for the set-up and the tests.
  const std::string& receivedBytes() const { return FReceived; }
  std::optional<double> lastMid() const { return FMid; }
  int commandErrors() const { return FCommandErrors; }

 private:
  void execute(const std::string& line);

  int FStatus = 0;
  long FCount = 0;
  bool FOpen = false;
  std::string FReceived;
  std::string FLine;
  std::string FOutput;
  std::optional<double> FMid;
  int FCommandErrors = 0;
};

std::unique_ptr<TVirtualMagnetSupply> createVirtualMagnetSupply();

}  // namespace mirvale
