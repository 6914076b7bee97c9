// A stand-in GPIB library for the tests of the run-time loader: it keeps
// its status and count in process-wide variables as linux-gpib does,
// records every call, and answers reads with one fixed line. Built a
// second time without ibrd to show what a library lacking an entry point
// does to the loader.
#include <cstring>

extern "C" {

volatile int ibsta = 0;
volatile int ibcnt = 0;

// What the tests look at.
int fakeGpibCalls = 0;
int fakeGpibOpenArguments[6] = {0, 0, 0, 0, 0, 0};
char fakeGpibWritten[4096];
int fakeGpibWrittenCount = 0;

int ibdev(int boardIndex, int primaryAddress, int secondaryAddress, int timeoutCode, int eotMode, int eosMode) {
  ++fakeGpibCalls;
  int arguments[6] = {boardIndex, primaryAddress, secondaryAddress, timeoutCode, eotMode, eosMode};
  std::memcpy(fakeGpibOpenArguments, arguments, sizeof arguments);
  ibcnt = 0;
  ibsta = 0x0100;
  return 16;
}

int ibwrt(int, const void* bytes, long count) {
  ++fakeGpibCalls;
  const char* p = static_cast<const char*>(bytes);
  for (long i = 0; i < count && fakeGpibWrittenCount < static_cast<int>(sizeof fakeGpibWritten); ++i)
    fakeGpibWritten[fakeGpibWrittenCount++] = p[i];
  ibcnt = static_cast<int>(count);
  ibsta = 0x0100;
  return ibsta;
}

#ifndef FAKE_GPIB_WITHOUT_IBRD
int ibrd(int, void* buffer, long count) {
  ++fakeGpibCalls;
  const char answer[] = "FAKE,GPIB\r\n";
  long n = static_cast<long>(sizeof answer - 1);
  if (n > count) n = count;
  std::memcpy(buffer, answer, static_cast<std::size_t>(n));
  ibcnt = static_cast<int>(n);
  ibsta = 0x2100;
  return ibsta;
}
#endif

}  // extern "C"
