// How the readers of big inputs grow: an INI text with n keys in one
// section (loaded, then every key read), nmr.ini with n history keys read
// by the configuration reader, and a pulse program with n declarations
// compiled. Each at n and 2n; a ratio near 2 is linear, near 4 quadratic.
// Prints the best of three wall times in milliseconds.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "common/iniFile.h"
#include "compiler/ppgCompiler.h"
#include "experiment/configuration/configuration.h"

namespace fs = std::filesystem;
using namespace mirvale;

namespace {

double bestMs(const std::function<void()>& fn) {
  double best = 1e300;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

std::string iniText(int n, const char* section, const char* prefix) {
  std::string text = std::string("[") + section + "]\r\n";
  if (std::string(section) == "HISTORY") text += "count=" + std::to_string(n) + "\r\n";
  for (int i = 0; i < n; ++i) text += std::string(prefix) + std::to_string(i) + "=/nowhere/p" + std::to_string(i) + ".ppg\r\n";
  return text;
}

double iniKeys(int n) {
  const std::string text = iniText(n, "KEYS", "key");
  return bestMs([&] {
    TIniFile ini;
    ini.loadFromText(text);
    std::size_t found = 0;
    for (int i = 0; i < n; ++i) found += ini.valueExists("keys", "KEY" + std::to_string(i));
    if (found != static_cast<std::size_t>(n)) std::printf("wrong: %zu of %d keys\n", found, n);
  });
}

double historyKeys(int n) {
  TIniFile ini;
  ini.loadFromText(iniText(n, "HISTORY", "filename_"));
  return bestMs([&] { (void)readConfiguration(ini, "/tmp/"); });
}

double declarations(int n, const fs::path& dir) {
  std::string text = "uses = gates.ini; clk = 160;\n";
  for (int i = 0; i < n; ++i) text += "time T" + std::to_string(i) + " = 1u;\n";
  text += "aux PD = 100m; aux NA = 2; aux AL = 256; aux DW = 10u;\nstart\ninit\n";
  for (int i = n - 1000; i < n; ++i) text += "delay(T" + std::to_string(i) + ")\n";
  text += "pulse(ACQTIME; ADC)\nrelax\n";
  const std::string file = (dir / "big.ppg").string();
  std::ofstream(file) << text;
  return bestMs([&] {
    TnmrPPG ppg(3, file);
    ppg.loadFromFile(file);
    ppg.compile();
    if (!ppg.compiled || ppg.erra) std::printf("wrong: the program did not compile\n");
  });
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("mirvale_big_input_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy_file(fs::path(MIRVALE_SOURCE_DIR) / "examples" / "gates.ini", dir / "gates.ini");
  struct {
    const char* what;
    int n;
    std::function<double(int)> run;
  } cases[] = {
      {"INI keys in one section", 200000, iniKeys},
      {"nmr.ini history keys", 200000, historyKeys},
      {"pulse-program declarations", 100000, [&](int n) { return declarations(n, dir); }},
  };
  for (const auto& c : cases) {
    const double one = c.run(c.n), two = c.run(2 * c.n);
    std::printf("%-28s n=%-7d %9.1f ms   2n %9.1f ms   ratio %.2f\n", c.what, c.n, one, two, two / one);
  }
  fs::remove_all(dir);
  return 0;
}
