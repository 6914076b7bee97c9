// Turning one receiver transfer into FID points. A transfer is AL points of
// 8 bytes: the real and then the imaginary part, each a signed 32-bit
// integer with its most significant byte first. Each point is scaled (the
// FIR filter's gain is divided out), turned by the acquisition phase
// (x' = c·x − s·y, y' = c·y + s·x with c = cos φ, s = sin φ) and added into,
// or in repeat-scan mode written over, the target FID, whose magnitude is
// kept as sqrt(re² + im²).
//
// One pass over the bytes with the best vector instructions the processor
// has, so that the host decodes far faster than the USB bridge can deliver
// (40 MB/s at most). Every instruction set gives the same bits.
#pragma once

#include <cstdint>

namespace mirvale {

// The raw parts of point i.
std::int32_t transferReal(const std::uint8_t* bytes, std::uint32_t i);
std::int32_t transferImag(const std::uint8_t* bytes, std::uint32_t i);

struct TTransferTarget {
  double* re;
  double* im;
  double* abs;
};

// The first `points` points of the transfer into the target. scanRe/scanIm,
// when not null, receive the scaled and rotated points of this transfer
// alone (the scan buffer of the per-scan FFT).
void accumulateTransfer(const std::uint8_t* bytes, std::uint32_t points, double scale, double c, double s, bool replace,
                        TTransferTarget target, double* scanRe = nullptr, double* scanIm = nullptr);

// Spin-noise mode: only the scaled points and their magnitude, into the
// scan buffer; no rotation, nothing into the data set.
void decodeTransferMagnitude(const std::uint8_t* bytes, std::uint32_t points, double scale, TTransferTarget scan);

// The decoding is built for more than one instruction set and uses the best
// one the processor has. These forms choose one explicitly, so that every
// build can be checked on the machine at hand; a set the processor lacks
// falls back to the baseline.
enum class TTransferInstructionSet { baseline, avx2, avx512 };
bool transferInstructionSetAvailable(TTransferInstructionSet set);
// The set the forms above use.
TTransferInstructionSet transferInstructionSet();
void accumulateTransfer(const std::uint8_t* bytes, std::uint32_t points, double scale, double c, double s, bool replace,
                        TTransferTarget target, double* scanRe, double* scanIm, TTransferInstructionSet set);
void decodeTransferMagnitude(const std::uint8_t* bytes, std::uint32_t points, double scale, TTransferTarget scan,
                             TTransferInstructionSet set);

}  // namespace mirvale
