// Every readable data set by one name: the system's own file pair, a Bruker
// Avance data folder and a Vnmr (Varian/Agilent) data folder, so that each
// command that reads data takes them all the same way, through the table
// of formats (dataFormats.h).
#pragma once

#include <string>

#include "data/FIDUnit.h"
#include "data/dataFormats.h"

namespace mirvale {

// The two files of the system's own pair that `name` names; every reader
// of a pair finds its files through this one rule. Either file of the pair
// by its extension (".sm2p" or ".sm2d", in any case), or the pair's base
// name: NAME gives NAME.sm2p and NAME.sm2d, also when NAME holds a dot
// ("run.v2" gives "run.v2.sm2p" when either of those files is there). A
// name with another extension whose base-name pair is not there names the
// files with its extension changed ("run1.bre" gives "run1.sm2p").
struct TSm2PairFiles {
  std::string parameterFile;
  std::string dataFile;
};
TSm2PairFiles sm2PairOf(const std::string& name);
// Whether either file of the pair is there.
bool sm2PairExists(const TSm2PairFiles& pair);

// Which files make the data set that `path` names, as the formats
// recognise them in the order of their table: either file of a pair (even
// when only one of them exists, so that the reader names the missing one),
// a Bruker folder, its "acqus", "ser" or "fid", a Vnmr folder, its
// "procpar" or "fid"; then a pair's base name when a file of the pair is
// there. Any other file is taken as a Vnmr parameter file. A path that
// does not exist, or a folder that holds neither "acqus" nor "procpar",
// fails with a message that says so.
TFileStatus locateDataSet(const std::string& path, TDataSetFiles& files);

// Puts the folder of the data file `path` in order before it is read: a
// save that was cut short after its set was complete is finished (and one
// being put in place is waited for), so a reader sees either the whole old
// or the whole new set, never the parameters of one beside the data of
// the other.
TFileStatus settleFolderOf(const std::string& path);

// Reads the parameters and then the points of the data set into `set`,
// whose FIDs the points are appended to. A parameter file that gives no
// point count fails, naming its key. A Vnmr parameter file without data
// gives the parameters alone. The warning of the data reader, if any, comes
// back in the status.
TFileStatus readDataSet(const TDataSetFiles& files, TFID_2D& set, TProgress* progress = nullptr);

// "ser" in `folder` (ending in "/", or empty for the current folder) when it
// is there, else "fid" when that is there, else "ser".
std::string avanceDataFileIn(const std::string& folder);

}  // namespace mirvale
