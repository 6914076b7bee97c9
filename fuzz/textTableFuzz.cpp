// The text table of "CREATE": the first line of the input gives sf1, the
// second dw, the rest is the table. A table that is refused leaves the set
// as it was; one that is taken gives one FID of one point per line.
#include <memory>

#include "data/dataFiles.h"
#include "fuzzInput.h"

using namespace mirvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256 * 1024) return 0;
  std::vector<std::string> lines =
      textTableLines(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string sf1 = "100";
  std::string dw = "10";
  if (lines.size() > 2) {
    sf1 = lines[0];
    dw = lines[1];
    lines.erase(lines.begin(), lines.begin() + 2);
  }
  for (TDomain domain : {TDomain::dmTime, TDomain::dmFrequency}) {
    auto procData = std::make_unique<TFID_2D>(10, 4);
    procData->add();
    const TFID_2D* before = procData.get();
    const TFileStatus status = createFromTextTable(lines, sf1, dw, domain, procData);
    if (!status) {
      fuzz::check(procData.get() == before && procData->al() == 4 && procData->length_2D() == 1,
                  "a refused table changed the set");
      continue;
    }
    fuzz::check(procData->length_2D() == 1 && procData->al() == lines.size(), "a table of " +
                std::to_string(lines.size()) + " lines gave another set");
  }
  return 0;
}
