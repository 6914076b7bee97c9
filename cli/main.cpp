#include <iostream>
#include <string>
#include <vector>

#include "commands.h"

namespace {

const char* kUsage =
    "usage: mirvale compile PROGRAM [--channels N] [--export BASE] [--listing] [--set NAME=VALUE ...]\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    return args.empty() ? 2 : 0;
  }
  std::string command = args[0];
  args.erase(args.begin());
  if (command == "compile") return mirvale::compileCommand(args, std::cout, std::cerr);
  std::cerr << "mirvale: unknown command \"" << command << "\"\n" << kUsage;
  return 2;
}
