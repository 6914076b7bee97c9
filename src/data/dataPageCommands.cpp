/*
 * Carries data sets from files into the page's procData. The reading commands fill a scratch set
 * `loaded`, stop at the first failed status, and hand the set over through takeReadSet or
 * appendReadPair only after success. getCurrentFID instead takes a set from memory through a
 * temporary file and back, then puts a whole new object in the place of procData.
 */
#include "data/dataPageCommands.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <utility>

#include "common/textFile.h"
#include "data/dataSetFiles.h"

namespace fs = std::filesystem;

namespace mirvale {
namespace {

void deleteAllFIDs(TFID_2D& set) {
  while (set.length_2D() > 0) set.Delete(set.length_2D() - 1);
}

// A reader that runs out of memory all the same (the readers check the
// budget before they allocate) ends the reading, not the program.
template <typename TRead>
TFileStatus readGuarded(const std::string& fn, TRead read) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
    return TFileStatus::failure("Cannot read the file \"" + fn + "\": out of memory.");
  }
}

TFileStatus readSm2Points(TFID_2D& loaded, const std::string& fn, TProgress* progress) {
  return readGuarded(fn, [&] { return progress ? loaded.Readsm2dFile(fn, *progress) : loaded.Readsm2dFile(fn); });
}

}  // namespace

void takeReadSet(TFID_2D& procData, TFID_2D& loaded) {
  procData.setFileParameters(loaded.al(), loaded.dw(), loaded.sf1());
  procData.fileName = loaded.fileName;
  procData.avanceByteOrder = loaded.avanceByteOrder;
  procData.avanceDataType = loaded.avanceDataType;
  procData.avanceRealPoints = loaded.avanceRealPoints;
  procData.fileDomain = loaded.fileDomain;
  procData.takeFrequencyRecord(loaded);
  // Moved, like the FIDs below, so `loaded` is used up by this call and cannot be handed over
  // twice.
  procData.array = std::move(loaded.array);
  // The old FIDs go before the new ones arrive, and the new ones are moved,
  // not copied: at no moment are two data sets in memory.
  deleteAllFIDs(procData);
  procData.takeFIDs(loaded);
}

TFileStatus readFIDFromFile(TFID_2D& procData, const std::string& fn, TProgress* progress) {
  // From here on a failed status skips the later steps instead of returning, so that busy is
  // cleared after a failure too.
  procData.busy = true;
  TFID_2D loaded(0, 0);
  // Settling comes before the first of the two reads; done between them, parameters and points
  // could come from different saves.
  TFileStatus status = settleFolderOf(fn);
  if (status) status = loaded.Readsm2pFile(fn);
  if (status) status = readSm2Points(loaded, fn, progress);
  if (status) takeReadSet(procData, loaded);
  procData.busy = false;
  return status;
}

TFileStatus readPairToAppend(std::uint32_t al, const std::string& fn, TFID_2D& loaded, TProgress* progress) {
  if (auto s = settleFolderOf(fn); !s) return s;
  if (auto s = loaded.Readsm2pFile(fn); !s) return s;
  // Checked between the two files, so a pair of another length is refused before its points are
  // read.
  if (loaded.al() != al) return TFileStatus::failure("Cannot append data with different AL.");
  return readSm2Points(loaded, fn, progress);
}

void appendReadPair(TFID_2D& procData, TFID_2D& loaded) {
  // The caller must have made sure, as readPairToAppend does, that both sets have the same al; it
  // is not checked again here.
  procData.setFileParameters(procData.al(), loaded.dw(), loaded.sf1());
  procData.fileName = loaded.fileName;
  procData.takeFrequencyRecord(loaded);
  procData.takeFIDs(loaded);
}

TFileStatus appendFID(TFID_2D& procData, const std::string& fn) {
  // An empty set returns success before `fn` is looked at, so even a missing file goes unreported.
  if (procData.length_2D() == 0) return TFileStatus::success();
  TFID_2D loaded(0, 0);
  TFileStatus status = readPairToAppend(procData.al(), fn, loaded, nullptr);
  if (status) appendReadPair(procData, loaded);
  return status;
}

TFileStatus importBrukerData(TFID_2D& procData, const std::string& chosenFile, TProgress* progress) {
  const std::string dir = directoryOf(chosenFile);
  TFID_2D loaded(0, 0);
  TFileStatus status = loaded.ReadAvanceParFile(dir + "acqus");
  const std::string data = avanceDataFileIn(dir);
  if (status) {
    status = readGuarded(data, [&] {
      return progress ? loaded.ReadAvanceDataFile(data, *progress) : loaded.ReadAvanceDataFile(data);
    });
  }
  if (status) takeReadSet(procData, loaded);
  return status;
}

TFileStatus readDataSetFile(TFID_2D& procData, const std::string& path, TProgress* progress) {
  TDataSetFiles files;
  if (auto s = locateDataSet(path, files); !s) return s;
  procData.busy = true;
  TFID_2D loaded(0, 0);
  TFileStatus status = readDataSet(files, loaded, progress);
  // readDataSet succeeds with the parameters alone when there is no data file; taken over, such a
  // set would leave procData without FIDs.
  if (status && loaded.length_2D() == 0) {
    status = TFileStatus::failure("Cannot read the data set \"" + path + "\": \"" + files.parameterFile +
                                  "\" has no data file beside it");
  }
  if (status) takeReadSet(procData, loaded);
  procData.busy = false;
  return status;
}

std::string temporaryFIDPath(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder + "temporaryFID.sm2d";
  return folder + "/temporaryFID.sm2d";
}

TFileStatus getCurrentFID(const TFID_2D& acqData, std::unique_ptr<TFID_2D>& procData, const std::string& folder,
                          std::string* usedPath, TProgress* progress) {
  if (acqData.length_2D() == 0) return TFileStatus::success();
  // The round trip through the file gives the processing page exactly the
  // 32-bit points a saved data set would give.
  const std::string path = temporaryFIDPath(folder);
  if (!folder.empty()) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
      // A folder made here holds only this user's scratch data.
      fs::create_directories(folder, ec);
      // Only the last folder of the path gets these permissions, and a folder that was already
      // there keeps its own.
      if (!ec) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
      if (ec) return TFileStatus::failure("Cannot create the folder \"" + folder + "\" for \"" + path + "\": " + ec.message());
    }
  }
  TFileStatus written = acqData.SaveToFile(path, progress);
  if (!written) return written;
  if (usedPath) *usedPath = path;

  // The parameters come straight from acqData; only the points are read back, so no parameter file
  // is needed here.
  auto fresh = std::make_unique<TFID_2D>(acqData.dw(), acqData.al());
  fresh->Setsf1(acqData.sf1());
  fresh->array = acqData.array;
  fresh->takeFrequencyRecord(acqData);
  TFileStatus read = progress ? fresh->Readsm2dFile(path, *progress) : fresh->Readsm2dFile(path);
  if (!read) return read;

  // The previous set is destroyed here, so pointers or references into it must not be used after a
  // success.
  procData = std::move(fresh);
  return read;
}

}  // namespace mirvale
