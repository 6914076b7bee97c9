/*
 * Builds gate files and pulse programs as text, writes them to a private folder, compiles them and
 * cuts the interesting part out of the resulting tables. The usual path is compileBody, which
 * wraps statements through program and hands them to compileSource; the result then owns both the
 * folder and the compiler. body and bodyMnemonics find their range by looking at the two
 * characters after the "AAA = " prefix of the compiled lines.
 */
#include "compilerFixture.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "common/numberText.h"
#include "common/textFile.h"

namespace fs = std::filesystem;

namespace mirvale::test {

std::string gateSection(const std::string& name, const std::string& kind, int bits, int channel, int firstLine,
                        const std::string& extra) {
  std::string s = "[" + name + "]\nKind=" + kind + "\nBitLength=" + std::to_string(bits) + "\nchannel=" +
                  std::to_string(channel) + "\n";
  for (int i = 0; i < bits; ++i) s += name + "_" + std::to_string(i) + "=" + std::to_string(firstLine + i) + "\n";
  return s + extra + "\n";
}

const std::string& standardGates() {
  // Built on the first call and kept for the whole run, so the returned reference stays valid.
  static const std::string text =
      gateSection("TX", "LOGIC", 1, 1, 0) + gateSection("F1PhasePointer_Init", "LOGIC", 1, 1, 2) +
      gateSection("F1TogglePhase", "LOGIC", 1, 1, 3) + gateSection("F1PhaseCycle_Init", "LOGIC", 1, 1, 4) +
      gateSection("F1PhaseCommand", "LOGIC", 1, 1, 5) + gateSection("F1PhaseList", "LOGIC_VECTOR", 3, 1, 6) +
      gateSection("F1PhaseMode", "LOGIC_VECTOR", 2, 1, 9) + gateSection("F1PhaseListLength", "INTEGER", 8, 1, 11) +
      gateSection("F1Phase", "PHASE", 8, 1, 19) + gateSection("ACQ_PHASE_CS", "LOGIC", 1, 1, 27) +
      gateSection("ACQ_PHASE", "LOGIC_VECTOR", 2, 1, 28) + gateSection("A1", "AMPLITUDE", 8, 1, 32) +
      gateSection("PH", "PHASE", 8, 1, 40) + gateSection("IV", "INTEGER", 4, 1, 48) +
      gateSection("LV", "LOGIC_VECTOR", 4, 1, 52) +
      gateSection("RX", "LOGIC", 1, 2, 5) + gateSection("F2PhasePointer_Init", "LOGIC", 1, 2, 2) +
      gateSection("F2TogglePhase", "LOGIC", 1, 2, 3) + gateSection("A2", "AMPLITUDE", 8, 2, 32) +
      gateSection("F", "AD9858", 16, 3, 0) + gateSection("FO", "AD9858", 16, 3, 16, "Offset=1\n") +
      gateSection("F3PhasePointer_Init", "LOGIC", 1, 3, 60) + gateSection("F3TogglePhase", "LOGIC", 1, 3, 61);
  return text;
}

TTempFolder::TTempFolder() {
  // The serial keeps folders of one process apart, and the process id keeps parallel runs apart.
  static std::atomic<int> serial{0};
  fs::path p = fs::temp_directory_path() /
               ("mirvale_compiler_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
  fs::remove_all(p);
  fs::create_directories(p);
  FPath = p.string() + "/";
}

TTempFolder::~TTempFolder() {
  std::error_code ec;
  // The error_code form reports a failed removal through ec instead of throwing a filesystem error
  // out of the destructor.
  fs::remove_all(FPath, ec);
}

std::string TTempFolder::write(const std::string& name, const std::string& text) const {
  std::string full = FPath + name;
  fs::create_directories(fs::path(full).parent_path());
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // the compiler opens it. Binary mode keeps line ends and byte-order marks as given.
  std::ofstream(full, std::ios::binary) << text;
  return full;
}

// In "001 = A1 ..." the prefix takes six characters, so position 6 holds the two-character code.
// Without an FF line the result is the line count, which makes the body empty.
int TCompiled::bodyStart(int c) const {
  const auto& l = lines(c);
  // The loading lines end with the first READY; shape tables come before it.
  for (size_t i = 0; i < l.size(); ++i)
    if (l[i].size() >= 8 && l[i].substr(6, 2) == "FF") return static_cast<int>(i) + 1;
  return static_cast<int>(l.size());
}

static int resetIndex(const std::vector<std::string>& l, int from) {
  for (size_t i = static_cast<size_t>(from); i < l.size(); ++i)
    if (l[i].size() >= 8 && l[i].substr(6, 2) == "10") return static_cast<int>(i) - 1;
  return static_cast<int>(l.size());
}

std::vector<std::string> TCompiled::body(int c) const {
  const auto& l = lines(c);
  int b = bodyStart(c);
  int e = resetIndex(l, b);
  // Happens when the "10" line is the very first one after the loading lines; the range would
  // otherwise run backwards.
  if (e < b) return {};
  return {l.begin() + b, l.begin() + e};
}

// Takes its range from the compiled lines, so it relies on the mnemonic table having an entry for
// each of them up to the end of the body.
std::vector<std::string> TCompiled::bodyMnemonics(int c) const {
  const auto& l = lines(c);
  int b = bodyStart(c);
  int e = resetIndex(l, b);
  if (e < b) return {};
  return {mnemonics(c).begin() + b, mnemonics(c).begin() + e};
}

std::string TCompiled::messages() const {
  std::string s;
  for (const auto& m : ppg->Messages) s += (s.empty() ? "" : "\n") + m;
  return s;
}

// Compile errors do not stop this function: the caller must look at compiled and Messages before
// reading the tables.
TCompiled compileSource(const std::string& source, const std::string& gates) {
  TCompiled r;
  r.folder = std::make_unique<TTempFolder>();
  r.folder->write("gates.ini", gates);
  std::string fn = r.folder->write("test.ppg", source);
  r.ppg = std::make_unique<TnmrPPG>(3, fn);
  r.ppg->loadFromFile(fn);
  r.ppg->compile();
  return r;
}

// Non-empty pieces need their own final newline, since the keywords are joined straight on:
// "pulse(1u)\n" gives "start\npulse(1u)\ninit\nrelax\n" after the uses line.
std::string program(const std::string& before, const std::string& preamble, const std::string& loop,
                    const std::string& after) {
  return "uses=gates.ini;\n" + preamble + "start\n" + before + "init\n" + loop + "relax\n" + after;
}

TCompiled compileBody(const std::string& before, const std::string& preamble) {
  return compileSource(program(before, preamble));
}

// The address is hexadecimal, so at(26, rest) starts with "01A".
std::string at(int address, const std::string& rest) { return hexField(static_cast<std::uint32_t>(address), 3) + " = " + rest; }

}  // namespace mirvale::test
