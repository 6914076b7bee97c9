// mirvale's command line as scripts and users meet it: every command's
// options (the names scripts rely on), help with meaning and defaults, one
// wording for usage errors, --version, the bash completion, and the
// progress line that only a terminal gets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "commandRun.h"
#include "commandTable.h"
#include "common/version.h"

using namespace mirvale;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
namespace fs = std::filesystem;

namespace {

// Runs the command line inside the test process, by calling mirvaleMain with the arguments after
// the program name, and gives back its status, standard output and standard error. Only the
// progress test below starts the built program instead, since it needs a real terminal on standard
// error.
TRun runMirvale(const std::vector<std::string>& args) { return runCommand(mirvaleMain, args); }

// The options of every command. Scripts call them by these names: one
// lost or renamed is a broken script.
const std::map<std::string, std::vector<std::string>> kOptions = {
    {"compile", {"--help", "--channels", "--export", "--listing", "--set"}},
    {"run",
     {"--help", "--device", "--sim-config", "--data", "--set", "--linear", "--random", "--step",
      "--scans-per-sequence", "--nst", "--acq-phase", "--filter", "--text", "--overwrite", "--speed", "--interval"}},
    {"process", {"--help", "--op", "--recipe", "--text", "--ppm", "--separate", "--print-list", "--save-recipe",
                 "--memory-limit"}},
    {"info", {"--help"}},
    {"plot",
     {"--help", "--png", "--op", "--recipe", "--fid", "--size", "--polar", "--parts", "--ppm", "--point", "--region"}},
    {"fit",
     {"--help", "--model", "--op", "--recipe", "--point", "--region", "--scale", "--csv", "--png", "--size"}},
    {"peaks", {"--help", "--op", "--recipe", "--fid", "--threshold", "--csv"}},
    {"integrate", {"--help", "--op", "--recipe", "--fid", "--region", "--csv"}},
    {"export", {"--help", "--op", "--recipe", "--fid"}},
    {"filter", {"--help", "--dw", "--cutoff", "--off", "--png", "--plot", "--size"}},
    {"devices", {"--help", "--device", "--sim-config"}},
    {"talk", {"--help", "--device", "--sim-config"}},
};

// Checks the command table, the parsers and the printed help against kOptions, so a new command or
// option has to be entered there too.
TEST(CommandLine, EveryCommandsHelpListsItsOptionsWithMeaningAndDefault) {
  const TRun top = runMirvale({"--help"});
  ASSERT_EQ(top.status, 0);
  EXPECT_THAT(top.out, StartsWith("mirvale: "));
  std::istringstream topLines(top.out);
  for (std::string line; std::getline(topLines, line);) EXPECT_LE(line.size(), 80u) << line;
  // Equal sizes here, together with the lookup of each name below, keep either side from having a
  // command the other lacks.
  ASSERT_EQ(commandTable().size(), kOptions.size());
  for (const TCommandEntry& c : commandTable()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(kOptions.count(c.name));
    // The line break, the indent and the space after the name tie the match to the command's own
    // line in the list; the word "plot" inside some description would not do.
    EXPECT_THAT(top.out, HasSubstr("\n  " + std::string(c.name) + " "));
    // Vectors compare in order, so kOptions must list the options in the order the parser reports
    // them, not merely the same set.
    EXPECT_EQ(commandSyntax(c.run).options, kOptions.at(c.name));
    const TRun help = runMirvale({c.name, "--help"});
    ASSERT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_THAT(help.out, StartsWith("Usage: mirvale " + std::string(c.name) + " "));
    // The space after the option keeps a longer name from standing in for a shorter one: "--set"
    // is not found in "--settings".
    for (const std::string& option : kOptions.at(c.name)) EXPECT_THAT(help.out, HasSubstr(option + " ")) << option;
    // The help fits a terminal of 80 columns, and so does the man page made of it.
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  }
  // The defaults a user would otherwise have to guess.
  const std::pair<const char*, const char*> defaults[] = {
      {"compile", "(default: 3)"}, {"run", "(default: auto)"}, {"run", "(default: 10)"},
      {"plot", "(default: 800x500)"}, {"filter", "(default: 450x300)"}, {"process", "(default: the machine's memory)"},
      {"peaks", "(default: 0.05)"},
  };
  // This finds the text somewhere in the command's help, without tying it to an option; the next
  // test looks at the options one by one.
  for (const auto& [name, text] : defaults) EXPECT_THAT(runMirvale({name, "--help"}).out, HasSubstr(text)) << name;
}

// The text the help gives an option: its line and the lines continued
// under the description column, joined.
std::string optionHelp(const std::string& help, const std::string& option) {
  std::istringstream lines(help);
  std::string line, text;
  bool inside = false;
  while (std::getline(lines, line)) {
    // An option's entry starts with exactly two spaces and a dash; deeper indentation is left to
    // the continuation check below.
    const bool starts = line.rfind("  -", 0) == 0;
    if (starts) {
      // The names run from the first non-blank to the next space, so "  -h,--help  Show" gives "
      // -h,--help" here and "-h,--help" once the indent is cut off.
      const std::string names = line.substr(0, line.find(' ', line.find_first_not_of(' ')));
      std::string rest = names.substr(names.find_first_not_of(' '));
      // A new entry ends the one before it, whether or not it turns out to be the wanted option.
      inside = false;
      // Compares whole names between commas, so "--op" does not match "--option". For "-h,--help",
      // 9 characters long, the first comma is at 2 and the next search starts at 3; finding no
      // further comma gives 9, and from becomes 10, which ends the loop.
      for (std::size_t from = 0; from <= rest.size();) {
        const std::size_t comma = std::min(rest.find(',', from), rest.size());
        if (rest.substr(from, comma - from) == option) inside = true;
        from = comma + 1;
      }
      if (inside) text = line;
      continue;
    }
    // Continued lines are known by at least 30 leading spaces. If the help's description column
    // moves left of that, wrapped text is no longer joined and a default on a second line goes
    // unseen.
    if (inside && line.rfind(std::string(30, ' '), 0) == 0) {
      text += " " + line.substr(line.find_first_not_of(' '));
    } else {
      inside = false;
    }
  }
  // Empty when no entry carries the option, which the caller checks before it looks for a default.
  return text;
}

// Every option that takes a value tells what holds when it is left out,
// or that it cannot be left out.
TEST(CommandLine, EveryValueOptionsHelpNamesItsDefault) {
  for (const TCommandEntry& c : commandTable()) {
    const std::string help = runMirvale({c.name, "--help"}).out;
    for (const std::string& option : commandSyntax(c.run).valueOptions) {
      SCOPED_TRACE(std::string(c.name) + " " + option);
      const std::string text = optionHelp(help, option);
      ASSERT_THAT(text, Not(::testing::IsEmpty()));
      EXPECT_TRUE(text.find("(default: ") != std::string::npos || text.find("needed") != std::string::npos)
          << text;
    }
  }
  // Flags are no value options: after one, the next word is an option again.
  EXPECT_EQ(commandSyntax(commandTable()[0].run).valueOptions,
            (std::vector<std::string>{"--channels", "--export", "--set"}));
}

TEST(CommandLine, UsageErrorsShareOneWordingAndExitStatus2) {
  struct TCase {
    std::vector<std::string> args;
    std::string command, why;
  } cases[] = {
      {{}, "mirvale", "no command given"},
      {{"frobnicate"}, "mirvale", "unknown command \"frobnicate\""},
      {{"--frobnicate"}, "mirvale", "unknown option \"--frobnicate\""},
      {{"compile", "a.ppg", "--channels"}, "mirvale compile", "--channels takes a value (N)"},
      {{"compile", "a.ppg", "b.ppg"}, "mirvale compile", "more than one pulse program given"},
      {{"run", "a.ppg", "--frobnicate", "x"}, "mirvale run", "unknown option \"--frobnicate\""},
      {{"run", "a.ppg", "--interval", "5"}, "mirvale run", "--interval applies to a queue of experiment files"},
      {{"run", "a.exp", "--data", "d"}, "mirvale run", "--data applies to a pulse program, not to experiment files"},
      {{"run", "a.exp", "b.ppg"}, "mirvale run",
       "\"b.ppg\" is no experiment file (.exp); a queue runs experiment files only"},
      {{"process", "in.sm2p", "out.sm2p", "--op"}, "mirvale process", "--op takes a value (OP)"},
      {{"info", "-x"}, "mirvale info", "unknown option \"-x\""},
      {{"info", "a", "b"}, "mirvale info", "takes exactly one FILE"},
      {{"plot", "a.sm2p", "--png"}, "mirvale plot", "--png takes a value (OUT)"},
      {{"filter", "--dw", "10", "extra"}, "mirvale filter", "unexpected argument \"extra\""},
      {{"devices", "--device"}, "mirvale devices", "--device takes a value (NAME)"},
      {{"talk", "modem", "X"}, "mirvale talk", "say ppg or rcvr, then the lines to send"},
  };
  for (const TCase& c : cases) {
    const TRun r = runMirvale(c.args);
    EXPECT_EQ(r.status, 2) << c.why;
    // Errors found before a command is known point to the list of commands, the others to that
    // command's own options. So {"info", "-x"} must give "mirvale info: unknown option "-x"" and
    // then "Run "mirvale info --help" for the options."
    const std::string hint = c.command == "mirvale" ? "Run \"mirvale --help\" for the commands.\n"
                                                    : "Run \"" + c.command + " --help\" for the options.\n";
    // The whole of standard error is compared, so an extra line or a changed full stop fails as
    // well.
    EXPECT_EQ(r.err, c.command + ": " + c.why + "\n" + hint);
    EXPECT_EQ(r.out, "") << c.why;
  }
  // A negative number is a value, and "--" ends the options.
  EXPECT_THAT(runMirvale({"run", "a.ppg", "--acq-phase", "-90"}).err, HasSubstr("does not exist"));
  // The complaint about the first word, "modem", is the expected one: it shows that "--x" after
  // "--" was not turned down as an unknown option.
  EXPECT_THAT(runMirvale({"talk", "modem", "--", "--x"}).err, HasSubstr("say ppg or rcvr"));
}

TEST(CommandLine, VersionNamesTheProgramAndItsVersion) {
  for (const char* flag : {"--version", "-V"}) {
    const TRun r = runMirvale({flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "mirvale " + std::string(programVersion()) + "\n");
  }
}

// The completion script installed with the package is made from the
// parsers; after a change of options, write it anew with
//   build/cli/mirvale --bash-completion > packaging/mirvale.bash-completion
TEST(CommandLine, InstalledCompletionCoversEveryCommandAndOption) {
  const fs::path file = fs::path(MIRVALE_SOURCE_DIR) / "packaging" / "mirvale.bash-completion";
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  // A file that cannot be opened reads as empty and fails here too.
  EXPECT_EQ(text.str(), bashCompletionScript()) << file << " is behind the parsers";

  // What bash offers, asked as bash's completion asks.
  struct TCase {
    // Pasted as it stands into a bash array, so quotes count: '' is an empty word, as when the
    // user presses Tab after a space.
    std::string words;  // the line so far, the word being completed last
    std::string offered;
  } cases[] = {
      {"mirvale ''", "compile run process info plot fit peaks integrate export filter devices talk --help --version"},
      {"mirvale pl", "plot"},
      {"mirvale run --s", "--sim-config --set --step --scans-per-sequence --speed"},
      {"mirvale run x.ppg --device ''", "ftdi d2xx sim"},
      {"mirvale filter --plot r", "response"},
      {"mirvale fit x.sm2d --model t1", "t1-inversion t1-saturation"},
      {"mirvale talk ''", "ppg rcvr"},
      {"mirvale process --memory-limit 5 --pr", "--print-list"},
      {"mirvale compile x.ppg --listing --s", "--set"},
  };
  for (const TCase& c : cases) {
    // Sets by hand the variables bash fills in before it calls a completion function. The last
    // word is the one being completed: "mirvale run --s" has three words, so COMP_CWORD is 2. The
    // answers come back joined by spaces.
    const std::string script = "source '" + file.string() + "'; COMP_WORDS=(" + c.words +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]}-1)); _mirvale; echo \"${COMPREPLY[*]}\"";
    // The script holds both kinds of quotes, so it goes through a file rather than through popen's
    // own shell quoting. The process id keeps test processes running side by side apart.
    const fs::path scriptFile = fs::temp_directory_path() / ("mirvale_completion_" + std::to_string(::getpid()));
    // The unnamed stream is closed at the end of this statement, so the script is fully written
    // before bash reads it.
    std::ofstream(scriptFile) << script << "\n";
    // Error messages from bash join the output, where they break the comparison and show up in the
    // failure.
    FILE* pipe = ::popen(("bash '" + scriptFile.string() + "' 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string offered;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) offered += buffer;
    EXPECT_EQ(::pclose(pipe), 0);
    fs::remove(scriptFile);
    EXPECT_EQ(offered, c.offered + "\n") << c.words;
  }
}

// Runs the program with standard error on a pseudo-terminal (or a pipe),
// standard output into a file; gives what each of them received.
struct TTerminalRun {
  // What came through standard error is kept in terminal, even when that was a pipe.
  std::string terminal, out;
  // Stays -1 when the program did not end by a normal exit.
  int status = -1;
};

TTerminalRun runOnTerminal(const std::vector<std::string>& args, bool terminal, const fs::path& outFile) {
  std::vector<std::string> argv = {MIRVALE_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  // These pointers lead into the strings of argv, which must therefore be complete before this
  // point and outlive the fork.
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  int master = -1, pipeEnds[2] = {-1, -1};
  pid_t pid;
  if (terminal) {
    // The child gets the pseudo-terminal as its standard input, output and error; standard output
    // is then replaced by the file below.
    pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  } else {
    if (::pipe(pipeEnds) != 0) return {};
    pid = ::fork();
    master = pipeEnds[0];
  }
  if (pid == 0) {
    if (!terminal) ::dup2(pipeEnds[1], STDERR_FILENO);
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
  }
  // The parent has to drop its copy of the writing end, or the read loop would never see the end
  // of the pipe.
  if (!terminal) ::close(pipeEnds[1]);
  TTerminalRun r;
  char buffer[4096];
  // Reads until the child's side is closed: a pipe then gives 0, while a pseudo-terminal on Linux
  // gives an error, and both end the loop. Reading comes before waitpid, as a child blocked on a
  // full buffer would never exit.
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) r.terminal.append(buffer, static_cast<std::size_t>(n));
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A program that could not be started shows up as 127, from the child's _exit.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read only after the child has ended, so the log is complete.
  std::ifstream in(outFile);
  std::stringstream text;
  text << in.rdbuf();
  r.out = text.str();
  return r;
}

TEST(CommandLine, RunShowsItsCountersOnOneLineOnlyOnATerminal) {
  const fs::path dir = fs::temp_directory_path() / ("mirvale_progress_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "sim.ini") << "[SAMPLE]\nnoise=0\n";
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    // Each run gets its own data path, so the second does not meet the data of the first.
    const std::string data = (dir / (terminal ? "tty" : "pipe")).string();
    const TTerminalRun r = runOnTerminal({"run", std::string(MIRVALE_SOURCE_DIR) + "/examples/nutation.ppg", "--device",
                                          "sim", "--sim-config", (dir / "sim.ini").string(), "--data", data,
                                          "--speed", "1000", "--set", "NA=2", "--linear", "P1=5,5,2"},
                                         terminal, dir / "out.txt");
    // A failure returns at once and leaves the directory behind with its log; the next run under
    // the same process id clears it.
    ASSERT_EQ(r.status, 0) << r.out << r.terminal;
    // The log reads the same either way, and never holds terminal codes.
    EXPECT_THAT(r.out, HasSubstr("Sequence FINISHED at "));
    EXPECT_THAT(r.out, HasSubstr("  Array (P1) 1/2  2/2 scans\n"));
    EXPECT_THAT(r.out, Not(HasSubstr("\033")));
    if (terminal) {
      // "\r" goes back to the start of the line and "\033[K" erases what is left of a longer text
      // before it. The count 1/2 shows that the line is updated during the scans, not just at
      // their end.
      EXPECT_THAT(r.terminal, HasSubstr("\rArray (P1) 1/2  1/2 scans\033[K"));
      // With no text between the two codes, this matches only a wiping of the line, not a counter
      // update.
      EXPECT_THAT(r.terminal, HasSubstr("\r\033[K"));
    } else {
      EXPECT_THAT(r.terminal, Not(HasSubstr("\033")));
      EXPECT_THAT(r.terminal, Not(HasSubstr("scans")));
    }
  }
  fs::remove_all(dir);
}

}  // namespace
