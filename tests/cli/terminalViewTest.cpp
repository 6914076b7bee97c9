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
  // On a terminal the counter is redrawn in place on standard error and
  // wiped before the log goes on; the log itself reads the same either way.
  std::ostringstream log, terminal;
  TTerminalView onTerminal(log, &terminal);
  counter(onTerminal, "0 scans");
  onTerminal.paneLineAdded(TPaneId::infoMemo2, "Sequence started at 2014/6/6 7:54:3.");
  counter(onTerminal, "1/2 scans");
  counter(onTerminal, "2/2 scans");
  onTerminal.paneLineAdded(TPaneId::infoMemo2, "Sequence FINISHED at 2014/6/6 7:54:3.");
  EXPECT_EQ(terminal.str(), "\r0 scans\033[K\r\033[K\r1/2 scans\033[K\r2/2 scans\033[K\r\033[K");
  // "0 scans" only says that a run has begun; a real count keeps its line.
  const std::string expectedLog = "Sequence started at 2014/6/6 7:54:3.\n  2/2 scans\nSequence FINISHED at 2014/6/6 7:54:3.\n";
  EXPECT_EQ(log.str(), expectedLog);

  std::ostringstream file;
  TTerminalView inFile(file, nullptr);
  counter(inFile, "0 scans");
  inFile.paneLineAdded(TPaneId::infoMemo2, "Sequence started at 2014/6/6 7:54:3.");
  counter(inFile, "1/2 scans");
  counter(inFile, "2/2 scans");
  inFile.paneLineAdded(TPaneId::infoMemo2, "Sequence FINISHED at 2014/6/6 7:54:3.");
  EXPECT_EQ(file.str(), expectedLog);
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
