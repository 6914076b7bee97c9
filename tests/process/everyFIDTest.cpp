// A set big enough that the one-dimensional operations share its FIDs out
// over threads must give the bits, errors and warnings of the same
// operation applied to each FID in a set of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <memory>

#include "common/parallelRuns.h"
#include "common/textFile.h"
#include "data/sm2Stream.h"
#include "process/everyFID.h"
#include "process/fidStream.h"
#include "process/memoryBudget.h"
#include "process/operationProgress.h"
#include "process/process.h"

using namespace mirvale;

namespace {

// 13 FIDs of 30000 points: over the threshold, runs of unequal length, and
// not a power of two, so that the transforms fill and warn.
constexpr std::uint32_t kFIDs = 13;
constexpr std::uint32_t kPoints = 30000;
static_assert(static_cast<std::uint64_t>(kFIDs) * kPoints >= kParallelPoints);

// FID j came out the same both ways: length, domain, phase and every point.
void expectSameFID(const TFID& a, const TFID& b, std::uint32_t j) {
  ASSERT_EQ(a.AL(), b.AL()) << j;
  EXPECT_EQ(a.domain, b.domain) << j;
  EXPECT_EQ(a.phase0, b.phase0) << j;
  EXPECT_EQ(a.real.sig, b.real.sig) << j;
  EXPECT_EQ(a.imag.sig, b.imag.sig) << j;
  EXPECT_EQ(a.abs.sig, b.abs.sig) << j;
}

void fill(TFID& f, std::uint32_t j) {
  f.SetDW(10);
  for (std::uint32_t i = 0; i < f.AL(); ++i) {
    f.real.sig[i] = std::sin(0.001 * i * (j + 1)) * std::exp(-1e-4 * i) + 0.01 * j;
    f.imag.sig[i] = std::cos(0.0013 * i * (j + 1)) * std::exp(-1e-4 * i) - 0.02;
  }
  f.updateAbs();
}

std::unique_ptr<TFID_2D> makeFIDs(std::uint32_t first, std::uint32_t count) {
  auto set = std::make_unique<TFID_2D>(10.0f, kPoints);
  for (std::uint32_t j = 0; j < count; ++j) {
    set->add();
    fill(set->FID(j), first + j);
  }
  return set;
}

template <typename T>
std::function<std::unique_ptr<TProcessElement>()> maker(std::function<void(T&)> set = {}) {
  return [set] {
    auto e = std::make_unique<T>();
    if (set) set(*e);
    return std::unique_ptr<TProcessElement>(std::move(e));
  };
}

}  // namespace

TEST(EveryFID, ABigSetGivesTheResultsOfEachFIDAlone) {
  struct TCase {
    const char* name;
    std::function<std::unique_ptr<TProcessElement>()> make;
  };
  const TCase cases[] = {
      {"zero-fill", maker<TFIDZeroFill>([](auto& e) { e.setPoints(1000); })},
      {"zero-fill ahead", maker<TFIDZeroFill>([](auto& e) {
         e.setPoints(7);
         e.zeroFillMode = TZeroFillMode::zfPrepend;
       })},
      {"zero-fill too far", maker<TFIDZeroFill>([](auto& e) { e.setPoints(40000); })},
      {"FFT", maker<TFIDFFT>()},
      {"inverse FFT", maker<TFIDInverseFFT>()},
      {"phase 0", maker<TFIDPhase0>([](auto& e) { e.setAngle(33.3); })},
      {"phase 1", maker<TFIDPhase1>([](auto& e) { e.setAngle(-71); })},
      {"Gaussian", maker<TFIDApodization>([](auto& e) { e.setWidth(25); })},
      {"sinc", maker<TFIDApodization>([](auto& e) {
         e.setWidth(40);
         e.setApType(TapodizationType::Sinc);
       })},
      {"negative width", maker<TFIDApodization>([](auto& e) { e.setWidth(-1); })},
      {"multiply", maker<TFIDMultiplyScalar>([](auto& e) { e.setScalar(-2.5f); })},
      {"divide by 0", maker<TFIDDivideScalar>([](auto& e) { e.setScalar(0); })},
      {"DC offset", maker<TFIDdcOffsetCut>([](auto& e) { e.setPoints(500); })},
      {"Laplace", maker<TFIDLT>([](auto& e) { e.setA(2); })},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto whole = makeFIDs(0, kFIDs);
    auto onWhole = c.make();
    const std::int32_t result = onWhole->Process(*whole);
    for (std::uint32_t j = 0; j < kFIDs; ++j) {
      auto single = makeFIDs(j, 1);
      auto onSingle = c.make();
      ASSERT_EQ(onSingle->Process(*single), result) << j;
      EXPECT_EQ(onWhole->error, onSingle->error);
      EXPECT_EQ(onWhole->errorMessage, onSingle->errorMessage);
      EXPECT_EQ(onWhole->caption(), onSingle->caption());
      ASSERT_NO_FATAL_FAILURE(expectSameFID(whole->FID(j), single->FID(0), j));
    }
    EXPECT_EQ(whole->al(), whole->FID(0).AL());
  }
}

TEST(EveryFID, EveryItemOnceAndNoneBegunAfterAStop) {
  for (std::uint32_t count : {0u, 1u, 2u, 7u, 100u}) {
    for (std::uint32_t threads : {1u, 3u, 8u, 200u}) {
      std::vector<std::atomic<int>> seen(count);
      EXPECT_TRUE(forEachItem(count, threads, [&](std::uint32_t k, std::uint32_t) { ++seen[k]; }));
      for (std::uint32_t k = 0; k < count; ++k) EXPECT_EQ(seen[k].load(), 1) << count << " " << threads << " " << k;
    }
  }
  // The calling thread is asked before every item it takes; a no stops
  // them all, and no item is done twice.
  // The other threads hold on to their first item until the stop.
  std::vector<std::atomic<int>> seen(1000);
  std::atomic<int> asked{0};
  std::atomic<bool> stopped{false};
  EXPECT_FALSE(forEachItem(
      1000, 4,
      [&](std::uint32_t k, std::uint32_t worker) {
        ++seen[k];
        while (worker != 0 && !stopped) std::this_thread::yield();
      },
      [&](std::uint32_t) {
        if (++asked < 5) return true;
        stopped = true;
        return false;
      }));
  int done = 0;
  for (auto& s : seen) {
    EXPECT_LE(s.load(), 1);
    done += s.load();
  }
  // Three on the calling thread (asked once before the start), at most one
  // on each other thread.
  EXPECT_GE(done, 3);
  EXPECT_LE(done, 6);
  EXPECT_EQ(workThreadCount(kParallelPoints - 1, 100), 1u);
  EXPECT_EQ(workThreadCount(kParallelPoints, 1), 1u);
  EXPECT_LE(workThreadCount(1ull << 40, 100), kMaxWorkThreads);
  EXPECT_GE(workThreadCount(1ull << 40, 100), 1u);
}

TEST(EveryFID, ACancelledBigSetBeginsNothing) {
  auto set = makeFIDs(0, kFIDs);
  TOperationProgress progress;
  progress.cancel();
  TFIDMultiplyScalar twice;
  twice.setScalar(2);
  {
    TOperationProgressScope scope(&progress);
    twice.Process(*set);
  }
  std::uint32_t scaled = 0;
  for (std::uint32_t j = 0; j < kFIDs; ++j) scaled += set->FID(j).real.sig[1] != makeFIDs(j, 1)->FID(0).real.sig[1];
  EXPECT_EQ(scaled, 0u);
}

namespace {

using TMaker = std::function<std::unique_ptr<TProcessElement>()>;

struct TChain {
  const char* name;
  std::vector<TMaker> steps;
};

// The FIDs through the pipeline in an order unlike the set's, on three
// workers, as the batches of a stream may bring them.
std::vector<std::int32_t> throughPipeline(TFID_2D& set, std::vector<std::unique_ptr<TProcessElement>>& elements,
                                          std::vector<std::uint32_t>& al) {
  std::vector<TProcessElement*> raw;
  for (auto& e : elements) raw.push_back(e.get());
  TFIDPipeline pipeline(raw, set.length_2D(), set.al());
  EXPECT_EQ(pipeline.firstRefused(), raw.size());
  pipeline.prepare(3);
  for (std::uint32_t j = set.length_2D(); j-- > 0;) pipeline.process(set.FID(j), j, j % 3);
  std::vector<std::string> outOfMemory;
  auto results = pipeline.finish(outOfMemory);
  for (std::size_t k = 0; k < raw.size(); ++k) {
    EXPECT_EQ(outOfMemory[k], "");
    al.push_back(pipeline.alAfter(k));
  }
  return results;
}

}  // namespace

// Each FID through all the operations gives the bits, results, errors and
// warnings of the set through one operation after another.
TEST(FIDPipeline, GivesWhatTheOperationsOneByOneGive) {
  const TChain chains[] = {
      {"recipe",
       {maker<TFIDZeroFill>([](auto& e) { e.setPoints(1000); }), maker<TFIDApodization>([](auto& e) { e.setWidth(25); }),
        maker<TFIDFFT>(), maker<TFIDPhase0>([](auto& e) { e.setAngle(33.3); }),
        maker<TFIDPhase1>([](auto& e) { e.setAngle(-71); })}},
      {"time again",
       {maker<TFIDZeroFill>([](auto& e) {
          e.setPoints(7);
          e.zeroFillMode = TZeroFillMode::zfPrepend;
        }),
        maker<TFIDInverseFFT>(), maker<TFIDApodization>([](auto& e) {
          e.setWidth(40);
          e.setApType(TapodizationType::Sinc);
        }),
        maker<TFIDMultiplyScalar>([](auto& e) { e.setScalar(-2.5f); }),
        maker<TFIDdcOffsetCut>([](auto& e) { e.setPoints(500); }), maker<TFIDLT>([](auto& e) { e.setA(2); }),
        maker<TFIDILT>([](auto& e) { e.setA(2); })}},
      // Two windows and two turns of their own, whose tables alternate.
      {"alternating tables",
       {maker<TFIDApodization>([](auto& e) { e.setWidth(25); }),
        maker<TFIDApodization>([](auto& e) {
          e.setWidth(5);
          e.setApType(TapodizationType::Lorenzian);
        }),
        maker<TFIDPhase1>([](auto& e) { e.setAngle(10); }), maker<TFIDPhase1>([](auto& e) { e.setAngle(-3); })}},
      {"failures",
       {maker<TFIDApodization>([](auto& e) { e.setWidth(-1); }),
        maker<TFIDDivideScalar>([](auto& e) { e.setScalar(0); }),
        maker<TFIDdcOffsetCut>([](auto& e) { e.setPoints(40000); }),
        maker<TFIDZeroFill>([](auto& e) { e.setPoints(40000); }), maker<TFIDFFT>(),
        maker<TFIDPhase0>([](auto& e) { e.setAngle(1); })}},
  };
  for (const TChain& c : chains) {
    SCOPED_TRACE(c.name);
    auto oneByOne = makeFIDs(0, kFIDs);
    std::vector<std::int32_t> expected;
    std::vector<std::uint32_t> expectedAl;
    std::vector<std::unique_ptr<TProcessElement>> reference;
    for (const TMaker& make : c.steps) {
      reference.push_back(make());
      expected.push_back(reference.back()->Process(*oneByOne));
      expectedAl.push_back(oneByOne->al());
    }
    auto piped = makeFIDs(0, kFIDs);
    std::vector<std::unique_ptr<TProcessElement>> elements;
    for (const TMaker& make : c.steps) elements.push_back(make());
    std::vector<std::uint32_t> al;
    EXPECT_EQ(throughPipeline(*piped, elements, al), expected);
    EXPECT_EQ(al, expectedAl);
    for (std::size_t k = 0; k < elements.size(); ++k) {
      EXPECT_EQ(elements[k]->error, reference[k]->error) << k;
      EXPECT_EQ(elements[k]->errorMessage, reference[k]->errorMessage) << k;
      EXPECT_EQ(elements[k]->warning, reference[k]->warning) << k;
      EXPECT_EQ(elements[k]->warningMessage, reference[k]->warningMessage) << k;
      EXPECT_EQ(elements[k]->caption(), reference[k]->caption()) << k;
    }
    for (std::uint32_t j = 0; j < kFIDs; ++j) {
      ASSERT_NO_FATAL_FAILURE(expectSameFID(oneByOne->FID(j), piped->FID(j), j));
    }
  }
}

// The memory checks are made on the size the set has reached by each
// operation, so a zero-fill after a transform that fills is refused there.
TEST(FIDPipeline, FindsTheFirstOperationTheMemoryRefuses) {
  TFIDPhase0 turn;
  turn.setAngle(5);
  TFIDFFT fft;  // 30000 points become 32768
  TFIDZeroFill fill;
  fill.setPoints(4000);
  const double fitsTheFFT = (32768.0 - kPoints) * kFIDs * 3 * sizeof(double) + 1000;
  setMemoryLimitBytes(static_cast<std::uint64_t>(fitsTheFFT));
  EXPECT_EQ(TFIDPipeline({&turn, &fft, &fill}, kFIDs, kPoints).firstRefused(), 2u);
  EXPECT_EQ(TFIDPipeline({&turn, &fft}, kFIDs, kPoints).firstRefused(), 2u);
  EXPECT_EQ(TFIDPipeline({&fill, &fft}, kFIDs, kPoints).firstRefused(), 0u);
  setMemoryLimitBytes(0);
}

// A stream asked to stop leaves no part of the new file behind; one that
// goes to the end writes what the data-set writer writes of the set
// processed whole, over several batches and threads.
TEST(FIDPipeline, StreamsFromFileToFileAndStopsWhenAsked) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("mirvale_fid_stream_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "in.sm2d").string();
  // Enough FIDs for three batches of the stream.
  constexpr std::uint32_t kStreamFIDs = 40;
  auto set = makeFIDs(0, kStreamFIDs);
  ASSERT_TRUE(set->SaveToFile(in));
  auto processed = std::make_unique<TFID_2D>(10.0f, kPoints);
  ASSERT_TRUE(processed->Readsm2dFile(in));
  TFIDFFT fft;
  TFIDPhase0 turn;
  turn.setAngle(12);
  fft.Process(*processed);
  turn.Process(*processed);
  ASSERT_TRUE(processed->SaveToFile((dir / "whole.sm2d").string()));

  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stopped" : "to the end");
    TSm2dReader reader;
    ASSERT_TRUE(reader.open(in, kPoints));
    ASSERT_EQ(reader.count(), kStreamFIDs);
    TFIDFFT f;
    TFIDPhase0 t;
    t.setAngle(12);
    TFIDPipeline pipeline({&f, &t}, reader.count(), kPoints);
    const std::string out = (dir / "out.sm2d").string();
    int asked = 0;
    {
      TSm2dWriter writer(out, pipeline.finalAl(), reader.count());
      const TStreamResult r = streamThroughPipeline(reader, 10, TDomain::dmTime, pipeline, writer,
                                                    [&] { return !(stop && ++asked > 1); });
      EXPECT_TRUE(r.status) << r.status.message;
      EXPECT_EQ(r.stopped, stop);
      EXPECT_TRUE(r.spectrum);
      if (!stop) {
        EXPECT_TRUE(writer.commit());
      }
    }
    std::vector<std::string> outOfMemory;
    if (!stop) {
      EXPECT_EQ(pipeline.finish(outOfMemory), (std::vector<std::int32_t>{0, 0}));
      EXPECT_EQ(f.caption(), fft.caption());
      EXPECT_TRUE(readFileBytes(out) == readFileBytes((dir / "whole.sm2d").string()));
    }
    bool written = false;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      written = written || e.path().filename().string().rfind("out", 0) == 0;
    EXPECT_EQ(written, !stop);
  }
  std::filesystem::remove_all(dir);
}
