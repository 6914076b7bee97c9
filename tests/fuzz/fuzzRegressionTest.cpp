// The regression inputs of the fuzz targets: every file under
// tests/fuzzRegressions/TARGET goes through the target TARGET as libFuzzer
// would give it. A finding of a fuzzing run is kept by copying its input
// there; no test needs to be written for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#define MIRVALE_FUZZ_TARGETS(X) \
  X(ppgCompile)                 \
  X(gateFile)                   \
  X(iniText)                    \
  X(sm2Pair)                    \
  X(bruker)                     \
  X(vnmr)                       \
  X(textTable)                  \
  X(recipe)                     \
  X(receiveThread)              \
  X(simPulseProgrammer)         \
  X(simReceiver)

#define MIRVALE_DECLARE_TARGET(name) extern "C" int mirvaleFuzz_##name(const std::uint8_t* data, std::size_t size);
MIRVALE_FUZZ_TARGETS(MIRVALE_DECLARE_TARGET)

namespace {

namespace fs = std::filesystem;
using TTarget = int (*)(const std::uint8_t*, std::size_t);

const std::map<std::string, TTarget>& targets() {
#define MIRVALE_TARGET_ENTRY(name) {#name, &mirvaleFuzz_##name},
  static const std::map<std::string, TTarget> table = {MIRVALE_FUZZ_TARGETS(MIRVALE_TARGET_ENTRY)};
#undef MIRVALE_TARGET_ENTRY
  return table;
}

const fs::path kRoot = MIRVALE_FUZZ_REGRESSIONS_DIR;

std::vector<fs::path> inputsOf(const std::string& target) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(kRoot / target, ec))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// A folder whose name is no target would keep its inputs from ever running.
TEST(FuzzRegressions, EveryFolderIsATargetAndEveryTargetHasInputs) {
  ASSERT_TRUE(fs::is_directory(kRoot)) << kRoot;
  for (const auto& entry : fs::directory_iterator(kRoot)) {
    if (!entry.is_directory()) continue;
    EXPECT_TRUE(targets().count(entry.path().filename().string())) << entry.path() << " names no fuzz target";
  }
  for (const auto& [name, fn] : targets()) EXPECT_FALSE(inputsOf(name).empty()) << name;
}

class FuzzRegressionInputs : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzRegressionInputs, PassThroughTheirTarget) {
  const TTarget target = targets().at(GetParam());
  for (const fs::path& file : inputsOf(GetParam())) {
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A broken invariant aborts: the last name printed is the input.
    std::fprintf(stderr, "fuzz regression input %s\n", file.string().c_str());
    EXPECT_EQ(target(bytes.data(), bytes.size()), 0) << file;
  }
}

std::vector<std::string> targetNames() {
  std::vector<std::string> names;
  for (const auto& [name, fn] : targets()) names.push_back(name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressionInputs, ::testing::ValuesIn(targetNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
