// The gate definition file: whatever the text, reading it ends with a gate
// table or messages, and reading the same text again gives the same table.
#include "compiler/gates.h"
#include "fuzzInput.h"

using namespace mirvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  TGates first;
  TGates second;
  const bool a = first.readFromText(text, "gates.ini");
  const bool b = second.readFromText(text, "gates.ini");
  fuzz::check(a == b && first.Count() == second.Count(), "a second read gives another table");
  fuzz::check(first.messages == second.messages && first.info == second.info, "a second read gives other messages");
  for (int k = 0; k < first.Count(); ++k) fuzz::check(first.index(first.gate[static_cast<std::size_t>(k)]->name) >= 0, "a gate is not found by its name");
  return 0;
}
