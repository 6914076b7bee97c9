// The variable "Magnet Current" of a GPIB set-up goes to the virtual magnet
// supply, not into the compiled program.
#include <gmock/gmock.h>

#include "controllerFixture.h"
#include "gpib/GPIB.h"
#include "gpib/sim/virtualMagnetSupply.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Drives the magnet current variable from the variable list down to a virtual supply. The fixture
// loads a program with GPIB switched on, and apply() selects the variable, edits it, applies it
// and lets posted work finish before a test looks at the result. A test that expects bytes on the
// supply first starts the GPIB link and hands it to the controller; without that step the value is
// refused and stays 0.
class MagnetCurrentTest : public ControllerTest {
 protected:
  void SetUp() override {
    start();
    // Must be set before the load: a program loaded without it has no magnet current row, as
    // NoGPIBTest shows.
    controller->state().useGPIB = 1;
    ASSERT_TRUE(load(onePulseSource()));
    view.messages.clear();
  }
  void apply(const std::string& text) {
    controller->variables().select(row(kMagnetCurrentName));
    controller->variables().editValue(text);
    controller->variables().applyValue();
    pumpIdle();
  }
  std::unique_ptr<TVirtualMagnetSupply> supply = createVirtualMagnetSupply();
  TQuietTerminal terminal;
  // Declared after the supply and the terminal because it is built from both, and so it is
  // destroyed before them.
  TGPIBLink gpib{supply.get(), terminal};
};

TEST_F(MagnetCurrentTest, ApplyWritesTheSupplyAndTellsThePulseProgrammer) {
  ASSERT_GE(row(kMagnetCurrentName), 0);
  EXPECT_EQ(variable(kMagnetCurrentName).typeOfVar, TType::ampVariable);
  gpib.gpibStartUp();
  controller->setGPIBLink(&gpib);
  // Start-up may already have written to the supply, so the check below skips the bytes received
  // up to here.
  const std::size_t before = supply->receivedBytes().size();
  apply("2.5");
  EXPECT_THAT(view.messages, IsEmpty());
  EXPECT_EQ(supply->receivedBytes().substr(before), "set mid 2.5\r\n\n");
  EXPECT_EQ(supply->lastMid(), 2.5);
  EXPECT_EQ(variable(kMagnetCurrentName).Value, 2.5);
  ASSERT_GE(gpib.lines().size(), 2u);
  EXPECT_EQ(gpib.lines()[gpib.lines().size() - 2], "$set mid 2.5");
  EXPECT_EQ(gpib.lines().back(), "$");
  EXPECT_FALSE(gpib.gpibBusy());
  EXPECT_THAT(driver->takeLines(), Contains("i"));
  EXPECT_THAT(controller->control(TControlId::VariableListView).items, Contains(HasSubstr("Magnet Current")));
}

// A current is not a percentage: an array may sweep it through zero and
// past 100, and each step goes to the supply.
TEST_F(MagnetCurrentTest, ArrayOfCurrentsIsNotHeldToTheAmplitudeRange) {
  gpib.gpibStartUp();
  controller->setGPIBLink(&gpib);
  linearArray(kMagnetCurrentName, "-10", "60", "3");
  pumpIdle();
  EXPECT_THAT(view.messages, IsEmpty());
  const TVariable& current = variable(kMagnetCurrentName);
  EXPECT_EQ(current.kindOfArray, TKindOfArray::Linear);
  EXPECT_THAT(current.ArrayedValues, ::testing::ElementsAre(-10, 50, 110));
  // Applying the array sends its first value, here -10.
  EXPECT_EQ(supply->lastMid(), -10);
  apply("250");
  EXPECT_THAT(view.messages, IsEmpty());
  EXPECT_EQ(supply->lastMid(), 250);
}

TEST_F(MagnetCurrentTest, WithoutAnInstrumentNothingIsWritten) {
  apply("3");
  EXPECT_THAT(view.messages, Contains(HasSubstr("GPIB link is unavailable")));
  EXPECT_EQ(variable(kMagnetCurrentName).Value, 0);
  EXPECT_TRUE(supply->receivedBytes().empty());
}

class NoGPIBTest : public ControllerTest {};

TEST_F(NoGPIBTest, OnlyAGPIBSetUpHasTheMagnetCurrent) {
  start();
  ASSERT_TRUE(load(onePulseSource()));
  EXPECT_LT(row(kMagnetCurrentName), 0);
}

}  // namespace
