// A data file worked through FID by FID: every FID of an ".sm2d" file read,
// passed through a pipeline of one-dimensional operations and written to
// the new ".sm2d", a batch of FIDs at a time, without the set ever being in
// memory. The FIDs of a batch are shared out over a few threads while the
// next batch is read and the last one written, so the file I/O, the work and
// the caches overlap. The new file is the one the data-set writer would
// write of the set processed in memory, byte for byte.
#pragma once

#include <functional>

#include "data/sm2Stream.h"
#include "process/everyFID.h"

namespace mirvale {

struct TStreamResult {
  // A read that stopped, with the reader's message.
  TFileStatus status;
  // Some FID came out as a spectrum.
  bool spectrum = false;
  // keepGoing said no before the last batch; the new file is incomplete.
  bool stopped = false;
};

// Every FID of `reader` (its FIDs of dw `dwUs` and domain `domain`, as the
// reader of the pair makes them) through `pipeline`, written with `writer`
// at pipeline.finalAl() points a FID. keepGoing, when given, is asked
// before each batch. The pipeline's finish is left to the caller.
TStreamResult streamThroughPipeline(TSm2dReader& reader, float dwUs, TDomain domain, TFIDPipeline& pipeline,
                                    TSm2dWriter& writer, const std::function<bool()>& keepGoing = {});

}  // namespace mirvale
