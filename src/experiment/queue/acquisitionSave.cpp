#include <filesystem>

#include "common/numberText.h"
#include "data/dataFileIo.h"
#include "data/dataFiles.h"
#include "experiment/queue/acquisitionSave.h"

namespace fs = std::filesystem;

namespace mirvale {

using namespace dataFileIo;

namespace {

// "NAME (caption) = value": a time variable shows the number and unit as
// declared, every other type its value.
std::string variableLine(const TVariable& v) {
  std::string line = v.Name + " (" + v.Caption + ") = ";
  if (v.typeOfVar == TType::TimeVariable) return line + formatNumber(v.Numeric) + v.unitOfTimeString;
  return line + formatNumber(v.Value);
}

// "NAME: 3 values ( 10 20 30 )", values in the internal unit.
std::string arrayLine(const TVariable& v) {
  std::string line = v.Name + ": " + std::to_string(v.arrayLength()) + " values ( ";
  const std::size_t n = std::min(v.ArrayedValues.size(), static_cast<std::size_t>(std::max(v.arrayLength(), 0)));
  for (std::size_t i = 0; i < n; ++i) line += formatNumber(v.ArrayedValues[i]) + " ";
  return line + ")";
}

}  // namespace

TFileStatus acquisitionParameterLines(const TVariables& variables, const std::string& carrierFrequencyText,
                                      std::vector<std::string>& lines) {
  const TVariable* al = variables.find("AL");
  const TVariable* dw = variables.find("DW");
  if (!al || !dw) return TFileStatus::failure("The compiled program has no AL or DW variable to save.");
  lines.clear();
  lines.push_back("point=" + formatNumber(roundHalfEven(al->Numeric)));
  // DW's value in microseconds: its Numeric is the number as declared, which
  // is the same for "u" but would be off by 1000 for a DW written in "n".
  lines.push_back("dw=" + formatNumber(static_cast<float>(dw->Value)));
  lines.push_back("sf1=" + carrierFrequencyText);
  lines.emplace_back();
  lines.emplace_back("Variables:");
  for (const auto& v : variables.Variable) lines.push_back(variableLine(*v));
  lines.emplace_back();
  lines.emplace_back("Array(s):");
  if (variables.arrayedVariableIndex.empty()) {
    lines.emplace_back("no array");
    return TFileStatus::success();
  }
  for (int index : variables.arrayedVariableIndex) {
    if (index < 0 || index >= variables.count()) continue;
    lines.push_back(arrayLine(*variables.Variable[static_cast<std::size_t>(index)]));
  }
  return TFileStatus::success();
}

TFileStatus saveAcquisitionData(const TFID_2D& acqData, const TAcquisitionSave& what, std::string* infoLine) {
  if (!what.variables) return TFileStatus::failure("There is no compiled program whose variables could be saved.");
  std::string dir = what.dir;
  if (!dir.empty() && dir.back() != '/') dir += '/';
  if (!dir.empty()) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return TFileStatus::failure("Cannot create the folder \"" + dir + "\": " + ec.message());
  }
  std::vector<std::string> lines;
  if (auto s = acquisitionParameterLines(*what.variables, what.carrierFrequencyText, lines); !s) return s;
  if (what.scansExpected > 0 && !acqData.repeatScan) {
    bool fewer = false;
    std::string held;
    for (std::uint32_t k = 0; k < acqData.length_2D(); ++k) {
      const std::int32_t na = acqData.FID(k).actualNA;
      fewer = fewer || na < static_cast<std::int64_t>(what.scansExpected);
      held += (k ? "," : "") + std::to_string(na);
    }
    // After the three keys, before the variables.
    if (fewer) lines.insert(lines.begin() + std::min<std::ptrdiff_t>(3, static_cast<std::ptrdiff_t>(lines.size())), "scans=" + held);
  }
  if (auto s = writeLines(dir + what.baseName + ".sm2p", lines); !s) return s;

  const std::string dataPath = dir + what.baseName + ".sm2d";
  TFileStatus status;
  if (what.dataSaving) {
    // The receive thread starts no new transfer while the flag is set. It
    // stays set a little after the write, so that a transfer the thread had
    // already begun does not follow straight on; the main thread goes on
    // meanwhile and a later step clears it.
    std::atomic<bool>* flag = what.dataSaving;
    flag->store(true);
    status = acqData.SaveToFile(dataPath);
    if (what.later) {
      what.later(kDataSavingHoldMs, [flag] { flag->store(false); });
    } else {
      flag->store(false);
    }
  } else {
    status = acqData.SaveToFile(dataPath);
  }
  if (status && infoLine) *infoLine = savedAtLine(what.baseName, currentDateTime());
  return status;
}

TDataArray arrayOfVariables(const TVariables& variables, std::uint32_t fidsPerStep) {
  TDataArray array;
  std::size_t length = 0;
  for (int index : variables.arrayedVariableIndex) {
    if (index < 0 || index >= variables.count()) return TDataArray{};
    const TVariable& variable = *variables.Variable[static_cast<std::size_t>(index)];
    TArrayedVariable v;
    v.name = variable.Name;
    v.linear = variable.kindOfArray == TKindOfArray::Linear;
    const std::size_t n = std::min(variable.ArrayedValues.size(),
                                   static_cast<std::size_t>(std::max(variables.arrayLength(), 0)));
    v.values.assign(variable.ArrayedValues.begin(), variable.ArrayedValues.begin() + static_cast<std::ptrdiff_t>(n));
    if (v.values.empty() || (!array.empty() && v.values.size() != length)) return {};
    length = v.values.size();
    settleArrayValues(v, variable.typeOfVar == TType::TimeVariable, fidsPerStep);
    array.variables.push_back(std::move(v));
  }
  return array;
}

}  // namespace mirvale
