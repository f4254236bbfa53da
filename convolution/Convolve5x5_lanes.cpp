// The 5x5 family's vector bodies, once per width, and the fill of its slots. Packed lanes:
// Convolve5x5UnitMMX and Convolve5x5ShiftMMX, references the LaneEmulation pair; plain:
// lanes/PlainRoutes-inl.h, references Convolve5x5UnitPlain, Convolve5x5ShiftPlain,
// Convolve5x5Divide.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convolution/Convolve5x5_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

#include "convolution/Convolve5x5.h"
#include "convolution/Kernels.h"
#include "convolution/LaneArithmetic.h"
#include "convolution/dispatch/Frame.h"
#include "convolution/dispatch/Lanes.h"
#include "convolution/lanes/FewTaps-inl.h"
#include "convolution/lanes/Pixels-inl.h"
#include "convolution/lanes/PlainRoutes-inl.h"
#include "convolution/lanes/RowSumRing-inl.h"
#include "convolution/lanes/Taps-inl.h"
#include "convolution/lanes/Walk-inl.h"
#include "convolution/plan/KernelShape.h"
#include "convolution/plan/Plan.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {

#if ORVANE_LANE_BODIES

// The even and odd halves of a run of source rows, split once per output row and chunk rather
// than once per tap: every source pixel then feeds all five taps of its kernel row from the
// split copy. Lives on the stack; nothing is allocated.
constexpr std::int32_t kChunkPixels = 256;
constexpr std::int32_t kMaxVectorPixels = HWY_MAX_BYTES / 4;
constexpr std::int32_t kSplitLanes = 2 * (kChunkPixels + kMaxVectorPixels + 4);

struct SplitRows {
    HWY_ALIGN std::int16_t even[5][kSplitLanes];
    HWY_ALIGN std::int16_t odd[5][kSplitLanes];

    // Splits `count` pixels (at least one vector) of each of the five rows from `first` on.
    void Fill(const TBitmap32& source, std::int32_t first, std::int32_t y, std::int32_t count) {
        const D16 d;
        const std::int32_t step = PixelsPerVector();
        for (int r = 0; r < 5; ++r) {
            const TColor32* row = source.PixelPointer(first, y - 2 + r);
            ForEachVectorIn(count, step, [&](std::int32_t i) {
                V16 pEven, pOdd;
                LoadPixels(row + i, pEven, pOdd);
                hn::StoreU(pEven, d, even[r] + 2 * i);
                hn::StoreU(pOdd, d, odd[r] + 2 * i);
            });
        }
    }
};

// Products keep their low 16 bits. The unit form adds all 25 in row-major order with signed
// saturation; the shift form adds each kernel row's five with saturation, shifts that row sum
// logically, adds the five shifted rows with saturation, then the bias's low 16 bits.
template <bool kShiftRows>
void Filter5x5Split(TBitmap32& destination, const TBitmap32& source, const std::int16_t* kernel,
                    std::int32_t shift, std::int32_t bias, TBand band) {
    const D16 d;
    TapVectors<D16, 25> taps;
    for (int i = 0; i < 25; ++i) taps.Set(i, kernel[i]);
    const LogicalShift shiftRight(shift);
    const V16 add = hn::Set(d, lane::Low16(bias));
    const std::int32_t step = PixelsPerVector();
    const std::int32_t end = source.Width() - 2;  // one past the last interior column
    SplitRows rows;

    // One kernel row over the split pixels: the saturated sum in tap order.
    const auto rowSum = [&](const std::int16_t* half, int r) {
        V16 sum = hn::Mul(hn::LoadU(d, half), taps[5 * r]);
        for (int c = 1; c < 5; ++c)
            sum = hn::SaturatedAdd(sum, hn::Mul(hn::LoadU(d, half + 2 * c), taps[5 * r + c]));
        return sum;
    };
    const auto output = [&](const std::int16_t* const* halves, std::int32_t at) {
        V16 acc = hn::Zero(d);
        for (int r = 0; r < 5; ++r) {
            const std::int16_t* half = halves[r] + at;
            if (kShiftRows) {
                acc = hn::SaturatedAdd(acc, shiftRight(rowSum(half, r)));
            } else {
                // The unit form's one running sum: 0 +sat p_0 is p_0, then every tap in order.
                for (int c = 0; c < 5; ++c) {
                    acc =
                        hn::SaturatedAdd(acc, hn::Mul(hn::LoadU(d, half + 2 * c), taps[5 * r + c]));
                }
            }
        }
        return kShiftRows ? hn::SaturatedAdd(acc, add) : acc;
    };

    const std::int16_t* evens[5];
    const std::int16_t* odds[5];
    for (int r = 0; r < 5; ++r) {
        evens[r] = rows.even[r];
        odds[r] = rows.odd[r];
    }
    for (std::int32_t y = band.y0; y < band.y1; ++y) {
        for (std::int32_t x0 = 2; x0 < end;) {
            // Chunks of at least one vector: a remainder shorter than that joins this chunk.
            std::int32_t n = std::min(kChunkPixels, end - x0);
            if (end - x0 - n < step) n = end - x0;
            rows.Fill(source, x0 - 2, y, n + 4);
            ForEachVectorIn(n, step, [&](std::int32_t j) {
                StorePacked(output(evens, 2 * j), output(odds, 2 * j),
                            destination.PixelPointer(x0 + j, y));
            });
            x0 += n;
        }
    }
}

// The ring bodies compiled for the preset shapes (plan::kPresetShapes), on the unit form's
// finish, indexed as kPresetShapes; the widths without them compile none.
template <std::size_t... kI>
void FilterPresetRing(const plan::TPlan& plan, TBitmap32& destination, const TBitmap32& source,
                      const plan::TRowShape<2>& shape, TBand band, std::index_sequence<kI...>) {
    if constexpr (kBodies.presetRings) {
        using Body =
            void (*)(TBitmap32&, const TBitmap32&, const plan::TRowShape<2>&, bool, bool, TBand);
        static constexpr Body kRings[] = {
            &FilterPreset<plan::kPresetShapes[kI].pattern, plan::kPresetShapes[kI].rows,
                          plan::kPresetShapes[kI].derived>...};
        kRings[static_cast<std::size_t>(plan.shape)](destination, source, shape, plan.streamed,
                                                     plan.grouped, band);
    }
}

// The ring of row sums with the plan's finish, mirrored or not, the base's outer taps added
// where they are 1.
template <ExactFinish kFinish>
void FilterRing(const plan::TPlan& plan, TBitmap32& destination, const TBitmap32& source,
                const plan::TRowShape<2>& shape, TBand band) {
    const plan::TFinish& finish = plan.finish;
    if (plan.outerOnes) {
        FilterExact<2, kFinish, true, plan::kEveryClassTapMultiplied, 0, plan::TDerivedClass{},
                    true>(destination, source, shape, finish.shift, finish.bias, plan.highProducts,
                          plan.streamed, band);
    } else if (plan.mirrored) {
        FilterExact<2, kFinish, true>(destination, source, shape, finish.shift, finish.bias,
                                      plan.highProducts, plan.streamed, band);
    } else {
        FilterExact<2, kFinish, false>(destination, source, shape, finish.shift, finish.bias,
                                       plan.highProducts, plan.streamed, band);
    }
}

// A box of one value around a centre of another (plan::BoxAndCentreOf; the mean removal, 24 c
// less the 24 neighbours): the neighbours' value times the box sum plus the centre's weight
// times the centre. Output rows in groups of eight: each source row's five-pixel sum formed once
// for the group, and each output's box the one above it less the row that left and plus the
// row that came, where the ring walks column chunks. Compiled for the widths the plan sends it
// to, those that join side columns from aligned loads (plan joinedSides). The unit form's sums
// as they are; regrouped, they wrap modulo 2^16, where the plan proved the exact sum fits
// (FitsSignedWords). Its twin is the lane emulation.
template <TapKind kNeighbour>
HWY_NOINLINE void Filter5x5BoxAndCentre(TBitmap32& destination, const TBitmap32& source,
                                        const plan::TBoxAndCentre& kernel, TBand band) {
    const D16 d;
    const V16 neighbour = hn::Set(d, kernel.neighbour);
    const V16 centreWeight = hn::Set(d, kernel.centreWeight);
    // The five-pixel sums of the row around `centre`, over the words and over the odd bytes.
    const auto rowSum = [](const TColor32* centre, auto within, V16& words,
                           V16& odd) ORVANE_INLINE {
        V16 cWords, cOdd, l1Words, l1Odd, r1Words, r1Odd;
        V16 l2Words, l2Odd, r2Words, r2Odd;
        LoadWords(centre, cWords, cOdd);
        SplitWords(LoadColumn<-1>(centre, within), l1Words, l1Odd);
        SplitWords(LoadColumn<1>(centre, within), r1Words, r1Odd);
        SplitWords(LoadColumn<-2>(centre, within), l2Words, l2Odd);
        SplitWords(LoadColumn<2>(centre, within), r2Words, r2Odd);
        words = hn::Add(hn::Add(hn::Add(l2Words, r2Words), hn::Add(l1Words, r1Words)), cWords);
        odd = hn::Add(hn::Add(hn::Add(l2Odd, r2Odd), hn::Add(l1Odd, r1Odd)), cOdd);
    };
    const auto weigh = [&](V16 box, V16 centre) ORVANE_INLINE {
        const V16 weighted = hn::Mul(centre, centreWeight);
        if constexpr (kNeighbour == TapKind::kAdd) return hn::Add(weighted, box);
        if constexpr (kNeighbour == TapKind::kSubtract) return hn::Sub(weighted, box);
        return hn::Add(weighted, hn::Mul(box, neighbour));
    };
    // The last five source rows' sums, over the words and over the odd bytes, row r's in slot
    // r % 5: each is added to the box as its row comes and taken off five outputs later, a store
    // and a load a row. Held in registers instead, they took 1.00-1.05 of this time on AVX-512
    // (and spilled on AVX2's sixteen registers; docs/bench.md).
    HWY_ALIGN std::int16_t kept[5][2][HWY_MAX_BYTES / 2];
    const auto keep = [&](int slot, V16 words, V16 odd) ORVANE_INLINE {
        hn::Store(words, d, kept[slot][0]);
        hn::Store(odd, d, kept[slot][1]);
    };
    const auto group = [&](const RowGroup<2, 8>& rows, std::int32_t x, auto outputs,
                           auto within) ORVANE_INLINE {
        V16 boxWords = hn::Zero(d);
        V16 boxOdd = hn::Zero(d);
        const auto add = [&](int r) ORVANE_INLINE {
            V16 words, odd;
            rowSum(rows.source[r] + x, within, words, odd);
            boxWords = hn::Add(boxWords, words);
            boxOdd = hn::Add(boxOdd, odd);
            keep(r % 5, words, odd);
        };
        for (int r = 0; r < 4; ++r) add(r);
        const auto output = [&](auto k) ORVANE_INLINE {
            V16 cWords, cOdd;
            add(k + 4);
            LoadWords(rows.source[k + 2] + x, cWords, cOdd);
            const V16 odd = weigh(boxOdd, cOdd);
            const V16 words = weigh(boxWords, cWords);
            StorePacked(hn::Sub(words, hn::ShiftLeft<8>(odd)), odd, rows.destination[k] + x);
            boxWords = hn::Sub(boxWords, hn::Load(d, kept[k % 5][0]));
            boxOdd = hn::Sub(boxOdd, hn::Load(d, kept[k % 5][1]));
        };
        ForEachOutput(outputs, output);
    };
    ForEachInteriorRowGroup<2, 8, true>(destination, source, band, group);
}

// The exact sums of the plan's route over the band (the few-taps body or the ring), finished as
// the plan says: the packed unit form's sum as it is, the packed shift form's shifted rows, or
// the plain forms' whole sum shifted.
void Filter5x5ExactSums(const plan::TPlan& plan, TBitmap32& destination, const TBitmap32& source,
                        const std::int32_t* taps, TBand band) {
    const plan::TRowShape<2> shape = plan::RowShapeOf<2>(std::span(taps, 25));
    const plan::TFinish& finish = plan.finish;
    if constexpr (kBodies.joinedSides) {
        if (plan.route == plan::TRoute::kBoxAndCentre) {
            const plan::TBoxAndCentre box = plan::BoxAndCentreOf(std::span(taps, 25));
            switch (static_cast<TapKind>(plan.shape)) {
                case TapKind::kAdd:
                    return Filter5x5BoxAndCentre<TapKind::kAdd>(destination, source, box, band);
                case TapKind::kSubtract:
                    return Filter5x5BoxAndCentre<TapKind::kSubtract>(destination, source, box,
                                                                     band);
                default:
                    return Filter5x5BoxAndCentre<TapKind::kMultiply>(destination, source, box,
                                                                     band);
            }
        }
    }
    if (plan.route == plan::TRoute::kFewTaps) {
        if (finish.kind == plan::TFinishKind::kShiftRows) {
            return FilterSparse<2, ExactFinish::kShiftRows>(destination, source, shape,
                                                            finish.shift, finish.bias, band);
        }
        return FilterSparse<2, ExactFinish::kNone>(destination, source, shape, 0, 0, band);
    }
    if (plan.shape >= 0) {
        return FilterPresetRing(plan, destination, source, shape, band,
                                std::make_index_sequence<plan::kPresetShapes.size()>());
    }
    switch (finish.kind) {
        case plan::TFinishKind::kShiftRows:
            return FilterRing<ExactFinish::kShiftRows>(plan, destination, source, shape, band);
        case plan::TFinishKind::kShift:
            return FilterRing<ExactFinish::kShiftSum>(plan, destination, source, shape, band);
        default:
            return FilterRing<ExactFinish::kNone>(plan, destination, source, shape, band);
    }
}

// The packed forms: the lane steps where the sums are not proven exact, else the exact sums.
void Filter5x5(const plan::TPlan& plan, TBitmap32& destination, const TBitmap32& source,
               const TConvolutionKernel5x5& kernel, TBand band) {
    if (plan.route != plan::TRoute::kLaneSteps) {
        return Filter5x5ExactSums(plan, destination, source, kernel.taps.data(), band);
    }
    std::int16_t taps[25];
    for (int i = 0; i < 25; ++i) taps[i] = lane::Low16(kernel.taps[i]);
    if (plan.finish.kind == plan::TFinishKind::kShiftRows) {
        return Filter5x5Split<true>(destination, source, taps, plan.finish.shift, plan.finish.bias,
                                    band);
    }
    Filter5x5Split<false>(destination, source, taps, 0, 0, band);
}

// The plain forms' routes that run the packed ring (the plan proves it gives the plain result).
struct PackedSums5x5 {
    static void Filter(const plan::TPlan& plan, TBitmap32& destination, const TBitmap32& source,
                       const std::int32_t* taps, TBand band) {
        Filter5x5ExactSums(plan, destination, source, taps, band);
    }
};

void Convolve5x5UnitLanes(TBitmap32& destination, const TBitmap32& source,
                          const TConvolutionKernel5x5& kernel, std::int32_t) {
    const plan::TPlan plan =
        WithOutput(plan::PlanPacked5x5(kernel.taps, false, 0, 0, kBodies), source);
    FilterFramed<2>(destination, source, true,
                    [&](TBand band) { Filter5x5(plan, destination, source, kernel, band); });
}

void Convolve5x5ShiftLanes(TBitmap32& destination, const TBitmap32& source,
                           const TConvolutionKernel5x5& kernel, std::int32_t, std::int32_t shift,
                           std::int32_t bias) {
    const plan::TPlan plan =
        WithOutput(plan::PlanPacked5x5(kernel.taps, true, shift, bias, kBodies), source);
    FilterFramed<2>(destination, source, true,
                    [&](TBand band) { Filter5x5(plan, destination, source, kernel, band); });
}

// This width's bodies in the family's slots, each behind the guard.
void Convolve5x5Lanes(TFormKind kind, TVariantTable& table) {
    using Kernel = TConvolutionKernel5x5;
    if (kind == TFormKind::kPacked) {
        table.Convolve5x5UnitProc =
            Guarded<&Convolve5x5UnitLanes, &Convolve5x5UnitLaneEmulation, &TooNarrow<2>>;
        table.Convolve5x5ShiftProc =
            Guarded<&Convolve5x5ShiftLanes, &Convolve5x5ShiftLaneEmulation, &TooNarrow<2>>;
    } else {
        table.Convolve5x5UnitProc =
            Guarded<&PlainUnit<Kernel, PackedSums5x5>, &Convolve5x5UnitPlain, &TooNarrow<2>>;
        table.Convolve5x5ShiftProc =
            Guarded<&PlainShift<Kernel, PackedSums5x5>, &Convolve5x5ShiftPlain, &TooNarrow<2>>;
    }
    table.Convolve5x5DivideProc = Guarded<&PlainDivide<&Convolve5x5Divide, Kernel, PackedSums5x5>,
                                          &Convolve5x5Divide, &TooNarrow<2>>;
}

#else
// Highway's one-lane target and its emulation add nothing: the routines without vectors stay.
void Convolve5x5Lanes(TFormKind, TVariantTable&) {}
#endif  // ORVANE_LANE_BODIES

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orvane {

HWY_EXPORT(Convolve5x5Lanes);

void FillConvolve5x5(TTarget target, TVariantTable& table) {
    if (target.kind == TFormKind::kPacked) {
        table.Convolve5x5UnitProc = Guarded<&Convolve5x5UnitLaneEmulation>;
        table.Convolve5x5ShiftProc = Guarded<&Convolve5x5ShiftLaneEmulation>;
    } else {
        table.Convolve5x5UnitProc = Guarded<&Convolve5x5UnitPlain>;
        table.Convolve5x5ShiftProc = Guarded<&Convolve5x5ShiftPlain>;
    }
    table.Convolve5x5DivideProc = Guarded<&Convolve5x5Divide>;
    FillWidth(HWY_DISPATCH_TABLE(Convolve5x5Lanes), target, table);
}

}  // namespace orvane
#endif
