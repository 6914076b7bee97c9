// mirvale compile: compiles a pulse program as the workspace's Compile does,
// optionally applies run-time variable updates, prints the per-channel
// listing and exports the per-channel files.
#include <memory>

#include "commandLine.h"
#include "commands.h"
#include "common/numberText.h"
#include "common/textFile.h"
#include "compiler/channelExport.h"
#include "compiler/ppgCompiler.h"

namespace mirvale {

namespace {

// One --set argument split at its first '='. The name is already trimmed and in upper case, while
// the value keeps its unit letter as text: "d1 = 5m" is held as "D1" and "5m", and the letter is
// judged only when the variable's type is known.
struct TSetting {
  std::string name;
  std::string valueText;
};

std::string resultLine(size_t warnings) {
  if (warnings == 0) return "Compilation has been successful.";
  if (warnings == 1) return "Compilation has been successful, but please watch a warning message.";
  return "Compilation has been successful, but please watch " + std::to_string(warnings) + " warning messages.";
}

}  // namespace

// Splits the unit letter off the text, parses the rest, then compares the unit with the variable's
// type. Every refusal returns before updateVariable, so a value that is not understood leaves the
// program as it was. For a time variable "5m" becomes 5 with milliSeconds.
std::string updateCompiledVariable(TnmrPPG& ppg, const std::string& name, const std::string& valueText) {
  // Null for an unknown name. Neither check of the unit against the type then applies, and the
  // name goes on to the plain updateVariable.
  const TVariable* v = ppg.Variables.find(name);
  const bool isTime = v && v->typeOfVar == TType::TimeVariable;
  std::string number = valueText;
  TUnitOfTime unit = TUnitOfTime::noUnit;
  // back() must not be called on an empty string, so an empty value goes to parseNumber as it is.
  if (!number.empty()) {
    switch (number.back()) {
      case 'n': case 'N': unit = TUnitOfTime::nanoSeconds; break;
      case 'u': case 'U': unit = TUnitOfTime::microSeconds; break;
      case 'm': case 'M': unit = TUnitOfTime::milliSeconds; break;
      case 's': case 'S': unit = TUnitOfTime::Seconds; break;
      default: break;
    }
    // Just the last character is taken off: "5ms" counts as seconds and leaves "5m" for
    // parseNumber to judge.
    if (unit != TUnitOfTime::noUnit) number.pop_back();
  }
  auto value = parseNumber(number);
  if (!value) return "the value is not a number";
  if (isTime && unit == TUnitOfTime::noUnit) return "a time value needs its unit letter (n, u, m or s)";
  if (v && !isTime && unit != TUnitOfTime::noUnit) return "only time variables take a unit letter";
  if (isTime)
    ppg.updateVariable(name, *value, unit);
  else
    ppg.updateVariable(name, *value);
  return "";
}

// Checks the arguments before it looks for the program file, then compiles, applies the updates in
// the order given, and only then lists and exports, so that both come after the updates. Returns 2
// for usage errors and a missing file, 1 for a failed read, compile, update or export.
int compileCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string program, exportBase, channelsText = "3";
  std::vector<std::string> setTexts;
  bool listing = false;
  auto app = newCommandParser("compile", "Compiles a pulse program as the window's Compile does, optionally applies "
                                         "run-time variable updates, prints the listing and exports the tables.",
                              {"mirvale compile PROGRAM [--channels N] [--export BASE] [--listing] [--set NAME=VALUE ...]"});
  app->add_option("PROGRAM", program, "The pulse program source file");
  addValue(*app, "--channels", channelsText, "Number of rf channels to compile for, 1 to 3", "N", "3");
  addValue(*app, "--export", exportBase, "Writes each channel's table to BASE.ch1, BASE.ch2, ...", "BASE",
           "none: nothing is written");
  app->add_flag("--listing", listing, "Prints each channel's table with the lines per command and the mnemonics");
  addRepeated(*app, "--set", setTexts,
              "Updates a variable after the compile, as at run time (times with their unit letter n, u, m or s); "
              "may be repeated",
              "NAME=VALUE", "the program's values");
  std::vector<std::string> extras;
  // A status of 0 or more means the command ends here with it; a negative one means there is work
  // to do.
  if (int status = parseCommandLine(*app, args, out, err, &extras); status >= 0) return status;
  auto usage = [&](const std::string& why) { return usageError(err, "mirvale compile", why); };
  if (!extras.empty()) return usage("more than one pulse program given");
  const auto n = parseInteger(channelsText);
  // The range is checked on the parsed integer, before it is narrowed to int.
  if (!n || *n < 1 || *n > 3) return usage("--channels takes a number of rf channels from 1 to 3");
  const int channels = static_cast<int>(*n);
  // An empty exportBase also means that no export was asked for, so only the option's count can
  // tell --export "" from no --export at all.
  if (app->count("--export") && exportBase.empty()) return usage("--export takes a base file name");
  std::vector<TSetting> settings;
  for (const std::string& v : setTexts) {
    const auto eq = v.find('=');
    // A missing '=' and an empty name are both refused. Later '=' characters stay in the value.
    if (eq == std::string::npos || eq == 0) return usage("--set takes NAME=VALUE");
    settings.push_back({toUpperAscii(trimBlanks(v.substr(0, eq))), trimBlanks(v.substr(eq + 1))});
  }
  if (program.empty()) return usage("no pulse program given");
  if (!fileExists(program)) {
    err << "mirvale compile: File \"" << program << "\" does not exist.\n";
    return 2;
  }

  auto ppg = std::make_unique<TnmrPPG>(channels, program);
  if (ppg->loadFromFile(program) != 0) {
    err << "mirvale compile: cannot read \"" << program << "\"\n";
    return 1;
  }
  ppg->compile();
  // Notes and warnings are printed whether or not the compile succeeded; the messages follow here
  // only when it failed.
  for (const auto& line : ppg->info) out << line << "\n";
  for (const auto& line : ppg->Warnings) out << line << "\n";
  if (!ppg->compiled) {
    for (const auto& line : ppg->Messages) out << line << "\n";
    return 1;
  }
  out << resultLine(ppg->Warnings.size()) << "\n";

  int status = 0;
  for (const TSetting& s : settings) {
    // A value that is not understood ends the command at once, with no listing or export, though
    // the output of earlier updates is already printed.
    if (std::string why = updateCompiledVariable(*ppg, s.name, s.valueText); !why.empty())
      return usageError(err, "mirvale compile", "--set " + s.name + "=" + s.valueText + ": " + why);
    for (const auto& line : ppg->Messages) out << line << "\n";
    // An update that sets erra makes the exit status 1, but the remaining updates, the listing and
    // the export still go ahead.
    if (ppg->erra) {
      status = 1;
      continue;
    }
    for (const auto& line : ppg->updateCommand) out << line << "\n";
  }

  if (listing) {
    // Channels count from 1, the rows of their tables from 0.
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
    std::string error;
    const bool exported = exportChannels(*ppg, exportBase, error, [&out](int c, const std::string& file) {
      out << "Exported channel " << c << " to " << file << "\n";
    });
    if (!exported) {
      err << "mirvale compile: " << error << "\n";
      return 1;
    }
  }
  return status;
}

}  // namespace mirvale
