#include "data/dataSetFiles.h"

#include <filesystem>

#include "common/folderSave.h"
#include "common/numberText.h"
#include "common/textFile.h"

namespace fs = std::filesystem;

namespace mirvale {

namespace {

bool isFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::string extensionOf(const std::string& path) {
  const std::string name = fileNameOf(path);
  const auto dot = name.find_last_of('.');
  return dot == std::string::npos ? "" : toUpperAscii(name.substr(dot));
}

TFileStatus notFound(const std::string& path, const std::string& why) {
  return TFileStatus::failure("Cannot read the data set \"" + path + "\": " + why);
}

void bruker(const std::string& folder, TDataSetFiles& files) {
  files.format = TDataSetFormat::bruker;
  files.parameterFile = folder + "acqus";
  files.dataFile = avanceDataFileIn(folder);
}

void vnmr(const std::string& parameterFile, TDataSetFiles& files) {
  files.format = TDataSetFormat::vnmr;
  files.parameterFile = parameterFile;
  const std::string data = directoryOf(parameterFile) + "fid";
  files.dataFile = isFile(data) ? data : "";
}

// The parameter file a point count comes from, by format.
const char* pointKey(TDataSetFormat format) {
  switch (format) {
    case TDataSetFormat::sm2Pair: return "point=";
    case TDataSetFormat::bruker: return "TD";
    case TDataSetFormat::vnmr: return "np";
  }
  return "";
}

}  // namespace

TSm2PairFiles sm2PairOf(const std::string& name) {
  const std::string ext = extensionOf(name);
  if (ext != ".SM2P" && ext != ".SM2D") {
    const TSm2PairFiles base{name + ".sm2p", name + ".sm2d"};
    if (sm2PairExists(base)) return base;
  }
  return {replaceExtension(name, ".sm2p"), replaceExtension(name, ".sm2d")};
}

bool sm2PairExists(const TSm2PairFiles& pair) {
  std::error_code ec;
  return fs::exists(pair.parameterFile, ec) || fs::exists(pair.dataFile, ec);
}

std::string avanceDataFileIn(const std::string& folder) {
  // A one-dimensional Bruker data set keeps its single FID in "fid".
  if (!isFile(folder + "ser") && isFile(folder + "fid")) return folder + "fid";
  return folder + "ser";
}

TFileStatus settleFolderOf(const std::string& path) {
  const std::string folder = directoryOf(path).empty() ? "." : directoryOf(path);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return TFileStatus::success();
  std::string why;
  if (!TFolderSave::settleForReading(folder, &why))
    return TFileStatus::failure("Cannot read the data set \"" + path + "\": " + why);
  return TFileStatus::success();
}

TFileStatus locateDataSet(const std::string& path, TDataSetFiles& files) {
  files = TDataSetFiles{};
  std::error_code ec;
  const std::string ext = extensionOf(path);
  auto pair = [&](const TSm2PairFiles& p) {
    if (auto s = settleFolderOf(p.parameterFile); !s) return s;
    files.parameterFile = p.parameterFile;
    files.dataFile = p.dataFile;
    return TFileStatus::success();
  };
  if (ext == ".SM2P" || ext == ".SM2D") {
    const TSm2PairFiles p = sm2PairOf(path);
    if (!sm2PairExists(p)) return notFound(path, "it does not exist");
    return pair(p);
  }
  // A base name: the pair beside it, unless the name is itself a data
  // file or a data folder.
  const TSm2PairFiles base{path + ".sm2p", path + ".sm2d"};
  const bool dataFolder = isFile(path + "/acqus") || isFile(path + "/procpar");
  if (!isFile(path) && !dataFolder && sm2PairExists(base)) return pair(base);
  if (fs::is_directory(path, ec)) {
    const std::string folder = path.back() == '/' ? path : path + "/";
    if (isFile(folder + "acqus")) {
      bruker(folder, files);
    } else if (isFile(folder + "procpar")) {
      vnmr(folder + "procpar", files);
    } else {
      return notFound(path, "the folder holds neither a Bruker \"acqus\" nor a Vnmr \"procpar\"");
    }
    return TFileStatus::success();
  }
  if (!fs::exists(path, ec)) return notFound(path, "it does not exist");
  const std::string name = fileNameOf(path);
  const std::string folder = directoryOf(path);
  if (name == "acqus" || ((name == "ser" || name == "fid") && isFile(folder + "acqus"))) {
    bruker(folder, files);
    // The data file named is the one read, even beside another.
    if (name != "acqus") files.dataFile = path;
    return TFileStatus::success();
  }
  if (name == "fid" && isFile(folder + "procpar")) {
    vnmr(folder + "procpar", files);
    return TFileStatus::success();
  }
  vnmr(path, files);
  return TFileStatus::success();
}

TFileStatus readDataSet(const TDataSetFiles& files, TFID_2D& set, TProgress* progress) {
  TFileStatus status;
  switch (files.format) {
    case TDataSetFormat::sm2Pair: status = set.Readsm2pFile(files.parameterFile); break;
    case TDataSetFormat::bruker: status = set.ReadAvanceParFile(files.parameterFile); break;
    case TDataSetFormat::vnmr: status = set.ReadVnmrFile(files.parameterFile); break;
  }
  if (!status) return status;
  if (files.format == TDataSetFormat::bruker && set.zeroPpmMHz > 0) {
    set.ReadAvanceProcsFile(directoryOf(files.parameterFile) + "pdata/1/procs");
  }
  // The Vnmr data file carries its own point count.
  const bool countFromData = files.format == TDataSetFormat::vnmr && !files.dataFile.empty();
  if (set.al() == 0 && !countFromData) {
    return TFileStatus::failure("Cannot read the file \"" + files.parameterFile + "\": it gives no point count (" +
                                pointKey(files.format) + ")");
  }
  if (files.dataFile.empty()) return status;
  switch (files.format) {
    case TDataSetFormat::sm2Pair:
      return progress ? set.Readsm2dFile(files.dataFile, *progress) : set.Readsm2dFile(files.dataFile);
    case TDataSetFormat::bruker:
      return progress ? set.ReadAvanceDataFile(files.dataFile, *progress) : set.ReadAvanceDataFile(files.dataFile);
    case TDataSetFormat::vnmr:
      return progress ? set.ReadVnmrDataFile(files.dataFile, *progress) : set.ReadVnmrDataFile(files.dataFile);
  }
  return status;
}

}  // namespace mirvale
