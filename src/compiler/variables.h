// The variable table of a compiled pulse program: every named value, the
// places in the compiled tables that carry it (per rf channel), and the
// one-dimensional arrays an arrayed acquisition steps through.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/exactDecimal.h"

namespace mirvale {

enum class TType { TimeVariable, LoopVariable, NAVariable, ampVariable, phaseVariable, intVariable, freqVariable };
enum class TUnitOfTime { nanoSeconds, microSeconds, milliSeconds, Seconds, noUnit };
enum class TKindOfArray { Fixed, Linear, Random };

// Factor from a time unit to microseconds, and its letter.
double unitFactor(TUnitOfTime u);
std::string unitLetter(TUnitOfTime u);
// The power of ten from a time unit to microseconds (-3 for n … 6 for s).
int unitPowerOfTen(TUnitOfTime u);

class TVariable {
 public:
  explicit TVariable(int nch);
  TVariable(int nch, const std::string& s);

  int channels() const { return FNOfChannels; }
  // Number of uses on channel k (0-based).
  int Count(int k) const;
  int whereIs(int k, int m) const;
  int gateIndex(int k, int m) const;
  std::int8_t psAD9858(int k, int m) const;
  // Records a use on channel k (0-based) at line `line`, carried by gate
  // `gate` (-1: a timing or count field); frequency words also give their
  // profile select.
  void addUse(int k, int line, int gate);
  void addFrequencyUse(int k, int line, int gate, std::int8_t ps);

  int arrayLength() const { return FarrayLength; }
  void setarrayLength(int k);
  double Min() const { return FMin; }
  double Max() const { return FMax; }
  void setLimits(double mn, double mx) {
    FMin = mn;
    FMax = mx;
  }
  // A duration as the user reads it: its number in `unit`, and the unit.
  void setShownTime(double numeric, TUnitOfTime unit) {
    Numeric = numeric;
    unitOfTime = unit;
    unitOfTimeString = unitLetter(unit);
  }

  std::string Name;
  std::string Caption;
  double Value = 0;
  TKindOfArray kindOfArray = TKindOfArray::Fixed;
  std::vector<double> ArrayedValues;
  TType typeOfVar = TType::TimeVariable;
  double Numeric = 0;
  TUnitOfTime unitOfTime = TUnitOfTime::noUnit;
  std::string unitOfTimeString;
  int declarationPosition = -1;
  // Where the declared value stands in the source (1-based line and
  // column of its first and last character; line 0 when not known), so a
  // saved copy can change the value and keep every other character.
  struct TSourceSpan {
    int line = 0, column = 0, endLine = 0, endColumn = 0;
  };
  TSourceSpan valueSpan;
  bool updated = false;
  // The value exactly as declared (µs for durations), when it was read from
  // the source; Value is its nearest binary number.
  std::optional<TDecimal> exactValue;
  double initialValue = 0;
  double increment = 0;

 private:
  int FNOfChannels;
  std::vector<int> FNOfWhereIs;
  std::vector<std::vector<int>> FWhereIs;
  std::vector<std::vector<std::int8_t>> FPSAD9858;
  std::vector<std::vector<int>> FGateIndex;
  int FarrayLength = 1;
  double FMin = 0;
  double FMax = 0;
};

class TVariables {
 public:
  explicit TVariables(int nch) : FNOfChannels(nch) {}
  TVariables(const TVariables&) = delete;
  TVariables& operator=(const TVariables&) = delete;

  int count() const { return static_cast<int>(Variable.size()); }
  int NOfArray() const { return FNOfArray; }
  void setNOfArray(int k) { FNOfArray = k; }
  int arrayLength() const { return FArrayLength; }
  void setArrayLength(int k);

  // Adds (or retypes) the variable named s and gives it the limits of type t.
  TVariable& add(const std::string& s, TType t);
  bool defined(const std::string& s) const { return index(s) >= 0; }
  int index(const std::string& s) const;
  TVariable* find(const std::string& s);
  const TVariable* find(const std::string& s) const;

  std::vector<std::unique_ptr<TVariable>> Variable;
  std::vector<int> arrayedVariableIndex;

 private:
  int FNOfChannels;
  int FNOfArray = 0;
  int FArrayLength = 0;
  // Where each name stands in Variable, for the first FIndexed entries: a
  // program of 100 000 declarations looks names up once per statement.
  mutable std::unordered_map<std::string, int> FIndex;
  mutable std::size_t FIndexed = 0;
};

}  // namespace mirvale
