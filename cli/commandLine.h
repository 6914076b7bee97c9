// The one way every subcommand of mirvale reads its arguments: a CLI11
// parser per subcommand, the same help layout and the same wording of
// usage errors everywhere. Exit status: 0 success, 1 the job failed,
// 2 usage error or missing file.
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

// Parses args (the subcommand's own, without its name). Returns -1 when
// the command should carry on; otherwise the exit status, with the help
// printed to out (0) or the usage error to err (2). Unknown options and
// surplus arguments are usage errors unless `extras` is given, which then
// receives the surplus positional arguments in order.
int parseCommandLine(CLI::App& app, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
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

// What --device and --sim-config mean, the same for every command that
// opens the link.
inline constexpr const char* kDeviceHelp =
    "USB backend: ftdi (the bridge through libftdi1), d2xx (the FTDI driver library) or sim (the virtual "
    "spectrometer) (default: [USB] device of nmr.ini, else ftdi)";
inline constexpr const char* kSimConfigHelp =
    "Settings file of the virtual spectrometer (default: [USB] simConfig of nmr.ini; none: every setting at its "
    "default)";

}  // namespace mirvale
