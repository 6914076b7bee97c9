// The experiment queue of the Experiments page: a list of experiment files
// run one after another by a worker thread, `expJobThread`. The worker only
// polls the atomic flags of the application state; everything it does to
// the controller it does on the main thread through the dispatcher, in
// calls it gives up when the queue is told to stop, so neither a Stop nor
// the end of the program can leave it waiting for a main thread that
// waits for it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/dispatcher.h"
#include "experiment/mainController.h"

namespace mirvale {

class TExpJobThread;

class TJobQueue {
 public:
  // The queue answers the controller's jobFinished and stopJob calls; the
  // controller must outlive it.
  TJobQueue(TMainController& controller, TDispatcher& dispatcher, TClock& clock);
  ~TJobQueue();
  TJobQueue(const TJobQueue&) = delete;
  TJobQueue& operator=(const TJobQueue&) = delete;

  // "Add job" with the chosen file's full name.
  void addJob(const std::string& file);
  // "Clear"; refused while the queue runs.
  void clearButtonClick();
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
  bool runJobButtonClick();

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
  friend class TExpJobThread;
  void notify() {
    if (changed) changed();
  }
  void joinWorker();

  TMainController& FController;
  TDispatcher& FDispatcher;
  TClock& FClock;
  std::vector<std::string> FRows;
  int FSelected = -1;
  int FIntervalS = 10;
  bool FRunJobEnabled = true;
  std::vector<std::string> FFailures;
  int FFinished = 0;
  std::unique_ptr<TExpJobThread> FThread;
  // Cleared when the queue goes; an answer that comes later checks it.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace mirvale
