// Runs a command of the command-line tool in-process and keeps what it
// wrote, so tests see exactly what a script would.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace mirvale {

struct TRun {
  int status;
  std::string out;
  std::string err;
  std::string all() const { return out + err; }
};

using TCommand = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);

inline TRun runCommand(TCommand command, const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = command(args, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace mirvale
