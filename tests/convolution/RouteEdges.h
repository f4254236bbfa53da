// Calls at the edges of the routes the plan chooses (plan/Plan.h), for the tests and the
// differential fuzzer. For each slot kind, each route's kernels are walked up, a tap, a factor,
// a shift, a divisor or a bias at a time, to where the proof the route rests on (plan/SumRange.h,
// the reciprocal, the high products, 16-bit biases) stops admitting them: the last call it
// admits and the first it refuses, each with the route the plan must give it. The shift forms
// then take shifts and biases that carry their finish to the ends of 16 bits (32 for the wide
// routes). Every case states its route, so a generator that drifts off its target fails the
// tests instead of testing something else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convolution/dispatch/Variants.h"
#include "convolution/plan/Plan.h"
#include "platform/Bitmap32.h"

namespace orvane::testing {

// A slot and the plan that routes it: the packed unit and shift slots of the 3x3 and 5x5, the
// plain unit, shift and divide slots of each size (the 7x7 has the divide slot alone).
enum class TEdgeSlot : std::uint8_t {
    kPacked3x3Unit,
    kPacked3x3Shift,
    kPacked5x5Unit,
    kPacked5x5Shift,
    kPlain3x3Unit,
    kPlain3x3Shift,
    kPlain3x3Divide,
    kPlain5x5Unit,
    kPlain5x5Shift,
    kPlain5x5Divide,
    kPlain7x7Divide,
};

inline constexpr TEdgeSlot kEdgeSlots[] = {
    TEdgeSlot::kPacked3x3Unit,  TEdgeSlot::kPacked3x3Shift, TEdgeSlot::kPacked5x5Unit,
    TEdgeSlot::kPacked5x5Shift, TEdgeSlot::kPlain3x3Unit,   TEdgeSlot::kPlain3x3Shift,
    TEdgeSlot::kPlain3x3Divide, TEdgeSlot::kPlain5x5Unit,   TEdgeSlot::kPlain5x5Shift,
    TEdgeSlot::kPlain5x5Divide, TEdgeSlot::kPlain7x7Divide,
};

// "packed 3x3 shift".
std::string_view EdgeSlotName(TEdgeSlot slot);
// 3, 5 or 7.
int KernelSizeOf(TEdgeSlot slot);

struct TEdgeCase {
    TEdgeSlot slot = TEdgeSlot::kPacked3x3Unit;
    std::vector<std::int32_t> taps;              // row by row: 9, 25 or 49
    std::int32_t shift = 0;                      // the shift slots
    std::int32_t divisor = 1;                    // the divide slots
    std::int32_t bias = 0;                       // the shift and divide slots
    plan::TRoute route = plan::TRoute::kScalar;  // the route it was generated for
    std::optional<bool> highProducts;            // where the case walks that edge
    std::string edge;                            // which edge, and which side of it
};

// Every case of the slot on a width with the bodies `bodies`.
std::vector<TEdgeCase> EdgeCases(TEdgeSlot slot, plan::TWidthBodies bodies);

// What the plan makes of the case on such a width.
plan::TPlan PlanOf(const TEdgeCase& c, plan::TWidthBodies bodies);

// The case's slot of `table` on `source`.
void RunEdgeCase(const TVariantTable& table, const TEdgeCase& c, TBitmap32& destination,
                 const TBitmap32& source);

// Images that drive the case's sums to their ends, tiled with the kernel's size so that every
// output pixel at a multiple of it from the first interior one sees the tile under the kernel as
// laid out. kEnds: blue 255 under the taps above 0 (the largest sum), green 255 under those below
// 0 (the smallest), red as blue but 2 under the last of the smallest taps above 0 (a sum just
// below the largest, odd where that is even: past 2^24 single precision rounds it), alpha 255.
// kBlackAndRandom: blue 0 (the bias alone), the others seeded random bytes. The signs are the
// slot's: the packed lanes see each tap's low 16 bits.
enum class TEdgeImage : std::uint8_t { kEnds, kBlackAndRandom };
void MakeEdgeImage(const TEdgeCase& c, TEdgeImage image, std::int32_t interiorWidth,
                   std::int32_t interiorHeight, std::uint32_t seed, TBitmap32& bitmap);

// The slot, the edge and the call, for messages.
std::string Describe(const TEdgeCase& c);

}  // namespace orvane::testing
