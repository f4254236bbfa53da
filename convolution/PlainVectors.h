// The plain forms' 32-bit arithmetic vectorised across pixels, per vector width. Each routine
// answers false, touching nothing, when the image is too narrow for one vector (or, for the
// divisions, when a sum could reach 2^24); the scalar code then does the work.
#pragma once

#include <cstdint>

#include "convolution/Lanes.h"

namespace orvane {

struct TPlainVectors {
    bool (*unit3x3)(TBitmap32&, const TBitmap32&, const std::int32_t* taps) = nullptr;
    bool (*shift3x3)(TBitmap32&, const TBitmap32&, const std::int32_t* taps, std::int32_t shift,
                     std::int32_t bias) = nullptr;
    bool (*divide3x3)(TBitmap32&, const TBitmap32&, const std::int32_t* taps, std::int32_t divisor,
                      std::int32_t bias) = nullptr;
    bool (*unit5x5)(TBitmap32&, const TBitmap32&, const std::int32_t* taps) = nullptr;
    bool (*shift5x5)(TBitmap32&, const TBitmap32&, const std::int32_t* taps, std::int32_t shift,
                     std::int32_t bias) = nullptr;
    bool (*divide5x5)(TBitmap32&, const TBitmap32&, const std::int32_t* taps, std::int32_t divisor,
                      std::int32_t bias) = nullptr;
    bool (*divide7x7)(TBitmap32&, const TBitmap32&, const std::int32_t* taps, std::int32_t divisor,
                      std::int32_t bias) = nullptr;
};

// All null for kEmulated and for widths not compiled in.
TPlainVectors PlainVectorsFor(LaneTarget target);
// The widest this processor runs, chosen once; the plain forms use it in either mode.
const TPlainVectors& ActivePlainVectors() noexcept;

}  // namespace orvane
