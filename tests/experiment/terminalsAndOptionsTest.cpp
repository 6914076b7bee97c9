// The two terminals, the program transfer, the pane line limit and the
// acquisition options.
#include <gmock/gmock.h>
#include <type_traits>

#include "common/numberText.h"
#include "controllerFixture.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Feeds the text to one key handler, a character at a time, without pumping in between. The
// handler is a member pointer, so the same helper serves the terminals and the option boxes.
template <class TService>
void type(TService& service, const std::string& text, void (TService::*key)(char)) {
  for (char ch : text) (service.*key)(ch);
}

// Types and waits until the controller has sent it and heard the answer.
#define TYPE(text, service, key)                                             \
  do {                                                                       \
    type(service, text, &std::remove_reference_t<decltype(service)>::key);   \
    pumpIdle();                                                              \
  } while (false)

// The options set by what they mean give what the page's controls give:
// the step in force and shown, every scan while NST > 1, the receiver's
// limit of 500 scans per transfer.
TEST_F(ControllerTest, ScansPerTransferAndSequenceSetByIntent) {
  start();
  ASSERT_TRUE(load(onePulseSource()));
  // The rows run on one controller and build on each other. In the second, a step of 1 selects
  // every scan and leaves the box at the 8 of the first row. In the last, the box goes from 500
  // back to 8 although NST 2 holds the step in force at 1.
  const struct {
    int nst, step, sequence;
    std::uint32_t inForce;
    bool stepChosen;
    const char* box;
    std::uint32_t sequenceInForce;
  } cases[] = {
      {1, 8, 3, 8, true, "8", 3},
      {1, 1, 1, 1, false, "8", 1},
      {1, 900, 32, 500, true, "500", 32},
      {2, 8, 2, 1, false, "8", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.nst) + "/" + std::to_string(c.step));
    // The mode goes first, so that the step is set under the NST of its own row.
    controller->options().setAcquisitionMode(c.nst);
    controller->options().setScansPerTransfer(c.step);
    controller->options().setScansPerSequence(c.sequence);
    EXPECT_EQ(controller->state().NST, c.nst);
    EXPECT_EQ(controller->state().scansPerTransfer, c.inForce);
    EXPECT_EQ(controller->control(TControlId::stepRadioButton2).checked, c.stepChosen);
    EXPECT_EQ(controller->control(TControlId::stepComboBox).text, c.box);
    EXPECT_EQ(controller->state().scansPerSequence, c.sequenceInForce);
  }
}

TEST_F(ControllerTest, PulseProgrammerTerminal) {
  start();
  // Lets the traffic of the start-up settle, so that it can be discarded before the first case.
  pumpFor(1000);
  driver->takeLines();
  struct TCase {
    std::string typed;
    std::vector<std::string> sent;
    std::vector<std::string> shown;
  };
  // The first character of the line is the programmer's prompt.
  const TCase cases[] = {
      {"> g\r", {}, {"Please click the RUN button to start PPG."}},
      {">V\r", {"V"}, {}},
      {">\b\b\r", {""}, {}},
      {">CX\b\r", {"C"}, {}},
  };
  for (const TCase& k : cases) {
    view.messages.clear();
    controller->terminals().clearPPG();
    driver->takeLines();
    type(controller->terminals(), k.typed, &TInstrumentTerminals::typeToPPG);
    // Read without pumpIdle(), so the line has to reach the driver while the Enter key is being
    // handled.
    EXPECT_EQ(driver->takeLines(), k.sent) << k.typed;
    EXPECT_EQ(view.messages, k.shown) << k.typed;
  }
  // "G" typed into the terminal never starts the sequence; the line keeps
  // only its prompt.
  controller->terminals().clearPPG();
  type(controller->terminals(), ">g", &TInstrumentTerminals::typeToPPG);
  controller->terminals().typeToPPG(kEnterKey);
  EXPECT_EQ(controller->pane(TPaneId::TerminalMemo).back(), ">");
}

TEST_F(ControllerTest, ReceiverTerminal) {
  start();
  driver->takeLines(true);
  TYPE("set st 5\r", controller->terminals(), typeToReceiver);
  // The receiver's commands go out in upper case, however they were typed.
  EXPECT_THAT(driver->takeLines(true), ElementsAre("SET ST 5"));
  EXPECT_EQ(controller->pane(TPaneId::RCVRTerminalMemo).back(), "[RCVR]>");
  TYPE("g\r", controller->terminals(), typeToReceiver);
  // A lone g is held back with a message, and the terminal still has to offer a new prompt.
  EXPECT_THAT(driver->takeLines(true), IsEmpty());
  EXPECT_THAT(view.messages, ElementsAre("Please click the RUN button to start acquisition."));
  EXPECT_EQ(controller->pane(TPaneId::RCVRTerminalMemo).back(), "[RCVR]>");
  // Backspace never eats the prompt.
  TYPE("\b\b", controller->terminals(), typeToReceiver);
  EXPECT_EQ(controller->pane(TPaneId::RCVRTerminalMemo).back(), "[RCVR]>");
}

TEST_F(ControllerTest, PanesKeepBelowTwoHundredLines) {
  start();
  // Typed faster than the receiver answers: the lines still come in order.
  for (int k = 0; k < 250; ++k) type(controller->terminals(), std::to_string(k) + "\r", &TInstrumentTerminals::typeToReceiver);
  // The loop above does not pump, so the commands that are still waiting are worked off here.
  pumpIdle();
  const auto& lines = controller->pane(TPaneId::RCVRTerminalMemo);
  EXPECT_EQ(lines.size(), 199u);
  EXPECT_EQ(lines.back(), "[RCVR]>");
  // Shows that the limit was kept by deleting lines at the top, while the newest prompt stayed at
  // the end.
  EXPECT_GT(view.firstLinesDeleted[TPaneId::RCVRTerminalMemo], 0);
}

TEST_F(ControllerTest, ReceiverConfiguration) {
  start();
  ASSERT_TRUE(compile(onePulseSource(8, 1024)));
  // With 0 taps the filter setting goes out as SET AF 00000000; the 135 taps set further down give
  // 00000004.
  controller->state().digitalFilter.setTaps(0);
  driver->takeLines(true);
  controller->terminals().configureReceiver();
  pumpIdle();
  // Values go out as eight hex digits. The length 1024 is sent as one less, 1023 or 3FF, while the
  // 8 scans are sent unchanged.
  EXPECT_THAT(driver->takeLines(true), ElementsAre("SET AL 000003FF", "SET NA 00000008", "SET DW 00000190",
                                                   "SET ST 00000001", "SET AF 00000000"));
  controller->state().digitalFilter.setTaps(135);
  controller->terminals().setReceiverAF();
  controller->terminals().setReceiverCO();
  pumpIdle();
  auto lines = driver->takeLines(true);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "SET AF 00000004");
  // Seven characters of command, then three for each of the 135 taps: 3 * 135 = 405.
  EXPECT_EQ(lines[1].size(), 7u + 405u);
}

TEST_F(ControllerTest, TransferSendsEveryChannelQuietly) {
  start();
  ASSERT_TRUE(compile(onePulseSource()));
  // Drops whatever was sent before the transfer, since the comparison below covers the whole
  // record.
  driver->takeLines();
  controller->run().transferProgram();
  pumpIdle();
  std::vector<std::string> expected;
  for (int c = 1; c <= 3; ++c) {
    // Each channel is selected by its own line before its compiled lines follow.
    expected.push_back("CH" + std::to_string(c));
    const auto& t = controller->state().ppg->table(c).compiledPPG;
    expected.insert(expected.end(), t.begin(), t.end());
  }
  // The transfer ends by selecting channel 1 again, so the programmer is not left on channel 3.
  expected.push_back("CH1");
  EXPECT_EQ(driver->takeLines(), expected);
  // What the programmer answered meanwhile is not shown.
  for (const auto& l : controller->pane(TPaneId::TerminalMemo)) EXPECT_EQ(l.find("CH"), std::string::npos) << l;
  EXPECT_EQ(controller->control(TControlId::currentPPGLabel).caption,
            "Current pulse program: " + controller->state().ppg->ppgFileName);
  EXPECT_FALSE(controller->control(TControlId::transferButton).enabled);
  EXPECT_TRUE(controller->control(TControlId::runStopButton).enabled);
  EXPECT_EQ(acq().al(), 64u);
}

TEST_F(ControllerTest, TransferIsRefusedWithoutProgramOrLink) {
  start();
  controller->run().transferProgram();
  ASSERT_TRUE(compile(onePulseSource()));
  // Closed only after the compile, so that the second call gets past the check for a program and
  // is refused for the link alone.
  link->closeUSBDevices();
  controller->run().transferProgram();
  EXPECT_THAT(view.messages, ElementsAre("Please do this after compiling PPG.",
                                         "Please do this after openingUSB communication with the pulser."));
}

TEST_F(ControllerTest, HypercomplexAcquisitionResendsTheLoopCount) {
  start();
  ASSERT_TRUE(load(onePulseSource(100)));
  // The compiled line that holds the loop count. A negative result means there is none, and the
  // assertion stops the test before it is used as an index.
  const int naLine = variable("NA").whereIs(0, 0);
  ASSERT_GE(naLine, 0);
  const std::string address = hexField(static_cast<std::uint32_t>(naLine), 3);
  // Returns the ten-digit data field of the first line sent to that address since the last call,
  // or "none". The field starts at position 9, after the three-digit address, " = " and three more
  // characters. takeLines() empties the record, so a resend from an earlier step cannot be
  // mistaken for a new one.
  auto fieldSent = [&] {
    pumpIdle();
    for (const auto& l : driver->takeLines())
      if (l.rfind(address + " = ", 0) == 0) return l.substr(9, 10);
    return std::string("none");
  };
  controller->options().editTransferStepText("10");
  controller->options().transferEveryStepOfScans();
  controller->options().chooseAcquisitionMode(1);
  // Hypercomplex mode doubles the 100 scans to 200, which is C8 in hex; the return to index 0
  // below brings back 100, or 64.
  EXPECT_EQ(fieldSent(), "00000000C8");
  // The step of 10 chosen before gives way to a transfer on every scan.
  EXPECT_TRUE(controller->control(TControlId::stepRadioButton1).checked);
  controller->options().chooseAcquisitionMode(0);
  EXPECT_EQ(fieldSent(), "0000000064");
  // The compiled program keeps its own count.
  EXPECT_EQ(controller->state().ppg->table(1).compiledPPG[static_cast<std::size_t>(naLine)].substr(9, 10),
            "0000000064");
}

TEST_F(ControllerTest, OptionsWithoutAProgramFallBack) {
  start();
  controller->options().setRepeatScan(true);
  controller->options().chooseAcquisitionMode(1);
  controller->run().enableArrays(true);
  // With no program loaded, each request is turned down and its control has to show the off state
  // again, not what was asked for.
  EXPECT_FALSE(controller->control(TControlId::RepeatScanCheckBox).checked);
  EXPECT_EQ(controller->control(TControlId::NSTComboBox).itemIndex, 0);
  EXPECT_FALSE(controller->control(TControlId::enableArrayCheckBox).checked);
}

TEST_F(ControllerTest, StepBoxAndSpinNoise) {
  start();
  controller->options().transferEveryStepOfScans();
  controller->options().editTransferStepText("");
  type(controller->options(), "0x\r", &TAcquisitionOptions::typeTransferStepKey);
  // Neither 0 nor x makes a usable step, so the box ends at 1, the smallest one.
  EXPECT_EQ(controller->control(TControlId::stepComboBox).text, "1");
  controller->options().setSpinNoise(true);
  // Spin noise moves the choice from the step to every scan, locks the step box and switches text
  // saving on.
  EXPECT_TRUE(controller->control(TControlId::stepRadioButton1).checked);
  EXPECT_FALSE(controller->control(TControlId::stepComboBox).enabled);
  EXPECT_TRUE(controller->control(TControlId::saveTextDataCheckBox).checked);
}

TEST_F(ControllerTest, AcqPhaseTurnsTheDataOnce) {
  start();
  ASSERT_TRUE(load(onePulseSource(1)));
  // Without data every key puts the field back to 0.
  controller->options().editAcqPhaseText("45");
  controller->options().typeAcqPhaseKey('5');
  EXPECT_EQ(controller->control(TControlId::AcqPhaseEdit).text, "0");
  ASSERT_TRUE(runToEnd());
  // One point is kept from before the turn, as the reference for all the checks below.
  const double re = acq().FID(0).real.sig[3], im = acq().FID(0).imag.sig[3];
  // Empties the field, which the rejected key above had put to 0, so that the typed digits stand
  // alone.
  controller->options().editAcqPhaseText("");
  type(controller->options(), "9a0\r", &TAcquisitionOptions::typeAcqPhaseKey);
  // The letter is dropped and 9 and 0 remain.
  EXPECT_EQ(controller->control(TControlId::AcqPhaseEdit).text, "90");
  // A turn by 90 degrees takes (re, im) to (-im, re), so a point at (1, 0) would land on (0, 1).
  EXPECT_NEAR(acq().FID(0).real.sig[3], -im, 1e-6);
  EXPECT_NEAR(acq().FID(0).imag.sig[3], re, 1e-6);
  // Enter on an unchanged phase must not turn the data again; a second turn would give (-re, -im).
  controller->options().typeAcqPhaseKey(kEnterKey);
  EXPECT_NEAR(acq().FID(0).real.sig[3], -im, 1e-6);
  controller->options().editAcqPhaseText("9..0");
  controller->options().typeAcqPhaseKey(kEnterKey);
  // The list holds exactly one message, so the earlier keys, the dropped letter included, raised
  // none.
  EXPECT_THAT(view.messages, ElementsAre("Acq Phase: Invalid number."));
}

}  // namespace
