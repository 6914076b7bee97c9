#include "link/modifiedD2XXUnit.h"

namespace mirvale {

void reportFTError(TLinkMessages& messages, const std::string& name, TFTStatus status) {
  if (status == ftOk) return;
  messages.showError(name + ftErrorText(status));
}

TUSBLink::TUSBLink(TUSBDriver& driver, TLinkMessages& messages) : FDriver(driver), FMessages(messages) {}

TUSBLink::~TUSBLink() {
  // A link left open at destruction would leak the driver's handles.
  if (usbOpen()) {
    if (onClosing) onClosing();
    closeQuietly(FPPGHandle);
    closeQuietly(FRcvrHandle);
    FUsbOpen = false;
  }
}

TFTStatus TUSBLink::GetFTDeviceCount() {
  std::uint32_t count = 0;
  TFTStatus status = FDriver.deviceCount(count);
  FDeviceCount = status == ftOk ? count : 0;
  return status;
}

TFTStatus TUSBLink::GetFTDeviceDescription(std::uint32_t index) {
  char buffer[kDescriptionBufferSize] = {};
  TFTStatus status = FDriver.deviceDescription(index, buffer);
  // A driver that fills all 64 bytes leaves no terminator: the last byte
  // is ours.
  buffer[kDescriptionBufferSize - 1] = '\0';
  if (status == ftOk) FDescription = buffer;
  return status;
}

void TUSBLink::closeQuietly(std::atomic<TFTHandle>& handle) {
  TFTHandle h = handle.exchange(kNoHandle);
  if (h != kNoHandle) FDriver.close(h);
}

bool TUSBLink::openUSBDevices() {
  // A second open while open would orphan the handles held now.
  if (usbOpen()) return true;
  bool success = true;
  reportFTError(FMessages, "GetFTDeviceCount", GetFTDeviceCount());
  if (FDeviceCount < 2) {
    FMessages.showMessage("USB connection failed.");
    FUsbOpenSucceeded = false;
    return false;
  }
  // The first two devices of the driver's list are channels A and B; any
  // further device is not ours.
  FDescription.clear();
  reportFTError(FMessages, "GetFTDeviceDescription", GetFTDeviceDescription(0));
  std::string descriptionA = openDescriptionOf(FDescription);
  FDescription.clear();
  reportFTError(FMessages, "GetFTDeviceDescription", GetFTDeviceDescription(1));
  std::string descriptionB = openDescriptionOf(FDescription);

  TFTHandle handleA = kNoHandle;
  if (FDriver.openByDescription(descriptionA.c_str(), handleA) != ftOk) {
    FMessages.showMessage("Failed to Open USB A");
    success = false;
    handleA = kNoHandle;
  }
  FPPGHandle = handleA;
  if (FDriver.setBaudRate(handleA, kPPGBaudRate) != ftOk) {
    FMessages.showMessage("Failed to set baud rate");
    success = false;
  }
  TFTHandle handleB = kNoHandle;
  if (FDriver.openByDescription(descriptionB.c_str(), handleB) != ftOk) {
    FMessages.showMessage("Failed to Open USB B");
    success = false;
    handleB = kNoHandle;
  }
  FRcvrHandle = handleB;

  if (!success) {
    // A half-open link is closed again, so that the next attempt starts
    // from a clean state and no channel stays claimed by us.
    closeQuietly(FPPGHandle);
    closeQuietly(FRcvrHandle);
    FUsbOpenSucceeded = false;
    return false;
  }
  FUsbOpen = true;
  FUsbOpenSucceeded = true;
  if (onOpened) onOpened();
  return true;
}

void TUSBLink::closeUSBDevices() {
  if (!usbOpen()) return;
  if (onClosing) onClosing();
  if (FDriver.close(FPPGHandle.exchange(kNoHandle)) != ftOk) FMessages.showMessage("Failed to close USB A");
  if (FDriver.close(FRcvrHandle.exchange(kNoHandle)) != ftOk) FMessages.showMessage("Failed to close USB B");
  FUsbOpen = false;
}

void TUSBLink::openOrCloseLink() {
  if (usbOpen()) {
    closeUSBDevices();
    return;
  }
  openUSBDevices();
}

}  // namespace mirvale
