// The data-set formats the program reads, and writes where it can: one
// entry each, with its name, how a path is recognised as one of its sets,
// its readers and its writer. `mirvale info`, `plot` and `process`, the
// Data Process page's dialogs and the fuzz targets all go through this one
// table (dataSetFiles.h finds and reads a set by it), so a new format is
// its reader file with its entry, and one line in the table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/FIDUnit.h"

namespace mirvale {

enum class TDataSetFormat { sm2Pair, bruker, vnmr };

// The files of one data set.
struct TDataSetFiles {
  TDataSetFormat format = TDataSetFormat::sm2Pair;
  // ".sm2p", "acqus" or "procpar".
  std::string parameterFile;
  // ".sm2d"; "ser", or "fid" when there is no "ser"; the Vnmr "fid".
  // Empty for a Vnmr parameter file without a "fid" beside it.
  std::string dataFile;
};

struct TDataFormat {
  TDataSetFormat id;
  // "sm2", "Bruker", "Vnmr".
  const char* name;
  // The filter of the open dialogs: "Bruker data (acqus ser fid)".
  const char* dialogFilter;
  // The key of the parameter file that gives the point count, for the
  // message of a file that gives none; and whether a data file beside it
  // gives the count instead.
  const char* pointKey;
  bool pointsFromData;
  // What a folder of the format holds ("a Bruker \"acqus\""), for the
  // message of a folder that is no data folder; empty for a format that is
  // no folder.
  const char* folderHolds;

  // How a path is recognised: the files of the set when the path names
  // one of the format's sets (the set's folder or one of its files); its
  // outcome may be a failure that says why the set cannot be read.
  // Nothing when the path is not the format's. Tried in the order of the
  // table; `byBaseName` (may be null) is a second chance for names that no
  // format claims (a pair's base name), and `anyFile` (null for all formats
  // but one) takes any file left over as the format's parameter file.
  std::optional<TFileStatus> (*recognise)(const std::string& path, TDataSetFiles& files);
  std::optional<TFileStatus> (*byBaseName)(const std::string& path, TDataSetFiles& files);
  std::optional<TFileStatus> (*anyFile)(const std::string& path, TDataSetFiles& files);

  // The parameters of a located set (al, dw, sf1 and what else the format
  // keeps), from its files; and the points of its data file, appended to
  // the set's FIDs.
  TFileStatus (*readParameters)(TFID_2D& set, const TDataSetFiles& files);
  TFileStatus (*readData)(TFID_2D& set, const std::string& dataFile, TProgress* progress);
  // The same readers on the bytes of a file in memory; `name` is the file
  // the messages name.
  TFileStatus (*readParameterBytes)(TFID_2D& set, std::string_view bytes, const std::string& name);
  TFileStatus (*readDataBytes)(TFID_2D& set, std::string_view bytes, const std::string& name, TProgress* progress);

  // Writes the set as the format's files named after `fn`; null for a
  // format that is only read.
  TFileStatus (*write)(const TFID_2D& set, const std::string& fn);
};

// Every format, the system's own first.
const std::vector<const TDataFormat*>& dataFormats();
const TDataFormat& dataFormat(TDataSetFormat id);

// The entries, each defined beside its readers.
const TDataFormat& sm2PairFormat();
const TDataFormat& avanceFormat();
const TDataFormat& vnmrFormat();

}  // namespace mirvale
