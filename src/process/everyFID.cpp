#include "process/everyFID.h"

#include <memory>
#include <string>
#include <vector>

#include "common/parallelRuns.h"
#include "data/FIDUnit.h"
#include "process/operationProgress.h"
#include "process/process.h"

namespace mirvale {
namespace {

// The error and warning state of an element.
struct TRunState {
  bool error = false;
  std::string errorMessage;
  bool warning = false;
  std::string warningMessage;

  static TRunState of(const TProcessElement& e) { return {e.error, e.errorMessage, e.warning, e.warningMessage}; }
  void setErrorOf(TProcessElement& e) const {
    e.error = error;
    e.errorMessage = errorMessage;
  }
  void setWarningOf(TProcessElement& e) const {
    e.warning = warning;
    e.warningMessage = warningMessage;
  }
  bool sameError(const TProcessElement& e) const { return e.error == error && e.errorMessage == errorMessage; }
  bool sameWarning(const TProcessElement& e) const {
    return e.warning == warning && e.warningMessage == warningMessage;
  }
};

// What one thread's copy saw: the last FID whose FID form set the error
// (or the warning), and the state it set.
struct TLatest {
  std::int64_t errorAt = -1;
  std::int64_t warningAt = -1;
  TRunState state;
  bool failed = false;
};

}  // namespace

std::int32_t processEachFID(TProcessElement& element, TFID_2D& set) {
  const std::uint32_t count = set.length_2D();
  const std::uint32_t threads = workThreadCount(static_cast<std::uint64_t>(set.al()) * count, count);
  if (threads <= 1) {
    std::int32_t result = 0;
    // Stopped off the main thread, the copy worked on is thrown away.
    for (std::uint32_t j = 0; j < count && operationStep(j, count); ++j) {
      if (element.Process(set.FID(j)) != 0) result = 1;
    }
    return result;
  }
  const TRunState start = TRunState::of(element);
  std::vector<std::unique_ptr<TProcessElement>> copies;
  for (std::uint32_t w = 0; w < threads; ++w) copies.push_back(element.freshCopy());
  std::vector<TLatest> latest(threads);
  // Every FID starts from the state the element had, so that what its FID
  // form sets can be told from what an earlier FID set.
  forEachItem(
      count, threads,
      [&](std::uint32_t j, std::uint32_t w) {
        TProcessElement& c = *copies[w];
        start.setErrorOf(c);
        start.setWarningOf(c);
        TLatest& l = latest[w];
        if (c.Process(set.FID(j)) != 0) l.failed = true;
        if (!start.sameError(c)) {
          l.errorAt = j;
          l.state.error = c.error;
          l.state.errorMessage = c.errorMessage;
        }
        if (!start.sameWarning(c)) {
          l.warningAt = j;
          l.state.warning = c.warning;
          l.state.warningMessage = c.warningMessage;
        }
      },
      [&](std::uint32_t done) { return operationStep(done, count); });
  std::int32_t result = 0;
  const TLatest* lastError = nullptr;
  const TLatest* lastWarning = nullptr;
  for (const TLatest& l : latest) {
    if (l.failed) result = 1;
    if (l.errorAt >= 0 && (!lastError || l.errorAt > lastError->errorAt)) lastError = &l;
    if (l.warningAt >= 0 && (!lastWarning || l.warningAt > lastWarning->warningAt)) lastWarning = &l;
  }
  if (lastError) lastError->state.setErrorOf(element);
  if (lastWarning) lastWarning->state.setWarningOf(element);
  return result;
}

}  // namespace mirvale
