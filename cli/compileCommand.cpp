// mirvale compile: compiles a pulse program as the workspace's Compile does,
// optionally applies run-time variable updates, prints the per-channel
// listing and exports the per-channel files.
#include <memory>

#include "commands.h"
#include "common/numberText.h"
#include "common/textFile.h"
#include "compiler/ppgCompiler.h"

namespace mirvale {

namespace {

struct TSetting {
  std::string name;
  std::string valueText;
};

int usage(std::ostream& err, const std::string& why) {
  err << "mirvale compile: " << why << "\n";
  return 2;
}

std::string resultLine(size_t warnings) {
  if (warnings == 0) return "Compilation has been successful.";
  if (warnings == 1) return "Compilation has been successful, but please watch a warning message.";
  return "Compilation has been successful, but please watch " + std::to_string(warnings) + " warning messages.";
}

}  // namespace

int compileCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string program, exportBase;
  int channels = 3;
  bool listing = false;
  std::vector<TSetting> settings;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto needValue = [&](const char* option) -> const std::string* {
      if (i + 1 >= args.size()) return nullptr;
      (void)option;
      return &args[++i];
    };
    if (a == "--channels") {
      const std::string* v = needValue("--channels");
      auto n = v ? parseInteger(*v) : std::nullopt;
      if (!n || *n < 1 || *n > 3) return usage(err, "--channels takes a number of rf channels from 1 to 3");
      channels = static_cast<int>(*n);
    } else if (a == "--export") {
      const std::string* v = needValue("--export");
      if (!v || v->empty()) return usage(err, "--export takes a base file name");
      exportBase = *v;
    } else if (a == "--listing") {
      listing = true;
    } else if (a == "--set") {
      const std::string* v = needValue("--set");
      auto eq = v ? v->find('=') : std::string::npos;
      if (!v || eq == std::string::npos || eq == 0) return usage(err, "--set takes NAME=VALUE");
      settings.push_back({toUpperAscii(trimBlanks(v->substr(0, eq))), trimBlanks(v->substr(eq + 1))});
    } else if (!a.empty() && a[0] == '-') {
      return usage(err, "unknown option \"" + a + "\"");
    } else if (program.empty()) {
      program = a;
    } else {
      return usage(err, "more than one pulse program given");
    }
  }
  if (program.empty()) return usage(err, "no pulse program given");
  if (!fileExists(program)) {
    err << "mirvale compile: File \"" << program << "\" does not exist.\n";
    return 2;
  }

  auto ppg = std::make_unique<TnmrPPG>(channels, program);
  if (ppg->loadFromFile(program) != 0) {
    err << "mirvale compile: cannot read \"" << program << "\"\n";
    return 2;
  }
  ppg->compile();
  for (const auto& line : ppg->info) out << line << "\n";
  for (const auto& line : ppg->Warnings) out << line << "\n";
  if (!ppg->compiled) {
    for (const auto& line : ppg->Messages) out << line << "\n";
    return 1;
  }
  out << resultLine(ppg->Warnings.size()) << "\n";

  int status = 0;
  for (const TSetting& s : settings) {
    const TVariable* v = ppg->Variables.find(s.name);
    const bool isTime = v && v->typeOfVar == TType::TimeVariable;
    std::string number = s.valueText;
    TUnitOfTime unit = TUnitOfTime::noUnit;
    if (!number.empty()) {
      switch (number.back()) {
        case 'n': case 'N': unit = TUnitOfTime::nanoSeconds; break;
        case 'u': case 'U': unit = TUnitOfTime::microSeconds; break;
        case 'm': case 'M': unit = TUnitOfTime::milliSeconds; break;
        case 's': case 'S': unit = TUnitOfTime::Seconds; break;
        default: break;
      }
      if (unit != TUnitOfTime::noUnit) number.pop_back();
    }
    auto value = parseNumber(number);
    if (!value) return usage(err, "--set " + s.name + "=" + s.valueText + ": the value is not a number");
    if (isTime && unit == TUnitOfTime::noUnit)
      return usage(err, "--set " + s.name + "=" + s.valueText + ": a time value needs its unit letter (n, u, m or s)");
    if (v && !isTime && unit != TUnitOfTime::noUnit)
      return usage(err, "--set " + s.name + "=" + s.valueText + ": only time variables take a unit letter");
    if (isTime)
      ppg->updateVariable(s.name, *value, unit);
    else
      ppg->updateVariable(s.name, *value);
    for (const auto& line : ppg->Messages) out << line << "\n";
    if (ppg->erra) {
      status = 1;
      continue;
    }
    for (const auto& line : ppg->updateCommand) out << line << "\n";
  }

  if (listing) {
    for (int c = 1; c <= ppg->NOFChannels(); ++c) {
      out << "CH" << c << "\n";
      const TChannelTable& t = ppg->table(c);
      for (int i = 0; i < t.size(); ++i) {
        auto k = static_cast<size_t>(i);
        out << t.compiledPPG[k] << "  | " << t.NOfLinesPerCommand[k] << " |  " << t.mnemonic[k] << "\n";
      }
    }
  }

  if (!exportBase.empty()) {
    for (int c = 1; c <= ppg->NOFChannels(); ++c) {
      std::string file = replaceExtension(exportBase, ".ch" + std::to_string(c));
      std::string error;
      if (!writeTextLines(file, ppg->table(c).compiledPPG, &error)) {
        err << "mirvale compile: " << error << "\n";
        return 2;
      }
      out << "Exported channel " << c << " to " << file << "\n";
    }
  }
  return status;
}

}  // namespace mirvale
