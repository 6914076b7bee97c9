// The fixture of the tests of mirvale run: a fresh folder for each test
// under the system's temporary folder, removed afterwards, holding the
// virtual spectrometer's settings (noise 0) in sim.ini.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../common/scratchFolder.h"
#include "commandRun.h"
#include "commands.h"

namespace mirvale::test {

class TRunFolderTest : public TScratchFolderTest {
 protected:
  // `tag` tells the folders of one test file from the others'.
  explicit TRunFolderTest(const std::string& tag) : TScratchFolderTest("mirvale_" + tag) {}

  void SetUp() override {
    TScratchFolderTest::SetUp();
    sim("");
  }

  // The virtual spectrometer's settings: noise 0, plus the given lines.
  void sim(const std::string& extra) { std::ofstream(dir / "sim.ini") << "[SAMPLE]\nnoise=0\n" << extra; }
  // mirvale run ARGS, in this process.
  TRun run(const std::vector<std::string>& args) {
    return mirvale::runCommand(static_cast<TCommand>(&mirvale::runCommand), args);
  }
};

}  // namespace mirvale::test
