/*
 * Turns driver statuses into message texts and wraps the driver's raw calls for protocol code.
 * Writes report failure through their status, whereas the receive helpers turn a failure into zero
 * or an empty vector, so their callers cannot tell it from a quiet line. The two description
 * functions share one cut, so that a shortened name still matches the device it came from.
 */
#include "link/usbDriver.h"

namespace mirvale {

namespace {

// The texts the operators know from the first console; 8 and 9 have never
// had the dash, and stay so.
const char* const kStatusTexts[] = {
    "",
    " - Invalid handle...",
    " - Device not found...",
    " - Device not opened...",
    " - General IO error...",
    " - Insufficient resources...",
    " - Invalid parameter...",
    " - Invalid baud rate...",
    " Device not opened for erase...",
    " Device not opened for write...",
    " - Failed to write...",
    " - EEPROM read failed...",
    " - EEPROM write failed...",
    " - EEPROM erase failed...",
    " - EEPROM not present...",
    " - EEPROM not programmed...",
    " - Invalid arguments...",
    " - Other error ...",
};

}  // namespace

std::string ftErrorText(TFTStatus status) {
  // The table is indexed by the status itself, so its order must follow the TFTStatus numbers. It
  // covers 0 to 17; 18 gives the text with the number.
  if (status < sizeof(kStatusTexts) / sizeof(kStatusTexts[0])) return kStatusTexts[status];
  return " - Unknown driver status " + std::to_string(status) + "...";
}

TFTStatus writeBytes(TUSBDriver& driver, TFTHandle handle, std::string_view bytes) {
  std::uint32_t written = 0;
  const TFTStatus status = driver.write(handle, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                        static_cast<std::uint32_t>(bytes.size()), written);
  // A write cut short (the bridge timed out) lost bytes as surely as one
  // that failed.
  if (status == ftOk && written < bytes.size()) return ftIoError;
  return status;
}

TFTStatus writeTypedLine(TUSBDriver& driver, TFTHandle handle, std::string_view text) {
  // Empty text skips the loop and sends the CR alone. After a failure the CR is not sent, so the
  // device is left with an unfinished line.
  for (std::size_t k = 0; k < text.size(); ++k)
    if (const TFTStatus status = writeBytes(driver, handle, text.substr(k, 1)); status != ftOk) return status;
  return writeBytes(driver, handle, "\r");
}

std::uint32_t waitingBytes(TUSBDriver& driver, TFTHandle handle) {
  std::uint32_t waiting = 0;
  if (driver.queueStatus(handle, waiting) != ftOk) return 0;
  return waiting;
}

std::vector<std::uint8_t> readWaiting(TUSBDriver& driver, TFTHandle handle, std::uint32_t maxBytes) {
  // The queue is asked once; bytes that arrive after this stay for the next call.
  std::uint32_t waiting = waitingBytes(driver, handle);
  if (waiting > maxBytes) waiting = maxBytes;
  std::vector<std::uint8_t> bytes(waiting);
  if (waiting == 0) return bytes;
  std::uint32_t got = 0;
  if (driver.read(handle, bytes.data(), waiting, got) != ftOk) got = 0;
  // Trims the buffer to what came: 100 waiting but 60 read gives 60 bytes, and a failed read gives
  // none. The upper bound keeps resize from padding with zeros.
  bytes.resize(got <= waiting ? got : waiting);
  return bytes;
}

std::string openDescriptionOf(std::string_view description) {
  std::string cut(description.substr(0, kOpenDescriptionLength));
  // A zero inside the text would end it for the driver anyway.
  auto zero = cut.find('\0');
  if (zero != std::string::npos) cut.resize(zero);
  return cut;
}

bool openDescriptionMatches(std::string_view given, std::string_view listed) {
  if (given == listed) return true;
  // A listed text of 60 characters also matches its first 49; one of 49 or fewer has to match in
  // full. Two long descriptions that differ only after that point both match.
  return listed.size() > kOpenDescriptionLength && given == openDescriptionOf(listed);
}

}  // namespace mirvale
