#include "commandTable.h"

#include "commands.h"
#include "common/version.h"
#include "link/usbDrivers.h"
#include "process/arrayFit.h"

namespace mirvale {

const std::vector<TCommandEntry>& commandTable() {
  static const std::vector<TCommandEntry> table = {
      {"compile", "Compiles a pulse program; prints its listing, exports its tables", compileCommand},
      {"run", "Runs a pulse program or a queue of experiment files; saves the data", runCommand},
      {"process", "Applies processing operations or a recipe to a data set", processCommand},
      {"info", "Prints the acquisition parameters and FIDs of a data set", infoCommand},
      {"plot", "Draws one FID or spectrum of a data set into a PNG file", plotCommand},
      {"fit", "Fits T1, T2, a nutation or an exponential to an arrayed data set", fitCommand},
      {"peaks", "Prints (or writes as CSV) the peaks of a spectrum", peaksCommand},
      {"integrate", "Prints (or writes as CSV) the integrals of regions of a spectrum", integrateCommand},
      {"export", "Writes a FID or spectrum as JCAMP-DX", exportCommand},
      {"filter", "Prints or draws the receiver filter's cutoff and coefficient words", filterCommand},
      {"devices", "Lists the devices of the USB link", devicesCommand},
      {"talk", "Sends lines to the programmer or the receiver and prints the answers", talkCommand},
  };
  return table;
}

namespace {

std::string topLevelHelp() {
  std::string text =
      "mirvale: the console of a small pulsed NMR spectrometer from the command line.\n"
      "It drives the same controllers as the window mirvaleNMR, on the instruments or\n"
      "on the virtual spectrometer.\n"
      "\n"
      "Usage: mirvale COMMAND [ARGUMENTS] [OPTIONS]\n"
      "   or: mirvale COMMAND --help\n"
      "   or: mirvale --help | --version\n"
      "\n"
      "Options:\n"
      "  -h, --help       Shows this help and exits\n"
      "  -V, --version    Prints the version (and the git commit of a build from a\n"
      "                   clone) and exits\n"
      "\n"
      "Commands:\n";
  for (const TCommandEntry& c : commandTable()) {
    std::string name = c.name;
    name.resize(10, ' ');
    text += "  " + name + c.summary + "\n";
  }
  text +=
      "\n"
      "Exit status:\n"
      "  0 done, 1 the work failed, 2 a usage error or a missing file,\n"
      "  130 a run stopped by Ctrl-C.\n"
      "\n"
      "Run \"mirvale COMMAND --help\" for a command's options and their defaults.\n";
  return text;
}

int usage(std::ostream& err, const std::string& why) {
  err << "mirvale: " << why << "\nRun \"mirvale --help\" for the commands.\n";
  return 2;
}

}  // namespace

int mirvaleMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return usage(err, "no command given");
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") {
    out << topLevelHelp();
    return 0;
  }
  if (first == "--version" || first == "-V") {
    out << "mirvale " << programVersion() << "\n";
    return 0;
  }
  if (first == "--bash-completion") {
    out << bashCompletionScript();
    return 0;
  }
  for (const TCommandEntry& c : commandTable()) {
    if (first == c.name) return c.run(std::vector<std::string>(args.begin() + 1, args.end()), out, err);
  }
  if (first.size() > 1 && first[0] == '-') return usage(err, "unknown option \"" + first + "\"");
  return usage(err, "unknown command \"" + first + "\"");
}

namespace {

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

}  // namespace

std::string bashCompletionScript() {
  std::vector<std::string> names;
  for (const TCommandEntry& c : commandTable()) names.push_back(c.name);
  std::vector<std::string> models;
  for (TFitModel m : {TFitModel::t1Inversion, TFitModel::t1Saturation, TFitModel::t2, TFitModel::nutation,
                      TFitModel::exponential})
    models.push_back(fitModelName(m));
  std::string text =
      "# bash completion for mirvale: its commands, their options and the values some of them take.\n"
      "# Made by \"mirvale --bash-completion\" from the program's own parsers; do not edit.\n"
      "_mirvale()\n"
      "{\n"
      "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "    if [[ $COMP_CWORD -eq 1 ]]; then\n"
      "        COMPREPLY=($(compgen -W \"" + joined(names) + " --help --version\" -- \"$cur\"))\n"
      "        return\n"
      "    fi\n"
      "    local options values\n"
      "    case ${COMP_WORDS[1]} in\n";
  for (const TCommandEntry& c : commandTable()) {
    const TCommandSyntax syntax = commandSyntax(c.run);
    text += "        " + std::string(c.name) + ")\n"
            "            options=\"" + joined(syntax.options) + "\"\n"
            "            values=\"" + joined(syntax.valueOptions) + "\" ;;\n";
  }
  text +=
      "        *) return ;;\n"
      "    esac\n"
      "    if [[ \" $values \" == *\" $prev \"* ]]; then\n"
      "        case $prev in\n"
      "            --device) COMPREPLY=($(compgen -W \"" + joined(usbDriverNames()) + "\" -- \"$cur\")) ;;\n"
      "            --filter) COMPREPLY=($(compgen -W \"off auto\" -- \"$cur\")) ;;\n"
      "            --plot) COMPREPLY=($(compgen -W \"response coeff\" -- \"$cur\")) ;;\n"
      "            --model) COMPREPLY=($(compgen -W \"" + joined(models) + "\" -- \"$cur\")) ;;\n"
      "            *) compopt -o filenames 2> /dev/null; COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
      "        esac\n"
      "        return\n"
      "    fi\n"
      "    if [[ $cur == -* ]]; then\n"
      "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      "    elif [[ ${COMP_WORDS[1]} == talk && $COMP_CWORD -eq 2 ]]; then\n"
      "        COMPREPLY=($(compgen -W \"ppg rcvr\" -- \"$cur\"))\n"
      "    else\n"
      "        compopt -o filenames 2> /dev/null\n"
      "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
      "    fi\n"
      "}\n"
      "complete -F _mirvale mirvale\n";
  return text;
}

}  // namespace mirvale
