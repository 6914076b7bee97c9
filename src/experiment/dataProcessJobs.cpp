// The operations of the "Data Process" page that run off the main thread:
// which ones do, starting them on a copy of procData, and taking their
// result back when they end.
#include "experiment/dataProcessPage.h"

namespace mirvale {

namespace {

// O(N^3) on N x N tables: long long before a set is big.
bool isMatrixOperation(TProcessMode mode) {
  switch (mode) {
    case TProcessMode::Covariance:
    case TProcessMode::CrossCorrelation:
    case TProcessMode::Hausholder:
    case TProcessMode::inverseHausholder: return true;
    default: return false;
  }
}

}  // namespace

bool TDataProcessController::refuseWhileBusy() {
  if (!FJob) return false;
  FView.showMessage("\"" + FJob->name() + "\" is still running: wait for it or cancel it first.");
  return true;
}

bool TDataProcessController::runsInBackground(const TProcessElement& element) const {
  if (!FDispatcher) return false;
  if (isMatrixOperation(element.Mode())) return true;
  return static_cast<std::uint64_t>(FProcData->al()) * FProcData->length_2D() >= kBackgroundPoints;
}

bool TDataProcessController::startBackground(TCommandRequest& request) {
  std::unique_ptr<TFID_2D> copy = copyForWork(*FProcData);
  if (!copy) return false;
  const std::string name = request.element->caption();
  // The request stays with the job: its element is what gets recorded.
  auto held = std::make_shared<TCommandRequest>(std::move(request));
  FJob = std::make_unique<TProcessJob>(
      *FDispatcher, name, std::move(copy),
      [held](TFID_2D& set, std::string& message) { return processRequest(*held, set, message); },
      [this, name](std::uint64_t done, std::uint64_t total) { FView.operationProgress(name, done, total); },
      [this, held](TProcessJob::TOutcome outcome) { backgroundFinished(*held, std::move(outcome)); });
  FView.operationProgress(name, 0, 0);
  return true;
}

void TDataProcessController::backgroundFinished(TCommandRequest& request, TProcessJob::TOutcome outcome) {
  // The job ends with this call; its worker has already finished.
  const std::unique_ptr<TProcessJob> job = std::move(FJob);
  FView.operationEnded();
  if (!outcome.ok) {
    FView.showMessage(outcome.message);
    return;
  }
  takeWorkResult(*FProcData, *outcome.result);
  if (request.element) {
    const TApplyResult r = recordApplied(*FProcData, FOperations, request);
    updateListLines(FListLines, r);
    showListLines();
  }
  showCurrentFID();
  redraw();
}

void TDataProcessController::cancelOperation() {
  if (!FJob) return;
  FJob.reset();
  FView.operationEnded();
}

void TDataProcessController::rootMatrix() {
  FPhasing->settle();
  if (refuseWhileBusy() || !hasData()) return;
  auto run = [](TFID_2D& set, std::string& message) {
    THausholder element;
    if (element.hausholder_2(set, nullptr) == 0) return true;
    message = element.errorMessage;
    return false;
  };
  std::unique_ptr<TFID_2D> copy = FDispatcher ? copyForWork(*FProcData) : nullptr;
  if (!copy) {
    std::string message;
    if (!run(*FProcData, message)) return FView.showMessage(message);
    showCurrentFID();
    redraw();
    return;
  }
  // Not recorded: the finished step takes the result and records nothing.
  auto held = std::make_shared<TCommandRequest>();
  FJob = std::make_unique<TProcessJob>(
      *FDispatcher, "Root Matrix", std::move(copy), run,
      [this](std::uint64_t done, std::uint64_t total) { FView.operationProgress("Root Matrix", done, total); },
      [this, held](TProcessJob::TOutcome outcome) { backgroundFinished(*held, std::move(outcome)); });
  FView.operationProgress("Root Matrix", 0, 0);
}

}  // namespace mirvale
