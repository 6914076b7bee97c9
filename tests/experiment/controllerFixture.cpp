/*
 * Runs the main controller against a simulated spectrometer, so that tests can compile, transfer
 * and run pulse programs without hardware. The start step must come first: it makes the scratch
 * folder and builds the driver, the link and the controller, each on the one before. A program
 * then goes from source text through a file into the controller, and from there over the link.
 * Work queued on the dispatcher advances only while a pump helper runs.
 */
#include "controllerFixture.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "common/iniFile.h"
#include "link/sim/simConfig.h"

namespace mirvale::test {

// Both numbers are spliced in as text: (4, 2) gives "aux NA = 4;" and "aux AL = 2;".
std::string onePulseSource(int na, int al) {
  return "uses = gates.ini;\n"
         "clk = 160;\n"
         "time P1 = 5u (pulse length);\n"
         "amp POWER = 80 (amplitude);\n"
         "phase PH = 0 (phase);\n"
         "freq F = 10 (frequency);\n"
         "aux PD = 10m;\n"
         "aux NA = " +
         std::to_string(na) +
         ";\n"
         "aux AL = " +
         std::to_string(al) +
         ";\n"
         "aux DW = 10u;\n"
         "start\n"
         "init\n"
         "pulse(P1; TX, A1(POWER), PH1(PH))\n"
         "delay(10u)\n"
         "pulse(ACQTIME; ADC)\n"
         "relax\n";
}

void ControllerTest::start(const std::string& simIni) {
  // With the process id, the counter keeps folders apart between tests and between test processes
  // running at once.
  static std::atomic<int> serial{0};
  dir = (std::filesystem::temp_directory_path() /
         ("mirvale_experiment_" + std::to_string(::getpid()) + "_" + std::to_string(serial++)))
            .string();
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(std::string(MIRVALE_SOURCE_DIR) + "/examples/gates.ini", dir + "/gates.ini",
                             std::filesystem::copy_options::overwrite_existing);
  TIniFile ini;
  // The caller's text follows the [SAMPLE] keys, so keys it gives before a section header of its
  // own still belong to [SAMPLE].
  ini.loadFromText("[SAMPLE]\nline1=1000, 5000, 5, 0\nnoise=0\n" + simIni);
  driver = std::make_unique<TRecordingDriver>(createSimDriver(readSimConfig(ini), &clock));
  link = std::make_unique<TUSBLink>(*driver, view);
  ASSERT_TRUE(link->openUSBDevices());
  controller = std::make_unique<TMainController>(view, *link, dispatcher, clock);
  controller->now = [] { return TDateTime{2014, 6, 6, 7, 54, 3}; };
}

bool ControllerTest::compile(const std::string& source) {
  const std::string file = dir + "/test.ppg";
  // The unnamed stream closes at the end of this statement, so the text is on disk before it is
  // loaded.
  std::ofstream(file) << source;
  auto ppg = std::make_unique<TnmrPPG>(3, file);
  if (ppg->loadFromFile(file) != 0) return false;
  ppg->compile();
  const bool ok = ppg->compiled && !ppg->erra;
  if (!ok)
    for (const auto& m : ppg->Messages) ADD_FAILURE() << m;
  // A program that loads but fails to compile is installed too; only the return value tells the
  // caller.
  controller->run().installCompiledProgram(std::move(ppg));
  return ok;
}

bool ControllerTest::load(const std::string& source) {
  if (!compile(source)) return false;
  controller->run().transferProgram();
  pumpIdle();
  driver->takeLines();
  return true;
}

bool ControllerTest::pumpUntil(const std::function<bool()>& pred) {
  // The limit runs on the system clock, so a condition that never comes true ends the wait even if
  // the test's clock stands still.
  const std::int64_t deadline = systemClock().nowMs() + kHangLimitMs;
  while (!pred()) {
    if (systemClock().nowMs() > deadline) return false;
    dispatcher.waitAndProcess(1);
  }
  return true;
}

void ControllerTest::pumpFor(std::int64_t clockMs) {
  const std::int64_t until = clock.nowMs() + clockMs;
  pumpUntil([&] { return clock.nowMs() >= until; });
}

bool ControllerTest::runToEnd() {
  if (!controller->run().startRun()) return false;
  return pumpUntil([&] { return !controller->run().runActive() && !controller->busy(); });
}

int ControllerTest::row(const std::string& name) { return controller->state().ppg->Variables.index(name); }

TVariable& ControllerTest::variable(const std::string& name) { return *controller->state().ppg->Variables.find(name); }

void ControllerTest::linearArray(const std::string& name, const std::string& initial, const std::string& increment,
                                 const std::string& length, int initialUnit, int incrementUnit) {
  if (!controller->state().arrayEnabled) controller->run().enableArrays(true);
  const auto& items = controller->control(TControlId::variableComboBox).items;
  // The position is taken in the combo box's list, which need not match the index that row()
  // gives.
  auto at = std::find(items.begin(), items.end(), name);
  ASSERT_NE(at, items.end()) << name;
  controller->run().chooseVariableToArray(static_cast<int>(at - items.begin()));
  controller->run().chooseArrayKind(0);
  controller->run().setArrayField(TControlId::initialValueEdit, initial);
  controller->run().setArrayField(TControlId::incrementEdit, increment);
  controller->run().setArrayField(TControlId::arrayLengthEdit, length);
  controller->run().setArrayUnit(TControlId::initialUnitBox, initialUnit);
  controller->run().setArrayUnit(TControlId::incrementUnitBox, incrementUnit);
  controller->run().applyLinearArray();
}

void ControllerTest::TearDown() {
  // Each object refers to the one built before it, so they go in reverse order, and the link
  // closes while its driver still exists.
  controller.reset();
  if (link) link->closeUSBDevices();
  link.reset();
  driver.reset();
  std::error_code ec;
  if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

}  // namespace mirvale::test
