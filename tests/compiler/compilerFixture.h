// Small fixtures for the compiler tests: a private folder with a gate file
// and a pulse program in it, compiled the way the workspace compiles.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "compiler/ppgCompiler.h"

namespace mirvale::test {

// A gate file for three channels. Channel 1: TX line 0, the phase-pointer
// reset line 2, the toggle line 3, the phase-list unit (lines 4-31), the
// receiver phase gates, an 8-bit amplitude A1 (32-39), an 8-bit phase PH
// (40-47), a 4-bit integer IV (48-51) and a 4-bit logic vector LV (52-55).
// Channel 2: RX line 5, reset 2, toggle 3, amplitude A2 (32-39).
// Channel 3: frequency gates F (lines 0-15, no offset) and FO (16-31,
// offset 1 MHz), reset 60, toggle 61.
const std::string& standardGates();
// One section of a gate file whose bits lie on consecutive lines from firstLine.
std::string gateSection(const std::string& name, const std::string& kind, int bits, int channel, int firstLine,
                        const std::string& extra = "");

// A folder under the system's temporary folder, removed with the object.
class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  const std::string& path() const { return FPath; }  // with a trailing "/"
  // Writes `text` as the file `name` (relative to the folder; folders on the
  // way are created) and returns its full name.
  std::string write(const std::string& name, const std::string& text) const;

 private:
  std::string FPath;
};

// Writes gates.ini and test.ppg into a fresh folder and compiles the program
// with three channels. The folder lives as long as the result.
struct TCompiled {
  std::unique_ptr<TTempFolder> folder;
  std::unique_ptr<TnmrPPG> ppg;
  TnmrPPG* operator->() const { return ppg.get(); }
  // Channel c (from 1).
  const std::vector<std::string>& lines(int c) const { return ppg->table(c).compiledPPG; }
  const std::vector<std::string>& mnemonics(int c) const { return ppg->table(c).mnemonic; }
  const std::vector<std::string>& markers(int c) const { return ppg->table(c).NOfLinesPerCommand; }
  // The lines of the statements between "start" and "init" on channel c:
  // after the READY that ends the loading lines, before the reset pulse.
  std::vector<std::string> body(int c) const;
  std::vector<std::string> bodyMnemonics(int c) const;
  int bodyStart(int c) const;
  std::string messages() const;  // Messages joined by "\n"
};

TCompiled compileSource(const std::string& source, const std::string& gates = standardGates());

// "uses=gates.ini;" + preamble + "start" + before + "init" + loop + "relax" + after.
std::string program(const std::string& before, const std::string& preamble = "", const std::string& loop = "",
                    const std::string& after = "");

// Compiles program(before, preamble) and returns the body of channel c.
TCompiled compileBody(const std::string& before, const std::string& preamble = "");

// The line text "AAA = " + rest, AAA the three-digit address.
std::string at(int address, const std::string& rest);

}  // namespace mirvale::test
