// The array of an arrayed data set: which variables were stepped from FID to
// FID, in which unit, and their value at every step. It comes from the
// experiment folder a run wrote (the experiment file and the acquisition
// parameter file beside the data) or from the keys a processed pair's
// parameter file keeps it in, so that a transposed curve can be drawn and
// fitted against the variable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>


namespace mirvale {

struct TArrayedVariable {
  // As the pulse program names it (upper case).
  std::string name;
  // "ns", "us", "ms" or "s" for a time variable, empty for any other.
  std::string unit;
  // Linear (initial value + step) or a list of values.
  bool linear = true;
  // One value per array step, in `unit`.
  std::vector<double> values;
};

struct TDataArray {
  // In the order in which they were arrayed; they share one length.
  std::vector<TArrayedVariable> variables;
  // False: step j of the array is FID j. True: the set has been transposed,
  // and step j is point j of every FID.
  bool alongPoints = false;

  bool empty() const { return variables.empty(); }
  std::size_t length() const { return variables.empty() ? 0 : variables.front().values.size(); }
  // Whether the array still fits a set of `fids` FIDs of `al` points: an
  // operation that changed the stepped dimension leaves it without meaning.
  bool fits(std::uint32_t fids, std::uint32_t al) const;
  // "TAU (ms)" for variable i, "POWER" for one without a unit.
  std::string axisLabel(std::size_t i = 0) const;
};

// The keys the processed-data writer adds to the parameter file, one
// variable after the other: "array=NAME", "arrayUnit=", "arrayKind=linear"
// or "random", "arrayValues=" with the values separated by spaces, and
// "arrayAlong=points" for a transposed set. Nothing for an empty array.
std::vector<std::string> arrayParameterLines(const TDataArray& array);

// Reads those keys from the lines of a parameter file; an empty array when
// there are none. False with the reason for keys that do not read (a value
// that is not a number, variables of different lengths).
bool readArrayParameterLines(const std::vector<std::string>& lines, TDataArray& array, std::string& why);

// The array of a data pair that a run wrote (an acquisition parameter file,
// with its "Array(s):" lines; nothing for any other): the experiment file (".exp")
// beside `parameterFile` whose data file name is the pair's base name (or
// the only one there) gives the variables and their values, and the
// acquisition parameter file's lines (`parameterLines`: "Variables:" and
// "Array(s):") tell which are time variables. Without an experiment file
// the "Array(s):" lines alone give the array. Time values are shown in the
// unit that keeps the largest of them between 1 and 1000 (10000 us … 590000
// us become 10 … 590 ms). An empty array for a set without one.
// An experiment run with NST FIDs per acquisition (its "2DAcquisition")
// gives each value NST times.
TDataArray arrayOfExperimentFolder(const std::string& parameterFile, const std::vector<std::string>& parameterLines);

// Time values (in us, `time`) into the unit of their size; every value
// repeated for each of the `fidsPerStep` FIDs of its step.
void settleArrayValues(TArrayedVariable& v, bool time, std::uint32_t fidsPerStep);

}  // namespace mirvale
