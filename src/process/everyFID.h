// The FID form of a one-dimensional operation applied to every FID of a
// set, the FIDs of a big set shared out over a few threads. Each thread
// works with its own copy of the element, so the FID forms need not be
// safe to call at once on one element; afterwards the element takes the
// error and warning state as the plain loop over the FIDs in order would
// have left it (the copy that worked on the latest FIDs and changed the
// state decides).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "process/process.h"

namespace mirvale {

// element.Process(FID) for every FID; 1 when any of them gave non-zero.
std::int32_t processEachFID(TProcessElement& element, TFID_2D& set);

// ------------------------------------------- several operations FID by FID
//
// A run of one-dimensional operations applied to every FID of a set with
// each FID going through all of them in turn, while it is in the cache,
// instead of the set going through each operation in turn. Each operation
// does to each FID exactly what its data-set form does, so the points come
// out the same bits; afterwards every element holds the error and warning
// state, and gives the result, that its data-set form would have given.
// The pipeline needs not hold the set: the FIDs may come one by one from a
// file and go on to another (fidStream.h).

// Whether a pipeline takes elements of kind `mode`: zero-fills, Fourier and
// Laplace transforms, phase corrections, windows, scaling and the offset
// cut, whose data-set forms only apply their FID form to every FID around
// checks of the set's size, and whose recipe lines do not depend on the set.
bool pipelineTakes(TProcessMode mode);

class TFIDPipeline {
 public:
  ~TFIDPipeline();
  TFIDPipeline(const TFIDPipeline&) = delete;
  TFIDPipeline& operator=(const TFIDPipeline&) = delete;
  // The elements in order (each one a kind the pipeline takes; they must
  // outlive it) for a set of `count` FIDs of `al` points each. Every
  // element is made ready as its data-set form makes it ready before the
  // first FID.
  TFIDPipeline(std::vector<TProcessElement*> elements, std::uint32_t count, std::uint32_t al);

  // The checks the data-set forms make of the set's size before they change
  // anything (the memory a zero-fill or a transform needs), each on the
  // size the set has by then: the index of the first element whose check
  // refuses, or the number of elements. From a refused element on, the
  // caller applies the elements one by one on the set, so that the refusal
  // comes as it always has.
  std::size_t firstRefused() const;
  // The points a FID of the set has after element k (k < the number of
  // elements), which is the length a saved set writes.
  std::uint32_t alAfter(std::size_t k) const;
  std::uint32_t finalAl() const;

  // Copies of the elements for `workers` threads.
  void prepare(std::uint32_t workers);
  // Every element's FID form in turn on FID `index` of the set, on thread
  // `worker` (< the number prepared). FIDs may come in any order and on
  // several threads at once, each thread with its own worker number.
  void process(TFID& fid, std::uint32_t index, std::uint32_t worker);
  // Once every FID has passed: the elements take their error and warning
  // state; the result of each element's data-set form (0 success), and for
  // an element whose work ran out of memory, the message to show instead
  // of its own ("FFT: not enough memory.", empty otherwise).
  std::vector<std::int32_t> finish(std::vector<std::string>& outOfMemory);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> F;
};

// The elements (each a kind a pipeline takes) applied to a set held in
// memory, each FID going through all of them in turn on the work pool, with
// the points, the set's length and every element's state coming out as
// their data-set forms applied one after another leave them: true, with
// each element's result (0 success) and out-of-memory message as
// TFIDPipeline::finish gives them. False, with nothing changed, where that
// cannot be known to hold before the first point changes (the FIDs differ
// in length or dwell time, a check of the set's size refuses, or an element
// fails on a copy of the first FID, which every other FID then repeats):
// the caller applies the elements one by one instead, so that a refusal or
// a failure comes as it always has.
bool processFIDsTogether(const std::vector<TProcessElement*>& elements, TFID_2D& set,
                         std::vector<std::int32_t>& results, std::vector<std::string>& outOfMemory);

}  // namespace mirvale
