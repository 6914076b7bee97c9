// The experiment file (".exp"): the acquisition settings and the arrays of
// one experiment as an INI text, and the pulse-program source rewritten
// with the values in use. Everything here is plain data and text, so the
// window, the job queue and the command line share one reader and writer.
#pragma once

#include <string>
#include <vector>

#include "common/iniFile.h"
#include "compiler/variables.h"
#include "data/dataFileStatus.h"

namespace mirvale {

struct TExperimentArray {
  std::string name;
  int tableIndex = -1;  // index in the variable table when written
  bool linear = true;
  double initialValue = 0;  // us for time variables
  double increment = 0;
  std::vector<double> values;  // Random only, arrayLength of them
};

// Everything an experiment file holds, in the units the file uses.
struct TExperimentRecord {
  bool automaticDataSave = false;
  bool createSubDirectory = false;
  bool saveTextFile = false;
  double carrierFrequencyMHz = 100;
  std::string fileName = "Untitled";      // base name of the data files
  std::string ppgFileName = "Default";    // in the experiment file's folder
  bool arrayEnabled = false;
  int arrayLength = 1;
  std::vector<TExperimentArray> arrays;  // in arrayedVariableIndex order
  double acquisitionPhaseDeg = 0;
  int acquisitionMode = 1;  // NST: 1 … 16
  bool moreThanOneScansPerSequence = false;
  int scansPerSequence = 1;
  bool spinNoise = false;
  bool transferEveryScan = true;
  int scansPerTransfer = 1;
  bool filterOn = true;
  bool filterAutomatic = true;
  double normalizedCutoff = 0.5;
};

// The shortest decimal text (at most 17 significant digits, "." as the
// decimal point on every locale) that reads back to exactly x.
std::string shortestNumber(double x);

// A name that the experiment's folder may hold: not empty, no path
// separator, not "." or "..", no line break, so that no name read from a
// file reaches outside it or breaks the file it is written into.
bool isPlainFileName(const std::string& name);

// The experiment file's text, its sections in the writer's fixed order.
// Refuses a record that the reader would refuse (names, lengths, counts),
// so a file we write always loads again.
TFileStatus experimentFileText(const TExperimentRecord& record, std::string& text);

// Reads and checks a whole experiment file before anyone applies it: a
// name with a path part, a number that does not parse or an inconsistent
// array fails the whole file with a message naming the file and the key.
// "File does not exist." when it is missing.
TFileStatus readExperimentFile(const std::string& path, TExperimentRecord& record);
// The same on the text of an experiment file already in memory; `path` is
// the file that messages name.
TFileStatus readExperimentText(const std::string& text, const std::string& path, TExperimentRecord& record);
TFileStatus readExperimentIni(const TIniFile& ini, const std::string& path, TExperimentRecord& record);

// The value text of a declaration as the compiler reads it back: "5u",
// "1024", "12.5". Empty for ACQTIME, which is derived.
std::string declaredValueText(const TVariable& v);

// The source with the value of every declaration replaced by the value in
// use; every other character (other commands on the line, declarations
// split over lines, comments, line ends) stays as it was. `original` is the
// file's text; when its lines are no longer the `compiled` ones (the file
// changed since the compile) the compiled lines are the base, with CR LF.
std::string updatedSourceText(const std::string& original, const std::vector<std::string>& compiled,
                              const TVariables& variables);

// The smallest n >= 1 for which dir + "/" + n names nothing yet (or only
// the remains of a save into it that never completed).
std::string nextFreeSubdirectory(const std::string& dir);

}  // namespace mirvale
