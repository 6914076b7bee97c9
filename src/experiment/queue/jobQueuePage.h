// The "Experiments" page: the "Experiment planning" group with the job
// list, the interval and its up-down control, "Add job", "Clear", the
// pop-up "Delete" and "Run job". The queue (TJobQueue) runs the jobs; the
// page keeps its controls in step with it.
#pragma once

#include <string>

#include "common/pageControls.h"
#include "experiment/queue/jobQueue.h"

namespace mirvale {

// The file dialog's filter of "Add job".
constexpr const char* kJobFileFilter = "mirvale NMR experimental file|*.exp;";
// The hint of the page.
constexpr const char* kJobHint = "Queue one or more experiments.";

enum class TJobControlId : int {
  hintLabel,        // "Queue one or more experiments."
  jobListBox,       // items: the experiment files in run order; itemIndex the selection
  jobIntervalEdit,  // text: the seconds; position with minValue 1 … maxValue 30
  addJobButton,     // "Add job"
  clearJobButton,   // "Clear"
  deleteMenuItem,   // pop-up "Delete"; enabled with a row selected
  runJobButton,     // "Run job"
  count
};
const char* controlName(TJobControlId id);

class TJobQueuePageController {
 public:
  // The queue must outlive the page; the page answers its changes.
  TJobQueuePageController(TJobQueue& queue, TPageView<TJobControlId>& view);
  ~TJobQueuePageController();
  TJobQueuePageController(const TJobQueuePageController&) = delete;
  TJobQueuePageController& operator=(const TJobQueuePageController&) = delete;

  const TControl& control(TJobControlId id) const { return FPage.control(id); }

  // "Add job" with the file the dialog returned (nothing when cancelled).
  void chooseAndAddJob(const std::string& chosenFile);
  void clearJobList();
  void selectJob(int row);
  void deleteSelectedJob();
  // The interval typed (digits) or stepped by the up-down control.
  void editJobInterval(const std::string& text);
  void stepJobInterval(bool up);
  void startQueue();

 private:
  void mirror();

  TJobQueue& FQueue;
  TPageControls<TJobControlId> FPage;
  std::function<void()> FPreviousChanged;
};

}  // namespace mirvale
