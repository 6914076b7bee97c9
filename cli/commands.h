// The subcommands of the command-line tool. Each takes its arguments (without
// the subcommand name) and writes to the given streams, so that scripts and
// tests see the same behaviour. Exit status: 0 success, 1 the job failed,
// 2 usage error or missing file.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace mirvale {

class TFID_2D;
class TnmrPPG;

// A run-time update of a compiled program's variable, as mirvale compile
// --set gives it (a time value with its unit letter n, u, m or s): an empty
// text when the update was made (the program's messages and erra tell
// whether the compiler took it), else why the value was not understood.
std::string updateCompiledVariable(TnmrPPG& ppg, const std::string& name, const std::string& valueText);

// What a caller of mirvale run in the same process (the Python package) is
// told while the run goes on, on the thread that runs it.
struct TRunHooks {
  // The scan or array counter moved: the acquisition data as they stand,
  // the scans of the current position and the position (1-based, 0 without
  // an array).
  std::function<void(const TFID_2D& data, int scan, int position)> counted;
  // Asked at every turn of the run's loop: true stops the run as Stop (and
  // Ctrl-C) does; what was acquired is saved.
  std::function<bool()> stopWanted;
};

int compileCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int devicesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int talkCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int infoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int processCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// Tables and files of a processed spectrum (spectrumCommands.cpp).
int peaksCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int integrateCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int exportCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TRunHooks& hooks);
// Built into mirvale_cli_plot; they draw through the drawing library.
int plotCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int fitCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int filterCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace mirvale
