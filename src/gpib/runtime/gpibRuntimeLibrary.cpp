#include "gpib/runtime/gpibRuntimeLibrary.h"

#include <dlfcn.h>

namespace mirvale {

namespace {

// The calls as the GPIB libraries declare them: descriptors, addresses and
// codes are ints, byte counts longs, and each call returns the status word.
using TIbdev = int (*)(int boardIndex, int primaryAddress, int secondaryAddress, int timeoutCode, int eotMode,
                       int eosMode);
using TIbwrt = int (*)(int descriptor, const void* bytes, long count);
using TIbrd = int (*)(int descriptor, void* buffer, long count);
using TIntQuery = int (*)();
using TLongQuery = long (*)();

// Where the libraries keep the status word and the count after a call. The
// first name the library offers is used: the per-thread query functions of
// linux-gpib, then its process-wide variables, then the variables of the
// NI-488.2 libraries. The count is the long form where there is one, as
// the int form wraps beyond 32767 on some builds.
enum class TSource { intFunction, longFunction, intVariable, longVariable };
struct TCandidate {
  const char* symbol;
  TSource source;
};
const TCandidate kStatusCandidates[] = {
    {"ThreadIbsta", TSource::intFunction}, {"ibsta", TSource::intVariable}, {"user_ibsta", TSource::intVariable}};
const TCandidate kCountCandidates[] = {{"ThreadIbcntl", TSource::longFunction},
                                       {"ThreadIbcnt", TSource::intFunction},
                                       {"ibcntl", TSource::longVariable},
                                       {"ibcnt", TSource::intVariable},
                                       {"user_ibcnt", TSource::intVariable}};

struct TValueEntry {
  const char* symbol = nullptr;
  TSource source = TSource::intVariable;
  void* address = nullptr;

  long read() const {
    switch (source) {
      case TSource::intFunction: return reinterpret_cast<TIntQuery>(address)();
      case TSource::longFunction: return reinterpret_cast<TLongQuery>(address)();
      case TSource::intVariable: return *static_cast<volatile int*>(address);
      case TSource::longVariable: return *static_cast<volatile long*>(address);
    }
    return 0;
  }
};

class TRuntimeGPIBLibrary : public TGPIBLibrary {
 public:
  explicit TRuntimeGPIBLibrary(const std::string& libraryName) : FLibraryName(libraryName) {
    FLoadResult = loadGPIBLibrary();
  }

  ~TRuntimeGPIBLibrary() override {
    if (FLibrary) dlclose(FLibrary);
  }

  std::string name() const override { return "library"; }
  std::string summary() const override {
    if (FLoadResult != kGpibLoaded) return "GPIB library " + FLibraryName + " (not loaded)";
    return "GPIB library " + FLibraryName + ", status from " + FStatus.symbol + ", count from " + FCount.symbol;
  }
  int loadResult() const override { return FLoadResult; }
  std::string unavailableReason() const override { return FReason; }

  // Every call checks the load first: a backend that failed to load stays
  // silent whatever its caller does.
  int ibdev(int boardIndex, int primaryAddress, int secondaryAddress, int timeoutCode, int eotMode,
            int eosMode) override {
    if (!FLibrary) return notLoaded();
    int descriptor = FIbdev(boardIndex, primaryAddress, secondaryAddress, timeoutCode, eotMode, eosMode);
    collect();
    return descriptor;
  }

  int ibwrt(int descriptor, const void* bytes, long count) override {
    if (!FLibrary) return notLoaded();
    FIbwrt(descriptor, bytes, count);
    collect();
    return FLastStatus;
  }

  int ibrd(int descriptor, void* buffer, long count) override {
    if (!FLibrary) return notLoaded();
    FIbrd(descriptor, buffer, count);
    collect();
    return FLastStatus;
  }

  int ibsta() const override { return FLastStatus; }
  long ibcnt() const override { return FLastCount; }

 private:
  // 0 when the library and every entry point we call are there; -1 when the
  // library cannot be loaded; -2 when an entry point is missing, after the
  // library has been released again.
  int loadGPIBLibrary() {
    if (FLibraryName.empty() || FLibraryName.find('/') != std::string::npos) {
      FReason = "GPIB library name \"" + FLibraryName + "\" refused: a bare file name is needed";
      return kGpibLibraryMissing;
    }
    FLibrary = dlopen(FLibraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!FLibrary) {
      FReason = "GPIB library " + FLibraryName + " not found";
      return kGpibLibraryMissing;
    }
    bool complete = look("ibdev", FIbdev) && look("ibwrt", FIbwrt) && look("ibrd", FIbrd) &&
                    lookValue(kStatusCandidates, FStatus, "status (ThreadIbsta, ibsta or user_ibsta)") &&
                    lookValue(kCountCandidates, FCount, "count (ThreadIbcntl, ThreadIbcnt, ibcntl, ibcnt or user_ibcnt)");
    if (complete) return kGpibLoaded;
    dlclose(FLibrary);
    FLibrary = nullptr;
    return kGpibEntryPointMissing;
  }

  template <typename TFunction>
  bool look(const char* symbol, TFunction& function) {
    void* address = dlsym(FLibrary, symbol);
    if (!address) {
      FReason = "GPIB library " + FLibraryName + " has no entry point " + symbol;
      return false;
    }
    function = reinterpret_cast<TFunction>(address);
    return true;
  }

  template <std::size_t N>
  bool lookValue(const TCandidate (&candidates)[N], TValueEntry& entry, const char* what) {
    for (const TCandidate& c : candidates) {
      void* address = dlsym(FLibrary, c.symbol);
      if (!address) continue;
      entry = {c.symbol, c.source, address};
      return true;
    }
    FReason = "GPIB library " + FLibraryName + " has no entry point for the " + what;
    return false;
  }

  void collect() {
    FLastStatus = static_cast<int>(FStatus.read());
    FLastCount = FCount.read();
  }

  int notLoaded() {
    FLastStatus = kGpibStatusError;
    FLastCount = 0;
    return -1;
  }

  std::string FLibraryName;
  std::string FReason;
  int FLoadResult = kGpibLibraryMissing;
  void* FLibrary = nullptr;
  TIbdev FIbdev = nullptr;
  TIbwrt FIbwrt = nullptr;
  TIbrd FIbrd = nullptr;
  TValueEntry FStatus;
  TValueEntry FCount;
  int FLastStatus = 0;
  long FLastCount = 0;
};

}  // namespace

std::unique_ptr<TGPIBLibrary> createRuntimeGPIBLibrary(const std::string& libraryName) {
  return std::make_unique<TRuntimeGPIBLibrary>(libraryName);
}

}  // namespace mirvale
