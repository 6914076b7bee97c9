// The variables page and the array page.
#include <gmock/gmock.h>

#include "controllerFixture.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Each test starts with the one-pulse program loaded and an empty message list, so the messages it
// checks come from its own steps. The helpers work through the controller's own page calls, in the
// order a user would make them.
class VariablesTest : public ControllerTest {
 protected:
  void SetUp() override {
    start();
    ASSERT_TRUE(load(onePulseSource()));
    view.messages.clear();
  }
  // The row is selected first, since the text, the unit and Apply all act on the selected
  // variable. A negative unit leaves the unit box as the selection set it.
  void applyValue(const std::string& name, const std::string& text, int unit = -1) {
    controller->variables().select(row(name));
    controller->variables().editValue(text);
    if (unit >= 0) controller->variables().chooseUnit(unit);
    controller->variables().applyValue();
    pumpIdle();
  }
  // Arrays are switched on only when they are off, so a second call adds to the arrays already
  // defined. The name must still be offered in the combo box: one that is missing, such as a
  // variable already arrayed, would give the index past the last item. Kind 1 is the list of free
  // values.
  void randomArray(const std::string& name, const std::vector<std::string>& lines) {
    if (!controller->state().arrayEnabled) controller->run().enableArrays(true);
    const auto& items = controller->control(TControlId::variableComboBox).items;
    controller->run().chooseVariableToArray(static_cast<int>(std::find(items.begin(), items.end(), name) - items.begin()));
    controller->run().chooseArrayKind(1);
    controller->run().setRandomArrayLines(lines);
    controller->run().applyRandomArray();
  }
  const std::vector<std::string>& arrays() { return controller->control(TControlId::ArrayVariableListBox).items; }
};

// A row holds name, description and value with tabs between them. The memo is read from its end,
// because loading may have left lines above the where-used text; the size check keeps those
// unsigned indices from wrapping. POWER is no time, so its unit box is hidden, and ACQTIME follows
// from DW and AL, so it can't be edited.
TEST_F(VariablesTest, ListAndWhereUsedText) {
  const auto& rows = controller->control(TControlId::VariableListView).items;
  EXPECT_THAT(rows, ::testing::Contains("P1\tpulse length\t5u"));
  EXPECT_THAT(rows, ::testing::Contains("POWER\tamplitude\t80"));
  controller->variables().select(row("POWER"));
  EXPECT_EQ(controller->control(TControlId::variableEditLabel).caption, "Edit POWER");
  EXPECT_FALSE(controller->control(TControlId::timeUnitBox).visible);
  const auto& memo = controller->pane(TPaneId::VariableInfoMemo);
  ASSERT_GE(memo.size(), 4u);
  EXPECT_EQ(memo[memo.size() - 4], "POWER (amplitude) is an amplitude variable used at the following address(es):");
  EXPECT_EQ(memo[memo.size() - 3], "  CH1: 004 (A1), ");
  EXPECT_EQ(memo[memo.size() - 2], "  CH2: ");
  controller->variables().select(row("ACQTIME"));
  EXPECT_EQ(controller->control(TControlId::variableEditLabel).caption, "ACQTIME=DW*AL");
  EXPECT_FALSE(controller->control(TControlId::VariableEdit).enabled);
}

TEST_F(VariablesTest, ApplyPatchesAndSendsTheLines) {
  // Throws away what loading sent, so that the first line taken below belongs to the changed
  // value.
  driver->takeLines();
  applyValue("P1", "7", 1);
  EXPECT_THAT(view.messages, IsEmpty());
  EXPECT_EQ(variable("P1").Value, 7);
  const auto sent = driver->takeLines();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), "CH1");
  EXPECT_FALSE(controller->control(TControlId::transferButton).enabled);
  EXPECT_FALSE(controller->control(TControlId::applyButton).enabled);
  EXPECT_THAT(controller->pane(TPaneId::VariableInfoMemo), ::testing::Contains("P1 has been modified to 7u."));

  struct TCase {
    const char* name;
    const char* text;
    const char* message;
  };
  // The first text doesn't parse as a number; the second does, but POWER can't take it. Both must
  // leave the old value in the variable and put it back in the edit box.
  const TCase refused[] = {{"P1", "1,5", "Invalid expression."}, {"POWER", "150", "Cannot update variable."}};
  for (const TCase& k : refused) {
    view.messages.clear();
    const double before = variable(k.name).Value;
    applyValue(k.name, k.text);
    EXPECT_THAT(view.messages, ElementsAre(k.message)) << k.text;
    EXPECT_EQ(variable(k.name).Value, before);
    // P1 was set to 7 above, so a value of 7 marks the P1 case and 80 the POWER case.
    EXPECT_EQ(controller->control(TControlId::VariableEdit).text, before == 7 ? "7" : "80");
  }
}

// Loading selects no variable, so the first Apply is refused. The running flag is then set by
// hand, without a run, to show that even a valid edit leaves Apply disabled, and is cleared again
// before the fixture ends.
TEST_F(VariablesTest, ApplyNeedsASelectionAndNoRun) {
  controller->variables().applyValue();
  EXPECT_THAT(view.messages, ElementsAre("Variable not selected."));
  controller->state().running = true;
  controller->variables().select(row("P1"));
  controller->variables().editValue("6");
  EXPECT_FALSE(controller->control(TControlId::applyButton).enabled);
  controller->state().running = false;
}

// Unit 1 is microseconds and unit 2 milliseconds. The increment of 2 ms becomes 2000 in the unit
// of the initial value, which gives 10, 10 + 2000 and 10 + 2 * 2000. The variable itself takes the
// first of these.
TEST_F(VariablesTest, LinearArrayOfATimeVariableInMixedUnits) {
  linearArray("P1", "10", "2", "3", 1, 2);
  EXPECT_THAT(view.messages, IsEmpty());
  EXPECT_THAT(variable("P1").ArrayedValues, ElementsAre(10, 2010, 4010));
  EXPECT_THAT(arrays(), ElementsAre("P1: 10+(n-1)*2000 (n=1..3)"));
  EXPECT_EQ(variable("P1").Value, 10);
  EXPECT_TRUE(controller->state().arrayDefined);
  const auto& combo = controller->control(TControlId::variableComboBox).items;
  EXPECT_EQ(std::find(combo.begin(), combo.end(), "P1"), combo.end());
  for (const char* fixed : {"ACQTIME", "NA", "AL", "DW"})
    EXPECT_EQ(std::find(combo.begin(), combo.end(), fixed), combo.end()) << fixed;
}

TEST_F(VariablesTest, LinearArrayRefusals) {
  struct TCase {
    const char *initial, *increment, *length;
    int incrementUnit;
    const char* message;
  };
  // Each row spoils one field and leaves the others good, so that only one message can come. An
  // increment unit of -1 means none chosen. In the last row the fields are all valid, but the
  // second value is 1 + 1 * (-1) = 0, which a pulse length can't be.
  const TCase cases[] = {
      {"", "1", "3", 1, "Initial value empty."},
      {"x", "1", "3", 1, "Invalid expression for initial value."},
      {"1", "", "3", 1, "Increment empty."},
      {"1", "1e", "3", 1, "Invalid expression for increment."},
      {"1", "1", "", 1, "Array Length empty."},
      {"1", "1", "three", 1, "Invalid expression for array length."},
      {"1", "1", "2.5", 1, "Array length must be an integer."},
      {"1", "1", "0", 1, "Array length must be a positive integer."},
      {"1", "1", "3", -1, "Unit of time (n, u, m, or s) has not been selected for the increment."},
      {"1", "-1", "3", 1, "Out of range at 2th array: 0."},
  };
  // P1 can be used for every case because a refused array leaves it Fixed and still on offer.
  for (const TCase& k : cases) {
    view.messages.clear();
    linearArray("P1", k.initial, k.increment, k.length, 1, k.incrementUnit);
    EXPECT_THAT(view.messages, ElementsAre(k.message)) << k.message;
    EXPECT_EQ(controller->state().ppg->Variables.NOfArray(), 0) << k.message;
    EXPECT_FALSE(controller->state().arrayDefined);
    EXPECT_EQ(variable("P1").kindOfArray, TKindOfArray::Fixed);
  }
  // Leaving the page with nothing applied switches arrays off.
  view.messages.clear();
  controller->run().leaveArrayPage();
  EXPECT_THAT(view.messages, ElementsAre("Array setting has not been finished, and has been disabled automatically."));
  EXPECT_FALSE(controller->control(TControlId::enableArrayCheckBox).checked);
}

// The first array applied sets the length for those after it. The empty line among the random
// values is skipped, so four lines make three values and fit the length of P1.
TEST_F(VariablesTest, ArraysShareOneLength) {
  linearArray("P1", "2", "1", "3");
  view.messages.clear();
  linearArray("POWER", "10", "10", "4");
  EXPECT_THAT(view.messages, ElementsAre("Array length is 4, but should be 3."));
  view.messages.clear();
  randomArray("POWER", {"1", "", "2", "3"});
  EXPECT_THAT(view.messages, IsEmpty());
  EXPECT_THAT(arrays(), ElementsAre("P1: 2+(n-1)*1 (n=1..3)", "POWER:  (3 items; 1,2,3)"));
  EXPECT_THAT(controller->state().ppg->Variables.arrayedVariableIndex, ElementsAre(row("P1"), row("POWER")));
  EXPECT_TRUE(controller->control(TControlId::randomArrayMemo).items.empty());
  // Unchecking the box forgets every array.
  controller->run().enableArrays(false);
  EXPECT_EQ(controller->state().ppg->Variables.NOfArray(), 0);
  EXPECT_EQ(variable("POWER").kindOfArray, TKindOfArray::Fixed);
  EXPECT_THAT(arrays(), IsEmpty());
}

// The message repeats the bad line and then, in brackets, the number read from its start. A single
// bad value refuses the whole list.
TEST_F(VariablesTest, RandomArrayRefusals) {
  randomArray("POWER", {"10", "20x", "30"});
  EXPECT_THAT(view.messages, ElementsAre("Invalid expression: 20x (20?)"));
  view.messages.clear();
  randomArray("POWER", {"10", "20", "300"});
  EXPECT_THAT(view.messages, ElementsAre("Out of range at 3th array: 300."));
  EXPECT_EQ(controller->state().ppg->Variables.NOfArray(), 0);
  // Phases and frequencies take any value.
  view.messages.clear();
  randomArray("PH", {"-720", "400", "90"});
  EXPECT_THAT(view.messages, IsEmpty());
  view.messages.clear();
  randomArray("F", {"-5", "1e6", "3"});
  EXPECT_THAT(view.messages, IsEmpty());
  EXPECT_EQ(controller->state().ppg->Variables.NOfArray(), 2);
}

// Row 999 lies past the end of the variable list. The program installed next was never compiled,
// and setValue must say so even for row 0.
TEST_F(VariablesTest, SetVariableValueGuards) {
  controller->variables().setValue(999, TUnitOfTime::noUnit, 1);
  EXPECT_THAT(view.messages, ElementsAre("Invalid number."));
  controller->run().installCompiledProgram(std::make_unique<TnmrPPG>(3));
  view.messages.clear();
  controller->variables().setValue(0, TUnitOfTime::noUnit, 1);
  EXPECT_THAT(view.messages, ElementsAre("Pulse program has not been compiled yet."));
}

}  // namespace
