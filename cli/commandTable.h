// The subcommands of mirvale in one table: the program's entry, its
// top-level help and the bash completion are all made from it, and every
// command's options come from the command's own parser, so none of them
// can fall behind the others.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "commandLine.h"

namespace mirvale {

struct TCommandEntry {
  const char* name;
  const char* summary;  // one line of the top-level help
  TCommandFunction run;
};

const std::vector<TCommandEntry>& commandTable();

// mirvale's whole command line (without the program name); the exit status.
int mirvaleMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The bash completion script for every subcommand and option, as
// packaging/mirvale.bash-completion holds it.
std::string bashCompletionScript();

}  // namespace mirvale
