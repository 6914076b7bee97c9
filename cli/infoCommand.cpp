// mirvale info: reads a data set with the readers of the data-process page
// and prints its acquisition parameters and FIDs, so that a file can be
// checked without the window.
#include <filesystem>

#include "commands.h"
#include "common/numberText.h"
#include "common/textFile.h"
#include "data/FIDUnit.h"

namespace fs = std::filesystem;

namespace mirvale {

namespace {

enum class TInfoFormat { sm2Pair, bruker, vnmr };

int usage(std::ostream& err, const std::string& why) {
  err << "mirvale info: " << why << "\n"
      << "usage: mirvale info FILE   (an .sm2p/.sm2d pair, a Bruker folder or its acqus, a Vnmr procpar)\n";
  return 2;
}

int failed(std::ostream& err, const TFileStatus& status) {
  err << status.message << "\n";
  return 1;
}

std::string extensionOf(const std::string& path) {
  const std::string name = fileNameOf(path);
  const auto dot = name.find_last_of('.');
  return dot == std::string::npos ? "" : name.substr(dot);
}

// A parameter file that never named the point count leaves al at 0.
TFileStatus requirePoints(const TFID_2D& set, const std::string& path, const char* key) {
  if (set.al() > 0) return TFileStatus::success();
  return TFileStatus::failure("Cannot read the file \"" + path + "\": it gives no point count (" + key + ")");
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

  std::error_code ec;
  const std::string ext = toUpperAscii(extensionOf(file));
  const bool sm2Name = ext == ".SM2P" || ext == ".SM2D";
  // Either name of a pair stands for the pair, even when only one exists.
  const bool found = fs::exists(file, ec) || (sm2Name && (fs::exists(replaceExtension(file, ".sm2p"), ec) ||
                                                          fs::exists(replaceExtension(file, ".sm2d"), ec)));
  if (!found) return usage(err, "cannot find \"" + file + "\"");
  // A folder is a Bruker data folder when it holds "acqus", a Vnmr one when
  // it holds "procpar"; a file is known by its name.
  std::string dir;
  TInfoFormat format = TInfoFormat::vnmr;
  std::string parameterFile = file;
  if (fs::is_directory(file, ec)) {
    dir = file.back() == '/' ? file : file + "/";
    if (fs::exists(dir + "acqus", ec)) {
      format = TInfoFormat::bruker;
      parameterFile = dir + "acqus";
    } else if (fs::exists(dir + "procpar", ec)) {
      parameterFile = dir + "procpar";
    } else {
      return usage(err, "\"" + file + "\" holds neither a Bruker acqus nor a Vnmr procpar");
    }
  } else if (sm2Name) {
    format = TInfoFormat::sm2Pair;
  } else if (fileNameOf(file) == "acqus") {
    format = TInfoFormat::bruker;
    dir = directoryOf(file);
  }

  TFID_2D set(0, 0);
  TFileStatus read;
  switch (format) {
    case TInfoFormat::sm2Pair: {
      if (read = set.Readsm2pFile(file); !read) return failed(err, read);
      if (read = requirePoints(set, replaceExtension(file, ".sm2p"), "point="); !read) return failed(err, read);
      if (read = set.Readsm2dFile(file); !read) return failed(err, read);
      out << "parameters: " << replaceExtension(file, ".sm2p") << "\n";
      out << "data: " << replaceExtension(file, ".sm2d") << "\n";
      break;
    }
    case TInfoFormat::bruker: {
      if (read = set.ReadAvanceParFile(parameterFile); !read) return failed(err, read);
      if (read = requirePoints(set, parameterFile, "TD"); !read) return failed(err, read);
      if (read = set.ReadAvanceDataFile(dir + "ser"); !read) return failed(err, read);
      out << "parameters: " << parameterFile << "\n";
      out << "data: " << dir + "ser" << " (" << (set.avanceByteOrder == 1 ? "big" : "little") << "-endian)\n";
      break;
    }
    case TInfoFormat::vnmr: {
      if (read = set.ReadVnmrFile(parameterFile); !read) return failed(err, read);
      if (read = requirePoints(set, parameterFile, "np"); !read) return failed(err, read);
      out << "parameters: " << parameterFile << "\n";
      break;
    }
  }
  printParameters(set, out);
  // A Vnmr parameter file comes without points.
  if (format != TInfoFormat::vnmr) printFIDs(set, out);
  if (!read.warning.empty()) err << "warning: " << read.warning << "\n";
  return 0;
}

}  // namespace mirvale
