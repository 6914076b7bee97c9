#include "link/ftdi/ftdiBackend.h"

#include <dlfcn.h>
#include <ftdi.h>
#include <libusb.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "link/openHandles.h"

namespace mirvale {

namespace {

// libftdi1, and libusb beneath it, are loaded when the first bridge driver
// is made rather than when the program starts, so that the commands that
// open no device (info, plot, process, ...) never load the USB stack; the
// headers give the functions' types only.
struct TFtdiLibrary {
  decltype(&::ftdi_new) newContext = nullptr;
  decltype(&::ftdi_free) freeContext = nullptr;
  decltype(&::ftdi_usb_find_all) findAll = nullptr;
  decltype(&::ftdi_list_free) listFree = nullptr;
  decltype(&::ftdi_usb_get_strings) getStrings = nullptr;
  decltype(&::ftdi_set_interface) setInterface = nullptr;
  decltype(&::ftdi_usb_open_dev) openDevice = nullptr;
  decltype(&::ftdi_usb_close) closeDevice = nullptr;
  decltype(&::ftdi_set_baudrate) setBaudRate = nullptr;
  decltype(&::ftdi_write_data) writeData = nullptr;
  decltype(&::ftdi_read_data) readData = nullptr;
  decltype(&::libusb_ref_device) refDevice = nullptr;
  decltype(&::libusb_unref_device) unrefDevice = nullptr;
  decltype(&::libusb_get_active_config_descriptor) activeConfig = nullptr;
  decltype(&::libusb_get_config_descriptor) config = nullptr;
  decltype(&::libusb_free_config_descriptor) freeConfig = nullptr;
  decltype(&::libusb_get_bus_number) busNumber = nullptr;
  decltype(&::libusb_get_device_address) deviceAddress = nullptr;
  // Why the library cannot be used; empty once every function was found.
  std::string reason;
};

// The library as the build found it (its shared-object name), loaded once
// per process and kept for its lifetime.
const TFtdiLibrary& ftdiLibrary() {
  static const TFtdiLibrary library = [] {
    TFtdiLibrary l;
    void* handle = dlopen(MIRVALE_LIBFTDI1_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      l.reason = std::string("libftdi1 (" MIRVALE_LIBFTDI1_SONAME ") cannot be loaded") + (why ? std::string(": ") + why : "");
      return l;
    }
    // The handle's look-up also searches the libraries it depends on,
    // libusb among them.
    auto look = [&](const char* symbol, auto& function) {
      void* address = dlsym(handle, symbol);
      if (!address && l.reason.empty()) l.reason = std::string("libftdi1 has no entry point ") + symbol;
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(address);
    };
    look("ftdi_new", l.newContext);
    look("ftdi_free", l.freeContext);
    look("ftdi_usb_find_all", l.findAll);
    look("ftdi_list_free", l.listFree);
    look("ftdi_usb_get_strings", l.getStrings);
    look("ftdi_set_interface", l.setInterface);
    look("ftdi_usb_open_dev", l.openDevice);
    look("ftdi_usb_close", l.closeDevice);
    look("ftdi_set_baudrate", l.setBaudRate);
    look("ftdi_write_data", l.writeData);
    look("ftdi_read_data", l.readData);
    look("libusb_ref_device", l.refDevice);
    look("libusb_unref_device", l.unrefDevice);
    look("libusb_get_active_config_descriptor", l.activeConfig);
    look("libusb_get_config_descriptor", l.config);
    look("libusb_free_config_descriptor", l.freeConfig);
    look("libusb_get_bus_number", l.busNumber);
    look("libusb_get_device_address", l.deviceAddress);
    return l;
  }();
  return library;
}

// One channel of a chip as the device list shows it.
struct TListedChannel {
  libusb_device* device = nullptr;  // referenced while the list lives
  int interfaceNumber = 1;          // libftdi's INTERFACE_A = 1, B = 2, ...
  std::string description;
  TFTStatus descriptionStatus = ftOk;
};

// A snapshot of the FTDI devices present; frees what it holds.
class TDeviceList {
 public:
  // Lists through `context` when given (the devices then belong to it and
  // can be opened with it), else through a context of its own.
  explicit TDeviceList(ftdi_context* context = nullptr) : FOwnContext(context == nullptr) {
    FContext = context ? context : ftdiLibrary().newContext();
    if (!FContext) {
      FStatus = ftInsufficientResources;
      return;
    }
    ftdi_device_list* list = nullptr;
    // Vendor and product 0 search every product id of FTDI's vendor id.
    int found = ftdiLibrary().findAll(FContext, &list, 0, 0);
    if (found < 0) {
      FStatus = ftIoError;
      return;
    }
    for (ftdi_device_list* entry = list; entry; entry = entry->next) addChip(entry->dev);
    ftdiLibrary().listFree(&list);
  }
  ~TDeviceList() {
    for (auto& channel : FChannels) ftdiLibrary().unrefDevice(channel.device);
    if (FContext && FOwnContext) ftdiLibrary().freeContext(FContext);
  }
  TDeviceList(const TDeviceList&) = delete;
  TDeviceList& operator=(const TDeviceList&) = delete;

  TFTStatus status() const { return FStatus; }
  const std::vector<TListedChannel>& channels() const { return FChannels; }

 private:
  void addChip(libusb_device* device) {
    char product[128] = {};
    TFTStatus stringStatus = ftOk;
    if (ftdiLibrary().getStrings(FContext, device, nullptr, 0, product, sizeof product, nullptr, 0) < 0) {
      // Typically no permission on the device node: it is present but we
      // cannot ask it anything.
      stringStatus = ftDeviceNotOpened;
      product[0] = '\0';
    }
    int interfaces = 1;
    libusb_config_descriptor* config = nullptr;
    if (ftdiLibrary().activeConfig(device, &config) == 0 ||
        ftdiLibrary().config(device, 0, &config) == 0) {
      interfaces = config->bNumInterfaces > 0 ? config->bNumInterfaces : 1;
      ftdiLibrary().freeConfig(config);
    }
    if (interfaces > 4) interfaces = 4;
    for (int i = 0; i < interfaces; ++i) {
      TListedChannel channel;
      channel.device = ftdiLibrary().refDevice(device);
      channel.interfaceNumber = i + 1;
      channel.description = product;
      if (interfaces > 1) channel.description += std::string(" ") + static_cast<char>('A' + i);
      // The driver's description buffer holds 63 characters.
      if (channel.description.size() > kDescriptionBufferSize - 1) channel.description.resize(kDescriptionBufferSize - 1);
      channel.descriptionStatus = stringStatus;
      FChannels.push_back(channel);
    }
  }

  ftdi_context* FContext = nullptr;
  bool FOwnContext;
  TFTStatus FStatus = ftOk;
  std::vector<TListedChannel> FChannels;
};

// An open channel. Received bytes are collected by a reader thread into
// FReceived, so that the queue status and a read that never waits behave
// as the program expects of the driver.
struct TOpenChannel {
  // Created in openByDescription and freed in shutDown; reader and callers share it in between.
  ftdi_context* context = nullptr;
  int bus = 0;
  int address = 0;
  int interfaceNumber = 1;
  std::mutex callMutex;  // writes, baud rate and close, one at a time
  std::mutex bufferMutex;
  // Oldest byte at the front; guarded by bufferMutex.
  std::deque<std::uint8_t> received;
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};
  std::thread reader;

  void readLoop() {
    std::uint8_t chunk[4096];
    while (!stop.load()) {
      // Returns within the chip's latency time even when nothing came.
      int n = ftdiLibrary().readData(context, chunk, sizeof chunk);
      if (n < 0) {
        failed = true;  // unplugged: every later call reports an IO error
        return;
      }
      if (n > 0) {
        std::lock_guard<std::mutex> lock(bufferMutex);
        received.insert(received.end(), chunk, chunk + n);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
};

class TFtdiDriver : public TUSBDriver {
 public:
  ~TFtdiDriver() override {
    // Each reader must be joined here: destroying a std::thread that is still joinable ends the
    // program.
    for (auto& [handle, channel] : FOpen.takeAll()) shutDown(*channel);
  }

  std::string name() const override { return "ftdi"; }
  std::string summary() const override { return "FTDI USB bridge through libftdi1"; }
  std::string unavailableReason() const override { return FLibrary.reason; }

  // Without the library there are no devices, as with the D2XX one.
  TFTStatus deviceCount(std::uint32_t& count) override {
    count = 0;
    if (!loaded()) return ftOk;
    TDeviceList list;
    count = static_cast<std::uint32_t>(list.channels().size());
    return list.status();
  }

  TFTStatus deviceDescription(std::uint32_t index, char (&buffer)[kDescriptionBufferSize]) override {
    if (!loaded()) return ftDeviceNotFound;
    TDeviceList list;
    if (list.status() != ftOk) return list.status();
    if (index >= list.channels().size()) return ftDeviceNotFound;
    const TListedChannel& channel = list.channels()[index];
    if (channel.descriptionStatus != ftOk) return channel.descriptionStatus;
    std::memset(buffer, 0, sizeof buffer);
    std::memcpy(buffer, channel.description.data(), channel.description.size());
    return ftOk;
  }

  TFTStatus openByDescription(const char* description, TFTHandle& handle) override {
    handle = kNoHandle;
    if (!loaded()) return ftDeviceNotFound;
    if (!description) return ftInvalidArgs;
    auto channel = std::make_shared<TOpenChannel>();
    channel->context = ftdiLibrary().newContext();
    if (!channel->context) return ftInsufficientResources;
    TFTStatus status = ftDeviceNotFound;
    {
      TDeviceList list(channel->context);
      if (list.status() != ftOk) status = list.status();
      for (const TListedChannel& listed : list.channels()) {
        if (status != ftDeviceNotFound) break;
        if (listed.descriptionStatus != ftOk || !openDescriptionMatches(description, listed.description)) continue;
        int bus = ftdiLibrary().busNumber(listed.device), address = ftdiLibrary().deviceAddress(listed.device);
        if (isOpen(bus, address, listed.interfaceNumber)) continue;
        if (ftdiLibrary().setInterface(channel->context, static_cast<ftdi_interface>(listed.interfaceNumber)) < 0 ||
            ftdiLibrary().openDevice(channel->context, listed.device) < 0) {
          status = ftDeviceNotOpened;
          break;
        }
        channel->bus = bus;
        channel->address = address;
        channel->interfaceNumber = listed.interfaceNumber;
        status = ftOk;
      }
    }
    if (status != ftOk) {
      ftdiLibrary().freeContext(channel->context);
      return status;
    }
    channel->reader = std::thread([raw = channel.get()] { raw->readLoop(); });
    handle = FOpen.add(channel);
    return ftOk;
  }

  TFTStatus setBaudRate(TFTHandle handle, std::uint32_t baudRate) override {
    auto channel = find(handle);
    if (!channel) return ftInvalidHandle;
    if (channel->failed) return ftIoError;
    std::lock_guard<std::mutex> lock(channel->callMutex);
    return ftdiLibrary().setBaudRate(channel->context, static_cast<int>(baudRate)) < 0 ? ftInvalidBaudRate : ftOk;
  }

  TFTStatus write(TFTHandle handle, const std::uint8_t* bytes, std::uint32_t count,
                  std::uint32_t& written) override {
    written = 0;
    auto channel = find(handle);
    if (!channel) return ftInvalidHandle;
    if (channel->failed) return ftIoError;
    if (count == 0) return ftOk;
    if (!bytes) return ftInvalidArgs;
    std::lock_guard<std::mutex> lock(channel->callMutex);
    int n = ftdiLibrary().writeData(channel->context, bytes, static_cast<int>(count));
    if (n < 0) return ftIoError;
    written = static_cast<std::uint32_t>(n);
    return ftOk;
  }

  // Hands out what the reader has collected so far, so got may be less than count, or zero, with
  // ftOk.
  TFTStatus read(TFTHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
    got = 0;
    auto channel = find(handle);
    if (!channel) return ftInvalidHandle;
    if (count > 0 && !buffer) return ftInvalidArgs;
    std::lock_guard<std::mutex> lock(channel->bufferMutex);
    while (got < count && !channel->received.empty()) {
      buffer[got++] = channel->received.front();
      channel->received.pop_front();
    }
    // Bytes received before a failure are still delivered. With 5 queued, a read of 8 returns
    // those 5 with ftOk, and the next one reports the error.
    return channel->failed && got == 0 ? ftIoError : ftOk;
  }

  TFTStatus queueStatus(TFTHandle handle, std::uint32_t& waiting) override {
    waiting = 0;
    auto channel = find(handle);
    if (!channel) return ftInvalidHandle;
    std::lock_guard<std::mutex> lock(channel->bufferMutex);
    waiting = static_cast<std::uint32_t>(channel->received.size());
    // Follows the same rule as read, so a caller that polls first does not give up while bytes are
    // left.
    return channel->failed && waiting == 0 ? ftIoError : ftOk;
  }

  TFTStatus close(TFTHandle handle) override {
    // Taken out of the table before the shutdown, so the handle is no longer found while the
    // channel is being closed.
    const std::optional<std::shared_ptr<TOpenChannel>> channel = FOpen.take(handle);
    if (!channel) return ftInvalidHandle;
    return shutDown(**channel);
  }

 private:
  std::shared_ptr<TOpenChannel> find(TFTHandle handle) { return FOpen.find(handle); }
  bool loaded() const { return FLibrary.reason.empty(); }

  // Channels of one chip share bus and address, so the interface number is needed to tell them
  // apart.
  bool isOpen(int bus, int address, int interfaceNumber) {
    return FOpen.any([&](const std::shared_ptr<TOpenChannel>& channel) {
      return channel->bus == bus && channel->address == address && channel->interfaceNumber == interfaceNumber;
    });
  }

  static TFTStatus shutDown(TOpenChannel& channel) {
    channel.stop = true;
    if (channel.reader.joinable()) channel.reader.join();
    std::lock_guard<std::mutex> lock(channel.callMutex);
    int closed = ftdiLibrary().closeDevice(channel.context);
    ftdiLibrary().freeContext(channel.context);
    channel.context = nullptr;
    return closed < 0 || channel.failed ? ftIoError : ftOk;
  }

  // Loaded with the first driver made.
  const TFtdiLibrary& FLibrary = ftdiLibrary();
  TOpenHandles<std::shared_ptr<TOpenChannel>> FOpen;
};

}  // namespace

std::unique_ptr<TUSBDriver> createFtdiDriver() { return std::make_unique<TFtdiDriver>(); }

}  // namespace mirvale
