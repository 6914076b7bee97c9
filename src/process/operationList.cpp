// The element factory and the list of applied operations.
#include "process/process.h"

namespace mirvale {

std::unique_ptr<TProcessElement> createProcessElement(TProcessMode mode) {
  switch (mode) {
    case TProcessMode::cutHead: return std::make_unique<TFIDCutHead>();
    case TProcessMode::cutTail: return std::make_unique<TFIDCutTail>();
    case TProcessMode::phaseZero: return std::make_unique<TFIDPhase0>();
    case TProcessMode::ZeroFill: return std::make_unique<TFIDZeroFill>();
    case TProcessMode::FFT: return std::make_unique<TFIDFFT>();
    case TProcessMode::Pivot: return std::make_unique<TPivot>();
    case TProcessMode::phaseFirst: return std::make_unique<TFIDPhase1>();
    case TProcessMode::IFFT: return std::make_unique<TFIDInverseFFT>();
    case TProcessMode::DCOffsetCut: return std::make_unique<TFIDdcOffsetCut>();
    case TProcessMode::linearBaselineCorrection: return std::make_unique<TFIDlinearBaselineCorrection>();
    case TProcessMode::LT: return std::make_unique<TFIDLT>();
    case TProcessMode::ILT: return std::make_unique<TFIDILT>();
    case TProcessMode::AddFID: return std::make_unique<TFIDAddFID>();
    case TProcessMode::subtractFID: return std::make_unique<TFIDSubtractFID>();
    case TProcessMode::multiplyFID: return std::make_unique<TFIDMultiplyFID>();
    case TProcessMode::divideFID: return std::make_unique<TFIDDivideFID>();
    case TProcessMode::JoinFID: return std::make_unique<TFIDJoinFID>();
    case TProcessMode::Flatten: return std::make_unique<TFlatten>();
    case TProcessMode::Transpose: return std::make_unique<TTranspose>();
    case TProcessMode::averageOverT1: return std::make_unique<TaverageOverT1>();
    case TProcessMode::absAverageOverT1: return std::make_unique<TabsAverageOverT1>();
    case TProcessMode::Covariance: return std::make_unique<TCovariance>();
    case TProcessMode::CrossCorrelation: return std::make_unique<TCrossCorrelation>();
    case TProcessMode::phaseCovarianceWeighting: return std::make_unique<TPCW>();
    case TProcessMode::extrapolate: return std::make_unique<TFIDExtrapolate>();
    case TProcessMode::apodization: return std::make_unique<TFIDApodization>();
    case TProcessMode::multiplyScalar: return std::make_unique<TFIDMultiplyScalar>();
    case TProcessMode::divideScalar: return std::make_unique<TFIDDivideScalar>();
    case TProcessMode::Hausholder: return std::make_unique<THausholder>();
    case TProcessMode::inverseHausholder: return std::make_unique<TinverseHausholder>();
  }
  return nullptr;
}

void TProcessOperations::add(TProcessMode mode) { FItems.push_back(createProcessElement(mode)); }

void TProcessOperations::add(std::unique_ptr<TProcessElement> element) {
  if (element) FItems.push_back(std::move(element));
}

void TProcessOperations::Delete(std::uint32_t k) {
  if (k >= Count()) return;
  FItems.erase(FItems.begin() + k);
}

void TProcessOperations::Delete() {
  while (!FItems.empty()) FItems.pop_back();
}

}  // namespace mirvale
