// USB device access: finds the two channels of the spectrometer's FTDI
// bridge, opens them, keeps their handles for the rest of the program,
// closes them, and reports driver errors. Channel A leads to the pulse
// programmer ("USB A"), channel B to the receiver ("USB B").
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "link/usbDriver.h"

namespace mirvale {

// Where the link's messages go: the desktop program shows message boxes,
// the command line prints, tests record.
class TLinkMessages {
 public:
  virtual ~TLinkMessages() = default;
  // A plain message box ("USB connection failed.").
  virtual void showMessage(const std::string& text) = 0;
  // An error dialog with one OK button (driver errors).
  virtual void showError(const std::string& text) = 0;
};

// Prints messages as lines; errors get the prefix "Error: ".
class TStreamLinkMessages : public TLinkMessages {
 public:
  explicit TStreamLinkMessages(std::ostream& out) : FOut(out) {}
  void showMessage(const std::string& text) override { FOut << text << "\n"; }
  void showError(const std::string& text) override { FOut << "Error: " << text << "\n"; }

 private:
  std::ostream& FOut;
};

// Shows a driver error for the call `name`; status 0 shows nothing.
void reportFTError(TLinkMessages& messages, const std::string& name, TFTStatus status);

// The link state, held by the main window for the whole program. Opened and
// closed on the main thread; the handles and usbOpen are read by the reader
// threads while they run, hence atomic.
class TUSBLink {
 public:
  // The baud rate of the pulse programmer's channel; the receiver's channel
  // gets none.
  static constexpr std::uint32_t kPPGBaudRate = 38400;

  TUSBLink(TUSBDriver& driver, TLinkMessages& messages);
  ~TUSBLink();
  TUSBLink(const TUSBLink&) = delete;
  TUSBLink& operator=(const TUSBLink&) = delete;

  TUSBDriver& driver() { return FDriver; }

  // Asks for the number of devices; the count is kept for openUSBDevices
  // (0 when the query fails). Returns the driver status.
  TFTStatus GetFTDeviceCount();
  // Asks for the description of device index; on success it is kept as
  // description(). Returns the driver status.
  TFTStatus GetFTDeviceDescription(std::uint32_t index);
  std::uint32_t deviceCount() const { return FDeviceCount; }
  const std::string& description() const { return FDescription; }

  // Opens both channels. True when the link is open afterwards.
  bool openUSBDevices();
  // Closes both channels; does nothing when the link is not open.
  void closeUSBDevices();
  // The "Open"/"Close" button of the group "Spectrometer".
  void openOrCloseLink();
  // Its caption: "Close" while the link is open, else "Open".
  std::string openCloseCaption() const { return usbOpen() ? "Close" : "Open"; }

  bool usbOpen() const { return FUsbOpen.load(); }
  bool usbOpenSucceeded() const { return FUsbOpenSucceeded.load(); }
  TFTHandle ppgHandle() const { return FPPGHandle.load(); }
  TFTHandle rcvrHandle() const { return FRcvrHandle.load(); }

  // Called on the main thread right after the link opened (the acquisition
  // layer starts the terminal reader on ppgHandle here) and right before it
  // closes (the reader is told to stop).
  std::function<void()> onOpened;
  std::function<void()> onClosing;

 private:
  void closeQuietly(std::atomic<TFTHandle>& handle);

  TUSBDriver& FDriver;
  TLinkMessages& FMessages;
  std::uint32_t FDeviceCount = 0;
  std::string FDescription;
  std::atomic<TFTHandle> FPPGHandle{kNoHandle};
  std::atomic<TFTHandle> FRcvrHandle{kNoHandle};
  std::atomic<bool> FUsbOpen{false};
  std::atomic<bool> FUsbOpenSucceeded{false};
};

}  // namespace mirvale
