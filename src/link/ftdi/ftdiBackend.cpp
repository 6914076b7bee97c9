/*
 * Implements the USB driver calls on libftdi and libusb. Counting, describing and opening each
 * take a fresh TDeviceList snapshot; opening picks a matching channel that is not yet open, starts
 * its reader thread and files it in FOpen under a handle. From then on the reader moves bytes from
 * the chip into a queue, which read and queueStatus serve without touching the chip, while writes
 * and baud rate changes go to the chip directly. A failed chip read sets a flag that later calls
 * turn into an IO error. Closing must join the reader before the context is freed.
 */
#include "link/ftdi/ftdiBackend.h"

#include <ftdi.h>
#include <libusb.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "link/openHandles.h"

namespace mirvale {

namespace {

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
    FContext = context ? context : ftdi_new();
    if (!FContext) {
      FStatus = ftInsufficientResources;
      return;
    }
    ftdi_device_list* list = nullptr;
    // Vendor and product 0 search every product id of FTDI's vendor id.
    int found = ftdi_usb_find_all(FContext, &list, 0, 0);
    if (found < 0) {
      FStatus = ftIoError;
      return;
    }
    // ftdi_list_free drops the list's own device references, so addChip has to take its references
    // before that call.
    for (ftdi_device_list* entry = list; entry; entry = entry->next) addChip(entry->dev);
    ftdi_list_free(&list);
  }
  // The devices are released first because they belong to the context's libusb session. A context
  // passed in by the caller is left alone.
  ~TDeviceList() {
    for (auto& channel : FChannels) libusb_unref_device(channel.device);
    if (FContext && FOwnContext) ftdi_free(FContext);
  }
  TDeviceList(const TDeviceList&) = delete;
  TDeviceList& operator=(const TDeviceList&) = delete;

  TFTStatus status() const { return FStatus; }
  const std::vector<TListedChannel>& channels() const { return FChannels; }

 private:
  // Adds one entry per interface. A chip whose strings cannot be read is still listed, so it
  // counts as present, but its entries carry the error status.
  void addChip(libusb_device* device) {
    char product[128] = {};
    TFTStatus stringStatus = ftOk;
    if (ftdi_usb_get_strings(FContext, device, nullptr, 0, product, sizeof product, nullptr, 0) < 0) {
      // Typically no permission on the device node: it is present but we
      // cannot ask it anything.
      stringStatus = ftDeviceNotOpened;
      product[0] = '\0';
    }
    int interfaces = 1;
    libusb_config_descriptor* config = nullptr;
    // The active configuration is tried first, then the first one in the descriptors. If neither
    // can be read the chip counts as having a single channel.
    if (libusb_get_active_config_descriptor(device, &config) == 0 ||
        libusb_get_config_descriptor(device, 0, &config) == 0) {
      interfaces = config->bNumInterfaces > 0 ? config->bNumInterfaces : 1;
      libusb_free_config_descriptor(config);
    }
    // libftdi names only the interfaces A to D.
    if (interfaces > 4) interfaces = 4;
    for (int i = 0; i < interfaces; ++i) {
      TListedChannel channel;
      // One reference per channel, not per chip: a chip with two interfaces takes two, and the
      // destructor gives back one for each entry.
      channel.device = libusb_ref_device(device);
      channel.interfaceNumber = i + 1;
      channel.description = product;
      // A two-interface chip with the product string "BRIDGE" is listed as "BRIDGE A" and "BRIDGE
      // B"; with one interface the string stays as it is.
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

  // The chip is read outside bufferMutex, which is held only to append, so read and queueStatus
  // are not held up while the chip is silent. The stop flag is seen between two reads, so a join
  // can last as long as the read in progress.
  void readLoop() {
    std::uint8_t chunk[4096];
    while (!stop.load()) {
      // Returns within the chip's latency time even when nothing came.
      int n = ftdi_read_data(context, chunk, sizeof chunk);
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

  TFTStatus deviceCount(std::uint32_t& count) override {
    TDeviceList list;
    count = static_cast<std::uint32_t>(list.channels().size());
    return list.status();
  }

  // The index refers to a list taken anew in this call, so it matches an earlier count only while
  // the same devices stay plugged in. On an error the buffer is left untouched.
  TFTStatus deviceDescription(std::uint32_t index, char (&buffer)[kDescriptionBufferSize]) override {
    TDeviceList list;
    if (list.status() != ftOk) return list.status();
    if (index >= list.channels().size()) return ftDeviceNotFound;
    const TListedChannel& channel = list.channels()[index];
    if (channel.descriptionStatus != ftOk) return channel.descriptionStatus;
    // Zeroing first supplies the terminator, since the description was cut to leave room for one.
    std::memset(buffer, 0, sizeof buffer);
    std::memcpy(buffer, channel.description.data(), channel.description.size());
    return ftOk;
  }

  TFTStatus openByDescription(const char* description, TFTHandle& handle) override {
    handle = kNoHandle;
    if (!description) return ftInvalidArgs;
    auto channel = std::make_shared<TOpenChannel>();
    channel->context = ftdi_new();
    if (!channel->context) return ftInsufficientResources;
    // Doubles as the search state: the loop goes on only while this still says not found, so a
    // list error or a successful open ends it.
    TFTStatus status = ftDeviceNotFound;
    {
      // Listed through the channel's own context because the device is opened with that context.
      // The inner block destroys the list, and with it the device references, before a failure
      // frees the context below.
      TDeviceList list(channel->context);
      if (list.status() != ftOk) status = list.status();
      for (const TListedChannel& listed : list.channels()) {
        if (status != ftDeviceNotFound) break;
        if (listed.descriptionStatus != ftOk || !openDescriptionMatches(description, listed.description)) continue;
        int bus = libusb_get_bus_number(listed.device), address = libusb_get_device_address(listed.device);
        // Skipping open channels lets a second open with the same description reach the next
        // matching one, for instance on a second chip of the same kind.
        if (isOpen(bus, address, listed.interfaceNumber)) continue;
        // The interface has to be chosen before the device is opened. A failure of either call
        // ends the search; later matches are not tried.
        if (ftdi_set_interface(channel->context, static_cast<ftdi_interface>(listed.interfaceNumber)) < 0 ||
            ftdi_usb_open_dev(channel->context, listed.device) < 0) {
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
      ftdi_free(channel->context);
      return status;
    }
    // Started only once the open has succeeded, so the failure path has no thread to join. The raw
    // pointer stays valid because shutDown joins the reader before the channel is let go.
    channel->reader = std::thread([raw = channel.get()] { raw->readLoop(); });
    handle = FOpen.add(channel);
    return ftOk;
  }

  TFTStatus setBaudRate(TFTHandle handle, std::uint32_t baudRate) override {
    auto channel = find(handle);
    if (!channel) return ftInvalidHandle;
    if (channel->failed) return ftIoError;
    std::lock_guard<std::mutex> lock(channel->callMutex);
    return ftdi_set_baudrate(channel->context, static_cast<int>(baudRate)) < 0 ? ftInvalidBaudRate : ftOk;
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
    int n = ftdi_write_data(channel->context, bytes, static_cast<int>(count));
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

  // Channels of one chip share bus and address, so the interface number is needed to tell them
  // apart.
  bool isOpen(int bus, int address, int interfaceNumber) {
    return FOpen.any([&](const std::shared_ptr<TOpenChannel>& channel) {
      return channel->bus == bus && channel->address == address && channel->interfaceNumber == interfaceNumber;
    });
  }

  // The order matters: the reader uses the context until it is joined, and taking callMutex waits
  // out a write or baud rate change in progress. The context is freed even when closing fails; the
  // failure shows only in the result.
  static TFTStatus shutDown(TOpenChannel& channel) {
    channel.stop = true;
    if (channel.reader.joinable()) channel.reader.join();
    std::lock_guard<std::mutex> lock(channel.callMutex);
    int closed = ftdi_usb_close(channel.context);
    ftdi_free(channel.context);
    channel.context = nullptr;
    return closed < 0 || channel.failed ? ftIoError : ftOk;
  }

  TOpenHandles<std::shared_ptr<TOpenChannel>> FOpen;
};

}  // namespace

std::unique_ptr<TUSBDriver> createFtdiDriver() { return std::make_unique<TFtdiDriver>(); }

}  // namespace mirvale
