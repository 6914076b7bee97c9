#include "link/d2xx/d2xxBackend.h"

#include <dlfcn.h>

#include <cstring>
#include <optional>

#include "link/openHandles.h"

namespace mirvale {

namespace {

// The library's calling conventions as we use them. Counts and flags are
// passed as unsigned long: the library takes 32-bit words there on some
// builds and longs on others, and a wider argument carries the same value
// to either. Values the library writes back are received in zeroed 64-bit
// words for the same reason (little-endian hosts only, as the library is),
// and the status is taken as the 32-bit word both kinds of build return
// it in.
using TLibHandle = void*;
using TListDevices = std::uint32_t (*)(void* arg1, void* arg2, unsigned long flags);
using TOpenEx = std::uint32_t (*)(void* arg1, unsigned long flags, TLibHandle* handle);
using TSetBaudRate = std::uint32_t (*)(TLibHandle handle, unsigned long baudRate);
using TWrite = std::uint32_t (*)(TLibHandle handle, void* buffer, unsigned long count, void* written);
using TRead = std::uint32_t (*)(TLibHandle handle, void* buffer, unsigned long count, void* got);
using TGetQueueStatus = std::uint32_t (*)(TLibHandle handle, void* waiting);
using TClose = std::uint32_t (*)(TLibHandle handle);

// Flags of the list and open calls.
constexpr unsigned long kListNumberOnly = 0x80000000UL;
constexpr unsigned long kListByIndex = 0x40000000UL;
constexpr unsigned long kOpenByDescription = 2;

// Only the system loader's own search is used: the library name is fixed,
// never taken from a setting, so no configuration can make the program load
// code from a place of its choosing.
const char* const kLibraryNames[] = {"libftd2xx.so", "libftd2xx.so.1"};

TFTStatus statusOf(std::uint32_t status) { return status; }

class TD2xxDriver : public TUSBDriver {
 public:
  TD2xxDriver() {
    for (const char* name : kLibraryNames) {
      FLibrary = dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (FLibrary) break;
    }
    if (!FLibrary) {
      FReason = "FTDI D2XX library (libftd2xx.so) not found";
      return;
    }
    bool complete = look("FT_ListDevices", FListDevices) && look("FT_OpenEx", FOpenEx) &&
                    look("FT_SetBaudRate", FSetBaudRate) && look("FT_Write", FWrite) && look("FT_Read", FRead) &&
                    look("FT_GetQueueStatus", FGetQueueStatus) && look("FT_Close", FClose);
    if (!complete) {
      dlclose(FLibrary);
      FLibrary = nullptr;
    }
  }

  ~TD2xxDriver() override {
    if (!FLibrary) return;
    for (auto& [handle, libHandle] : FOpen.takeAll()) FClose(libHandle);
    dlclose(FLibrary);
  }

  std::string name() const override { return "d2xx"; }
  std::string summary() const override { return "FTDI USB bridge through FTDI's D2XX library"; }
  std::string unavailableReason() const override { return FReason; }

  TFTStatus deviceCount(std::uint32_t& count) override {
    count = 0;
    if (!FLibrary) return ftOk;
    std::uint64_t number = 0;
    TFTStatus status = statusOf(FListDevices(&number, nullptr, kListNumberOnly));
    if (status == ftOk) count = static_cast<std::uint32_t>(number);
    return status;
  }

  TFTStatus deviceDescription(std::uint32_t index, char (&buffer)[kDescriptionBufferSize]) override {
    std::memset(buffer, 0, sizeof buffer);
    if (!FLibrary) return ftDeviceNotFound;
    return statusOf(FListDevices(reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)), buffer,
                                 kListByIndex | kOpenByDescription));
  }

  TFTStatus openByDescription(const char* description, TFTHandle& handle) override {
    handle = kNoHandle;
    if (!FLibrary) return ftDeviceNotFound;
    if (!description) return ftInvalidArgs;
    TLibHandle libHandle = nullptr;
    TFTStatus status =
        statusOf(FOpenEx(const_cast<char*>(description), kOpenByDescription, &libHandle));
    if (status != ftOk) return status;
    handle = FOpen.add(libHandle);
    return ftOk;
  }

  TFTStatus setBaudRate(TFTHandle handle, std::uint32_t baudRate) override {
    TLibHandle h = find(handle);
    if (!h) return ftInvalidHandle;
    return statusOf(FSetBaudRate(h, baudRate));
  }

  TFTStatus write(TFTHandle handle, const std::uint8_t* bytes, std::uint32_t count,
                  std::uint32_t& written) override {
    written = 0;
    TLibHandle h = find(handle);
    if (!h) return ftInvalidHandle;
    std::uint64_t done = 0;
    TFTStatus status = statusOf(FWrite(h, const_cast<std::uint8_t*>(bytes), count, &done));
    written = static_cast<std::uint32_t>(done);
    return status;
  }

  TFTStatus read(TFTHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
    got = 0;
    TLibHandle h = find(handle);
    if (!h) return ftInvalidHandle;
    // The library's read waits until count bytes came; asking only for what
    // is waiting keeps our promise that a read never waits.
    std::uint64_t waiting = 0;
    TFTStatus status = statusOf(FGetQueueStatus(h, &waiting));
    if (status != ftOk) return status;
    if (waiting < count) count = static_cast<std::uint32_t>(waiting);
    if (count == 0) return ftOk;
    std::uint64_t done = 0;
    status = statusOf(FRead(h, buffer, count, &done));
    got = static_cast<std::uint32_t>(done);
    return status;
  }

  TFTStatus queueStatus(TFTHandle handle, std::uint32_t& waiting) override {
    waiting = 0;
    TLibHandle h = find(handle);
    if (!h) return ftInvalidHandle;
    std::uint64_t number = 0;
    TFTStatus status = statusOf(FGetQueueStatus(h, &number));
    waiting = static_cast<std::uint32_t>(number);
    return status;
  }

  TFTStatus close(TFTHandle handle) override {
    const std::optional<TLibHandle> h = FOpen.take(handle);
    if (!h) return ftInvalidHandle;
    return statusOf(FClose(*h));
  }

 private:
  template <typename TFunction>
  bool look(const char* symbol, TFunction& function) {
    void* address = dlsym(FLibrary, symbol);
    if (!address) {
      FReason = std::string("FTDI D2XX library has no entry point ") + symbol;
      return false;
    }
    function = reinterpret_cast<TFunction>(address);
    return true;
  }

  TLibHandle find(TFTHandle handle) { return FOpen.find(handle); }

  void* FLibrary = nullptr;
  std::string FReason;
  TListDevices FListDevices = nullptr;
  TOpenEx FOpenEx = nullptr;
  TSetBaudRate FSetBaudRate = nullptr;
  TWrite FWrite = nullptr;
  TRead FRead = nullptr;
  TGetQueueStatus FGetQueueStatus = nullptr;
  TClose FClose = nullptr;
  TOpenHandles<TLibHandle> FOpen;
};

}  // namespace

std::unique_ptr<TUSBDriver> createD2xxDriver() { return std::make_unique<TD2xxDriver>(); }

}  // namespace mirvale
