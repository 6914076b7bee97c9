// The file commands of the data-process page without their window: what
// "Read FID from file", "Append FID", "Get current FID" and "Import Bruker
// data" do to the data sets. The window opens its dialogs, calls these,
// shows a failure's message in a message box and then redraws, applies or
// discards the recorded operations and sets its sliders.
//
// Every command reads into a scratch set first and changes procData only
// once all its files have been read, so a bad or missing file leaves
// procData as it was.
#pragma once

#include <memory>
#include <string>

#include "data/FIDUnit.h"

namespace mirvale {

// "Read FID from file": replaces the FIDs and parameters of procData by the
// pair of `fn` (either name). fileName becomes fn.
TFileStatus readFIDFromFile(TFID_2D& procData, const std::string& fn, TProgress* progress = nullptr);

// "Append FID": appends the FIDs of the pair of `fn` when its al is that of
// procData; then dw, sf1 and fileName are those of the appended pair.
// "Cannot append data with different AL." otherwise, with procData
// unchanged. Nothing happens to an empty procData.
TFileStatus appendFID(TFID_2D& procData, const std::string& fn);

// The two halves of the commands, for a reading done apart from procData
// (off the main thread): the set is read into a fresh `loaded`, then
// handed to procData without a copy of its points.
// takeReadSet: procData takes the parameters and FIDs of `loaded` (left
// empty), as "Read FID from file" and "Import Bruker data" leave them.
void takeReadSet(TFID_2D& procData, TFID_2D& loaded);
// readPairToAppend: the pair of `fn` into `loaded` when its al is `al`;
// appendReadPair then appends its FIDs to procData as appendFID does.
TFileStatus readPairToAppend(std::uint32_t al, const std::string& fn, TFID_2D& loaded, TProgress* progress);
void appendReadPair(TFID_2D& procData, TFID_2D& loaded);

// "Import Bruker data": "acqus" and "ser" (or "fid" when the folder holds
// no "ser") from the folder of `chosenFile`. The recorded operations are
// neither applied nor discarded.
TFileStatus importBrukerData(TFID_2D& procData, const std::string& chosenFile, TProgress* progress = nullptr);

// "Read FID from file" for every readable data set (locateDataSet): a file
// pair, a Bruker folder or a Vnmr folder, or one of their files. A data set
// without points (a Vnmr parameter file alone) is refused, naming it.
TFileStatus readDataSetFile(TFID_2D& procData, const std::string& path, TProgress* progress = nullptr);

// The temporary data file in `folder` (a folder path; "" for the current
// folder).
std::string temporaryFIDPath(const std::string& folder);

// "Get current FID": writes acqData with its own save mode to
// "temporaryFID.sm2d" in `folder` (created, for this user only, when it is
// missing) and reads it back as a new procData. `usedPath`, when given,
// receives the file written. Nothing happens when acqData is empty.
// `progress`, when given, is told of the writing and then of the reading,
// and may stop either (procData then stays as it was).
TFileStatus getCurrentFID(const TFID_2D& acqData, std::unique_ptr<TFID_2D>& procData, const std::string& folder,
                          std::string* usedPath = nullptr, TProgress* progress = nullptr);

}  // namespace mirvale
