// The USB driver layer: the one interface through which the program reaches
// the two channels of the spectrometer's FTDI bridge. It offers exactly the
// operations the link and acquisition code rely on, with the meaning the
// FTDI D2XX driver gives them, so that real hardware (libftdi1 or FTDI's own
// library) and the virtual spectrometer are interchangeable peers chosen by
// name at run time. Code above this layer calls nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirvale {

// Driver status as the D2XX driver numbers it; 0 is success.
using TFTStatus = std::uint32_t;

enum : TFTStatus {
  ftOk = 0,
  ftInvalidHandle = 1,
  ftDeviceNotFound = 2,
  ftDeviceNotOpened = 3,
  ftIoError = 4,
  ftInsufficientResources = 5,
  ftInvalidParameter = 6,
  ftInvalidBaudRate = 7,
  ftDeviceNotOpenedForErase = 8,
  ftDeviceNotOpenedForWrite = 9,
  ftFailedToWriteDevice = 10,
  ftEepromReadFailed = 11,
  ftEepromWriteFailed = 12,
  ftEepromEraseFailed = 13,
  ftEepromNotPresent = 14,
  ftEepromNotProgrammed = 15,
  ftInvalidArgs = 16,
  ftOtherError = 17,
};

// An open channel. Handles are numbers issued by the backend, never
// pointers, so a call on a handle that was closed meanwhile (by another
// thread) only returns ftInvalidHandle.
using TFTHandle = std::uint64_t;
constexpr TFTHandle kNoHandle = 0;

// A device description as the driver lists it: ANSI text of at most 63
// bytes plus the terminating zero.
constexpr std::size_t kDescriptionBufferSize = 64;

// Every backend is safe to call from several threads at once: during a run
// the main thread writes to a channel while a reader thread polls and reads
// it.
class TUSBDriver {
 public:
  virtual ~TUSBDriver() = default;

  // The name the backend is chosen by ("ftdi", "d2xx", "sim").
  virtual std::string name() const = 0;
  // One line that tells the user what the backend talks to.
  virtual std::string summary() const = 0;
  // True for the virtual spectrometer: whatever comes through it is
  // simulated, and the user must be told so.
  virtual bool simulated() const { return false; }
  // Empty when the backend can work; otherwise why it cannot (a missing
  // library). An unusable backend lists no devices.
  virtual std::string unavailableReason() const { return {}; }

  // The number of devices present.
  virtual TFTStatus deviceCount(std::uint32_t& count) = 0;
  // The zero-ended description of the device at list position index.
  virtual TFTStatus deviceDescription(std::uint32_t index, char (&buffer)[kDescriptionBufferSize]) = 0;
  // Opens the device whose description is the zero-ended text given.
  virtual TFTStatus openByDescription(const char* description, TFTHandle& handle) = 0;
  virtual TFTStatus setBaudRate(TFTHandle handle, std::uint32_t baudRate) = 0;
  // Queues count bytes for the device, in order.
  virtual TFTStatus write(TFTHandle handle, const std::uint8_t* bytes, std::uint32_t count,
                          std::uint32_t& written) = 0;
  // Takes at most count bytes from the receive queue in arrival order and
  // never waits: fewer (or none) come back when fewer are waiting.
  virtual TFTStatus read(TFTHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) = 0;
  // The number of received bytes waiting.
  virtual TFTStatus queueStatus(TFTHandle handle, std::uint32_t& waiting) = 0;
  // Waits until received bytes are waiting, the channel is gone, or
  // realTimeoutMs of real time have passed; true when it waited so. False
  // at once where the backend cannot tell when bytes arrive (a reader then
  // polls on its clock).
  virtual bool waitForBytes(TFTHandle, std::int64_t /*realTimeoutMs*/) { return false; }
  virtual TFTStatus close(TFTHandle handle) = 0;
};

// The text shown behind a call's name for a driver status: " - Invalid
// handle..." for 1 and so on; empty for 0. Statuses above 17 are not the
// driver's; they get a text that names the number, so a failure never shows
// as an empty dialog.
std::string ftErrorText(TFTStatus status);

// Small helpers for the protocol code above the driver; each is one driver
// call (or, for readWaiting, a queue query and one read). A write's status
// is always looked at: a command the instrument never got must not pass
// for one it did; a write of fewer bytes than given is a General IO error.
[[nodiscard]] TFTStatus writeBytes(TUSBDriver& driver, TFTHandle handle, std::string_view bytes);
// A line as a terminal types it: one byte per write, then CR. The first
// write that fails ends it; its status is returned.
[[nodiscard]] TFTStatus writeTypedLine(TUSBDriver& driver, TFTHandle handle, std::string_view text);
// Bytes waiting; 0 when the query fails.
std::uint32_t waitingBytes(TUSBDriver& driver, TFTHandle handle);
// Reads what is waiting, at most maxBytes.
std::vector<std::uint8_t> readWaiting(TUSBDriver& driver, TFTHandle handle, std::uint32_t maxBytes = 65536);

// The description as the open call takes it: the first 49 characters, one
// byte each, then a zero byte.
constexpr std::size_t kOpenDescriptionLength = 49;
std::string openDescriptionOf(std::string_view description);
// Whether an open call's description names a listed device: the whole
// description, or its first 49 characters when it is longer, since that is
// all the open call ever receives.
bool openDescriptionMatches(std::string_view given, std::string_view listed);

}  // namespace mirvale
