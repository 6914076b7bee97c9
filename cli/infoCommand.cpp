// mirvale info: reads a data set with the readers of the data-process page
// and prints its acquisition parameters and FIDs, so that a file can be
// checked without the window.
#include "commands.h"
#include "common/numberText.h"
#include "data/FIDUnit.h"
#include "data/dataSetFiles.h"

namespace mirvale {

namespace {

int usage(std::ostream& err, const std::string& why) {
  err << "mirvale info: " << why << "\n"
      << "usage: mirvale info FILE   (an .sm2p/.sm2d pair, a Bruker folder or its acqus, a Vnmr folder or its procpar)\n";
  return 2;
}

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

}  // namespace

int infoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) return usage(err, args.empty() ? "a data file is needed" : "takes exactly one FILE");
  const std::string& file = args[0];
  if (!file.empty() && file[0] == '-') return usage(err, "unknown option \"" + file + "\"");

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
  if (!read.warning.empty()) err << "warning: " << read.warning << "\n";
  return 0;
}

}  // namespace mirvale
