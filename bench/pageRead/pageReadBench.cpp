// "Read FID from file" of a big pair on the Data Process page, as the
// window runs it: through the page's controller with a dispatcher whose
// turns are timed. Prints, for the read off the main thread and for the
// read at once, the whole time and the longest the main thread was held,
// and the peak memory the process took beyond the set's own points after
// the read and after a first transform (Undo's start and the shown data).
// The peak memory is the process's own: each way runs in a process of its
// own.
//   page_read_bench [FIDs [points [once]]]   (default 1024 x 32768: 32M
//   points, off the main thread; "once": the read at once)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/dispatcher.h"
#include "data/dataFiles.h"
#include "experiment/dataprocess/dataProcessPage.h"
#include "process/processCommands.h"

namespace fs = std::filesystem;
using namespace mirvale;
using TClockNow = std::chrono::steady_clock;

namespace {

double msSince(TClockNow::time_point start) {
  return std::chrono::duration<double, std::milli>(TClockNow::now() - start).count();
}

// The peak resident memory of the process so far, and what it holds now,
// in MB.
double peakMB() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

double residentMB() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

class TQuietView : public TDataProcessView {
 public:
  void showMessage(const std::string& text) override { std::printf("message: %s\n", text.c_str()); }
  void ask(const std::string&, std::function<void(bool)> answered) override { answered(false); }
  void chooseFile(TProcessDialog, std::function<void(const std::string&)> chosen) override { chosen(answer); }
  void processControlChanged(TProcessControlId, const TControl&) override {}
  void redrawProcess(std::uint32_t) override {}
  void showProcessError(const std::vector<std::string>&) override {}
  std::string answer;
};

struct TFigures {
  double totalMs = 0, longestMs = 0;
};

// Runs `start` and then the dispatcher's turns until the page is idle.
TFigures timed(TDataProcessController& page, TQueueDispatcher& dispatcher, const std::function<void()>& start) {
  TFigures f;
  const auto begin = TClockNow::now();
  auto turn = TClockNow::now();
  start();
  f.longestMs = msSince(turn);
  while (page.busy()) {
    // The wait itself does not hold the main thread; what runs after it does.
    dispatcher.waitAndProcess(0);
    turn = TClockNow::now();
    dispatcher.processPending();
    f.longestMs = std::max(f.longestMs, msSince(turn));
  }
  f.totalMs = msSince(begin);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint32_t fids = argc > 1 ? static_cast<std::uint32_t>(std::atoi(argv[1])) : 1024;
  const std::uint32_t points = argc > 2 ? static_cast<std::uint32_t>(std::atoi(argv[2])) : 32768;
  const fs::path dir = fs::temp_directory_path() / ("mirvale_page_read_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "big.sm2p").string();
  // Written by a child process, so that the set written does not count in
  // this one's peak.
  if (const pid_t child = ::fork(); child == 0) {
    TFID_2D set(10, points);
    set.Setsf1(100);
    for (std::uint32_t j = 0; j < fids; ++j) {
      set.add();
      TFID& f = set.FID(j);
      for (std::uint32_t i = 0; i < points; ++i) f.real.sig[i] = static_cast<double>((i * 7 + j) % 1000);
    }
    ::_exit(saveProcessedData(set, file, false, false) ? 0 : 1);
  } else {
    int status = 0;
    ::waitpid(child, &status, 0);
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return std::printf("cannot write %s\n", file.c_str()), 1;
  }
  const bool background = !(argc > 3 && std::string(argv[3]) == "once");
  const double setMB = static_cast<double>(fids) * points * 3 * sizeof(double) / 1048576.0;
  std::printf("%u FIDs of %u points: %.0f MB a set in memory\n", fids, points, setMB);
  std::printf("%-34s %10s %10s %18s %18s\n", "", "whole ms", "held ms", "peak MB beyond start", "MB held after");

  {
    TQueueDispatcher dispatcher;
    TQuietView view;
    view.answer = file;
    TDataProcessController page(view, dir.string());
    if (background) page.setDispatcher(&dispatcher);
    const double startMB = peakMB(), heldMB = residentMB();
    const TFigures read = timed(page, dispatcher, [&] { page.readFIDFromFile(); });
    const double readPeak = peakMB() - startMB, readHeld = residentMB() - heldMB;
    const TFigures fft = timed(page, dispatcher, [&] { page.applyRequest(fftCommand()); });
    const double fftPeak = peakMB() - startMB, fftHeld = residentMB() - heldMB;
    const char* how = background ? "off the main thread" : "at once";
    std::printf("read %-29s %10.0f %10.1f %18.0f %18.0f\n", how, read.totalMs, read.longestMs, readPeak, readHeld);
    std::printf("first transform %-18s %10.0f %10.1f %18.0f %18.0f\n", how, fft.totalMs, fft.longestMs, fftPeak,
                fftHeld);
    if (page.procData().length_2D() != fids || !page.canUndo()) std::printf("wrong: the set or its Undo\n");
  }
  std::printf("goal: a read off the main thread holds it less than 50 ms; about one set in memory after it (no\n"
              "copy for Undo), two after the first change (the data shown and Undo's start)\n");
  fs::remove_all(dir);
  return 0;
}
