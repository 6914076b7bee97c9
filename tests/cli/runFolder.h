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

#include "commandRun.h"
#include "commands.h"

namespace mirvale::test {

class TRunFolderTest : public ::testing::Test {
 protected:
  // `tag` tells the folders of one test file from the others'.
  explicit TRunFolderTest(std::string tag) : FTag(std::move(tag)) {}

  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("mirvale_" + FTag + "_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    sim("");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // The virtual spectrometer's settings: noise 0, plus the given lines.
  void sim(const std::string& extra) { std::ofstream(dir / "sim.ini") << "[SAMPLE]\nnoise=0\n" << extra; }
  // mirvale run ARGS, in this process.
  TRun run(const std::vector<std::string>& args) {
    return mirvale::runCommand(static_cast<TCommand>(&mirvale::runCommand), args);
  }

  std::filesystem::path dir;

 private:
  std::string FTag;
};

}  // namespace mirvale::test
