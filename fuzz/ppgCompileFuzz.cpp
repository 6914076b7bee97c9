// The pulse-program compiler on a gate file, a program and an imported file
// (in this order, zero-ended): a program compiles twice to the same tables
// and messages, setting every variable to the value it has changes no line,
// and run-time updates to the limits of each variable and beyond are taken
// or refused, never fatal.
#include <memory>

#include "common/textFile.h"
#include "compiler/ppgCompiler.h"
#include "fuzzInput.h"

using namespace mirvale;

namespace {

std::unique_ptr<TnmrPPG> compiled(std::string_view gates, std::string_view source, std::string_view imported) {
  auto ppg = std::make_unique<TnmrPPG>(3, "fuzz.ppg");
  ppg->memoryFiles["gates.ini"] = std::string(gates);
  ppg->memoryFiles["excitation.inc"] = std::string(imported);
  ppg->ppgLines = splitLines(withoutByteOrderMark(source));
  ppg->compile();
  return ppg;
}

bool sameTables(const TnmrPPG& a, const TnmrPPG& b) {
  for (int c = 1; c <= 3; ++c) {
    const TChannelTable& x = a.table(c);
    const TChannelTable& y = b.table(c);
    if (x.compiledPPG != y.compiledPPG || x.NOfLinesPerCommand != y.NOfLinesPerCommand || x.mnemonic != y.mnemonic)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Programs are a few kilobytes; far longer inputs only slow the search.
  if (size > 32 * 1024) return 0;
  const auto parts = fuzz::splitInput(data, size, 3);
  auto first = compiled(parts[0], parts[1], parts[2]);
  auto second = compiled(parts[0], parts[1], parts[2]);
  fuzz::check(first->erra == second->erra && first->compiled == second->compiled, "compile outcome differs");
  fuzz::check(first->Messages == second->Messages, "compile messages differ");
  fuzz::check(sameTables(*first, *second), "a second compile gives other tables");
  if (!first->compiled || first->erra) return 0;

  // A variable set to the value it has leaves every line as it was.
  const int n = first->Variables.count();
  for (int i = 0; i < n; ++i) {
    const TVariable& v = *second->Variables.Variable[static_cast<std::size_t>(i)];
    second->erra = false;
    second->updateVariable(v.Name, v.Value);
    if (!second->erra)
      fuzz::check(sameTables(*first, *second), v.Name + " set to its own value changed the tables");
  }

  for (int i = 0; i < n; ++i) {
    const TVariable& v = *first->Variables.Variable[static_cast<std::size_t>(i)];
    const std::string name = v.Name;
    const double low = v.Min();
    const double high = v.Max();
    const double middle = 0.5 * (low + high);
    for (double value : {low, high, middle, -1.0, 1e300}) {
      first->erra = false;
      first->updateVariable(name, value);
    }
  }
  return 0;
}
