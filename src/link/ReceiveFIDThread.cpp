/*
 * Runs one acquisition on its own thread: wait for a transfer's first byte, read whole points,
 * pass them to the main thread, count scans, acknowledge with CR, repeat. The main thread steers
 * it through the stop and finish flags and follows it through atomics. A stop breaks off a
 * transfer, while a finish request is looked at only between transfers. Unless the channel was
 * lost, the buffer clean-up runs however the loop ended.
 */
#include "link/ReceiveFIDThread.h"

#include <algorithm>

#include "link/receiverCommands.h"

namespace mirvale {

TReceiveFIDThread::TReceiveFIDThread(TUSBDriver& driver, TDispatcher& dispatcher, TClock& clock, TSettings settings,
                                     THooks hooks, const std::atomic<bool>* dataSaving)
    : FDriver(driver),
      FDispatcher(dispatcher),
      FClock(clock),
      FSettings(settings),
      FHooks(std::move(hooks)),
      FDataSaving(dataSaving) {
  // Started in the body, once the members Execute() reads are initialised.
  FThread = std::thread([this] { Execute(); });
}

TReceiveFIDThread::~TReceiveFIDThread() {
  requestStop();
  join();
}

void TReceiveFIDThread::requestStop() { FStop.requestStop(); }
void TReceiveFIDThread::requestFinish() { FFinish = true; }

void TReceiveFIDThread::join() {
  // A thread that joins itself would deadlock, so a call from the worker returns at once.
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

bool TReceiveFIDThread::readTransfer(TReceivedTransfer& t) {
  const std::size_t wanted = 8 * static_cast<std::size_t>(FSettings.al);
  t.bytes.resize(wanted);
  std::size_t got = 0;
  const std::int64_t startMs = FClock.nowMs();
  while (got < wanted) {
    if (FStop.stopRequested()) return false;
    std::uint32_t waiting = 0;
    if (FDriver.queueStatus(FSettings.handle, waiting) != ftOk) {
      FLost = true;
      return false;
    }
    // Only whole points are read, so a read never waits for bytes.
    std::size_t take = std::min<std::size_t>(waiting / 8 * 8, wanted - got);
    // With 21 bytes waiting, 16 are taken and 5 stay queued; with 7 waiting, take is 0 and the
    // loop sleeps.
    if (take > 0) {
      std::uint32_t n = 0;
      FDriver.read(FSettings.handle, t.bytes.data() + got, static_cast<std::uint32_t>(take), n);
      got += n;
      continue;
    }
    // A stalled transfer still returns true, so its partial points are handed over and counted.
    if (FClock.nowMs() - startMs > kTransferTimeoutMs) {
      t.timedOut = true;
      break;
    }
    // A stop ends the wait at once, also on a clock that stands still.
    if (!FStop.sleep(FClock, 1)) return false;
  }
  t.points = static_cast<std::uint32_t>(got / 8);
  t.bytes.resize(8 * static_cast<std::size_t>(t.points));
  return true;
}

void TReceiveFIDThread::Execute() {
  const std::uint32_t total = FSettings.scansPerSequence * FSettings.na;
  std::uint16_t cst = 0;
  TFTStatus writeStatus = ftOk;
  bool ok = !FHooks.begin || FStop.handOff(FDispatcher, FHooks.begin);
  while (ok && !FStop.stopRequested() && !FAccumFinished.load()) {
    FTransferBusy = false;
    // Wait for the first byte of the next transfer.
    std::uint32_t waiting = 0;
    bool neverStarted = false;
    TClock& realClock = FSettings.realClock ? *FSettings.realClock : systemClock();
    const std::int64_t waitStartMs = FClock.nowMs();
    const std::int64_t realStartMs = realClock.nowMs();
    // -1 means the quiet period has not begun; it starts at the first empty check after the finish
    // request, not at the request itself.
    std::int64_t quietSinceMs = -1;
    while (true) {
      if (FDriver.queueStatus(FSettings.handle, waiting) != ftOk) {
        FLost = true;
        break;
      }
      if (waiting > 0) break;
      if (FFinish.load()) {
        const std::int64_t nowMs = FClock.nowMs();
        if (quietSinceMs < 0) quietSinceMs = nowMs;
        if (nowMs - quietSinceMs >= kFinishQuietMs) break;
      }
      // A receiver that never begins its transfer would keep the run
      // waiting for ever; past the sequence's own time it is taken as a
      // transfer without points, as a stalled one is.
      if (FSettings.firstByteTimeoutMs > 0 && FClock.nowMs() - waitStartMs > FSettings.firstByteTimeoutMs &&
          realClock.nowMs() - realStartMs >= FSettings.firstByteRealMarginMs) {
        neverStarted = true;
        break;
      }
      if (!FStop.sleep(FClock, 1)) break;
    }
    // A stop or a quiet finish leaves waiting at 0 without neverStarted, which ends the
    // acquisition here.
    if (FLost.load() || (waiting == 0 && !neverStarted)) break;
    while (FDataSaving && FDataSaving->load()) {
      if (!FStop.sleep(FClock, 1)) break;
    }
    FTransferBusy = true;
    TReceivedTransfer t;
    t.cst = cst;
    t.FCA = FCA.load();
    if (neverStarted) {
      t.timedOut = t.neverStarted = true;
    } else if (!readTransfer(t)) {
      break;
    }
    FTransferBusy = false;
    if (FHooks.transfer && !FStop.handOff(FDispatcher, [fn = FHooks.transfer, t = std::move(t)] { fn(t); })) break;
    // Counted only after the hand-off has succeeded. With NST 2, step 4 and total 10, FCA goes to
    // 4, 8, then 10 (12 capped) after transfers 2, 4 and 6, and the sixth ends the run.
    if (++cst == FSettings.NST) {
      cst = 0;
      std::uint32_t ca = FCA.load() + FSettings.step;
      if (ca >= total) {
        ca = total;
        FAccumFinished = true;
      }
      FCA = ca;
    }
    // A receiver that never hears the acknowledgement sends nothing more.
    writeStatus = writeBytes(FDriver, FSettings.handle, "\r");
    if (writeStatus != ftOk) break;
  }
  FTransferBusy = false;
  if (FLost.load()) {
    if (FHooks.deviceLost) FDispatcher.post(FHooks.deviceLost);
  } else {
    auto logged = [this](std::uint32_t waiting, std::uint32_t read) {
      if (FHooks.garbage) FDispatcher.post([fn = FHooks.garbage, waiting, read] { fn(waiting, read); });
    };
    const TFTStatus cleaned = cleanReceiverBuffer(FDriver, FSettings.handle, FClock, logged);
    // A failed acknowledgement keeps its own status; the clean-up's result counts only when the
    // writes before it succeeded.
    if (writeStatus == ftOk) writeStatus = cleaned;
    if (writeStatus != ftOk && FHooks.writeFailed)
      FDispatcher.post([fn = FHooks.writeFailed, writeStatus] { fn(writeStatus); });
  }
  // Set last, so whoever sees finished() knows that the clean-up is over and its reports are
  // already posted.
  FFinished = true;
}

}  // namespace mirvale
