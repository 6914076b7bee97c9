// What mirvale run and mirvale talk put on a terminal: the progress line
// never runs into the next log line, and received bytes read back exactly.
#include <gtest/gtest.h>

#include <sstream>

#include "terminalView.h"

using namespace mirvale;

namespace {

void counter(TTerminalView& view, const std::string& text) {
  TControl state;
  state.text = text;
  view.controlChanged(TControlId::acqCountEdit, state);
}

}  // namespace

TEST(TerminalView, TheProgressLineNeverRunsIntoTheLog) {
  std::ostringstream tty;
  TTerminalView onTerminal(tty, true);
  counter(onTerminal, "0 scans");
  onTerminal.paneLineAdded(TPaneId::infoMemo2, "Sequence started at 2014/6/6 7:54:3.");
  counter(onTerminal, "1/2 scans");
  counter(onTerminal, "2/2 scans");
  onTerminal.paneLineAdded(TPaneId::infoMemo2, "Sequence FINISHED at 2014/6/6 7:54:3.");
  // "0 scans" is wiped before the log line; a real count stays on its line.
  EXPECT_EQ(tty.str(),
            "\r0 scans\033[K\r\033[KSequence started at 2014/6/6 7:54:3.\n"
            "\r1/2 scans\033[K\r2/2 scans\033[K\nSequence FINISHED at 2014/6/6 7:54:3.\n");

  std::ostringstream file;
  TTerminalView inFile(file, false);
  counter(inFile, "0 scans");
  inFile.paneLineAdded(TPaneId::infoMemo2, "Sequence started.");
  counter(inFile, "2/2 scans");
  inFile.showMessage("Done.");
  EXPECT_EQ(file.str(), "Sequence started.\n  2/2 scans\nDone.\n");
}

TEST(TerminalView, ReceivedBytesAreShownUnambiguously) {
  struct TCase {
    std::string bytes;
    std::string shown;
  };
  const TCase cases[] = {
      {"OK\r", "< OK\n"},
      // A received backslash is escaped, so it cannot pass for the escape
      // of a byte: "\x41" as four characters differs from the byte 41.
      {"a\\x41\r", "< a\\\\x41\n"},
      {std::string("\x01\x7F\xFF", 3), "< \\x01\\x7F\\xFF\n"},
      {"one\rtwo", "< one\n< two\n"},
      {"", "(no answer)\n"},
      {"\r\r", "(no answer)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::ostringstream out;
    printReceived(std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()), out);
    EXPECT_EQ(out.str(), c.shown);
  }
}
