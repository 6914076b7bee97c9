// The acquisition page group's services driven alone: each is built on the
// shared context with nothing but a fake of its own narrow view, on a
// manual clock, with scripted instruments that record what the host writes
// and when.
#include <gmock/gmock.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "experiment/acquisition/acquisitionPlot.h"
#include "experiment/acquisition/terminals.h"
#include "link/receiverCommands.h"
#include "twoChannelDriver.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Instruments that keep every byte written, with the clock time of each
// write, and whose receiver answers every command with "OK".
class TScriptedInstruments : public TTwoChannelInstruments {
 public:
  explicit TScriptedInstruments(TClock& clock) : FClock(clock) {}
  std::string name() const override { return "scripted"; }
  std::string summary() const override { return "instruments scripted by the test"; }
  TFTStatus write(TFTHandle handle, const std::uint8_t* bytes, std::uint32_t count, std::uint32_t& written) override {
    written = count;
    std::lock_guard<std::mutex> lock(FMutex);
    const std::string text(reinterpret_cast<const char*>(bytes), count);
    for (char c : text) {
      FLine[handle] += c;
      if (c != '\r') continue;
      FLine[handle].pop_back();
      lines[handle].push_back({FLine[handle], FClock.nowMs()});
      FLine[handle].clear();
      if (handle == kChannelB) FAnswer = "OK";
    }
    return ftOk;
  }
  TFTStatus read(TFTHandle handle, std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override {
    std::lock_guard<std::mutex> lock(FMutex);
    got = 0;
    while (handle == kChannelB && got < count && !FAnswer.empty()) {
      buffer[got++] = static_cast<std::uint8_t>(FAnswer.front());
      FAnswer.erase(0, 1);
    }
    return ftOk;
  }
  TFTStatus queueStatus(TFTHandle handle, std::uint32_t& waiting) override {
    std::lock_guard<std::mutex> lock(FMutex);
    waiting = handle == kChannelB ? static_cast<std::uint32_t>(FAnswer.size()) : 0;
    return ftOk;
  }
  struct TLine {
    std::string text;
    std::int64_t atMs;
  };
  std::vector<std::string> texts(TFTHandle handle) {
    std::lock_guard<std::mutex> lock(FMutex);
    std::vector<std::string> out;
    for (const TLine& l : lines[handle]) out.push_back(l.text);
    return out;
  }
  std::map<TFTHandle, std::vector<TLine>> lines;

 private:
  TClock& FClock;
  std::mutex FMutex;
  std::map<TFTHandle, std::string> FLine;
  std::string FAnswer;
};

class TQuietMessages : public TLinkMessages {
 public:
  void showMessage(const std::string& text) override { said.push_back(text); }
  void showError(const std::string& text) override { said.push_back(text); }
  std::vector<std::string> said;
};

// The page's controls as the window would mirror them: what Run's
// enabled state went through.
class TPageRecorder : public TPageView<TControlId, TPaneId> {
 public:
  void controlChanged(TControlId id, const TControl& state) override {
    if (id == TControlId::runStopButton) runEnabled.push_back(state.enabled);
  }
  std::vector<bool> runEnabled;
};

class TTerminalOnlyView : public TInstrumentTerminalView {
 public:
  void showMessage(const std::string& text) override { messages.push_back(text); }
  void showPage(TPageId page) override { pages.push_back(page); }
  std::vector<std::string> messages;
  std::vector<TPageId> pages;
};

class TPlotOnlyView : public TAcquisitionPlotView {
 public:
  void redrawAcquisition(std::uint32_t fid) override { redrawn.push_back({fid, FClock.nowMs()}); }
  void acquisitionDataReplaced() override { ++replaced; }
  explicit TPlotOnlyView(TClock& clock) : FClock(clock) {}
  struct TRedraw {
    std::uint32_t fid;
    std::int64_t atMs;
    bool operator==(const TRedraw&) const = default;
  };
  std::vector<TRedraw> redrawn;
  int replaced = 0;

 private:
  TClock& FClock;
};

class AcquisitionServices : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(link.openUSBDevices()); }
  // Runs what is due, then moves the clock a millisecond at a time until
  // the steps are done.
  void runSteps() {
    dispatcher.processPending();
    for (int ms = 0; ms < 10000 && shared.steps.busy(); ++ms) {
      clock.advance(1);
      dispatcher.processPending();
    }
    ASSERT_FALSE(shared.steps.busy());
  }

  TManualClock clock;
  TQueueDispatcher dispatcher{clock};
  TScriptedInstruments instruments{clock};
  TQuietMessages linkMessages;
  TUSBLink link{instruments, linkMessages};
  TPageRecorder page;
  TAcquisitionContext shared{link, dispatcher, clock, linkMessages, page};
};

TEST_F(AcquisitionServices, TerminalsWorkWithTheirOwnViewAlone) {
  TTerminalOnlyView view;
  TInstrumentTerminals terminals(shared, view);
  terminals.clearPPG();
  // A line typed while a transfer is under way goes after its last line,
  // each line a millisecond after the one before; Run is held meanwhile.
  terminals.sendLinesToPPG(0, {"CH1", "000 = 10", "CH1"});
  for (char c : std::string(">v\r")) terminals.typeToPPG(c);
  runSteps();
  EXPECT_THAT(instruments.texts(kChannelA), ElementsAre("", "CH1", "000 = 10", "CH1", "v"));
  const auto& a = instruments.lines[kChannelA];
  EXPECT_EQ(a[2].atMs - a[1].atMs, 1);
  EXPECT_EQ(a[3].atMs - a[2].atMs, 1);
  EXPECT_THAT(page.runEnabled, ElementsAre(false, true));
  // "G" never starts the sequence from the terminal.
  terminals.clearPPG();
  for (char c : std::string(">g\r")) terminals.typeToPPG(c);
  runSteps();
  EXPECT_EQ(instruments.texts(kChannelA).size(), 6u);
  EXPECT_THAT(view.messages, ElementsAre("Please click the RUN button to start PPG."));
  EXPECT_EQ(shared.page.pane(TPaneId::TerminalMemo).back(), ">");

  // The receiver's answer is read when its time is up, not before.
  shared.page.editPane(TPaneId::RCVRTerminalMemo) = {"[RCVR]>"};
  for (char c : std::string("set st 5\r")) terminals.typeToReceiver(c);
  dispatcher.processPending();
  const std::int64_t sentMs = clock.nowMs();
  EXPECT_THAT(instruments.texts(kChannelB), ElementsAre("SET ST 5"));
  clock.advance(kReceiverAnswerWaitMs - 1);
  dispatcher.processPending();
  EXPECT_EQ(shared.page.pane(TPaneId::RCVRTerminalMemo).back(), "[RCVR]>SET ST 5");
  runSteps();
  EXPECT_EQ(clock.nowMs() - sentMs, kReceiverAnswerWaitMs);
  EXPECT_THAT(shared.page.pane(TPaneId::RCVRTerminalMemo), ElementsAre("[RCVR]>SET ST 5", "OK", "[RCVR]>"));
  EXPECT_THAT(linkMessages.said, IsEmpty());
}

TEST_F(AcquisitionServices, PlotFollowsTheAcquiredFIDUntilOneIsChosen) {
  TPlotOnlyView view(clock);
  TAcquisitionPlot plot(shared, view);
  auto set = std::make_shared<TFID_2D>(1.0f, 16);
  for (int k = 0; k < 3; ++k) set->add();
  plot.replaceData(set);
  EXPECT_EQ(view.replaced, 1);
  EXPECT_EQ(plot.data(), set);

  // A transfer into FID 2: shown at once.
  plot.requestRedraw(2);
  dispatcher.processPending();
  EXPECT_EQ(plot.record(), 2u);
  // The user's choice holds while transfers keep coming; steps stay
  // within the set.
  plot.showFID(0);
  plot.requestRedraw(2);
  EXPECT_EQ(plot.record(), 0u);
  plot.stepFID(-1);
  EXPECT_EQ(plot.record(), 0u);
  plot.stepFID(+1);
  EXPECT_EQ(plot.record(), 1u);
  // Choosing the last FID (or one beyond) follows the acquisition again.
  plot.showFID(7);
  plot.requestRedraw(1);
  EXPECT_EQ(plot.record(), 1u);
  // Requests within 33 ms of a repaint are merged into one, 33 ms after it.
  for (int ms = 0; ms < 40; ++ms) {
    clock.advance(1);
    dispatcher.processPending();
  }
  using TRedraw = TPlotOnlyView::TRedraw;
  EXPECT_THAT(view.redrawn, ElementsAre(TRedraw{2, 0}, TRedraw{1, 33}));
  // A new data set forgets the choice.
  plot.showFID(0);
  auto next = std::make_shared<TFID_2D>(1.0f, 16);
  for (int k = 0; k < 3; ++k) next->add();
  plot.replaceData(next);
  plot.requestRedraw(2);
  EXPECT_EQ(plot.record(), 2u);
  EXPECT_EQ(view.replaced, 2);
}

}  // namespace
