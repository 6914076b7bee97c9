// Test doubles for the GPIB link: a terminal view that records what it is
// told, a scripted library whose every answer the test sets, and access to
// the records of the stand-in libraries loaded at run time.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gpib/GPIB.h"
#include "gpib/gpibLibrary.h"

namespace mirvale::test {

class TRecordingTerminalView : public TGPIBTerminalView {
 public:
  void terminalLineAdded(const std::string&) override { ++linesAdded; }
  void terminalLastLineSet(const std::string& line) override { lastLinesSet.push_back(line); }
  void terminalFirstLineDeleted() override { ++firstLinesDeleted; }

  int linesAdded = 0;
  int firstLinesDeleted = 0;
  std::vector<std::string> lastLinesSet;
};

// Answers as told and counts every call, so a test can show that none was
// made.
class TScriptedLibrary : public TGPIBLibrary {
 public:
  std::string name() const override { return "scripted"; }
  std::string summary() const override { return "scripted"; }
  int loadResult() const override { return loadResultValue; }
  std::string unavailableReason() const override { return loadResultValue ? "scripted library missing" : ""; }

  int ibdev(int, int, int, int, int, int) override;
  int ibwrt(int descriptor, const void* bytes, long count) override;
  int ibrd(int descriptor, void* buffer, long count) override;
  int ibsta() const override { return status; }
  long ibcnt() const override { return count; }

  int loadResultValue = kGpibLoaded;
  int deviceResult = 7;
  int deviceStatus = kGpibStatusComplete;
  // Bytes from this index on (counting every byte written) fail.
  int failWritesFrom = -1;
  std::string answer;
  int readStatus = kGpibStatusComplete | kGpibStatusEnd;
  // When >= 0 the count a read reports, whatever it copied.
  long reportedReadCount = -1;

  int calls = 0;
  std::string written;
  std::vector<int> writeDescriptors;
  int status = 0;
  long count = 0;
};

// A stand-in library loaded by bare name (the test program's run path
// finds it), held open so that its records stay readable after the loader
// under test has released its own reference.
class TFakeLibraryRecords {
 public:
  explicit TFakeLibraryRecords(const char* libraryName);
  ~TFakeLibraryRecords();
  TFakeLibraryRecords(const TFakeLibraryRecords&) = delete;
  TFakeLibraryRecords& operator=(const TFakeLibraryRecords&) = delete;

  bool loaded() const { return FHandle != nullptr; }
  int calls() const;
  std::string written() const;
  std::vector<int> openArguments() const;
  void reset();

 private:
  void* symbol(const char* name) const;
  void* FHandle = nullptr;
};

inline constexpr const char* kCompleteFakeLibrary = "libmirvalefakegpib_complete.so";
inline constexpr const char* kPartialFakeLibrary = "libmirvalefakegpib_partial.so";

// Types `text` into the terminal and presses Enter.
void typeLine(TGPIBLink& link, const std::string& text);

}  // namespace mirvale::test
