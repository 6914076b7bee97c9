#include "process/everyFID.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/parallelRuns.h"
#include "data/FIDUnit.h"
#include "process/operationProgress.h"
#include "process/operationTable.h"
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

// What one thread's copy saw of every FID it worked on: the FID form's
// state set on the latest FID that changed it, as the plain loop keeps it.
void noteFID(TLatest& l, const TRunState& start, const TProcessElement& c, std::uint32_t j) {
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
}

// The element takes the state of the copy that changed it on the latest
// FID; 1 when any copy's FID form failed.
std::int32_t mergeLatest(TProcessElement& element, const std::vector<const TLatest*>& latest) {
  std::int32_t result = 0;
  const TLatest* lastError = nullptr;
  const TLatest* lastWarning = nullptr;
  for (const TLatest* l : latest) {
    if (l->failed) result = 1;
    if (l->errorAt >= 0 && (!lastError || l->errorAt > lastError->errorAt)) lastError = l;
    if (l->warningAt >= 0 && (!lastWarning || l->warningAt > lastWarning->warningAt)) lastWarning = l;
  }
  if (lastError) lastError->state.setErrorOf(element);
  if (lastWarning) lastWarning->state.setWarningOf(element);
  return result;
}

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
        noteFID(l, start, c, j);
      },
      [&](std::uint32_t done) { return operationStep(done, count); });
  std::vector<const TLatest*> seen;
  for (const TLatest& l : latest) seen.push_back(&l);
  return mergeLatest(element, seen);
}

// ------------------------------------------- several operations FID by FID

bool pipelineTakes(TProcessMode mode) { return operationDescription(mode).fidByFid; }

struct TFIDPipeline::TImpl {
  struct TStep {
    TProcessElement* element;
    TSetForm form;
    TRunState start;
  };
  struct TWorker {
    std::vector<std::unique_ptr<TProcessElement>> copies;
    std::vector<TLatest> latest;
    std::vector<bool> outOfMemory;
  };
  std::vector<TStep> steps;
  std::uint32_t count = 0;
  std::uint32_t startAl = 0;
  // The set's al after each step: foreseen at first, then as FID 0 has it.
  std::vector<std::uint32_t> al;
  std::vector<std::uint32_t> firstFIDLength;
  std::size_t firstRefused = 0;
  std::vector<TWorker> workers;
};

TFIDPipeline::TFIDPipeline(std::vector<TProcessElement*> elements, std::uint32_t count, std::uint32_t al)
    : F(std::make_unique<TImpl>()) {
  F->count = count;
  F->startAl = al;
  F->firstRefused = elements.size();
  std::uint32_t n = al;
  for (TProcessElement* e : elements) {
    const TSetForm form = operationDescription(e->Mode()).setForm;
    // The set-level steps of the data-set forms before the first FID, on
    // the set as it is by then: every FID of n points.
    const std::string refusal = beforeEveryFID(*e, form, e->formPoints(), count, n);
    if (!refusal.empty() && F->firstRefused == elements.size()) F->firstRefused = F->steps.size();
    n = lengthAfter(form, e->formPoints(), n);
    F->steps.push_back({e, form, TRunState::of(*e)});
    F->al.push_back(n);
  }
  F->firstFIDLength.assign(F->steps.size(), 0);
}

TFIDPipeline::~TFIDPipeline() = default;

std::size_t TFIDPipeline::firstRefused() const { return F->firstRefused; }

std::uint32_t TFIDPipeline::alAfter(std::size_t k) const { return F->al[k]; }

std::uint32_t TFIDPipeline::finalAl() const { return F->al.empty() ? F->startAl : F->al.back(); }

void TFIDPipeline::prepare(std::uint32_t workers) {
  F->workers.clear();
  F->workers.resize(workers);
  for (TImpl::TWorker& w : F->workers) {
    for (const TImpl::TStep& s : F->steps) w.copies.push_back(s.element->freshCopy());
    w.latest.resize(F->steps.size());
    w.outOfMemory.assign(F->steps.size(), false);
  }
}

void TFIDPipeline::process(TFID& fid, std::uint32_t index, std::uint32_t worker) {
  TImpl::TWorker& w = F->workers[worker];
  for (std::size_t k = 0; k < F->steps.size(); ++k) {
    const TRunState& start = F->steps[k].start;
    TProcessElement& c = *w.copies[k];
    // Every FID starts from the state the element had, as in
    // processEachFID.
    start.setErrorOf(c);
    start.setWarningOf(c);
    TLatest& l = w.latest[k];
    try {
      if (c.Process(fid) != 0) l.failed = true;
    } catch (const std::bad_alloc&) {
      w.outOfMemory[k] = true;
      l.failed = true;
    }
    noteFID(l, start, c, index);
    if (index == 0) F->firstFIDLength[k] = fid.AL();
  }
}

std::vector<std::int32_t> TFIDPipeline::finish(std::vector<std::string>& outOfMemory) {
  std::vector<std::int32_t> results;
  outOfMemory.assign(F->steps.size(), std::string());
  std::uint32_t al = F->startAl;
  for (std::size_t k = 0; k < F->steps.size(); ++k) {
    TProcessElement& e = *F->steps[k].element;
    std::vector<const TLatest*> seen;
    bool memory = false;
    for (const TImpl::TWorker& w : F->workers) {
      seen.push_back(&w.latest[k]);
      memory = memory || w.outOfMemory[k];
    }
    const std::int32_t anyFailed = mergeLatest(e, seen);
    const TSetForm form = F->steps[k].form;
    std::int32_t result = afterEveryFID(e, form, anyFailed != 0);
    if (settlesLength(form)) al = F->firstFIDLength[k];
    if (memory) {
      result = 1;
      outOfMemory[k] = e.caption() + ": not enough memory.";
    }
    if (F->count > 0) F->al[k] = al;
    results.push_back(result);
  }
  return results;
}

bool processFIDsTogether(const std::vector<TProcessElement*>& elements, TFID_2D& set,
                         std::vector<std::int32_t>& results, std::vector<std::string>& outOfMemory) {
  const std::uint32_t count = set.length_2D();
  if (elements.empty() || count == 0) return false;
  const TFID& first = set.FID(0);
  if (set.al() != first.AL()) return false;
  for (std::uint32_t j = 0; j < count; ++j) {
    if (set.FID(j).AL() != first.AL() || set.FID(j).DW() != first.DW()) return false;
  }
  {
    // The first FID's copy through copies of the elements: a failure
    // there is one the data-set forms would meet on every FID.
    std::vector<std::unique_ptr<TProcessElement>> copies;
    std::vector<TProcessElement*> trial;
    for (TProcessElement* e : elements) {
      copies.push_back(e->freshCopy());
      trial.push_back(copies.back().get());
    }
    TFIDPipeline probe(trial, 1, first.AL());
    probe.prepare(1);
    TFID copy = first;
    probe.process(copy, 0, 0);
    std::vector<std::string> probeMemory;
    for (std::int32_t r : probe.finish(probeMemory)) {
      if (r != 0) return false;
    }
  }
  TFIDPipeline pipeline(elements, count, first.AL());
  if (pipeline.firstRefused() < elements.size()) return false;
  std::uint32_t longest = first.AL();
  for (std::size_t k = 0; k < elements.size(); ++k) longest = std::max(longest, pipeline.alAfter(k));
  const std::uint32_t threads = workThreadCount(static_cast<std::uint64_t>(longest) * count, count);
  pipeline.prepare(threads);
  forEachItem(
      count, threads, [&](std::uint32_t j, std::uint32_t w) { pipeline.process(set.FID(j), j, w); },
      [&](std::uint32_t done) { return operationStep(done, count); });
  results = pipeline.finish(outOfMemory);
  if (set.al() != pipeline.finalAl()) set.Setal(pipeline.finalAl());
  return true;
}

}  // namespace mirvale
