/*
 * Turns the operator's actions on the Experiments page into calls on TJobQueue and copies the
 * queue's state back into the controls. List, selection and button changes return through the
 * queue's `changed` callback, which ends in mirror(). The interval takes another path:
 * setIntervalSeconds does not notify, so each method that changes it also updates the field
 * itself.
 */
#include "experiment/queue/jobQueuePage.h"

#include "common/numberText.h"

namespace mirvale {

namespace {

// In the order of TJobControlId, since controlName indexes by the enum value. The assertion below
// checks the number of names, not their order.
const char* const kJobControlNames[] = {"hintLabel",      "jobListBox",     "jobIntervalEdit", "addJobButton",
                                        "clearJobButton", "deleteMenuItem", "runJobButton"};
static_assert(sizeof kJobControlNames / sizeof kJobControlNames[0] == static_cast<std::size_t>(TJobControlId::count));

// The interval field's range in seconds.
constexpr int kIntervalMinS = 1;
// Both bounds match the clamp in TJobQueue::setIntervalSeconds and must change together with it.
constexpr int kIntervalMaxS = 30;

}  // namespace

const char* controlName(TJobControlId id) { return kJobControlNames[static_cast<std::size_t>(id)]; }

TJobQueuePageController::TJobQueuePageController(TJobQueue& queue, TPageView<TJobControlId>& view)
    : FQueue(queue), FPage(&view) {
  FPage.edit(TJobControlId::hintLabel).caption = kJobHint;
  TControl& interval = FPage.edit(TJobControlId::jobIntervalEdit);
  interval.minValue = kIntervalMinS;
  interval.maxValue = kIntervalMaxS;
  interval.position = FQueue.intervalSeconds();
  interval.text = std::to_string(FQueue.intervalSeconds());
  FPage.edit(TJobControlId::jobListBox).items = FQueue.rows();
  FPage.edit(TJobControlId::jobListBox).itemIndex = FQueue.selectedRow();
  FPage.edit(TJobControlId::deleteMenuItem).enabled = FQueue.selectedRow() >= 0;
  FPage.edit(TJobControlId::runJobButton).enabled = FQueue.runJobEnabled();
  // The earlier listener is kept and called first, then put back by the destructor. Pages stacked
  // on one queue must therefore go in reverse order of their creation.
  FPreviousChanged = FQueue.changed;
  FQueue.changed = [this] {
    if (FPreviousChanged) FPreviousChanged();
    mirror();
  };
}

TJobQueuePageController::~TJobQueuePageController() { FQueue.changed = FPreviousChanged; }

void TJobQueuePageController::mirror() {
  const TControl& list = control(TJobControlId::jobListBox);
  // The list is set again only when its rows or selection differ, as `changed` also comes for the
  // button alone.
  if (list.items != FQueue.rows() || list.itemIndex != FQueue.selectedRow())
    FPage.setItems(TJobControlId::jobListBox, FQueue.rows(), FQueue.selectedRow());
  FPage.setEnabled(TJobControlId::deleteMenuItem, FQueue.selectedRow() >= 0);
  FPage.setEnabled(TJobControlId::runJobButton, FQueue.runJobEnabled());
}

void TJobQueuePageController::chooseAndAddJob(const std::string& chosenFile) {
  if (trimBlanks(chosenFile).empty()) return;
  FQueue.addJob(chosenFile);
}

void TJobQueuePageController::clearJobList() { FQueue.clearJobs(); }

void TJobQueuePageController::selectJob(int row) { FQueue.selectRow(row); }

void TJobQueuePageController::deleteSelectedJob() { FQueue.deleteSelectedRow(); }

void TJobQueuePageController::editJobInterval(const std::string& text) {
  FPage.setText(TJobControlId::jobIntervalEdit, text);
  // What is not a number yet (an emptied field) keeps the last interval.
  auto seconds = parseInteger(trimBlanks(text));
  if (!seconds) return;
  FQueue.setIntervalSeconds(static_cast<int>(*seconds));
  // The position takes the clamped value while the text stays as typed: "45" gives position 30 and
  // still reads "45" until a step or startQueue rewrites it.
  FPage.setPosition(TJobControlId::jobIntervalEdit, FQueue.intervalSeconds());
}

void TJobQueuePageController::stepJobInterval(bool up) {
  // At a limit the step has no effect: 30 + 1 is clamped back to 30.
  FQueue.setIntervalSeconds(FQueue.intervalSeconds() + (up ? 1 : -1));
  FPage.setPosition(TJobControlId::jobIntervalEdit, FQueue.intervalSeconds());
  FPage.setText(TJobControlId::jobIntervalEdit, std::to_string(FQueue.intervalSeconds()));
}

void TJobQueuePageController::startQueue() {
  // The queue reads the field's interval when it starts.
  if (auto seconds = parseInteger(trimBlanks(control(TJobControlId::jobIntervalEdit).text)))
    FQueue.setIntervalSeconds(static_cast<int>(*seconds));
  FPage.setText(TJobControlId::jobIntervalEdit, std::to_string(FQueue.intervalSeconds()));
  FPage.setPosition(TJobControlId::jobIntervalEdit, FQueue.intervalSeconds());
  FQueue.runJobAfterEditorQuestion();
}

}  // namespace mirvale
