#include "data/dataPageCommands.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "common/textFile.h"
#include "data/dataSetFiles.h"

namespace fs = std::filesystem;

namespace mirvale {
namespace {

void deleteAllFIDs(TFID_2D& set) {
  while (set.length_2D() > 0) set.Delete(set.length_2D() - 1);
}

// Takes over the parameters and FIDs of a freshly read scratch set, as the
// readers would have left procData had they read into it directly.
void takeOver(TFID_2D& procData, TFID_2D& loaded) {
  procData.setFileParameters(loaded.al(), loaded.dw(), loaded.sf1());
  procData.fileName = loaded.fileName;
  procData.avanceByteOrder = loaded.avanceByteOrder;
  procData.avanceDataType = loaded.avanceDataType;
  procData.avanceRealPoints = loaded.avanceRealPoints;
  procData.fileDomain = loaded.fileDomain;
  procData.takeFrequencyRecord(loaded);
  procData.array = std::move(loaded.array);
  // The old FIDs go before the new ones arrive, and the new ones are moved,
  // not copied: at no moment are two data sets in memory.
  deleteAllFIDs(procData);
  procData.takeFIDs(loaded);
}

}  // namespace

TFileStatus readFIDFromFile(TFID_2D& procData, const std::string& fn, TProgress* progress) {
  procData.busy = true;
  TFID_2D loaded(0, 0);
  TFileStatus status = settleFolderOf(fn);
  if (status) status = loaded.Readsm2pFile(fn);
  if (status) status = progress ? loaded.Readsm2dFile(fn, *progress) : loaded.Readsm2dFile(fn);
  if (status) takeOver(procData, loaded);
  procData.busy = false;
  return status;
}

TFileStatus appendFID(TFID_2D& procData, const std::string& fn) {
  if (procData.length_2D() == 0) return TFileStatus::success();
  TFID_2D loaded(0, 0);
  if (auto s = settleFolderOf(fn); !s) return s;
  if (auto s = loaded.Readsm2pFile(fn); !s) return s;
  if (loaded.al() != procData.al()) return TFileStatus::failure("Cannot append data with different AL.");
  TFileStatus status = loaded.Readsm2dFile(fn);
  if (!status) return status;
  procData.setFileParameters(procData.al(), loaded.dw(), loaded.sf1());
  procData.fileName = loaded.fileName;
  procData.takeFrequencyRecord(loaded);
  procData.takeFIDs(loaded);
  return status;
}

TFileStatus importBrukerData(TFID_2D& procData, const std::string& chosenFile, TProgress* progress) {
  const std::string dir = directoryOf(chosenFile);
  TFID_2D loaded(0, 0);
  TFileStatus status = loaded.ReadAvanceParFile(dir + "acqus");
  const std::string data = avanceDataFileIn(dir);
  if (status) status = progress ? loaded.ReadAvanceDataFile(data, *progress) : loaded.ReadAvanceDataFile(data);
  if (status) takeOver(procData, loaded);
  return status;
}

TFileStatus readDataSetFile(TFID_2D& procData, const std::string& path, TProgress* progress) {
  TDataSetFiles files;
  if (auto s = locateDataSet(path, files); !s) return s;
  procData.busy = true;
  TFID_2D loaded(0, 0);
  TFileStatus status = readDataSet(files, loaded, progress);
  if (status && loaded.length_2D() == 0) {
    status = TFileStatus::failure("Cannot read the data set \"" + path + "\": \"" + files.parameterFile +
                                  "\" has no data file beside it");
  }
  if (status) takeOver(procData, loaded);
  procData.busy = false;
  return status;
}

std::string temporaryFIDPath(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder + "temporaryFID.sm2d";
  return folder + "/temporaryFID.sm2d";
}

TFileStatus getCurrentFID(const TFID_2D& acqData, std::unique_ptr<TFID_2D>& procData, const std::string& folder,
                          std::string* usedPath) {
  if (acqData.length_2D() == 0) return TFileStatus::success();
  // The round trip through the file gives the processing page exactly the
  // 32-bit points a saved data set would give.
  const std::string path = temporaryFIDPath(folder);
  if (!folder.empty()) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      // A folder made here holds only this user's scratch data.
      fs::create_directories(folder, ec);
      if (!ec) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
      if (ec) return TFileStatus::failure("Cannot create the folder \"" + folder + "\" for \"" + path + "\": " + ec.message());
    }
  }
  TFileStatus written = acqData.SaveToFile(path);
  if (!written) return written;
  if (usedPath) *usedPath = path;

  auto fresh = std::make_unique<TFID_2D>(acqData.dw(), acqData.al());
  fresh->Setsf1(acqData.sf1());
  fresh->array = acqData.array;
  fresh->takeFrequencyRecord(acqData);
  TFileStatus read = fresh->Readsm2dFile(path);
  if (!read) return read;

  procData = std::move(fresh);
  return read;
}

}  // namespace mirvale
