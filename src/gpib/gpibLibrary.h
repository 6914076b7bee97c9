// The GPIB library layer: the one interface through which the program
// reaches its GPIB instrument. It offers exactly the calls the instrument
// link relies on, with the meaning the GPIB libraries give them, so that a
// real library loaded at run time and the virtual magnet supply are peers
// chosen by name. Code above this layer calls nothing else.
#pragma once

#include <string>

namespace mirvale {

// Bits of the status word after a call.
constexpr int kGpibStatusError = 0x8000;    // ERR: the call failed
constexpr int kGpibStatusTimeout = 0x4000;  // TIMO: the time limit passed
constexpr int kGpibStatusEnd = 0x2000;      // END: the device ended its message
constexpr int kGpibStatusComplete = 0x0100; // CMPL: the transfer is complete

// What loading a library reports.
constexpr int kGpibLoaded = 0;
constexpr int kGpibLibraryMissing = -1;
constexpr int kGpibEntryPointMissing = -2;

// All calls come from the main thread: the terminal and the magnet-current
// setting take turns through gpibBusy, so a backend need not lock.
class TGPIBLibrary {
 public:
  virtual ~TGPIBLibrary() = default;

  // The name the backend is chosen by ("library", "sim").
  virtual std::string name() const = 0;
  // One line that tells the user what the backend talks to.
  virtual std::string summary() const = 0;
  // True for the virtual instrument: what it answers is simulated.
  virtual bool simulated() const { return false; }
  // kGpibLoaded, kGpibLibraryMissing or kGpibEntryPointMissing. Unless it
  // is kGpibLoaded the calls below must not be made.
  virtual int loadResult() const { return kGpibLoaded; }
  // Empty when the backend can work; otherwise why it cannot.
  virtual std::string unavailableReason() const { return {}; }

  // A device descriptor for the device at (primaryAddress, secondaryAddress)
  // on board boardIndex; negative on failure. timeoutCode indexes the
  // libraries' table of time limits (11: one second); eotMode 1 asserts EOI
  // with the last byte written; eosMode 0 ends reads on EOI only.
  virtual int ibdev(int boardIndex, int primaryAddress, int secondaryAddress, int timeoutCode, int eotMode,
                    int eosMode) = 0;
  // Sends count bytes to the device.
  virtual int ibwrt(int descriptor, const void* bytes, long count) = 0;
  // Reads at most count bytes of the device's answer into buffer.
  virtual int ibrd(int descriptor, void* buffer, long count) = 0;
  // The status word and the byte count of the last call.
  virtual int ibsta() const = 0;
  virtual long ibcnt() const = 0;
};

}  // namespace mirvale
