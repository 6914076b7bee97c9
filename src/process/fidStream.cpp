#include "process/fidStream.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "common/parallelRuns.h"

namespace mirvale {
namespace {

// The bytes of new FIDs a batch holds: a few MB, so that the FIDs in work
// and the two batches in flight stay within the processor's shared cache
// while the batches are still big enough to keep every thread busy.
constexpr std::uint64_t kBatchBytes = 4u << 20;

}  // namespace

TStreamResult streamThroughPipeline(TSm2dReader& reader, float dwUs, TDomain domain, TFIDPipeline& pipeline,
                                    TSm2dWriter& writer, const std::function<bool()>& keepGoing) {
  TStreamResult result;
  const std::uint32_t count = reader.count();
  const std::uint32_t inAl = static_cast<std::uint32_t>(reader.fidBytes() / (2 * sizeof(float)));
  const std::uint32_t outAl = pipeline.finalAl();
  const std::size_t inBytes = reader.fidBytes();
  const std::size_t outFloats = 2 * static_cast<std::size_t>(outAl);
  const std::uint32_t threads =
      workThreadCount(static_cast<std::uint64_t>(std::max(inAl, outAl)) * count, count);
  const std::uint32_t batch = std::min<std::uint32_t>(
      count, static_cast<std::uint32_t>(std::max<std::uint64_t>(threads, kBatchBytes / std::max<std::size_t>(outFloats * sizeof(float), 1))));
  const std::uint32_t batches = count == 0 ? 0 : (count + batch - 1) / batch;
  auto fidsIn = [&](std::uint32_t b) { return std::min(batch, count - b * batch); };

  pipeline.prepare(threads);
  std::vector<TFID> fids(threads, TFID(0));
  std::vector<char> spectrum(threads, 0);
  std::vector<std::exception_ptr> failures(threads);
  std::vector<unsigned char> in[2];
  std::vector<float> out[2];
  for (int k = 0; k < 2; ++k) {
    in[k].resize(inBytes * batch);
    out[k].resize(outFloats * batch);
  }
  if (batches > 0) result.status = reader.read(in[0].data(), fidsIn(0));
  for (std::uint32_t b = 0; b < batches && result.status; ++b) {
    if (keepGoing && !keepGoing()) {
      result.stopped = true;
      break;
    }
    // While this batch is worked on, the last one is written and the next
    // one read.
    TFileStatus nextRead;
    TPoolTask io = TWorkPool::shared().start([&] {
      if (b > 0) writer.write(out[(b - 1) % 2]);
      if (b + 1 < batches) nextRead = reader.read(in[(b + 1) % 2].data(), fidsIn(b + 1));
    });
    const unsigned char* from = in[b % 2].data();
    std::vector<float>& to = out[b % 2];
    const std::uint32_t n = fidsIn(b);
    to.resize(outFloats * n);
    forEachItem(n, threads, [&](std::uint32_t k, std::uint32_t w) {
      try {
        TFID& f = fids[w];
        TSm2dReader::decode(f, from + inBytes * k, inAl, dwUs, domain);
        pipeline.process(f, b * batch + k, w);
        if (f.domain == TDomain::dmFrequency) spectrum[w] = 1;
        TSm2dWriter::encode(f, outAl, to.data() + outFloats * k);
      } catch (...) {
        failures[w] = std::current_exception();
      }
    });
    io.wait();
    // Out of memory for a FID: the caller hears of it as from the reader.
    for (std::exception_ptr& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
    if (b + 1 == batches) writer.write(to);
    result.status = nextRead;
  }
  result.spectrum = std::any_of(spectrum.begin(), spectrum.end(), [](char c) { return c != 0; });
  return result;
}

}  // namespace mirvale
