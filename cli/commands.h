// The subcommands of the command-line tool. Each takes its arguments (without
// the subcommand name) and writes to the given streams, so that scripts and
// tests see the same behaviour. Exit status: 0 success, 1 the job failed,
// 2 usage error or missing file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace mirvale {

int compileCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int devicesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int talkCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int infoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int processCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int runCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// Built into mirvale_cli_plot, which draws through Qt.
int plotCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int filterCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace mirvale
