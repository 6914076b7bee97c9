#include "process/recipe.h"

#include <optional>

#include "common/numberText.h"
#include "common/textFile.h"

namespace mirvale {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::vector<std::string> splitParams(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = s.find(',', start);
    out.push_back(trimBlanks(s.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// The shortest text that reads back as exactly this 64-bit value.
std::string exactText(double x) {
  for (int digits = 15; digits <= 17; ++digits) {
    const std::string t = formatGeneral(x, digits);
    const auto back = parseNumber(t);
    if (back && *back == x) return t;
  }
  return formatGeneral(x, 17);
}

// The shortest text that reads back as exactly this 32-bit value.
std::string exactText(float x) {
  for (int digits = 6; digits <= 9; ++digits) {
    const std::string t = formatGeneral(x, digits);
    const auto back = parseNumber(t);
    if (back && static_cast<float>(*back) == x) return t;
  }
  return formatGeneral(x, 9);
}

std::string fileIn(const std::string& baseDir, const std::string& file) {
  if (baseDir.empty() || file.empty() || file[0] == '/') return file;
  return baseDir + (baseDir.back() == '/' ? "" : "/") + file;
}

using TBuild = std::function<TCommandRequest(const TFID_2D&)>;

TBuild fixed(TCommandRequest (*make)()) {
  return [make](const TFID_2D&) { return make(); };
}

template <typename TElement>
TBuild element() {
  return [](const TFID_2D&) { return elementCommand(std::make_unique<TElement>()); };
}

}  // namespace

bool parseRecipeLine(std::string_view line, const std::string& baseDir, TRecipeStep& step, std::string& message) {
  const std::string text = trimBlanks(line);
  step.text = text;
  const std::size_t cut = text.find_first_of(":,");
  const std::string name = lower(trimBlanks(std::string_view(text).substr(0, cut)));
  const std::string rest = cut == std::string::npos ? std::string() : text.substr(cut + 1);
  const bool hasParams = cut != std::string::npos;
  const std::vector<std::string> params = hasParams ? splitParams(rest) : std::vector<std::string>{};

  const auto wantCount = [&](std::size_t n) {
    if (params.size() == n) return true;
    message = "\"" + name + "\" takes " + (n == 0 ? std::string("no parameters") : std::to_string(n) + " parameter(s)");
    return false;
  };
  const auto wantWhole = [&](const std::string& p) {
    const auto v = parseInteger(p);
    if (v && *v >= 0) return true;
    message = "\"" + p + "\" is not a whole number";
    return false;
  };
  const auto wantNumber = [&](const std::string& p) {
    if (parseNumber(p)) return true;
    message = "\"" + p + "\" is not a number";
    return false;
  };

  if (name == "fft" || name == "ifft" || name == "flatten" || name == "transpose" || name == "average" ||
      name == "absaverage" || name == "crosscorr" || name == "householder" || name == "ihouseholder") {
    if (!wantCount(0)) return false;
    if (name == "fft") step.request = fixed(&fftCommand);
    if (name == "ifft") step.request = fixed(&inverseFFTCommand);
    if (name == "flatten") step.request = fixed(&flattenCommand);
    if (name == "transpose") step.request = fixed(&transposeCommand);
    if (name == "average") step.request = [](const TFID_2D&) { return averageCommand(false); };
    if (name == "absaverage") step.request = [](const TFID_2D&) { return averageCommand(true); };
    if (name == "crosscorr") step.request = fixed(&crossCorrelationCommand);
    if (name == "householder") step.request = element<THausholder>();
    if (name == "ihouseholder") step.request = element<TinverseHausholder>();
    return true;
  }
  if (name == "cuthead" || name == "cuttail" || name == "dcoffset" || name == "pivot") {
    if (!wantCount(1) || !wantWhole(params[0])) return false;
    const std::string p = params[0];
    if (name == "cuthead") step.request = [p](const TFID_2D&) { return cutHeadCommand(p); };
    if (name == "cuttail") step.request = [p](const TFID_2D&) { return cutTailCommand(p); };
    if (name == "dcoffset") step.request = [p](const TFID_2D&) { return dcOffsetCutCommand(p); };
    if (name == "pivot") step.request = [p](const TFID_2D&) { return pivotCommand(p); };
    return true;
  }
  if (name == "zerofill") {
    if (params.empty() || params.size() > 2) {
      message = "\"zerofill\" takes the number of points and optionally \"prepend\" or \"append\"";
      return false;
    }
    if (!wantWhole(params[0])) return false;
    TZeroFillMode mode = TZeroFillMode::zfAppend;
    if (params.size() == 2) {
      const std::string d = lower(params[1]);
      if (d == "prepend") {
        mode = TZeroFillMode::zfPrepend;
      } else if (d != "append") {
        message = "\"" + params[1] + "\" is neither \"prepend\" nor \"append\"";
        return false;
      }
    }
    const std::string p = params[0];
    step.request = [p, mode](const TFID_2D&) { return zeroFillCommand(p, mode); };
    return true;
  }
  if (name == "phase0" || name == "phase1" || name == "lt" || name == "ilt" || name == "mul" || name == "div") {
    if (!wantCount(1) || !wantNumber(params[0])) return false;
    const std::string p = params[0];
    if (name == "phase0") {
      const double deg = *parseNumber(p);
      step.request = [deg](const TFID_2D&) { return phase0Command(deg); };
    }
    if (name == "phase1") step.request = [p](const TFID_2D&) { return phase1Command(p); };
    if (name == "lt") step.request = [p](const TFID_2D&) { return laplaceCommand(p, false); };
    if (name == "ilt") step.request = [p](const TFID_2D&) { return laplaceCommand(p, true); };
    if (name == "mul") step.request = [p](const TFID_2D&) { return multiplyScalarCommand(p); };
    if (name == "div") step.request = [p](const TFID_2D&) { return divideScalarCommand(p); };
    return true;
  }
  if (name == "baseline") {
    if (!wantCount(6)) return false;
    if (!wantWhole(params[0]) || !wantNumber(params[1]) || !wantNumber(params[2]) || !wantWhole(params[3]) ||
        !wantNumber(params[4]) || !wantNumber(params[5])) {
      return false;
    }
    const std::vector<std::string> p = params;
    step.request = [p](const TFID_2D& set) { return baselineCommand(p[0], p[1], p[2], p[3], p[4], p[5], set.al()); };
    return true;
  }
  if (name == "extrapolate") {
    if (!wantCount(2) || !wantWhole(params[0]) || !wantWhole(params[1])) return false;
    const std::string add = params[0];
    const std::string average = params[1];
    step.request = [add, average](const TFID_2D&) { return extrapolateCommand(add, average); };
    return true;
  }
  if (name == "apodize") {
    if (!wantCount(2) || !wantNumber(params[1])) return false;
    const std::string t = lower(params[0]);
    TapodizationType type = TapodizationType::Gaussian;
    if (t == "lorenzian" || t == "lorentzian") {
      type = TapodizationType::Lorenzian;
    } else if (t == "sinc") {
      type = TapodizationType::Sinc;
    } else if (t != "gaussian") {
      message = "\"" + params[0] + "\" is not gaussian, lorenzian or sinc";
      return false;
    }
    const std::string w = params[1];
    step.request = [w, type](const TFID_2D&) { return apodizationCommand(w, type); };
    return true;
  }
  if (name == "add" || name == "sub" || name == "join" || name == "mulfile" || name == "divfile") {
    const bool weighted = name == "add" || name == "sub" || name == "join";
    std::string file = trimBlanks(rest);
    std::string weight = "1";
    // The weight is the text after the last comma when that is a number, so
    // that a file name with a comma still reads.
    const std::size_t comma = file.rfind(',');
    if (weighted && comma != std::string::npos && parseNumber(file.substr(comma + 1))) {
      weight = trimBlanks(file.substr(comma + 1));
      file = trimBlanks(file.substr(0, comma));
    }
    if (!hasParams || file.empty()) {
      message = "\"" + name + "\" needs a file name";
      return false;
    }
    TProcessMode mode = TProcessMode::AddFID;
    if (name == "sub") mode = TProcessMode::subtractFID;
    if (name == "join") mode = TProcessMode::JoinFID;
    if (name == "mulfile") mode = TProcessMode::multiplyFID;
    if (name == "divfile") mode = TProcessMode::divideFID;
    const std::string path = fileIn(baseDir, file);
    step.request = [mode, weight, path](const TFID_2D&) { return fileOperationCommand(mode, weight, path); };
    return true;
  }
  if (name == "covariance") {
    bool hyper = false;
    bool inner = false;
    for (const std::string& p : params) {
      const std::string o = lower(p);
      if (o == "hyper") {
        hyper = true;
      } else if (o == "inner") {
        inner = true;
      } else if (o != "real") {
        message = "\"" + p + "\" is not hyper, real or inner";
        return false;
      }
    }
    step.request = [hyper, inner](const TFID_2D&) { return covarianceCommand(hyper, inner); };
    return true;
  }
  if (name == "pcw") {
    if (!wantCount(1)) return false;
    if (lower(params[0]) == "soft") {
      step.request = [](const TFID_2D&) { return phaseCovarianceCommand(true, ""); };
      return true;
    }
    if (!wantNumber(params[0])) return false;
    const std::string p = params[0];
    step.request = [p](const TFID_2D&) { return phaseCovarianceCommand(false, p); };
    return true;
  }
  message = name.empty() ? std::string("no operation name") : "unknown operation \"" + name + "\"";
  return false;
}

TRecipe parseRecipe(const std::vector<std::string>& lines, const std::string& baseDir) {
  TRecipe recipe;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string text = trimBlanks(lines[i]);
    if (text.empty() || text[0] == '#') continue;
    TRecipeStep step;
    std::string message;
    if (!parseRecipeLine(text, baseDir, step, message)) {
      recipe.ok = false;
      recipe.message = "line " + std::to_string(i + 1) + ": " + message;
      recipe.steps.clear();
      return recipe;
    }
    step.lineNumber = i + 1;
    recipe.steps.push_back(std::move(step));
  }
  return recipe;
}

std::string recipeLine(const TProcessElement& e) {
  switch (e.Mode()) {
    case TProcessMode::cutHead: return "cuthead:" + std::to_string(static_cast<const TFIDCutHead&>(e).points());
    case TProcessMode::cutTail: return "cuttail:" + std::to_string(static_cast<const TFIDCutTail&>(e).points());
    case TProcessMode::phaseZero: return "phase0:" + exactText(static_cast<const TFIDPhase0&>(e).angle());
    case TProcessMode::ZeroFill: {
      const auto& z = static_cast<const TFIDZeroFill&>(e);
      return "zerofill:" + std::to_string(z.points()) + (z.zeroFillMode == TZeroFillMode::zfPrepend ? ",prepend" : "");
    }
    case TProcessMode::FFT: return "fft";
    case TProcessMode::Pivot: return "pivot:" + std::to_string(static_cast<const TPivot&>(e).point());
    case TProcessMode::phaseFirst: return "phase1:" + exactText(static_cast<const TFIDPhase1&>(e).angle());
    case TProcessMode::IFFT: return "ifft";
    case TProcessMode::DCOffsetCut: return "dcoffset:" + std::to_string(static_cast<const TFIDdcOffsetCut&>(e).points());
    case TProcessMode::linearBaselineCorrection: {
      const auto& b = static_cast<const TFIDlinearBaselineCorrection&>(e);
      return "baseline:" + std::to_string(b.x1()) + "," + exactText(b.y1Re()) + "," + exactText(b.y1Im()) + "," +
             std::to_string(b.x2()) + "," + exactText(b.y2Re()) + "," + exactText(b.y2Im());
    }
    case TProcessMode::LT: return "lt:" + exactText(static_cast<const TFIDLT&>(e).a());
    case TProcessMode::ILT: return "ilt:" + exactText(static_cast<const TFIDILT&>(e).a());
    case TProcessMode::AddFID: {
      const auto& f = static_cast<const TFIDAddFID&>(e);
      return "add:" + f.datFilename() + "," + exactText(f.weight());
    }
    case TProcessMode::subtractFID: {
      const auto& f = static_cast<const TFIDSubtractFID&>(e);
      return "sub:" + f.datFilename() + "," + exactText(f.weight());
    }
    case TProcessMode::multiplyFID: return "mulfile:" + static_cast<const TFIDMultiplyFID&>(e).datFilename();
    case TProcessMode::divideFID: return "divfile:" + static_cast<const TFIDDivideFID&>(e).datFilename();
    case TProcessMode::JoinFID: {
      const auto& f = static_cast<const TFIDJoinFID&>(e);
      return "join:" + f.datFilename() + "," + exactText(f.weight());
    }
    case TProcessMode::Flatten: return "flatten";
    case TProcessMode::Transpose: return "transpose";
    case TProcessMode::averageOverT1: return "average";
    case TProcessMode::absAverageOverT1: return "absaverage";
    case TProcessMode::Covariance: {
      const auto& c = static_cast<const TCovariance&>(e);
      std::string line = "covariance";
      if (c.covarianceMode == TCovarianceMode::cvHyperComplex) line += ":hyper";
      if (c.innerProductQ) line += c.covarianceMode == TCovarianceMode::cvHyperComplex ? ",inner" : ":inner";
      return line;
    }
    case TProcessMode::CrossCorrelation: return "crosscorr";
    case TProcessMode::phaseCovarianceWeighting: {
      const auto& p = static_cast<const TPCW&>(e);
      return p.softwarePhaseIncrement ? std::string("pcw:soft") : "pcw:" + exactText(p.phaseIncrementDeg);
    }
    case TProcessMode::extrapolate: {
      const auto& x = static_cast<const TFIDExtrapolate&>(e);
      return "extrapolate:" + std::to_string(x.addPoints()) + "," + std::to_string(x.averagePoints());
    }
    case TProcessMode::apodization: {
      const auto& a = static_cast<const TFIDApodization&>(e);
      const char* type = "gaussian";
      if (a.apType() == TapodizationType::Lorenzian) type = "lorenzian";
      if (a.apType() == TapodizationType::Sinc) type = "sinc";
      return std::string("apodize:") + type + "," + exactText(a.width());
    }
    case TProcessMode::multiplyScalar: return "mul:" + exactText(static_cast<const TFIDMultiplyScalar&>(e).scalar());
    case TProcessMode::divideScalar: return "div:" + exactText(static_cast<const TFIDDivideScalar&>(e).scalar());
    case TProcessMode::Hausholder: return "householder";
    case TProcessMode::inverseHausholder: return "ihouseholder";
  }
  return {};
}

std::vector<std::string> recipeLines(const TProcessOperations& operations) {
  std::vector<std::string> lines;
  for (std::uint32_t i = 0; i < operations.Count(); ++i) lines.push_back(recipeLine(operations.Items(i)));
  return lines;
}

}  // namespace mirvale
