// The pulse programmer's side of the link: writing command and instruction
// lines to it, and the terminal reader that shows what it answers and
// watches for the end-of-sequence mark "*".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"
#include "common/dispatcher.h"
#include "link/usbDriver.h"
#include "link/workerHandOff.h"

namespace mirvale {

// The pulse programmer ends every line it is sent with CR; a line goes out
// as one byte per character (the low byte) and the CR, in one write.
std::string ppgLineBytes(const std::string& line);

// The pause after every line written to the pulse programmer: its input
// buffer is a single line.
constexpr std::int64_t kPPGLinePauseMs = 1;

// Writes the lines in order, one write per line, with a 1 ms pause after
// each (the programmer's input buffer is a single line). afterLine(k) is
// called after line k has been written (the progress bar). The first write
// that fails ends it; its status is returned.
[[nodiscard]] TFTStatus writePPGLines(TUSBDriver& driver, TFTHandle handle, TClock& clock, const std::vector<std::string>& lines,
                   const std::function<void(std::size_t)>& afterLine = {});

// The terminal reader of the pulse programmer's channel. One thread, alive
// while the link is open; it polls the channel every millisecond. What it
// shows and the end of a sequence reach the main thread through the
// dispatcher; it never waits for the main thread in a way that stop()
// cannot break.
class TUSBRxThread {
 public:
  static constexpr char kEndOfSequenceMark = '*';

  struct THooks {
    // Main thread, queued: received text to show, CR included.
    std::function<void(const std::string&)> showText;
    // Reader thread: the end mark arrived during a run (running has been
    // cleared); tells the receive thread to finish.
    std::function<void()> endMark;
    // Reader thread, polled after endMark: true once the receive thread has
    // finished, so the end-of-sequence step sees the whole data set.
    std::function<bool()> receiverFinished;
    // Main thread, waited for: the run controller's end-of-sequence step.
    std::function<void()> endOfSequence;
    // Main thread, queued: the channel stopped answering (the device is
    // gone); the reader has ended.
    std::function<void()> deviceLost;
  };

  // Starts the reader with Mode 1. running is the run controller's flag:
  // "*" counts only while it is set, and the reader clears it.
  TUSBRxThread(TUSBDriver& driver, TFTHandle handle, TDispatcher& dispatcher, TClock& clock, std::atomic<bool>& running,
               THooks hooks);
  // Stops and joins.
  ~TUSBRxThread();
  TUSBRxThread(const TUSBRxThread&) = delete;
  TUSBRxThread& operator=(const TUSBRxThread&) = delete;

  // Tells the reader to stop and waits until it has; safe from the main
  // thread at any time, also from inside work the reader handed over.
  void stop();
  bool ended() const { return FEnded.load(); }

  // 1 = show what arrives; 0 = consume it quietly (during line transfers).
  std::atomic<int> Mode{1};

 private:
  void Execute();
  void endOfRun();

  TUSBDriver& FDriver;
  TFTHandle FHandle;
  TDispatcher& FDispatcher;
  TClock& FClock;
  std::atomic<bool>& FRunning;
  THooks FHooks;
  TStopSignal FStop;
  std::atomic<bool> FEnded{false};
  bool accumFinished = false;
  std::thread FThread;
};

}  // namespace mirvale
