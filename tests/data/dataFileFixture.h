// A fresh folder per test for the data-file tests, and small helpers to make
// and read files byte for byte.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "data/FIDUnit.h"

class DataFileTest : public ::testing::Test {
 public:
  static std::string bytesOf(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  static void writeBytes(const std::string& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static bool exists(const std::string& p) { return std::filesystem::exists(p); }
  // What a parameter reader gave for the case `what`: its outcome, the
  // acquisition parameters it left, and a message that names `file` when
  // it failed.
  static void expectParametersRead(const mirvale::TFileStatus& s, const mirvale::TFID_2D& set, bool ok,
                                   std::uint32_t al, float dw, float sf1, const std::string& file, const char* what) {
    EXPECT_EQ(s.ok, ok) << what;
    EXPECT_EQ(set.al(), al) << what;
    EXPECT_EQ(set.dw(), dw) << what;
    EXPECT_EQ(set.sf1(), sf1) << what;
    if (!ok) {
      EXPECT_NE(s.message.find(file), std::string::npos) << what << ": " << s.message;
    }
  }

 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    FDir = std::filesystem::temp_directory_path() /
           ("mirvale_data_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(FDir);
    std::filesystem::create_directories(FDir);
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }

  // A path inside the test's folder.
  std::string path(const std::string& name) const { return (FDir / name).string(); }
  std::string folder() const { return FDir.string() + "/"; }

 private:
  std::filesystem::path FDir;
};

// The bytes of 32-bit words, little- or big-endian.
inline std::string wordBytes(std::uint32_t w, bool bigEndian = false) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) {
    const int shift = bigEndian ? 24 - 8 * i : 8 * i;
    b[static_cast<std::size_t>(i)] = static_cast<char>((w >> shift) & 0xFF);
  }
  return b;
}
inline std::string floatsLE(std::initializer_list<float> values) {
  std::string b;
  for (float v : values) b += wordBytes(std::bit_cast<std::uint32_t>(v));
  return b;
}
inline std::string int32s(std::initializer_list<std::int32_t> values, bool bigEndian) {
  std::string b;
  for (std::int32_t v : values) b += wordBytes(static_cast<std::uint32_t>(v), bigEndian);
  return b;
}

// A set of `count` FIDs of `al` points whose values tell FID and point apart
// and are not exact in 32 bits: real = 100 i + k + 0.1, imag = -(k + 0.3) / 7.
inline void fillDistinct(mirvale::TFID_2D& set, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    set.add();
    mirvale::TFID& f = set.FID(set.length_2D() - 1);
    f.SetDW(set.dw());
    for (std::uint32_t k = 0; k < set.al(); ++k) {
      f.real.sig[k] = 100.0 * i + k + 0.1;
      f.imag.sig[k] = -(k + 0.3) / 7.0;
    }
    f.updateAbs();
  }
}

// Records what a reader does to its progress bar.
class TRecordingProgress : public mirvale::TProgress {
 public:
  void setMaximum(std::uint32_t n) override { calls.push_back("max " + std::to_string(n)); }
  void setPosition(std::uint32_t k) override { calls.push_back("pos " + std::to_string(k)); }
  void setVisible(bool v) override { calls.push_back(v ? "show" : "hide"); }
  std::vector<std::string> calls;
};
