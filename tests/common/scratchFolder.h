// A test fixture with a fresh folder of its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace mirvale::test {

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
