// The two colour distances behind ColorDistanceSqProc and ColorDistanceAbsProc. Every form
// gives the same value.
#pragma once

#include <cstdint>

#include "convolution/dispatch/Procs.h"

namespace orvane {

// Sum of the squared channel differences, alpha included: 0..260100.
std::int32_t ColorDistanceSqPlain(TColor32 first, TColor32 second) noexcept;
// Packed lanes in one vector register (PSUBUSB, PMULLW, PEXTRW); the emulation below where
// the build has no SSE2.
std::int32_t ColorDistanceSqMMX(TColor32 first, TColor32 second) noexcept;
std::int32_t ColorDistanceSqLaneEmulation(TColor32 first, TColor32 second) noexcept;

// Sum of the absolute channel differences, alpha included: 0..1020.
std::int32_t ColorDistanceAbsPlain(TColor32 first, TColor32 second) noexcept;
// One sum of absolute byte differences (PSADBW); the emulation where the build has no SSE2.
std::int32_t ColorDistanceAbsMMX(TColor32 first, TColor32 second) noexcept;
std::int32_t ColorDistanceAbsLaneEmulation(TColor32 first, TColor32 second) noexcept;

void FillColorDistance(TTarget target, TVariantTable& table);

}  // namespace orvane
