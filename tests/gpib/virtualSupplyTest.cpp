// The virtual magnet current supply as an instrument on the bus.
#include <gtest/gtest.h>

#include <cstring>

#include "gpib/sim/virtualMagnetSupply.h"

namespace mirvale::test {
namespace {

// Talks to the simulated supply through the ib-style calls a bus program would make. SetUp opens
// address 4 and keeps the descriptor, send writes a command and requires the full byte count, and
// read turns the status word and count into a string. The supply keeps its state between calls, so
// the order of sends matters within a test, while the fixture gives each test a new supply.
class VirtualSupply : public testing::Test {
 protected:
  void SetUp() override { FDevice = FSupply.ibdev(0, 4, 0, 11, 0, 0); }

  void send(const std::string& text) {
    FSupply.ibwrt(FDevice, text.data(), static_cast<long>(text.size()));
    ASSERT_EQ(FSupply.ibcnt(), static_cast<long>(text.size()));
  }
  // One read of at most `count` bytes; empty on a time-out.
  std::string read(long count = 2000) {
    std::string buffer(static_cast<std::size_t>(count), '\0');
    FSupply.ibrd(FDevice, buffer.data(), count);
    if (FSupply.ibsta() & kGpibStatusError) return {};
    buffer.resize(static_cast<std::size_t>(FSupply.ibcnt()));
    return buffer;
  }

  TVirtualMagnetSupply FSupply;
  int FDevice = 0;
};

TEST_F(VirtualSupply, AnswersItsIdentificationAsTheTerminalSendsIt) {
  ASSERT_GT(FDevice, 0);
  send("*IDN?\r\n");
  send("\r");
  EXPECT_EQ(read(), "MIRVALE,VIRTUAL MAGNET CURRENT SUPPLY,0,1.0\r\n");
  EXPECT_TRUE(FSupply.ibsta() & kGpibStatusEnd);
}

TEST_F(VirtualSupply, RemembersTheLastMidValueAndAnswersItsQuery) {
  send("mid?\n");
  EXPECT_EQ(read(), "0\r\n");
  // The magnet-current setting's form: the value, CR LF, one more LF.
  send("set mid 1.25\r\n\n");
  send("SET MID -3E-2\r\n\n");
  send("set mid amps\r\n\n");
  // Three settings went out, yet the one without a number leaves -0.03 in place and is the only
  // error counted, so the extra LF after each costs nothing.
  EXPECT_EQ(FSupply.lastMid(), -0.03);
  EXPECT_EQ(FSupply.commandErrors(), 1);
  send("MID?\n");
  EXPECT_EQ(read(), "-0.03\r\n");
}

TEST_F(VirtualSupply, LongAnswerComesInPiecesAndAnEmptyBusTimesOut) {
  send("*IDN?\n");
  EXPECT_EQ(read(7), "MIRVALE");
  // END stays clear while part of the answer is still unread; the next read continues at the
  // comma.
  EXPECT_FALSE(FSupply.ibsta() & kGpibStatusEnd);
  EXPECT_EQ(read(), ",VIRTUAL MAGNET CURRENT SUPPLY,0,1.0\r\n");
  EXPECT_EQ(read(), "");
  EXPECT_EQ(FSupply.ibsta(), kGpibStatusError | kGpibStatusTimeout);
  EXPECT_EQ(FSupply.ibcnt(), 0);
}

TEST(VirtualSupplyAddressing, NobodyListensElsewhere) {
  TVirtualMagnetSupply supply;
  EXPECT_LT(supply.ibdev(0, 5, 0, 11, 0, 0), 0);
  EXPECT_TRUE(supply.ibsta() & kGpibStatusError);
  char byte = 'X';
  supply.ibwrt(1, &byte, 1);
  EXPECT_TRUE(supply.ibsta() & kGpibStatusError);
  EXPECT_EQ(supply.ibcnt(), 0);
  EXPECT_EQ(supply.receivedBytes(), "");
}

}  // namespace
}  // namespace mirvale::test
