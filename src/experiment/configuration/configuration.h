// The configuration file nmr.ini: read once at start, written once at a
// normal exit. It holds the GPIB switch, the data and pulse-program
// folders, the window's place, the list of recently used pulse programs,
// the plot styles of the acquisition and process displays, and the choice
// of the USB and GPIB backends.
//
// A missing file, a missing key or a value that does not parse gives the
// default; the program starts normally and writes the file at its next
// normal exit. Writing goes into the table that was read, so keys of other
// versions and history entries beyond the new count stay as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/iniFile.h"
#include "data/FIDUnit.h"
#include "experiment/acquisition/appState.h"
#include "gpib/gpibSettings.h"
#include "link/usbDrivers.h"

namespace mirvale {

// The history list shows at most this many pulse programs.
constexpr std::size_t maxHistory = 20;

// Outer position and size of the main window, pixels.
struct TWindowPlacement {
  std::int32_t left = 194;
  std::int32_t top = 110;
  std::int32_t width = 1046;
  std::int32_t height = 838;
};

// The two displays differ only in the cursor pen width, which is kept and
// written back but never reaches the plot.
TPlotStyle defaultAcqStyle();
TPlotStyle defaultProcStyle();

struct TConfiguration {
  std::uint16_t useGPIB = 0;  // 1: the GPIB instrument is used
  // [MISC] memoryLimitMB: the memory a data-process operation may take,
  // in MB; 0 (the default, not written) for the memory the machine has.
  std::uint64_t memoryLimitMB = 0;
  std::string dataFilePath;   // data directory
  std::string ppgFolder;      // folder of the pulse-program dialogs
  TWindowPlacement window;
  std::vector<std::string> editorHistory;  // full names, most recent first
  TPlotStyle acqStyle = defaultAcqStyle();
  TPlotStyle procStyle = defaultProcStyle();
  TLinkSettings link;
  TGPIBSettings gpib;
};

// The folder the program's folders start in: the user's home folder (the
// current folder when there is none), with its trailing separator. The
// pulse-program dialogs start there.
std::string defaultDataFolder();
// The data folder of a first start: the subfolder mirvaleNMR/Untitled of
// that folder, created by the first save.
std::string defaultDataFilePath(const std::string& defaultFolder);

TConfiguration defaultConfiguration(const std::string& defaultFolder);
// Reads every key; history entries whose file does not exist are dropped.
// A value that does not parse or lies outside its range gives the default
// and a warning that names the key and the value.
TConfiguration readConfiguration(const TIniFile& nmrIni, const std::string& defaultFolder,
                                 std::vector<std::string>* warnings = nullptr);
// Writes every key in the order of the file: MISC, FILE, WINDOW, HISTORY,
// STYLE_ACQ, STYLE_PROC, then USB and GPIB.
void writeConfiguration(TIniFile& nmrIni, const TConfiguration& config);

// Reads the file into nmrIni (kept for the write at exit) and the settings
// from it. A missing file gives every default.
TConfiguration loadConfiguration(const std::string& iniFileName, TIniFile& nmrIni,
                                 const std::string& defaultFolder = defaultDataFolder(),
                                 std::vector<std::string>* warnings = nullptr);
// Writes the settings into nmrIni and saves it atomically to the file it
// was read from, creating the folder when needed.
bool saveConfiguration(const TConfiguration& config, TIniFile& nmrIni, std::string* error = nullptr);

// The base name of data files: the text after the last separator of the
// data path ("/", or "\" of a path written on Windows); empty when the path
// ends with one; the whole text when it has none.
std::string dataFileName(const std::string& dataFilePath);
// A history entry as the list shows it: the file name, two blanks, and the
// folder with its trailing separator in parentheses.
std::string historyCaption(const std::string& fileName);

// Where nmr.ini lies: beside the program when that folder is writable,
// otherwise in the user's configuration folder ($XDG_CONFIG_HOME/mirvaleNMR,
// or ~/.config/mirvaleNMR when that is not set or not absolute).
std::string chooseIniFileName(const std::string& executableFolder, bool executableFolderWritable,
                              const std::string& xdgConfigHome, const std::string& home);
// The same for this process.
std::string nmrIniFileName();

// Where "Get current FID" writes temporaryFID.sm2d: beside the program when
// nmr.ini lies there too, otherwise in the user's cache folder
// ($XDG_CACHE_HOME/mirvaleNMR, or ~/.cache/mirvaleNMR when that is not set
// or not absolute). The file is a scratch copy of the latest acquisition,
// as large as the data, and nothing to back up or keep with the settings.
std::string chooseTemporaryFIDFolder(const std::string& executableFolder, bool executableFolderWritable,
                                     const std::string& xdgCacheHome, const std::string& home);
// The same for this process.
std::string temporaryFIDFolder();

// Give the plot's view the style and return the record the plot then
// redraws: the acquisition plot its last record, the process plot the one
// it shows; nothing for an empty set.
std::optional<std::uint32_t> applyAcqStyle(const TPlotStyle& acqStyle, TPlotView& acqView, const TFID_2D& acqData);
std::optional<std::uint32_t> applyProcStyle(const TPlotStyle& procStyle, TPlotView& procView,
                                            const TFID_2D& procData);

}  // namespace mirvale
