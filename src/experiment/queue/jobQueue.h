// The experiment queue of the Experiments page: a list of experiment files
// run one after another. The queue has no thread of its own: each job is a
// chain of main-thread steps, its settling waits and the interval are
// timed steps of the dispatcher, and it goes on when the controller says
// that the run or the transfer it waits for has ended. So the window
// keeps turning while the queue waits, a Stop or the end of the program is
// heard at once, and nothing ever waits for the main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/dispatcher.h"
#include "common/stepQueue.h"
#include "experiment/acquisition/mainController.h"

namespace mirvale {

// One run of the queue, from "Run job" to its end.
struct TExpJobRun {
  // The experiment files to run, copied from the job list when the queue
  // starts; rows added to the list meanwhile are added after them.
  std::vector<std::string> expFiles;
  // Index in expFiles of the job under way.
  std::size_t counter = 0;
  // Wait between loading an experiment and starting its run, ms.
  std::int64_t interval = 0;
  // The job's run has started; the controller sets jobFinished at its end.
  bool runStarted = false;
  bool jobFinished = false;
  bool allFinished = false;
  // What the last loading of an experiment returned.
  std::string err_str;
  // Told to stop (Stop, a lost device, leaving the program).
  bool terminated = false;
  // Why the job under way failed; empty while it has not.
  std::string failure;
};

class TJobQueue {
 public:
  // The queue answers the controller's jobFinished and stopJob calls; the
  // controller must outlive it.
  TJobQueue(TMainController& controller, TDispatcher& dispatcher);
  ~TJobQueue();
  TJobQueue(const TJobQueue&) = delete;
  TJobQueue& operator=(const TJobQueue&) = delete;

  // "Add job" with the chosen file's full name.
  void addJob(const std::string& file);
  // "Clear"; refused while the queue runs.
  void clearJobs();
  void selectRow(int row);
  // The pop-up "Delete" on the selected row.
  void deleteSelectedRow();
  // The pop-up "Move up" (step -1) and "Move down" (+1): the selected row
  // changes places with its neighbour and stays selected. Refused while the
  // queue runs, which takes the jobs in the order it started with.
  void moveSelectedRow(int step);
  bool canMoveSelectedRow(int step) const;
  // The interval field, 1 … 30 seconds.
  void setIntervalSeconds(int seconds);
  // "Run job"; false when the list is empty or a queue runs.
  bool startQueue();

  // Asks about unsaved edits of the editor first (the jobs' programs
  // replace its text), then starts the queue when the operator agrees.
  void runJobAfterEditorQuestion();

  const std::vector<std::string>& rows() const { return FRows; }
  int selectedRow() const { return FSelected; }
  int intervalSeconds() const { return FIntervalS; }
  bool runJobEnabled() const { return FRunJobEnabled; }
  bool running() const;
  // The jobs of the last queue that failed, each "file: why", and how many
  // ran to the end.
  const std::vector<std::string>& failures() const { return FFailures; }
  int finishedJobs() const { return FFinished; }

  // Told on the main thread whenever the list, its selection or the
  // "Run job" button changed.
  std::function<void()> changed;

 private:
  void notify() {
    if (changed) changed();
  }
  // The steps of one job, in order: settle, select its row, settle, load,
  // the interval, start the run, and the end of the run.
  void beginJob();
  void loadJob();
  void startJobRun();
  void jobRunEnded();
  // The job under way is over (it failed, or its run ended): the next one,
  // or the end of the queue.
  void nextJob();
  void endQueue();
  void failJob(const std::string& why);
  // fn on the main thread after the controller is idle (no run, no
  // transfer), then `settleMs` later; nothing once the queue is told to
  // stop or is gone.
  void afterIdle(std::int64_t settleMs, std::function<void()> fn);
  void after(std::int64_t ms, std::function<void()> fn);
  std::function<void()> guarded(std::function<void()> fn);
  void terminate();

  TMainController& FController;
  TDispatcher& FDispatcher;
  TStepQueue FSteps;
  std::vector<std::string> FRows;
  int FSelected = -1;
  int FIntervalS = 10;
  bool FRunJobEnabled = true;
  std::vector<std::string> FFailures;
  int FFinished = 0;
  std::unique_ptr<TExpJobRun> FRun;
  // Cleared when the queue goes; an answer that comes later checks it.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace mirvale
