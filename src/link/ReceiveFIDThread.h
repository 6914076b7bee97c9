// The FID receive thread: one per acquisition. It waits for each transfer
// of the receiver, takes its bytes off the channel as they arrive (only
// whole points of 8 bytes, so no read ever waits), hands the complete
// transfer to the main thread, which decodes and adds it into the data set
// in one pass, counts the scans, acknowledges the transfer with CR, and
// ends when all scans have arrived or when it is told to stop. Afterwards it
// cleans the receiver's buffer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/dispatcher.h"
#include "link/usbDriver.h"
#include "link/workerHandOff.h"

namespace mirvale {

// A transfer still incomplete this long after its first byte ends early:
// the receiver has stalled.
constexpr std::int64_t kTransferTimeoutMs = 3000;

// Once the sequence has ended, a transfer the receiver still owes may be on
// its way: the two channels of the bridge are not in step, and the bridge
// holds a short packet back for its latency time (16 ms). The thread waits
// this long for its first byte before it takes the channel as quiet.
constexpr std::int64_t kFinishQuietMs = 100;

// One transfer as the thread hands it over.
struct TReceivedTransfer {
  std::vector<std::uint8_t> bytes;  // the whole points received, 8 bytes each
  std::uint32_t points = 0;         // bytes.size() / 8; AL unless timedOut
  std::uint16_t cst = 0;            // FID of the scan set it belongs to, 0 … NST-1
  std::uint32_t FCA = 0;            // scans accumulated before this transfer
  bool timedOut = false;
  // Not one byte came within the first-byte limit: the receiver never began
  // this transfer (timedOut is set too).
  bool neverStarted = false;
};

class TReceiveFIDThread {
 public:
  struct TSettings {
    TFTHandle handle = kNoHandle;
    std::uint32_t al = 0;    // points per FID
    std::uint32_t na = 0;    // accumulations requested
    std::uint32_t step = 1;  // scans per transfer
    std::uint16_t NST = 1;   // FIDs per scan set
    std::uint32_t scansPerSequence = 1;
    // How long the first byte of a transfer is waited for, from the start
    // or from the acknowledgement of the last transfer; 0: for ever. The
    // run controller derives it from the sequence's own duration.
    std::int64_t firstByteTimeoutMs = 0;
    // The host, the bridge and the scheduler take real time whatever the
    // clock's speed, so the wait also lasts at least this long on the real
    // clock (null: the system's); a fast clock alone would give up on
    // transfers that are merely late.
    std::int64_t firstByteRealMarginMs = 1000;
    TClock* realClock = nullptr;
  };
  struct THooks {
    // Main thread, waited for, before the first transfer: append NST FIDs.
    std::function<void()> begin;
    // Main thread, waited for: add the transfer into the data set and show
    // it. The thread acknowledges the transfer only after this has run.
    std::function<void(const TReceivedTransfer&)> transfer;
    // Main thread, queued: a buffer clean-up read (waiting, read) bytes.
    std::function<void(std::uint32_t, std::uint32_t)> garbage;
    // Main thread, queued: the receiver's channel stopped answering.
    std::function<void()> deviceLost;
    // Main thread, queued: a write to the receiver failed with this status
    // (the acknowledgement of a transfer, the clean-up's CR); the thread
    // has ended its acquisition.
    std::function<void(TFTStatus)> writeFailed;
  };

  // Starts the thread. dataSaving: while set, no new transfer is started
  // (a save is writing the data set).
  TReceiveFIDThread(TUSBDriver& driver, TDispatcher& dispatcher, TClock& clock, TSettings settings, THooks hooks,
                    const std::atomic<bool>* dataSaving = nullptr);
  ~TReceiveFIDThread();
  TReceiveFIDThread(const TReceiveFIDThread&) = delete;
  TReceiveFIDThread& operator=(const TReceiveFIDThread&) = delete;

  // Leaves at the next check, also in the middle of a transfer ("Stop").
  void requestStop();
  // The sequence has ended: take what the receiver has sent, then leave
  // once the channel has stayed quiet for kFinishQuietMs between two
  // transfers.
  void requestFinish();
  // Waits for the end; safe from the main thread at any time.
  void join();
  // True once the thread has done everything, the clean-up included.
  bool finished() const { return FFinished.load(); }

  std::uint32_t ca() const { return FCA.load(); }
  bool accumFinished() const { return FAccumFinished.load(); }
  bool transferBusy() const { return FTransferBusy.load(); }

 private:
  void Execute();
  // Reads one transfer; false when told to stop or the channel failed.
  bool readTransfer(TReceivedTransfer& t);

  TUSBDriver& FDriver;
  TDispatcher& FDispatcher;
  TClock& FClock;
  const TSettings FSettings;
  THooks FHooks;
  const std::atomic<bool>* FDataSaving;
  TStopSignal FStop;
  std::atomic<bool> FFinish{false};
  std::atomic<bool> FLost{false};
  std::atomic<bool> FFinished{false};
  std::atomic<std::uint32_t> FCA{0};
  std::atomic<bool> FAccumFinished{false};
  std::atomic<bool> FTransferBusy{false};
  std::thread FThread;
};

}  // namespace mirvale
