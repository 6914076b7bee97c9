#include "gpibFixture.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace mirvale::test {

int TScriptedLibrary::ibdev(int, int, int, int, int, int) {
  ++calls;
  count = 0;
  status = deviceStatus;
  return deviceResult;
}

// The limit counts bytes written before this call: with 5, writes of 3 bytes pass twice and the
// third fails. Failed bytes are recorded too.
int TScriptedLibrary::ibwrt(int descriptor, const void* bytes, long n) {
  ++calls;
  writeDescriptors.push_back(descriptor);
  const char* p = static_cast<const char*>(bytes);
  bool fails = failWritesFrom >= 0 && static_cast<int>(written.size()) >= failWritesFrom;
  written.append(p, static_cast<std::size_t>(n));
  count = fails ? 0 : n;
  status = fails ? kGpibStatusError : kGpibStatusComplete;
  return status;
}

// Each read starts again at the beginning of the answer.
int TScriptedLibrary::ibrd(int, void* buffer, long n) {
  ++calls;
  std::size_t copied = std::min(answer.size(), static_cast<std::size_t>(n));
  std::memcpy(buffer, answer.data(), copied);
  count = reportedReadCount >= 0 ? reportedReadCount : static_cast<long>(copied);
  status = readStatus;
  return status;
}

TFakeLibraryRecords::TFakeLibraryRecords(const char* libraryName) {
  FHandle = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
  if (FHandle) reset();
}

TFakeLibraryRecords::~TFakeLibraryRecords() {
  if (FHandle) dlclose(FHandle);
}

void* TFakeLibraryRecords::symbol(const char* name) const { return FHandle ? dlsym(FHandle, name) : nullptr; }

int TFakeLibraryRecords::calls() const { return *static_cast<int*>(symbol("fakeGpibCalls")); }

std::string TFakeLibraryRecords::written() const {
  return std::string(static_cast<const char*>(symbol("fakeGpibWritten")),
                     static_cast<std::size_t>(*static_cast<int*>(symbol("fakeGpibWrittenCount"))));
}

std::vector<int> TFakeLibraryRecords::openArguments() const {
  const int* p = static_cast<const int*>(symbol("fakeGpibOpenArguments"));
  return std::vector<int>(p, p + 6);
}

// The buffer keeps its old bytes; written() goes by the count.
void TFakeLibraryRecords::reset() {
  *static_cast<int*>(symbol("fakeGpibCalls")) = 0;
  *static_cast<int*>(symbol("fakeGpibWrittenCount")) = 0;
}

void typeLine(TGPIBLink& link, const std::string& text) {
  for (char c : text) link.typeToTerminal(c);
  link.typeToTerminal(kKeyEnter);
}

}  // namespace mirvale::test
