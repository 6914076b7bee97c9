// The one way mirvale's subcommands and the window program mirvaleNMR read
// their arguments: a CLI11 parser per command, the same help layout, the
// same wording of usage errors and the same link options everywhere. Exit
// status: 0 success, 1 the job failed, 2 usage error or missing file.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace mirvale {

// A parser for "mirvale NAME". `usage` holds the synopsis lines shown
// under "Usage:" (without the program name), `summary` what the command
// does in one sentence.
std::unique_ptr<CLI::App> newCommandParser(const std::string& name, const std::string& summary,
                                           const std::vector<std::string>& usage);
// The same for a whole program ("mirvaleNMR"), whose name stands alone.
std::unique_ptr<CLI::App> newProgramParser(const std::string& program, const std::string& summary,
                                           const std::vector<std::string>& usage);

// Parses args (the subcommand's own, without its name). Returns -1 when
// the command should carry on; otherwise the exit status, with the help
// printed to out (0) or the usage error to err (2). Unknown options and
// surplus arguments are usage errors unless `extras` is given, which then
// receives the surplus positional arguments in order.
int parseCommandLine(CLI::App& app, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                     std::vector<std::string>* extras = nullptr);

// The same without printing: sets `help` when the help was asked for and
// returns an empty text, or the usage error without the command's name.
std::string parseArguments(CLI::App& app, const std::vector<std::string>& args, bool& help,
                           std::vector<std::string>* extras = nullptr);

// What a command's parser offers: its summary and options (long names;
// those that take a value also in `valueOptions`), for the top-level help
// and the completion script.
struct TCommandSyntax {
  std::string summary;
  std::vector<std::string> options;
  std::vector<std::string> valueOptions;
};
using TCommandFunction = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);
TCommandSyntax commandSyntax(TCommandFunction command);

// "mirvale NAME: WHY" and where the options are told; returns 2.
int usageError(std::ostream& err, const std::string& command, const std::string& why);

// Options that take a value say so and show their default in the help.
CLI::Option* addValue(CLI::App& app, const std::string& name, std::string& into, const std::string& meaning,
                      const std::string& typeName, const std::string& defaultText = "");
// An option that may be given again and again, each time with one value.
CLI::Option* addRepeated(CLI::App& app, const std::string& name, std::vector<std::string>& into,
                         const std::string& meaning, const std::string& typeName,
                         const std::string& defaultText = "");

// The link options as typed, for every command and program that opens the
// link: --device NAME, --sim-config FILE, --speed X and --gpib-device NAME.
struct TLinkOptionText {
  std::string device, simConfig, speed, gpibDevice;
};

// What --device and --sim-config mean (the backends from their table), with
// the default the caller states.
std::string deviceHelp(const std::string& defaultText = "[USB] device of nmr.ini, else ftdi");
std::string simConfigHelp(const std::string& defaultText = "[USB] simConfig of nmr.ini; none: every setting at its "
                                                          "default");
void addDeviceOptions(CLI::App& app, TLinkOptionText& text, const std::string& deviceDefault = "",
                      const std::string& simConfigDefault = "");
void addSpeedOption(CLI::App& app, TLinkOptionText& text, const std::string& meaning, const std::string& defaultText);
void addGpibDeviceOption(CLI::App& app, TLinkOptionText& text, const std::string& defaultText);

// The values of the link options that were given, checked by one set of
// rules: a given option needs a value, --speed a factor of 0 or more and
// --gpib-device the name of a GPIB backend. Options not given leave their
// target alone. Returns an empty text, or why the options are wrong.
struct TLinkOptionTargets {
  std::string* device = nullptr;
  std::string* simConfig = nullptr;
  double* speed = nullptr;
  std::string* gpibDevice = nullptr;
};
std::string takeLinkOptions(const CLI::App& app, const TLinkOptionText& text, const TLinkOptionTargets& into);

}  // namespace mirvale
