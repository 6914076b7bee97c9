// The start of a command: `mirvale info` on a small data set (one FID of
// 1024 points) against a program linked only with the C++ runtime that
// reads the parameter file and prints a line. Both are started the same
// way (fork and exec, output to /dev/null), alternating run by run; each
// time is the median wall time of its runs, the ratio the median of the
// pairs' ratios. Pin it to a few cores with taskset on a shared machine.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/FIDUnit.h"
#include "data/dataFiles.h"

namespace fs = std::filesystem;

namespace {

using TClock = std::chrono::steady_clock;
constexpr int kRuns = 201;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Milliseconds from fork to the end of the program; < 0 when it failed.
double runOnce(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = TClock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double ms = std::chrono::duration<double, std::milli>(TClock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

}  // namespace

int main() {
  const fs::path folder = fs::temp_directory_path() / ("mirvale-startup-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string base = (folder / "small").string();
  mirvale::TFID_2D set(10.0f, 1024);
  set.add();
  for (std::uint32_t k = 0; k < 1024; ++k) set.FID(0).real.sig[k] = static_cast<double>(k % 17);
  set.FID(0).updateAbs();
  if (!mirvale::saveProcessedData(set, base + ".sm2p", false, false).ok) {
    std::fprintf(stderr, "could not write the data set\n");
    return 1;
  }
  const std::vector<std::string> info = {MIRVALE_CLI_PATH, "info", base + ".sm2p"};
  const std::vector<std::string> plain = {PLAIN_PROGRAM_PATH, base + ".sm2p"};
  // The first runs bring both into the page cache.
  for (int k = 0; k < 5; ++k) {
    if (runOnce(info) < 0 || runOnce(plain) < 0) {
      std::fprintf(stderr, "a program failed\n");
      return 1;
    }
  }
  std::vector<double> infoMs, plainMs, ratios;
  for (int k = 0; k < kRuns; ++k) {
    infoMs.push_back(runOnce(info));
    plainMs.push_back(runOnce(plain));
    ratios.push_back(infoMs.back() / plainMs.back());
  }
  fs::remove_all(folder);
  std::printf("%-40s %10.3f ms\n", "mirvale info, small data set", median(infoMs));
  std::printf("%-40s %10.3f ms\n", "C++ runtime only", median(plainMs));
  std::printf("\n%-44s %8s %8s\n", "figure", "value", "goal");
  std::printf("%-44s %8.2f %8s\n", "mirvale info / C++ runtime only", median(ratios), "<= 2.0");
  return 0;
}
