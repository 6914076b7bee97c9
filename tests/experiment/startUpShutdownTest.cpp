// The main window's start-up and shutdown steps.
#include <gmock/gmock.h>

#include "common/textFile.h"
#include "controllerFixture.h"
#include "experiment/configuration/configuration.h"
#include "gpib/GPIB.h"
#include "gpib/sim/virtualMagnetSupply.h"

using namespace mirvale;
using namespace mirvale::test;
using ::testing::Contains;
using ::testing::ElementsAre;

namespace {

// Each test begins with a started controller, a configuration loaded from an ini path under dir,
// and an empty record of driver lines.
class StartUpShutdownTest : public ControllerTest {
 protected:
  void SetUp() override {
    start();
    iniFile = dir + "/nmr.ini";
    // Loading must not create the ini file, because the test of an exit during a run takes its
    // absence as proof that nothing was written.
    config = loadConfiguration(iniFile, nmrIni, dir + "/");
    // Drops what start() sent, so the next takeLines() shows only what the test itself caused.
    driver->takeLines();
  }
  // The outcome once the shutdown has run through its question.
  TMainController::TShutdown shutDown() {
    auto outcome = TMainController::TShutdown::cancelled;
    // Tells a reported cancellation from the preset value of outcome, which is the same.
    bool told = false;
    controller->shutDown(config, nmrIni, [&](TMainController::TShutdown o) {
      outcome = o;
      told = true;
    });
    // The callback writes to locals by reference, so it has to run before this function returns.
    pumpUntil([&] { return told && !controller->busy(); });
    EXPECT_TRUE(told);
    return outcome;
  }
  std::string iniFile;
  TIniFile nmrIni;
  TConfiguration config;
};

TEST_F(StartUpShutdownTest, StartUpTakesTheSettingsAndGreetsTheInstruments) {
  config.dataFilePath = dir + "/nmr/run7";
  config.useGPIB = 1;
  auto supply = createVirtualMagnetSupply();
  TQuietTerminal terminal;
  TGPIBLink gpib(supply.get(), terminal);
  controller->setGPIBLink(&gpib);
  // Set to the opposite of the expected value, so that the check below proves startUp() cleared
  // it.
  controller->state().arrayEnabled = true;
  controller->startUp(config);
  pumpIdle();
  EXPECT_EQ(controller->state().dataFileName, "run7");
  EXPECT_FALSE(controller->state().arrayEnabled);
  EXPECT_FALSE(controller->state().ppgCompiled);
  EXPECT_EQ(controller->state().digitalFilter.BitLength(), 10);
  EXPECT_FALSE(controller->control(TControlId::runStopButton).enabled);
  EXPECT_THAT(controller->pane(TPaneId::RCVRTerminalMemo), ElementsAre("[RCVR]>"));
  EXPECT_THAT(driver->takeLines(), ElementsAre("", "i", "v"));
  EXPECT_THAT(gpib.lines(), Contains("GPIB Device Handle: 1"));
  // A compile of a GPIB set-up brings the magnet current along.
  ASSERT_TRUE(compile(onePulseSource()));
  EXPECT_GE(row(kMagnetCurrentName), 0);
}

TEST_F(StartUpShutdownTest, NormalExitWritesTheConfiguration) {
  controller->startUp(config);
  // Changed in the controller's state and not in config, so the path found in the file must have
  // been collected during the shutdown.
  controller->state().dataFilePath = dir + "/nmr/run8";
  EXPECT_EQ(shutDown(), TMainController::TShutdown::exited);
  EXPECT_FALSE(link->usbOpen());
  // A fresh TIniFile reads the value back from disk instead of from nmrIni.
  TIniFile written(iniFile);
  EXPECT_EQ(written.readString("FILE", "DataFilePath", ""), dir + "/nmr/run8");
}

TEST_F(StartUpShutdownTest, ExitDuringARunAsksAndThenWritesNothing) {
  controller->startUp(config);
  // 100000 scans keep the run active through both shutdown attempts.
  ASSERT_TRUE(load(onePulseSource(100000)));
  ASSERT_TRUE(controller->run().startRun());
  view.answer = false;
  EXPECT_EQ(shutDown(), TMainController::TShutdown::cancelled);
  EXPECT_THAT(view.questions, ElementsAre("The pulse program is still running. Exit anyway?"));
  // A refused exit must leave both the link and the run as they were, which lets the second
  // attempt start from the same state.
  EXPECT_TRUE(link->usbOpen());
  EXPECT_TRUE(controller->run().runActive());
  view.answer = true;
  EXPECT_EQ(shutDown(), TMainController::TShutdown::exitedDuringRun);
  EXPECT_FALSE(link->usbOpen());
  EXPECT_FALSE(controller->run().runActive());
  EXPECT_FALSE(fileExists(iniFile));
}

}  // namespace
