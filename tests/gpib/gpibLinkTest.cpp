// The link operations and the terminal on the virtual supply, on a stand-in
// library loaded at run time, and on a scripted library for the failures.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "gpib/runtime/gpibRuntimeLibrary.h"
#include "gpib/sim/virtualMagnetSupply.h"
#include "gpibFixture.h"

namespace mirvale::test {
namespace {

using TLines = std::deque<std::string>;

// Start-up writes one LF; the typed line then goes out upper-cased without
// its prompt, with CR LF, followed by a lone CR, and a new prompt follows.
void expectIdnExchange(TGPIBLibrary& library, const std::function<std::string()>& sent) {
  TRecordingTerminalView view;
  TGPIBLink link(&library, view);
  link.gpibStartUp();
  // A failed ASSERT returns from this helper alone; the calling test goes on with the line after
  // the call.
  ASSERT_GT(link.gpibDevice(), 0);
  typeLine(link, "*idn?");
  EXPECT_EQ(sent(), std::string("\n") + "*IDN?\r\n" + "\r");
  // Guards the index below: size() is unsigned, so size() - 2 would wrap to a huge number on a
  // shorter list.
  ASSERT_GE(link.lines().size(), 2u);
  // The sent line stays as it was typed, in lower case and with its prompt; upper-casing applies
  // to the outgoing bytes only.
  EXPECT_EQ(link.lines()[link.lines().size() - 2], "$*idn?");
  EXPECT_EQ(link.lines().back(), "$");
  EXPECT_FALSE(link.gpibBusy());
}

TEST(GpibTerminal, TypedIdnQueryGoesOutAsTheInstrumentExpectsOnTheVirtualSupply) {
  auto supply = createVirtualMagnetSupply();
  // Passed as a callable because the helper asks for the bytes after the typing; a string taken
  // here would still be empty.
  expectIdnExchange(*supply, [&] { return supply->receivedBytes(); });
}

TEST(GpibTerminal, TypedIdnQueryGoesOutByteForByteThroughALibraryLoadedAtRunTime) {
  // Relies on this open and the loader's sharing one loaded copy of the library, so that the calls
  // made through the link show up in these records.
  TFakeLibraryRecords records(kCompleteFakeLibrary);
  ASSERT_TRUE(records.loaded()) << dlerror();
  auto library = createRuntimeGPIBLibrary(kCompleteFakeLibrary);
  ASSERT_EQ(library->loadResult(), kGpibLoaded) << library->unavailableReason();
  expectIdnExchange(*library, [&] { return records.written(); });
  // One call per byte: the device's interface sees each one separately.
  EXPECT_EQ(records.calls(), 1 + 1 + 1 + 8);
}

TEST(GpibTerminal, StartUpOnTheVirtualSupplyShowsTheHandleAndPrompts) {
  auto supply = createVirtualMagnetSupply();
  TRecordingTerminalView view;
  TGPIBLink link(supply.get(), view);
  link.gpibStartUp();
  // Opening alone gives the handle line and one prompt, as the failed-bytes test shows; the rest
  // of the start-up adds the second prompt.
  EXPECT_EQ(link.lines(), (TLines{"GPIB Device Handle: 1", "$", "$"}));
  EXPECT_EQ(view.linesAdded, 3);
}

TEST(GpibTerminal, KeysEditOnlyTheInputLine) {
  struct TCase {
    const char* keys;
    const char* lastLine;
  };
  // In the third case three of the five backspaces take the letters and the other two meet the
  // prompt, which leaves "$". A hex escape takes in every hex digit after it, so a letter from a
  // to f must not directly follow \x1b.
  const TCase cases[] = {
      {"\b", "$"},            // the prompt cannot be deleted
      {"ab\b", "$a"},
      {"abc\b\b\b\b\b", "$"},
      {"a\tb\x1b\n", "$ab"},  // control keys are no text
  };
  for (const TCase& c : cases) {
    TScriptedLibrary library;
    TRecordingTerminalView view;
    TGPIBLink link(&library, view);
    for (const char* k = c.keys; *k; ++k) link.typeToTerminal(*k);
    // Compares the whole list: the LF of the last case must not open a second line.
    EXPECT_EQ(link.lines(), TLines{c.lastLine}) << "keys " << testing::PrintToString(std::string(c.keys));
    EXPECT_EQ(library.calls, 0);
  }
}

TEST(GpibTerminal, EnterIsIgnoredWhileTheMagnetCurrentIsBeingWritten) {
  TScriptedLibrary library;
  TRecordingTerminalView view;
  TGPIBLink link(&library, view);
  link.gpibOpenDevice();
  // The open itself calls the library, so the later check compares with this number and not with
  // zero.
  int callsAfterOpen = library.calls;
  link.setGpibBusy(true);
  typeLine(link, "*idn?");
  EXPECT_EQ(library.calls, callsAfterOpen);
  EXPECT_EQ(link.lines().back(), "$*idn?");
  // An ignored Enter must leave the flag as it is, since the write that set it is still going on.
  EXPECT_TRUE(link.gpibBusy());
}

TEST(GpibTerminal, DeviceThatCannotBeOpenedIsReportedAndNeverWrittenTo) {
  TScriptedLibrary library;
  library.deviceResult = -1;
  library.deviceStatus = kGpibStatusError;
  TRecordingTerminalView view;
  TGPIBLink link(&library, view);
  // Start-up goes on to its LF after the failed open. The message about that write ends in a blank
  // because line breaks are cut from the quoted text.
  link.gpibStartUp();
  EXPECT_EQ(link.lines(), (TLines{"IBDEV Couldn't open a handle to the device ",
                                  "   Please verify the board number and Pad for the device ", "",
                                  "IBWRT failed while writing ", "$", "$"}));
  // Only the open reached the library: a negative descriptor is no device.
  EXPECT_EQ(library.calls, 1);
  EXPECT_FALSE(link.gpibWrite("set mid 1\r\n"));
  EXPECT_EQ(library.calls, 1);
}

TEST(GpibTerminal, FailedBytesAreReportedOncePerWriteAfterEveryByteWasTried) {
  TScriptedLibrary library;
  // Counted from 0, so '*' and 'I' succeed and the other five bytes fail, yet a single line
  // reports them.
  library.failWritesFrom = 2;
  TRecordingTerminalView view;
  TGPIBLink link(&library, view);
  link.gpibOpenDevice();
  EXPECT_FALSE(link.gpibWrite("*IDN?\r\n"));
  EXPECT_EQ(library.written, "*IDN?\r\n");
  EXPECT_EQ(link.lines(), (TLines{"GPIB Device Handle: 7", "$", "IBWRT failed while writing *IDN?", "$"}));
  // 7 is what the scripted ibdev returned, so the bytes went to the handle that the open
  // delivered.
  for (int d : library.writeDescriptors) EXPECT_EQ(d, 7);
}

TEST(GpibTerminal, AnswersKeepAllTheirLinesAndAreFollowedByAPrompt) {
  struct TCase {
    const char* answer;
    int status;
    TLines added;
  };
  // An error status drops even the bytes that arrived: HALF never reaches the terminal and the
  // prompt follows alone.
  const TCase cases[] = {
      {"MIRVALE,SUPPLY\r\n", kGpibStatusEnd, {"MIRVALE,SUPPLY", "$"}},
      {"L1\r\nL2", kGpibStatusEnd, {"L1", "L2", "$"}},  // no final break: L2 stays
      {"", kGpibStatusEnd, {"$"}},
      {"HALF\r\n", kGpibStatusError | kGpibStatusTimeout, {"$"}},
  };
  for (const TCase& c : cases) {
    TScriptedLibrary library;
    library.answer = c.answer;
    library.readStatus = c.status;
    TRecordingTerminalView view;
    TGPIBLink link(&library, view);
    link.gpibOpenDevice();
    link.gpibRead();
    // Skips the handle line and the prompt left by the open; the list must hold at least these
    // two.
    TLines added(link.lines().begin() + 2, link.lines().end());
    EXPECT_EQ(added, c.added) << "answer " << testing::PrintToString(std::string(c.answer));
  }
}

TEST(GpibTerminal, ACountBeyondTheBufferIsCutToTheBuffer) {
  TScriptedLibrary library;
  library.answer = "ABC";
  // Three bytes are copied but 5000 reported, so the length of the result follows the reported
  // count up to the buffer's size.
  library.reportedReadCount = 5000;
  TRecordingTerminalView view;
  TGPIBLink link(&library, view);
  link.gpibOpenDevice();
  EXPECT_EQ(link.gpibRead().size(), static_cast<std::size_t>(kGpibReadBufferSize));
}

TEST(GpibTerminal, StaysBelowTwoHundredLines) {
  TScriptedLibrary library;
  TRecordingTerminalView view;
  TGPIBLink link(&library, view);
  for (int i = 0; i < 250; ++i) link.addLine("line " + std::to_string(i));
  EXPECT_EQ(link.lines().size(), kGpibTerminalLineLimit - 1);
  EXPECT_EQ(link.lines().front(), "line 51");
  EXPECT_EQ(link.lines().back(), "line 249");
  EXPECT_EQ(view.firstLinesDeleted, 51);
}

TEST(GpibTerminal, UnavailableLinkIsReportedAndNothingIsCalled) {
  TScriptedLibrary library;
  library.loadResultValue = kGpibLibraryMissing;
  TRecordingTerminalView view;
  TGPIBLink link(&library, view);
  link.gpibStartUp();
  EXPECT_EQ(link.lines(), (TLines{"GPIB link unavailable: scripted library missing", "$"}));
  typeLine(link, "*idn?");
  EXPECT_FALSE(link.gpibWrite("set mid 1\r\n"));
  // The read adds no line here: the last two lines checked below are still the write's message and
  // its prompt.
  EXPECT_EQ(link.gpibRead(), "");
  EXPECT_EQ(library.calls, 0);
  EXPECT_EQ(link.gpibDevice(), 0);
  EXPECT_EQ(link.lines().back(), "$");
  EXPECT_EQ(link.lines()[link.lines().size() - 2],
            "GPIB link unavailable: scripted library missing; not sent: set mid 1");

  // A link without any library is allowed and reports its own reason. It shares the view with the
  // first link but keeps its own lines.
  TGPIBLink noBackend(nullptr, view);
  noBackend.gpibStartUp();
  EXPECT_EQ(noBackend.lines().front(), "GPIB link unavailable: no GPIB backend");
}

TEST(GpibTerminal, MagnetCurrentTypedAtTheTerminalReachesTheSupply) {
  auto supply = createVirtualMagnetSupply();
  TRecordingTerminalView view;
  TGPIBLink link(supply.get(), view);
  link.gpibStartUp();
  typeLine(link, "set mid 2.5");
  EXPECT_EQ(supply->lastMid(), 2.5);
  // Covers the LF of the start-up and the lone CR after the command too: the supply must not count
  // either as a bad command.
  EXPECT_EQ(supply->commandErrors(), 0);
}

}  // namespace
}  // namespace mirvale::test
