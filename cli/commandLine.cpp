#include "commandLine.h"

#include <cctype>
#include <sstream>

#include "common/numberText.h"
#include "gpib/gpibDrivers.h"
#include "link/usbDrivers.h"

namespace mirvale {

namespace {

constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kOptionColumn = 30;

// Words of text in lines of at most `width` characters; the lines after
// the first are indented by `indent` (the option column takes care of
// that itself).
std::string wrapped(const std::string& text, std::size_t width) {
  std::string result, line;
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      result += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  return result + line;
}

// A synopsis broken at the blanks between its groups (a bracketed or
// parenthesised group stays whole), so that no line is wider than the
// help; the first line starts at `firstColumn`, the others are indented.
std::string wrappedSynopsis(const std::string& synopsis, std::size_t firstColumn) {
  constexpr std::size_t kIndent = 9;
  std::vector<std::string> groups;
  std::string group;
  int depth = 0;
  for (const char ch : synopsis) {
    if (ch == ' ' && depth == 0) {
      if (!group.empty()) groups.push_back(group);
      group.clear();
      continue;
    }
    if (ch == '[' || ch == '(') ++depth;
    if ((ch == ']' || ch == ')') && depth > 0) --depth;
    group += ch;
  }
  if (!group.empty()) groups.push_back(group);
  std::string text;
  std::size_t column = firstColumn;
  for (const std::string& g : groups) {
    if (!text.empty() && column + 1 + g.size() > kHelpWidth) {
      text += "\n" + std::string(kIndent, ' ');
      column = kIndent;
    } else if (!text.empty()) {
      text += ' ';
      ++column;
    }
    text += g;
    column += g.size();
  }
  return text;
}

// Usage first (the synopsis lines, which show which options go
// together), then what the command does, its arguments and options each
// with meaning and default, and the footer; lines fit 80 columns.
class TSynopsisFormatter : public CLI::Formatter {
 public:
  explicit TSynopsisFormatter(std::vector<std::string> usage) : FUsage(std::move(usage)) {
    column_width(kOptionColumn);
    label("Positionals", "Arguments");
  }
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    if (mode != CLI::AppFormatMode::Normal) return CLI::Formatter::make_help(app, name, mode);
    std::string text = make_usage(app, name) + "\n" + wrapped(app->get_description(), kHelpWidth) + "\n";
    text += make_positionals(app) + make_groups(app, mode);
    if (!app->get_footer().empty()) text += "\n" + app->get_footer() + "\n";
    return text;
  }
  std::string make_usage(const CLI::App*, std::string) const override {
    // An entry that begins with a blank continues the synopsis before it.
    std::vector<std::string> synopses;
    for (const std::string& entry : FUsage) {
      if (!synopses.empty() && !entry.empty() && entry[0] == ' ') {
        synopses.back() += entry;
      } else {
        synopses.push_back(entry);
      }
    }
    std::string text;
    for (const std::string& synopsis : synopses)
      text += (text.empty() ? "Usage: " : "\n       ") + wrappedSynopsis(synopsis, 7);
    return text + "\n";
  }
  std::string make_option_desc(const CLI::Option* option) const override {
    return wrapped(option->get_description(), kHelpWidth - kOptionColumn);
  }

 private:
  std::vector<std::string> FUsage;
};

bool looksLikeOption(const std::string& a) {
  // A negative number is a value, not an option.
  if (a.size() < 2 || a[0] != '-') return false;
  return !(std::isdigit(static_cast<unsigned char>(a[1])) || a[1] == '.');
}

// Set while commandSyntax asks a command for its parser: the command then
// describes its options instead of running.
thread_local TCommandSyntax* tSyntaxProbe = nullptr;

}  // namespace

TCommandSyntax commandSyntax(TCommandFunction command) {
  TCommandSyntax syntax;
  std::ostringstream out, err;
  tSyntaxProbe = &syntax;
  command({}, out, err);
  tSyntaxProbe = nullptr;
  return syntax;
}

std::unique_ptr<CLI::App> newCommandParser(const std::string& name, const std::string& summary,
                                           const std::vector<std::string>& usage) {
  return newProgramParser("mirvale " + name, summary, usage);
}

std::unique_ptr<CLI::App> newProgramParser(const std::string& program, const std::string& summary,
                                           const std::vector<std::string>& usage) {
  auto app = std::make_unique<CLI::App>(summary, program);
  app->formatter(std::make_shared<TSynopsisFormatter>(usage));
  app->set_help_flag("-h,--help", "Shows this help and exits");
  app->allow_extras();
  // An option given twice counts with its last value, as scripts that add
  // to a command line expect.
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  return app;
}

int usageError(std::ostream& err, const std::string& command, const std::string& why) {
  err << command << ": " << why << "\nRun \"" << command << " --help\" for the options.\n";
  return 2;
}

int parseCommandLine(CLI::App& app, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     std::vector<std::string>* extras) {
  const std::string& command = app.get_name();
  if (tSyntaxProbe) {
    tSyntaxProbe->summary = app.get_description();
    for (const CLI::Option* option : app.get_options()) {
      for (const std::string& name : option->get_lnames()) {
        tSyntaxProbe->options.push_back("--" + name);
        // A flag expects no value (its type may still be a bool of size 1).
        if (option->get_expected_max() != 0) tSyntaxProbe->valueOptions.push_back("--" + name);
      }
    }
    return 0;
  }
  bool help = false;
  const std::string why = parseArguments(app, args, help, extras);
  if (help) {
    out << app.help();
    return 0;
  }
  if (!why.empty()) return usageError(err, command, why);
  return -1;
}

std::string parseArguments(CLI::App& app, const std::vector<std::string>& args, bool& help,
                           std::vector<std::string>* extras) {
  help = false;
  // Arguments are named by their meaning alone.
  for (CLI::Option* option : app.get_options())
    if (option->get_positional()) option->type_name("");
  try {
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    help = true;
    return "";
  } catch (const CLI::ArgumentMismatch& e) {
    // "--fid: 1 required K missing": the option named, with what it takes.
    const std::string what = e.what();
    const std::string name = what.substr(0, what.find(':'));
    const CLI::Option* option = app.get_option_no_throw(name);
    if (option && !option->get_type_name().empty()) return name + " takes a value (" + option->get_type_name() + ")";
    return what;
  } catch (const CLI::ParseError& e) {
    return e.what();
  }
  bool afterSeparator = false;
  for (const std::string& a : app.remaining()) {
    if (a == "--" && !afterSeparator) {
      afterSeparator = true;
      continue;
    }
    if (!afterSeparator && looksLikeOption(a)) return "unknown option \"" + a + "\"";
    if (!extras) return "unexpected argument \"" + a + "\"";
    extras->push_back(a);
  }
  return "";
}

namespace {

std::string withDefault(const std::string& meaning, const std::string& defaultText) {
  return defaultText.empty() ? meaning : meaning + " (default: " + defaultText + ")";
}

}  // namespace

CLI::Option* addValue(CLI::App& app, const std::string& name, std::string& into, const std::string& meaning,
                      const std::string& typeName, const std::string& defaultText) {
  return app.add_option(name, into, withDefault(meaning, defaultText))->type_name(typeName);
}

CLI::Option* addRepeated(CLI::App& app, const std::string& name, std::vector<std::string>& into,
                         const std::string& meaning, const std::string& typeName, const std::string& defaultText) {
  return app.add_option(name, into, withDefault(meaning, defaultText))
      ->type_name(typeName)
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

std::string deviceHelp(const std::string& defaultText) {
  return "USB backend: " + usbBackendDescriptions() + " (default: " + defaultText + ")";
}

std::string simConfigHelp(const std::string& defaultText) {
  return "Settings file of the virtual spectrometer (default: " + defaultText + ")";
}

void addDeviceOptions(CLI::App& app, TLinkOptionText& text, const std::string& deviceDefault,
                      const std::string& simConfigDefault) {
  app.add_option("--device", text.device, deviceDefault.empty() ? deviceHelp() : deviceHelp(deviceDefault))
      ->type_name("NAME");
  app.add_option("--sim-config", text.simConfig,
                 simConfigDefault.empty() ? simConfigHelp() : simConfigHelp(simConfigDefault))
      ->type_name("FILE");
}

void addSpeedOption(CLI::App& app, TLinkOptionText& text, const std::string& meaning, const std::string& defaultText) {
  addValue(app, "--speed", text.speed, meaning, "X", defaultText);
}

void addGpibDeviceOption(CLI::App& app, TLinkOptionText& text, const std::string& defaultText) {
  addValue(app, "--gpib-device", text.gpibDevice, "GPIB backend: " + gpibBackendDescriptions(), "NAME", defaultText);
}

std::string takeLinkOptions(const CLI::App& app, const TLinkOptionText& text, const TLinkOptionTargets& into) {
  auto given = [&](const char* name, const std::string& value, std::string* target) -> std::string {
    if (!target || app.count(name) == 0) return "";
    if (value.empty()) return std::string(name) + " takes a value";
    *target = value;
    return "";
  };
  if (std::string why = given("--device", text.device, into.device); !why.empty()) return why;
  if (std::string why = given("--sim-config", text.simConfig, into.simConfig); !why.empty()) return why;
  if (into.speed && app.count("--speed")) {
    const auto x = parseNumber(text.speed);
    if (!x || *x < 0) return "--speed takes a factor (0: as fast as the host goes)";
    *into.speed = *x;
  }
  if (std::string why = given("--gpib-device", text.gpibDevice, into.gpibDevice); !why.empty()) return why;
  if (into.gpibDevice && app.count("--gpib-device") && !isGPIBBackend(text.gpibDevice))
    return unknownGPIBDevice(text.gpibDevice);
  return "";
}

}  // namespace mirvale
