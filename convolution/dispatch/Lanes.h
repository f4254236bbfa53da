// For the `_lanes.cpp` files, after their Highway section: how a family's fill finds the
// vector bodies of one width among those Highway compiled.
#pragma once

#include <hwy/targets.h>

#include <cstddef>
#include <cstdint>

#include "convolution/dispatch/Variants.h"

namespace orvane {

// Highway's bit (HWY_AVX2 and so on) for an entry of the width list; 0 for no vectors.
std::int64_t HighwayTargetOf(std::uint8_t width) noexcept;

// The vector size in bits of a width the processor runs, from code compiled for it (on SVE
// only the processor knows); 0 for a width not compiled in. VectorBits_lanes.cpp.
int CompiledVectorBits(std::uint8_t width) noexcept;

// Where a table HWY_EXPORT made holds the width's entry (the index HWY_DYNAMIC_DISPATCH
// computes); N when the width has no vectors or was not compiled in.
template <std::size_t N>
std::size_t CompiledIndex(std::uint8_t width) noexcept {
    const std::int64_t bit = HighwayTargetOf(width);
    if (bit == 0 || (HWY_TARGETS & bit) == 0) return N;
    if constexpr (N == 1) {
        return 0;
    } else {
        const auto shifted = static_cast<std::uint64_t>(HWY_CHOSEN_TARGET_SHIFT(bit));
        if (shifted == 0) return N;
        return hwy::Num0BitsBelowLS1Bit_Nonzero64(shifted);
    }
}

// What a family compiles once per width: fills the family's slots of `kind` with that width's
// guarded vector bodies. Highway's scalar target compiles an empty one.
using TWidthFill = void (*)(TFormKind kind, TVariantTable& table);

// Runs the fill compiled for the target's width, from the table HWY_EXPORT made of it (the
// same index HWY_DYNAMIC_DISPATCH computes); does nothing without vectors or for a width not
// compiled in, which leaves the routines without vectors in place.
template <std::size_t N>
void FillWidth(TWidthFill const (&compiled)[N], TTarget target, TVariantTable& table) {
    const std::size_t index = CompiledIndex<N>(target.width);
    if (index < N && compiled[index] != nullptr) compiled[index](target.kind, table);
}

}  // namespace orvane
