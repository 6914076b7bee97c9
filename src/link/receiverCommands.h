// The receiver's side of the link: its text commands, the command exchange
// with the 50 ms answer wait, and the clean-up of its buffer before and
// after an acquisition.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/clock.h"
#include "link/usbDriver.h"

namespace mirvale {

// The receiver counts its dwell time in ticks of 25 ns.
constexpr double kReceiverTickUs = 0.025;
// The filter modes of "SET AF": off, and on with the 135-tap FIR filter.
constexpr std::uint32_t kFilterModeOff = 0;
constexpr std::uint32_t kFilterModeOn = 4;

// "SET AL " and AL - 1 as 8 hexadecimal digits (AL points per FID).
std::string setALCommand(std::uint32_t acqLength);
// "SET NA " and the total number of scans the receiver accumulates.
std::string setNACommand(std::uint32_t totalScans);
// "SET DW " and the dwell time in receiver ticks.
std::string setDWCommand(std::uint32_t dwellCount);
// "SET ST " and the scans between two data transfers.
std::string setSTCommand(std::uint32_t scansPerTransfer);
// "SET AF 00000000" (no taps) or "SET AF 00000004".
std::string setAFCommand(bool filterOn);
// "SET CO " and the coefficient words, first tap first.
std::string setCOCommand(const std::string& coefficientWords);
// The dwell time in ticks: round(DW / 0.025), ties to even, DW taken as
// single precision as the receiver's settings are.
std::uint32_t dwellCountOf(float dwellTimeUs);

// The receiver is given this long to answer a command.
constexpr std::int64_t kReceiverAnswerWaitMs = 50;
// The clean-up waits this long after each read before it looks again.
constexpr std::int64_t kGarbageWaitMs = 200;
// A channel that keeps sending is given up on after so many reads.
constexpr int kGarbageMaxPasses = 50;

// Writes the command as one byte per write (a-z upper-cased), then CR. The
// first write that fails ends it; its status is returned.
[[nodiscard]] TFTStatus writeReceiverCommand(TUSBDriver& driver, TFTHandle handle, const std::string& text);
// Whatever the receiver has sent, read one byte at a time.
std::string readReceiverAnswer(TUSBDriver& driver, TFTHandle handle);
// The two with the 50 ms wait between them, on a worker's clock; a command
// that could not be written gets no answer and leaves its status in
// `written` when given.
std::string exchangeReceiverCommand(TUSBDriver& driver, TFTHandle handle, TClock& clock, const std::string& text,
                                    TFTStatus* written = nullptr);
// One pass of the clean-up: reads and drops what is queued (at most 65536
// bytes), tells logged(waiting, read) and returns true; false when nothing
// was waiting.
bool discardReceiverBytes(TUSBDriver& driver, TFTHandle handle,
                          const std::function<void(std::uint32_t waiting, std::uint32_t read)>& logged);

// Reads and drops whatever the receiver has queued, at most 65536 bytes a
// read, telling logged(waiting, read) each time and waiting 200 ms before it
// looks again; then writes CR, which also ends a transfer the receiver may
// still wait to have acknowledged. A channel that keeps sending is given up
// on after maxPasses reads, so a run can always be started or ended.
// Returns the status of the CR's write.
[[nodiscard]] TFTStatus cleanReceiverBuffer(TUSBDriver& driver, TFTHandle handle, TClock& clock,
                         const std::function<void(std::uint32_t waiting, std::uint32_t read)>& logged,
                         int maxPasses = kGarbageMaxPasses);

}  // namespace mirvale
