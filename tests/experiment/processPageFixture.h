// The data-process page's window as a recorder whose file dialogs answer
// from a queue, and a scratch folder of its own for each test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "experiment/dataProcessPage.h"

namespace mirvale::test {

class TRecordingProcessView : public TDataProcessView {
 public:
  void showMessage(const std::string& text) override { messages.push_back(text); }
  std::string chooseFile(TProcessDialog dialog) override {
    dialogs.push_back(dialog);
    if (answers.empty()) return {};
    std::string a = answers.front();
    answers.pop_front();
    return a;
  }
  void processControlChanged(TProcessControlId, const TControl&) override {}
  void redrawProcess(std::uint32_t fid) override { redrawn.push_back(fid); }
  void showProcessError(const std::vector<std::string>& lines) override { processErrors = lines; }

  std::vector<std::string> messages;
  std::vector<TProcessDialog> dialogs;
  std::deque<std::string> answers;
  std::vector<std::uint32_t> redrawn;
  std::vector<std::string> processErrors;
};

// A fresh folder named after the test (and the process, so that parallel
// runs keep apart), removed with what it holds when the test ends.
class TScratchFolderTest : public ::testing::Test {
 protected:
  explicit TScratchFolderTest(std::string prefix) : FPrefix(std::move(prefix)) {}
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          (FPrefix + "_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string path(const std::string& name) const { return (dir / name).string(); }

  std::filesystem::path dir;

 private:
  std::string FPrefix;
};

}  // namespace mirvale::test
