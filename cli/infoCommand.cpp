// mirvale info: reads a data set with the readers of the data-process page
// and prints its acquisition parameters and FIDs, so that a file can be
// checked without the window.
#include "commandLine.h"
#include "commands.h"
#include "common/numberText.h"
#include "data/FIDUnit.h"
#include "data/dataSetFiles.h"

namespace mirvale {

namespace {

int usage(std::ostream& err, const std::string& why) { return usageError(err, "mirvale info", why); }

int failed(std::ostream& err, const TFileStatus& status) {
  err << status.message << "\n";
  return 1;
}

void printParameters(const TFID_2D& set, std::ostream& out) {
  out << "al: " << set.al() << "\n";
  out << "dw: " << formatNumber(set.dw()) << " us\n";
  out << "sf1: " << formatNumber(set.sf1()) << " MHz\n";
}

void printFIDs(const TFID_2D& set, std::ostream& out) {
  out << "FIDs: " << set.length_2D() << "\n";
  for (std::uint32_t i = 0; i < set.length_2D(); ++i) {
    out << "FID " << i + 1 << ": " << (set.FID(i).domain == TDomain::dmTime ? "time" : "frequency") << "\n";
  }
}

// The arrayed variables, one line each with every value, and where the
// steps lie: across the FIDs as acquired, along the points once transposed.
void printArray(const TFID_2D& set, std::ostream& out) {
  const TDataArray& array = set.array;
  if (array.empty()) return;
  for (std::size_t i = 0; i < array.variables.size(); ++i) {
    const TArrayedVariable& v = array.variables[i];
    out << "array: " << array.axisLabel(i) << ", " << (v.linear ? "linear" : "random") << ":";
    for (double x : v.values) out << " " << formatNumber(x);
    out << "\n";
  }
  out << "array steps: " << array.length() << (array.alongPoints ? " points of each FID" : " FIDs");
  if (!array.fits(set.length_2D(), set.al())) out << " (the set no longer has them)";
  out << "\n";
}

}  // namespace

int infoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string file;
  auto app = newCommandParser("info", "Reads a data set as the data-process page does and prints its acquisition "
                                      "parameters and FIDs.",
                              {"mirvale info FILE"});
  app->add_option("FILE", file,
                  "An .sm2p/.sm2d pair (either file), a Bruker folder or its acqus, a Vnmr folder or its procpar");
  std::vector<std::string> extras;
  if (int status = parseCommandLine(*app, args, out, err, &extras); status >= 0) return status;
  if (file.empty()) return usage(err, "a data file is needed");
  if (!extras.empty()) return usage(err, "takes exactly one FILE");

  // A missing file, or a folder that is no data folder, is a usage error.
  TDataSetFiles files;
  if (auto located = locateDataSet(file, files); !located) return usage(err, located.message);

  TFID_2D set(0, 0);
  const TFileStatus read = readDataSet(files, set);
  if (!read) return failed(err, read);
  out << "parameters: " << files.parameterFile << "\n";
  if (!files.dataFile.empty()) {
    out << "data: " << files.dataFile;
    if (files.format == TDataSetFormat::bruker) {
      out << " (" << (set.avanceDataType == 2 ? "64-bit floats, " : "") << (set.avanceByteOrder == 1 ? "big" : "little")
          << "-endian)";
    }
    out << "\n";
  }
  printParameters(set, out);
  // A Vnmr parameter file alone comes without points.
  if (!files.dataFile.empty()) printFIDs(set, out);
  printArray(set, out);
  if (!read.warning.empty()) err << "warning: " << read.warning << "\n";
  return 0;
}

}  // namespace mirvale
