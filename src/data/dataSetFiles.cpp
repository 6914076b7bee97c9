/*
 * Turns a path into the files of one data set and reads them through the table of formats.
 * locateDataSet asks the formats in three rounds, ending with the catch-all, and fills a
 * TDataSetFiles; readDataSet then picks the entry by its format and runs the parameter reader
 * before the data reader. The functions for pairs and folders hold the naming rules that commands
 * and readers share.
 */
#include "data/dataSetFiles.h"

#include "data/dataFileIo.h"

#include <filesystem>
#include <new>

#include "common/folderSave.h"
#include "common/numberText.h"
#include "common/textFile.h"

namespace fs = std::filesystem;

namespace mirvale {

namespace {

// "neither a Bruker "acqus" nor a Vnmr "procpar"": what a data folder of
// any format holds.
std::string noDataFolder() {
  std::vector<std::string> marks;
  for (const TDataFormat* f : dataFormats())
    if (*f->folderHolds) marks.emplace_back(f->folderHolds);
  std::string text = "the folder holds neither ";
  for (std::size_t i = 0; i < marks.size(); ++i) {
    // The last mark is joined by " nor ", earlier ones by commas: three marks a, b and c give
    // "neither a, b nor c".
    if (i > 0) text += i + 1 == marks.size() ? " nor " : ", ";
    text += marks[i];
  }
  return text;
}

}  // namespace

TSm2PairFiles sm2PairOf(const std::string& name) {
  const std::string ext = dataFileIo::upperExtensionOf(name);
  if (ext != ".SM2P" && ext != ".SM2D") {
    // The full name is tried first, because the last dot may belong to the base name rather than
    // start an extension.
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
  if (!dataFileIo::isFile(folder + "ser") && dataFileIo::isFile(folder + "fid")) return folder + "fid";
  return folder + "ser";
}

TFileStatus settleFolderOf(const std::string& path) {
  const std::string folder = directoryOf(path).empty() ? "." : directoryOf(path);
  std::error_code ec;
  // A missing folder counts as settled, which leaves the failure to the reading that follows.
  if (!fs::is_directory(folder, ec)) return TFileStatus::success();
  std::string why;
  if (!TFolderSave::settleForReading(folder, &why))
    return TFileStatus::failure("Cannot read the data set \"" + path + "\": " + why);
  return TFileStatus::success();
}

TFileStatus locateDataSet(const std::string& path, TDataSetFiles& files) {
  files = TDataSetFiles{};
  // A recogniser that returns a failure has still claimed the path, so the search ends there and
  // its message is the one reported.
  for (const TDataFormat* f : dataFormats())
    if (auto found = f->recognise(path, files)) return *found;
  for (const TDataFormat* f : dataFormats())
    if (f->byBaseName)
      if (auto found = f->byBaseName(path, files)) return *found;
  std::error_code ec;
  // Folders are turned away before the last round, so that anyFile is asked only about existing
  // paths that are not folders.
  if (fs::is_directory(path, ec)) return dataFileIo::dataSetNotFound(path, noDataFolder());
  if (!fs::exists(path, ec)) return dataFileIo::dataSetNotFound(path, "it does not exist");
  for (const TDataFormat* f : dataFormats())
    if (f->anyFile)
      if (auto found = f->anyFile(path, files)) return *found;
  return dataFileIo::dataSetNotFound(path, "no format reads it");
}

TFileStatus readDataSet(const TDataSetFiles& files, TFID_2D& set, TProgress* progress) {
  const TDataFormat& format = dataFormat(files.format);
  TFileStatus status = format.readParameters(set, files);
  if (!status) return status;
  const bool countFromData = format.pointsFromData && !files.dataFile.empty();
  if (set.al() == 0 && !countFromData) {
    return TFileStatus::failure("Cannot read the file \"" + files.parameterFile + "\": it gives no point count (" +
                                format.pointKey + ")");
  }
  if (files.dataFile.empty()) return status;
  // The readers check the memory a set takes before they allocate it; an
  // allocation that fails all the same ends the reading, not the program.
  try {
    return format.readData(set, files.dataFile, progress);
  } catch (const std::bad_alloc&) {
    // Nothing is taken out of `set` again after a failure, so callers should pass a scratch set;
    // the count includes FIDs it held before the call.
    return TFileStatus::failure("Cannot read the file \"" + files.dataFile + "\": out of memory after " +
                                std::to_string(set.length_2D()) + " FIDs.");
  }
}

}  // namespace mirvale
