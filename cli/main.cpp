#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "common/version.h"

namespace {

const char* kUsage =
    "usage: mirvale compile PROGRAM [--channels N] [--export BASE] [--listing] [--set NAME=VALUE ...]\n"
    "       mirvale devices [--device NAME] [--sim-config FILE]\n"
    "       mirvale talk (ppg|rcvr) LINE... [--device NAME] [--sim-config FILE]\n"
    "       mirvale info FILE\n"
    "       mirvale process IN OUT (--op OP ... | --recipe FILE) [--text] [--separate] [--print-list] [--save-recipe FILE]\n"
    "       mirvale process --help\n"
    "       mirvale run PROGRAM [--device NAME] [--sim-config FILE] [--data DIR] [--set VAR=VALUE]...\n"
    "         [--linear VAR=INITIAL,INCREMENT,LENGTH]... [--random VAR=V1,V2,...]... [--step N]\n"
    "         [--scans-per-sequence N] [--nst N] [--acq-phase DEG] [--filter off|auto|FC] [--text] [--speed X]\n"
    "       mirvale run EXPERIMENT.exp [EXPERIMENT.exp ...] [--device NAME] [--sim-config FILE] [--interval SECONDS]\n"
    "         [--speed X]\n"
    "       mirvale plot FILE --png OUT [--op OP ... | --recipe FILE] [--fid K] [--size WxH] [--polar]\n"
    "         [--parts real,imag,abs]\n"
    "       mirvale filter (--dw DW_US | --cutoff FC) [--off] [--png OUT --plot response|coeff] [--size WxH]\n"
    "       mirvale --version\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::cout << kUsage;
    return args.empty() ? 2 : 0;
  }
  if (args[0] == "--version" || args[0] == "-V") {
    std::cout << "mirvale " << mirvale::programVersion() << "\n";
    return 0;
  }
  std::string command = args[0];
  args.erase(args.begin());
  if (command == "compile") return mirvale::compileCommand(args, std::cout, std::cerr);
  if (command == "devices") return mirvale::devicesCommand(args, std::cout, std::cerr);
  if (command == "talk") return mirvale::talkCommand(args, std::cout, std::cerr);
  if (command == "info") return mirvale::infoCommand(args, std::cout, std::cerr);
  if (command == "process") return mirvale::processCommand(args, std::cout, std::cerr);
  if (command == "run") return mirvale::runCommand(args, std::cout, std::cerr);
  if (command == "plot") return mirvale::plotCommand(args, std::cout, std::cerr);
  if (command == "filter") return mirvale::filterCommand(args, std::cout, std::cerr);
  std::cerr << "mirvale: unknown command \"" << command << "\"\n" << kUsage;
  return 2;
}
