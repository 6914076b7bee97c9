/*
 * Records where each variable is used and finds variables by name. The uses lie in per-channel
 * lists filled in step, so position m gives the line and the gate of the same use; the run-time
 * patches read them back by channel and m, passing c - 1 because channels count from 0 here. Names
 * resolve through an index that catches up with the table on lookup.
 */
#include "compiler/variables.h"

namespace mirvale {

double unitFactor(TUnitOfTime u) {
  switch (u) {
    case TUnitOfTime::nanoSeconds: return 0.001;
    case TUnitOfTime::milliSeconds: return 1000.0;
    case TUnitOfTime::Seconds: return 1000000.0;
    default: return 1.0;
  }
}

// Must agree with unitFactor: timePatch checks the limits with the factor but takes the clock
// counts from this exponent, so 2 ms has to be 2000 us by both.
int unitPowerOfTen(TUnitOfTime u) {
  switch (u) {
    case TUnitOfTime::nanoSeconds: return -3;
    case TUnitOfTime::milliSeconds: return 3;
    case TUnitOfTime::Seconds: return 6;
    default: return 0;
  }
}

std::string unitLetter(TUnitOfTime u) {
  switch (u) {
    case TUnitOfTime::nanoSeconds: return "n";
    case TUnitOfTime::microSeconds: return "u";
    case TUnitOfTime::milliSeconds: return "m";
    case TUnitOfTime::Seconds: return "s";
    default: return "";
  }
}

TVariable::TVariable(int nch)
    : ArrayedValues(1, 0.0),
      FNOfChannels(nch),
      FNOfWhereIs(static_cast<size_t>(nch), 0),
      FWhereIs(static_cast<size_t>(nch)),
      FPSAD9858(static_cast<size_t>(nch)),
      FGateIndex(static_cast<size_t>(nch)) {}

TVariable::TVariable(int nch, const std::string& s) : TVariable(nch) { Name = s; }

int TVariable::Count(int k) const {
  return k >= 0 && k < FNOfChannels ? FNOfWhereIs[static_cast<size_t>(k)] : 0;
}

int TVariable::whereIs(int k, int m) const {
  if (m < 0 || m >= Count(k)) return -1;
  return FWhereIs[static_cast<size_t>(k)][static_cast<size_t>(m)];
}

// The -1 for a use out of range is also what a timing or count field stores, so check m against
// Count first.
int TVariable::gateIndex(int k, int m) const {
  if (m < 0 || m >= Count(k)) return -1;
  return FGateIndex[static_cast<size_t>(k)][static_cast<size_t>(m)];
}

// Tested against its own list, which only addFrequencyUse lengthens and which may be shorter than
// Count; a missing entry reads 0, since -1 selects the single-tone register.
std::int8_t TVariable::psAD9858(int k, int m) const {
  if (k < 0 || k >= FNOfChannels || m < 0) return 0;
  const auto& ps = FPSAD9858[static_cast<size_t>(k)];
  return static_cast<size_t>(m) < ps.size() ? ps[static_cast<size_t>(m)] : 0;
}

void TVariable::addUse(int k, int line, int gate) {
  if (k < 0 || k >= FNOfChannels) return;
  auto c = static_cast<size_t>(k);
  ++FNOfWhereIs[c];
  FWhereIs[c].push_back(line);
  FGateIndex[c].push_back(gate);
}

void TVariable::addFrequencyUse(int k, int line, int gate, std::int8_t ps) {
  if (k < 0 || k >= FNOfChannels) return;
  addUse(k, line, gate);
  auto& list = FPSAD9858[static_cast<size_t>(k)];
  // Plain uses recorded earlier get profile 0, keeping positions aligned: two of them, then a
  // frequency use with ps 2, give {0, 0, 2}.
  list.resize(FWhereIs[static_cast<size_t>(k)].size(), 0);
  list.back() = ps;
}

void TVariable::setarrayLength(int k) {
  if (k < 0) k = 0;
  FarrayLength = k;
  ArrayedValues.resize(static_cast<size_t>(k), 0.0);
}

void TVariables::setArrayLength(int k) {
  FArrayLength = k;
  for (auto& v : Variable) v->setarrayLength(k);
}

// An existing variable keeps its value and uses. The reference survives later additions because
// the table holds pointers.
TVariable& TVariables::add(const std::string& s, TType t) {
  TVariable* v = find(s);
  if (!v) {
    Variable.push_back(std::make_unique<TVariable>(FNOfChannels, s));
    v = Variable.back().get();
    v->setarrayLength(FArrayLength);
  }
  v->typeOfVar = t;
  switch (t) {
    // In microseconds: 25 ns to 10000 s.
    case TType::TimeVariable: v->setLimits(0.025, 1e10); break;
    case TType::LoopVariable: v->setLimits(1, 65535); break;
    case TType::NAVariable: v->setLimits(1, 4294967295.0); break;
    case TType::ampVariable: v->setLimits(0, 100); break;
    case TType::intVariable: v->setLimits(-2147483647.0, 2147483647.0); break;
    // Limits stay as they were, 0 and 0 for a new variable; gatePatch and frequencyPatch do not
    // test them for these types.
    case TType::phaseVariable:
    case TType::freqVariable: break;
  }
  return *v;
}

int TVariables::index(const std::string& s) const {
  // Variable is open to its users: an index that no longer matches the
  // table (entries removed or renamed) is built again.
  auto lookUp = [&]() -> int {
    if (FIndexed > Variable.size()) {
      FIndex.clear();
      FIndexed = 0;
    }
    // emplace keeps the first entry of a repeated name.
    for (; FIndexed < Variable.size(); ++FIndexed) FIndex.emplace(Variable[FIndexed]->Name, static_cast<int>(FIndexed));
    auto at = FIndex.find(s);
    return at == FIndex.end() ? -1 : at->second;
  };
  const int i = lookUp();
  if (i >= 0 && Variable[static_cast<std::size_t>(i)]->Name == s) return i;
  if (i < 0) return -1;
  FIndex.clear();
  FIndexed = 0;
  return lookUp();
}

TVariable* TVariables::find(const std::string& s) {
  int i = index(s);
  return i < 0 ? nullptr : Variable[static_cast<size_t>(i)].get();
}

const TVariable* TVariables::find(const std::string& s) const {
  int i = index(s);
  return i < 0 ? nullptr : Variable[static_cast<size_t>(i)].get();
}

}  // namespace mirvale
