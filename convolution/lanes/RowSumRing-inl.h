// The ring of row sums for the lane forms' exact routes, compiled once per vector target. It
// applies where no product can wrap and no sum can saturate for any
// pixel values: the lane arithmetic is then ordinary integer arithmetic, so the sums may be formed
// in any order, with the same lanes. (The plain 7x7's separable sums beyond 16 bits are kept
// modulo 2^16 beside a second, exact part, as plan::SeparableSumsOf proves: kSplitShift.)
// Where the kernel is also mirror-symmetric left to right, the two pixels under a mirrored pair
// of taps are added first and multiplied once.
//
// The image is walked in column chunks, top to bottom. The sum of each distinct kernel row over
// each source row (shifted, where the rows are shifted on their own) is formed once, straight
// from the source, and kept for the 2R + 1 rows under the kernel in a small ring on the stack:
// an output pixel then costs one load and one add per kernel row. Where every row is a multiple
// of one base row, only the base's sums are kept, and the output multiplies them by the rows'
// factors; such kernels walk output rows in pairs (the split sums one at a time). The bodies
// compiled for a preset keep, instead
// of rows' sums, sums that span two source rows (see "The preset bodies" below). Kernels with
// few taps skip the ring (FewTaps-inl.h). The sums are taken over whole
// 16-bit words and over the odd bytes (LoadWords): exact sums modulo 2^16 need no mask for the
// even bytes.

#if defined(ORVANE_ROW_SUM_RING_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVANE_ROW_SUM_RING_INL_H_
#undef ORVANE_ROW_SUM_RING_INL_H_
#else
#define ORVANE_ROW_SUM_RING_INL_H_
#endif

#include <hwy/aligned_allocator.h>
#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "convolution/LaneArithmetic.h"
#include "convolution/dispatch/Frame.h"
#include "convolution/dispatch/Sides.h"
#include "convolution/lanes/Inline.h"
#include "convolution/lanes/Pixels-inl.h"
#include "convolution/lanes/Taps-inl.h"
#include "convolution/lanes/Walk-inl.h"
#include "convolution/plan/KernelShape.h"
#include "platform/Bitmap32.h"

HWY_BEFORE_NAMESPACE();
// GCC 12 for aarch64 stops with an internal error (a segmentation fault in its ivopts pass)
// compiling the ring's bodies for SVE: there they are built without that pass.
#if HWY_COMPILER_GCC_ACTUAL && (HWY_TARGET == HWY_SVE || HWY_TARGET == HWY_SVE2 || \
                                HWY_TARGET == HWY_SVE_256 || HWY_TARGET == HWY_SVE2_128)
#define ORVANE_RING_WITHOUT_IVOPTS 1
#pragma GCC push_options
#pragma GCC optimize("no-ivopts")
#endif
namespace orvane::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if ORVANE_LANE_BODIES

// How the whole sum is finished after the rows are added: as it is (the packed unit form), with
// each row shifted before the add (the packed shift form), or the plain forms' 16-bit finish
// (kShiftSum: the whole sum shifted logically, the bias added with saturation; kSplitShift: the
// same of a separable kernel's sum beyond 16 bits, formed in two 16-bit parts as
// plan::SeparableSumsOf proves).
enum class ExactFinish { kNone, kShiftRows, kShiftSum, kSplitShift };

// ShiftRight<8> and ShiftLeft<8> of each 16-bit lane: the odd byte of each word zero-extended,
// and the even byte moved up with a zero below. On AVX-512 the 512-bit shifts and multiplies
// issue on one port, byte shuffles on another, which the ring's bodies use less: the shuffle,
// which gives the same lanes, takes the shift's place there (one vpshufb; not timed on its own: it
// came with the high products below). Elsewhere the shift.
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
// Each 16-byte block's bytes picked by `table` (0x80: a zero byte).
HWY_INLINE V16 ShuffleBytes(V16 v, const std::uint8_t* table) {
    const DU8 du8;
    return hn::BitCast(D16(),
                       hn::TableLookupBytesOr0(hn::BitCast(du8, v), hn::LoadDup128(du8, table)));
}
#endif

HWY_INLINE V16 ShiftRight8(V16 v) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    alignas(16) static constexpr std::uint8_t kOdd[16] = {1, 0x80, 3,  0x80, 5,  0x80, 7,  0x80,
                                                          9, 0x80, 11, 0x80, 13, 0x80, 15, 0x80};
    return ShuffleBytes(v, kOdd);
#else
    return hn::BitCast(D16(), hn::ShiftRight<8>(hn::BitCast(DU16(), v)));
#endif
}

HWY_INLINE V16 ShiftLeft8(V16 v) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    alignas(16) static constexpr std::uint8_t kEven[16] = {0x80, 0, 0x80, 2,  0x80, 4,  0x80, 6,
                                                           0x80, 8, 0x80, 10, 0x80, 12, 0x80, 14};
    return ShuffleBytes(v, kEven);
#else
    return hn::ShiftLeft<8>(v);
#endif
}

using plan::ClassTapKind;
using plan::kEveryClassTapMultiplied;
using plan::RowClassOf;
using plan::TClassPattern;
using plan::TRowClasses;

// Class q's row sum with its taps' kinds fixed: the first tap used starts it (the column, its
// negation or its product), every other adds or subtracts the column or adds its product.
template <TapKind kKind, bool kFirst>
HWY_INLINE V16 AddClassTap(V16 sum, V16 column, V16 tap) {
    if constexpr (kKind == TapKind::kSkip) {
        return sum;
    } else if constexpr (kKind == TapKind::kAdd) {
        return kFirst ? column : hn::Add(sum, column);
    } else if constexpr (kKind == TapKind::kSubtract) {
        return kFirst ? hn::Neg(column) : hn::Sub(sum, column);
    } else {
        return kFirst ? hn::Mul(column, tap) : hn::Add(sum, hn::Mul(column, tap));
    }
}

// Whether class tap `at` is the first one used of its class's taps from `first` on.
constexpr bool FirstClassTap(TClassPattern pattern, int first, int at) {
    for (int k = first; k < at; ++k) {
        if (ClassTapKind(pattern, k) != TapKind::kSkip) return false;
    }
    return ClassTapKind(pattern, at) != TapKind::kSkip;
}

constexpr bool ClassUsed(TClassPattern pattern, int first, int perClass) {
    for (int k = first; k < first + perClass; ++k) {
        if (ClassTapKind(pattern, k) != TapKind::kSkip) return true;
    }
    return false;
}

// How the output takes a kernel row's sums from the ring: the row's own (kOwn); the base's,
// times the row's factor, then shifted for kShiftRows (kBaseTimesFactor); the base's, as the
// high half of its product with the factor times 2^(16 - shift) (kBaseHighProduct, kShiftRows).
enum class RowForm { kOwn, kBaseTimesFactor, kBaseHighProduct };
template <RowForm kForm>
using RowFormTag = std::integral_constant<RowForm, kForm>;

// The ring holds a chunk of 256 pixels a row; half that measured no faster (docs/bench.md).
// Separable kernels keep their base row's sums alone, a fifth of the 5x5 ring's classes, and
// walk chunks of 512: on the 15-core AMD EPYC with AVX-512 the binomial 5x5 took 0.81-0.90 of its
// time on the photograph and 0.77-0.83 on 3840 x 2160 (paired rounds; AVX2 0.93-0.98), where the
// Laplacian's preset body took 1.27 times as long at 512, its kept sums then spanning twice the
// bytes, and the binomial at 1024 1.05-1.10.
constexpr std::int32_t kExactChunk = 256;
constexpr std::int32_t kBaseChunk = 512;
constexpr std::int32_t kPrefetchRows = 2;

// The 16-bit lanes a ring row keeps for each half of a chunk of kChunk pixels: two a pixel, and
// the vector's worth a last vector moved back may read past the chunk.
template <std::int32_t kChunk>
inline constexpr std::int32_t kLanesOf = 2 * (kChunk + HWY_MAX_BYTES / 4);
constexpr std::int32_t kExactLanes = kLanesOf<kExactChunk>;

// The rows a pass fetches along its columns on AVX-512 (kPrefetchGroupRows, lanes/Walk-inl.h),
// kPrefetchRows below its own: its source rows and the output rows it writes (null: none). Where
// it fetches them, the walk does not fetch the chunk's rows ahead whole at each pass.
struct TRowsAhead {
    const TColor32* source[2] = {};
    TColor32* output[2] = {};

    // The rows below `sources` source rows from `row` on and `outputs` output rows from `out`
    // on, rows `width` pixels apart.
    static HWY_INLINE TRowsAhead Below(const TColor32* row, int sources, TColor32* out, int outputs,
                                       std::int32_t width) {
        TRowsAhead ahead;
        for (int k = 0; k < sources; ++k) {
            ahead.source[k] = AddressAhead(row, (kPrefetchRows + k) * width);
        }
        for (int k = 0; k < outputs; ++k) {
            ahead.output[k] = AddressAhead(out, (kPrefetchRows + k) * width);
        }
        return ahead;
    }

    // The lines of column j.
    HWY_INLINE void Fetch(std::int32_t j) const {
        if constexpr (kPrefetchGroupRows) {
            for (const TColor32* row : source) {
                if (row != nullptr) hwy::Prefetch(AddressAhead(row, j));
            }
            for (TColor32* row : output) {
                if (row != nullptr) __builtin_prefetch(AddressAhead(row, j), 1);
            }
        }
    }
};

// The row sums of each class for the source rows under the kernel, per half: the sum over
// the words and the sum over the odd bytes (LoadWords) for the unit form, the even and odd sums
// shifted for the shift form. A separable kernel keeps its base row's sums alone, in class 0's
// place, the shift form's unshifted. A slot more than the 2R + 1 rows under the kernel: a pass
// over two output rows stores two source rows' sums, and the last vector of a row, moved back
// over the one before it (ForEachVectorIn), reads the rows above again after they are stored.
// A ring row's odd half lies kLanes on from its words (kLanesOfSlot).
template <int R, int kClassesKept, std::int32_t kChunkPixels>
struct RowSumRing {
    static constexpr int kSlots = 2 * R + 2;
    static constexpr int kClasses = kClassesKept;
    static constexpr std::int32_t kChunk = kChunkPixels;
    static constexpr std::int32_t kLanes = kLanesOf<kChunk>;
    HWY_ALIGN std::int16_t sums[kSlots][kClasses][2][kLanes];
    HWY_ALIGN std::int16_t zero[2][kLanes] = {};
};

// Every class's sums, for any kernel; a separable kernel's base sums alone, in wider chunks.
template <int R>
using ExactRing = RowSumRing<R, 2 * R + 1, kExactChunk>;
template <int R>
using BaseRing = RowSumRing<R, 1, kBaseChunk>;

// The lanes from a ring row's words to its odd half, for a slot of a ring (one source row's
// sums[kClasses][2][kLanes]).
template <class Slot>
inline constexpr std::int32_t kLanesOfSlot = std::extent_v<std::remove_reference_t<Slot>, 2>;

// Calls op(column_-R, ..., column_R) for the vectors load(p) at `centre` - R .. `centre` + R.
template <int R, class Load, class Op, int... K>
HWY_INLINE void WithColumns(const TColor32* centre, const Load& load, const Op& op,
                            std::integer_sequence<int, K...>) {
    op(load(centre - R + K)...);
}

// v, which the compiler must hold in a register: a load it came from is then made once, not
// again into each instruction that takes it (GCC 12 loaded each source column of the 5x5 ring
// twice, once for its words and once for its odd bytes: nine loads a row instead of five, four
// more of them across cache lines). No instruction; elsewhere v as it is.
HWY_INLINE V16 InRegister(V16 v) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL || HWY_TARGET == HWY_AVX2 || \
    HWY_TARGET == HWY_SSE4 || HWY_TARGET == HWY_SSSE3
    asm("" : "+v"(v.raw));
#endif
    return v;
}

// The K-th of the vectors (an array cannot hold sizeless ones).
template <int K, class V, class... Vs>
HWY_INLINE V ColumnAt(V first, Vs... rest) {
    if constexpr (K == 0) {
        return first;
    } else {
        return ColumnAt<K - 1>(rest...);
    }
}

// Calls op(f(centre), pair_1, ..., pair_R) for the columns -R..R: pair_k adds f of the columns k
// to the left and to the right. Sums modulo 2^16: exact here, see above.
template <int R, class F, class Op, int... K, class... V>
HWY_INLINE void MirroredPairsOf(const F& f, const Op& op, std::integer_sequence<int, K...>,
                                V... columns) {
    op(f(ColumnAt<R>(columns...)),
       hn::Add(f(ColumnAt<R - 1 - K>(columns...)), f(ColumnAt<R + 1 + K>(columns...)))...);
}

// The columns a row sum takes, f of each: mirrored pairs where the rows are mirror-symmetric.
template <int R, bool kMirrored, class F, class Op, class... V>
HWY_INLINE void FormColumns(const F& f, const Op& op, V... columns) {
    if constexpr (kMirrored) {
        MirroredPairsOf<R>(f, op, std::make_integer_sequence<int, R>(), columns...);
    } else {
        op(f(columns)...);
    }
}

// What the ring's passes share for one call: the taps as vectors and the kernel's shape. Class
// q's taps lie from q kPerClass on (columns R..2R where mirrored pairs share a tap, else all),
// then the base's taps, then each row's factor, then each row's factor times 2^(16 - shift) for
// the high products.
template <int R, ExactFinish kFinish, bool kMirrored, TClassPattern kPattern,
          TRowClasses kRowClasses, plan::TDerivedClass kDerived, bool kOuterOnes>
struct RingCall {
    static constexpr int kRadius = R;
    static constexpr int kSize = 2 * R + 1;
    static constexpr ExactFinish kFinishKind = kFinish;
    static constexpr bool kMirroredRows = kMirrored;
    static constexpr TClassPattern kClassPattern = kPattern;
    static constexpr int kFirstColumn = kMirrored ? R : 0;
    static constexpr int kPerClass = kSize - kFirstColumn;
    static constexpr int kBaseTaps = kSize * kPerClass;
    static constexpr int kFactors = kBaseTaps + kPerClass;
    static constexpr int kScaledFactors = kFactors + kSize;
    // A body compiled for a class pattern holds each row's class as a constant.
    static constexpr bool kFixedRows = kPattern != kEveryClassTapMultiplied;
    // A body compiled for a preset forms its derived class, if any, from two others.
    static constexpr plan::TDerivedClass kDerivedClass = kDerived;
    static constexpr TRowClasses kRowClassMap = kRowClasses;
    // A body compiled for separable kernels whose base's outer taps are 1 adds them; for the
    // split sums the plan's outer-ones also has the rows' factors mirrored with outer ones
    // (plan::OuterOnesOf), and OutputRowSplit adds mirrored rows the same way.
    static constexpr bool kOuterOnesBase = kOuterOnes;
    static_assert(!kOuterOnes || (kMirrored && kPattern == kEveryClassTapMultiplied));

    const plan::TRowShape<R>& kernel;
    LogicalShift shiftRight;  // kSplitShift: the shift left after the pre-shift
    LogicalShift preShiftRight;
    int preShift;  // kSplitShift: the shift of the sums' upper part
    std::int16_t bias;
    bool separable;
    int newestClass;  // the newest source row's class, whose sums the output takes as formed
    TapVectors<D16, kScaledFactors + kSize> taps;

    HWY_INLINE RingCall(const plan::TRowShape<R>& shape, std::int32_t shift, std::int32_t biasIn,
                        bool highProducts, int preShiftIn)
        : kernel(shape),
          shiftRight(static_cast<std::int32_t>(static_cast<std::uint32_t>(shift) -
                                               static_cast<std::uint32_t>(preShiftIn))),
          preShiftRight(preShiftIn),
          preShift(preShiftIn),
          bias(lane::Low16(biasIn)),
          separable(!kFixedRows && shape.separable),
          newestClass(ClassOfRow(kSize - 1)) {
        for (int q = 0; q < shape.classCount; ++q) {
            for (int k = 0; k < kPerClass; ++k) {
                taps.Set(q * kPerClass + k, shape.tap[shape.classRow[q]][kFirstColumn + k]);
            }
        }
        for (int k = 0; k < kPerClass; ++k) taps.Set(kBaseTaps + k, shape.base[kFirstColumn + k]);
        for (int r = 0; r < kSize; ++r) taps.Set(kFactors + r, Factor(r));
        // The high half of the base's sum times f 2^(16 - shift) is floor(f B / 2^shift).
        const bool high = kFinish == ExactFinish::kShiftRows && highProducts;
        const auto count = static_cast<std::uint32_t>(shift);
        for (int r = 0; r < kSize; ++r) {
            const auto scaled = high ? static_cast<std::uint32_t>(Factor(r)) << (16 - count) : 0u;
            taps.Set(kScaledFactors + r, static_cast<std::int16_t>(scaled));
        }
    }
    HWY_INLINE std::int16_t Factor(int r) const { return kernel.factor[kernel.rowClass[r]]; }
    HWY_INLINE int ClassOfRow(int r) const {
        return kFixedRows ? RowClassOf(kRowClasses, r) : kernel.rowClass[r];
    }
    // A class of zeros has row sums of 0: never formed, read from zeros.
    HWY_INLINE bool ZeroClass(int q) const {
        return kFixedRows ? !ClassUsed(kPattern, q * kPerClass, kPerClass) : kernel.zeroClass[q];
    }
};

// The sum of the class taps from `first` on over the columns: every tap multiplied where
// `first` is an int, with the kinds kPattern gives where it is a constant.
template <TClassPattern kPattern, int kPerClass, class Taps, class First, class... V>
HWY_INLINE V16 ClassSum(const Taps& taps, First first, V16 column, V... columns) {
    if constexpr (std::is_integral_v<First>) {
        V16 sum = hn::Mul(column, taps[first]);
        int k = first;
        ((sum = hn::Add(sum, hn::Mul(columns, taps[++k]))), ...);
        return sum;
    } else {
        return [&]<int... K>(std::integer_sequence<int, K...>, auto... each) ORVANE_INLINE {
            constexpr int kFirst = First::value;
            V16 sum = hn::Zero(D16());
            ((sum = AddClassTap<ClassTapKind(kPattern, kFirst + K),
                                FirstClassTap(kPattern, kFirst, kFirst + K)>(sum, each,
                                                                             taps[kFirst + K])),
             ...);
            return sum;
        }
        (std::make_integer_sequence<int, kPerClass>(), column, columns...);
    }
}

// The base row's sum of a separable kernel whose outer taps are 1 (plan's outer-ones; mirrored,
// so its last column is the outer pair): its other taps multiplied, the outer pair added, as the
// product of a lane and 1 is the lane.
struct OuterOnesBase {};

template <int kFirst, class Taps, class... V>
HWY_INLINE V16 OuterOnesSum(const Taps& taps, V... columns) {
    constexpr int kLast = sizeof...(V) - 1;
    return [&]<int... K>(std::integer_sequence<int, K...>) ORVANE_INLINE {
        V16 sum = hn::Mul(ColumnAt<0>(columns...), taps[kFirst]);
        ((sum = hn::Add(sum, hn::Mul(ColumnAt<K + 1>(columns...), taps[kFirst + K + 1]))), ...);
        return hn::Add(sum, ColumnAt<kLast>(columns...));
    }
    (std::make_integer_sequence<int, kLast - 1>());
}

// op(wordSum, oddSum) for the source row around `centre`: wordSum(first) is the class sum from
// `first` on over the words (LoadWords), oddSum(first) over the odd bytes; each source column is
// loaded once, or, where `within` says the vectors of memory just before and after the centre's
// lie within the row (WithChunkWithin), on AVX-512 joined from those and the centre's
// (JoinedColumn, lanes/Pixels-inl.h). The columns travel as argument packs, and the nesting here
// is theirs: sizeless vectors (SVE) can be neither array elements nor members.
template <class Call, class Within, class Op>
HWY_INLINE void WithRowSums(const Call& call, const TColor32* centre, Within, const Op& op) {
    constexpr int R = Call::kRadius;
    constexpr bool kMirrored = Call::kMirroredRows;
    constexpr TClassPattern kPattern = Call::kClassPattern;
    constexpr int kPerClass = Call::kPerClass;
    const auto load = [](const TColor32* p) ORVANE_INLINE {
        return InRegister(
            hn::BitCast(D16(), hn::LoadU(DU8(), reinterpret_cast<const std::uint8_t*>(p))));
    };
    const auto asWords = [](V16 column) ORVANE_INLINE { return column; };
    const auto oddBytes = [](V16 column) ORVANE_INLINE { return ShiftRight8(column); };
    const auto loaded = [&](auto... columns) ORVANE_INLINE {
        const auto withWords = [&](auto... words) ORVANE_INLINE {
            const auto withOdd = [&](auto... odd) ORVANE_INLINE {
                op(
                    [&](auto first) ORVANE_INLINE {
                        if constexpr (std::is_same_v<decltype(first), OuterOnesBase>) {
                            return OuterOnesSum<Call::kBaseTaps>(call.taps, words...);
                        } else {
                            return ClassSum<kPattern, kPerClass>(call.taps, first, words...);
                        }
                    },
                    [&](auto first) ORVANE_INLINE {
                        if constexpr (std::is_same_v<decltype(first), OuterOnesBase>) {
                            return OuterOnesSum<Call::kBaseTaps>(call.taps, odd...);
                        } else {
                            return ClassSum<kPattern, kPerClass>(call.taps, first, odd...);
                        }
                    });
            };
            FormColumns<R, kMirrored>(oddBytes, withOdd, columns...);
        };
        FormColumns<R, kMirrored>(asWords, withWords, columns...);
    };
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    if constexpr (Within::value) {
        const auto step = static_cast<std::ptrdiff_t>(PixelsPerVector());
        const V16 before = load(centre - step);
        const V16 middle = load(centre);
        const V16 after = load(centre + step);
        return [&]<int... K>(std::integer_sequence<int, K...>) ORVANE_INLINE {
            loaded(JoinedColumn<K - R>(before, middle, after)...);
        }
        (std::make_integer_sequence<int, Call::kSize>());
    }
#endif
    WithColumns<R>(centre, load, loaded, std::make_integer_sequence<int, Call::kSize>());
}

// The row-sum pass of a separable kernel: the base row's sums alone, in class 0's place; the
// output multiplies them by each row's factor. For kShiftRows the base's even sum (exact, as
// the base's bound is at most a row's), for each row's to be one multiply away; for kSplitShift
// too (the plan proved the base's sums within 16 bits), for the parts to shift it.
template <class Call, class Slot, class Within>
HWY_INLINE void FormBaseSums(const Call& call, const TColor32* row, Within within, Slot& slot,
                             std::int32_t i, V16& wordsOut, V16& oddOut) {
    WithRowSums(call, row + i, within, [&](const auto& wordSum, const auto& oddSum) ORVANE_INLINE {
        if constexpr (Call::kOuterOnesBase) {
            wordsOut = wordSum(OuterOnesBase());
            oddOut = oddSum(OuterOnesBase());
        } else {
            wordsOut = wordSum(Call::kBaseTaps);
            oddOut = oddSum(Call::kBaseTaps);
        }
        if constexpr (Call::kFinishKind == ExactFinish::kShiftRows ||
                      Call::kFinishKind == ExactFinish::kSplitShift) {
            wordsOut = hn::Sub(wordsOut, ShiftLeft8(oddOut));
        }
        hn::StoreU(wordsOut, D16(), slot[0][0] + 2 * i);
        hn::StoreU(oddOut, D16(), slot[0][1] + 2 * i);
    });
}

// Class q's sums, shifted for kShiftRows (each row's even sum on its own: exact, as the plan
// proved each row's sum), to the slot; kept in wordsOut, oddOut where q is the newest row's.
template <class Call, class Slot>
HWY_INLINE void StoreClassSums(const Call& call, Slot& slot, std::int32_t i, int q, V16 words,
                               V16 odd, V16& wordsOut, V16& oddOut) {
    if constexpr (Call::kFinishKind == ExactFinish::kShiftRows) {
        words = call.shiftRight(hn::Sub(words, ShiftLeft8(odd)));
        odd = call.shiftRight(odd);
    }
    hn::StoreU(words, D16(), slot[q][0] + 2 * i);
    hn::StoreU(odd, D16(), slot[q][1] + 2 * i);
    if (q == call.newestClass) {
        wordsOut = words;
        oddOut = odd;
    }
}

// The row-sum pass: every class's row sum over the source row at `row`, vector i, straight
// from the source (a load per tap column, no copy of the row), stored to `slot`; wordsOut,
// oddOut hold the newest row's class's sums as stored (the base's, for kSeparable, which the
// caller has from the plan once per row rather than per vector). The preset bodies keep their
// class sums in registers instead (FormPresetClasses).
template <bool kSeparable, class Call, class Slot, class Within>
HWY_INLINE void FormRowSums(const Call& call, const TColor32* row, Within within, Slot& slot,
                            std::int32_t i, V16& wordsOut, V16& oddOut) {
    if constexpr (kSeparable) return FormBaseSums(call, row, within, slot, i, wordsOut, oddOut);
    constexpr int kPerClass = Call::kPerClass;
    wordsOut = hn::Zero(D16());
    oddOut = hn::Zero(D16());
    WithRowSums(call, row + i, within, [&](const auto& wordSum, const auto& oddSum) ORVANE_INLINE {
        // A mirrored class of zeros, if any, is formed all the same: a test per class and
        // vector costs the mirrored kernels more than it saves.
        for (int q = 0; q < call.kernel.classCount; ++q) {
            if (!Call::kMirroredRows && call.kernel.zeroClass[q]) continue;
            StoreClassSums(call, slot, i, q, wordSum(q * kPerClass), oddSum(q * kPerClass),
                           wordsOut, oddOut);
        }
    });
}

// Of three classes' vectors, class kQ's.
template <int kQ>
HWY_INLINE V16 PickClass(V16 c0, V16 c1, V16 c2) {
    static_assert(kQ >= 0 && kQ < 3);
    if constexpr (kQ == 0) {
        return c0;
    } else if constexpr (kQ == 1) {
        return c1;
    } else {
        return c2;
    }
}

// The derived class of a body compiled for a preset, if any, in place among the three classes'
// sums over the words (w) or the odd bytes (o): the difference of two formed before it, times
// its factor, where a multiply and an add a tap formed it (the Laplacian's third class: 79.0 to
// 74.1 AVX2 instructions a vector, docs/bench.md).
template <class Call>
HWY_INLINE void FormDerivedClass(V16& w0, V16& o0, V16& w1, V16& o1, V16& w2, V16& o2) {
    constexpr plan::TDerivedClass kDerived = Call::kDerivedClass;
    if constexpr (kDerived.present) {
        V16 words = hn::Sub(PickClass<kDerived.b>(w0, w1, w2), PickClass<kDerived.a>(w0, w1, w2));
        V16 odd = hn::Sub(PickClass<kDerived.b>(o0, o1, o2), PickClass<kDerived.a>(o0, o1, o2));
        if constexpr (kDerived.factor == 2) {
            words = hn::Add(words, words);
            odd = hn::Add(odd, odd);
        }
        static_assert(kDerived.derived == 2, "derived from the two classes before it");
        w2 = words;
        o2 = odd;
    }
}

// The class sums of a body compiled for a preset (at most three classes, kFixedRows) over the
// source row around `centre`, in registers: class q's over the words in wq, over the odd bytes
// in oq; a class the pattern does not use is 0.
template <class Call, class Within>
HWY_INLINE void FormPresetClasses(const Call& call, const TColor32* centre, Within within, V16& w0,
                                  V16& o0, V16& w1, V16& o1, V16& w2, V16& o2) {
    constexpr int kPerClass = Call::kPerClass;
    constexpr plan::TDerivedClass kDerived = Call::kDerivedClass;
    WithRowSums(call, centre, within, [&](const auto& wordSum, const auto& oddSum) ORVANE_INLINE {
        const auto each = [&](auto q, V16& words, V16& odd) ORVANE_INLINE {
            constexpr int Q = decltype(q)::value;
            if constexpr (!ClassUsed(Call::kClassPattern, Q * kPerClass, kPerClass) ||
                          (kDerived.present && Q == kDerived.derived)) {
                words = hn::Zero(D16());
                odd = hn::Zero(D16());
            } else {
                words = wordSum(std::integral_constant<int, Q * kPerClass>());
                odd = oddSum(std::integral_constant<int, Q * kPerClass>());
            }
        };
        each(std::integral_constant<int, 0>(), w0, o0);
        each(std::integral_constant<int, 1>(), w1, o1);
        each(std::integral_constant<int, 2>(), w2, o2);
    });
    FormDerivedClass<Call>(w0, o0, w1, o1, w2, o2);
}

// Row r's sums as held: multiplied by the row's factor where they are the base's, and shifted
// for kShiftRows; or both at once, as the high product.
template <RowForm kForm, class Call>
HWY_INLINE void FinishRow(const Call& call, int r, V16& even, V16& odd) {
    if constexpr (kForm == RowForm::kBaseTimesFactor) {
        even = hn::Mul(even, call.taps[Call::kFactors + r]);
        odd = hn::Mul(odd, call.taps[Call::kFactors + r]);
        if constexpr (Call::kFinishKind == ExactFinish::kShiftRows) {
            even = call.shiftRight(even);
            odd = call.shiftRight(odd);
        }
    } else if constexpr (kForm == RowForm::kBaseHighProduct) {
        const DU16 du;
        const auto scaled = hn::BitCast(du, call.taps[Call::kScaledFactors + r]);
        even = hn::BitCast(D16(), hn::MulHigh(hn::BitCast(du, even), scaled));
        odd = hn::BitCast(D16(), hn::MulHigh(hn::BitCast(du, odd), scaled));
    }
}

// Shifted rows are added with saturation, in row order, as the lane steps add them; exact sums
// plainly.
template <class Call>
HWY_INLINE void AddRow(V16& even, V16& odd, V16 nextEven, V16 nextOdd) {
    if constexpr (Call::kFinishKind == ExactFinish::kShiftRows) {
        even = hn::SaturatedAdd(even, nextEven);
        odd = hn::SaturatedAdd(odd, nextOdd);
    } else {
        even = hn::Add(even, nextEven);
        odd = hn::Add(odd, nextOdd);
    }
}

// The finish: the bias for kShiftRows; else the words' sum less 256 times the odd bytes' sum,
// the even bytes' sum (exact as the whole sum is, and modulo 2^16 for kShiftSum, which then
// shifts the whole sum and adds the bias). Stored, or streamed where Stream says (StreamPacked).
template <class Call, class Stream>
HWY_INLINE void StoreFinished(const Call& call, V16 add, V16 even, V16 odd, TColor32* out, Stream) {
    if constexpr (Call::kFinishKind == ExactFinish::kShiftRows) {
        even = hn::SaturatedAdd(even, add);
        odd = hn::SaturatedAdd(odd, add);
    } else {
        even = hn::Sub(even, ShiftLeft8(odd));
        if constexpr (Call::kFinishKind == ExactFinish::kShiftSum) {
            even = hn::SaturatedAdd(call.shiftRight(even), add);
            odd = hn::SaturatedAdd(call.shiftRight(odd), add);
        }
    }
    if constexpr (Stream::value) {
        StreamPacked(even, odd, out);
    } else {
        StorePacked(even, odd, out);
    }
}

// The output pass over one row of a chunk, n pixels: the newest source row's sums formed (and
// stored for the rows below), the older rows' read from the ring, each finished as kForm says,
// added in row order and finished. One loop per row form, so that none tests the kernel's shape
// per vector.
template <RowForm kForm, class Call, class Rows, class Slot, class Within>
HWY_INLINE void OutputRow(const Call& call, const Rows& rows, const TColor32* newest,
                          Slot& newestSlot, TColor32* out, std::int32_t n, TOutputRun run,
                          TRowsAhead ahead, Within within) {
    constexpr int kSize = Call::kSize;
    constexpr std::int32_t kLanes = kLanesOfSlot<Slot>;
    const D16 d;
    const V16 add = hn::Set(d, call.bias);
    run.ForEach(n, [&](std::int32_t j, auto stream) ORVANE_INLINE {
        ahead.Fetch(j);
        V16 newestEven, newestOdd;
        FormRowSums<kForm != RowForm::kOwn>(call, newest, within, newestSlot, j, newestEven,
                                            newestOdd);
        FinishRow<kForm>(call, kSize - 1, newestEven, newestOdd);
        V16 even = hn::LoadU(d, rows[0] + 2 * j);
        V16 odd = hn::LoadU(d, rows[0] + kLanes + 2 * j);
        FinishRow<kForm>(call, 0, even, odd);
        for (int r = 1; r < kSize - 1; ++r) {
            V16 nextEven = hn::LoadU(d, rows[r] + 2 * j);
            V16 nextOdd = hn::LoadU(d, rows[r] + kLanes + 2 * j);
            FinishRow<kForm>(call, r, nextEven, nextOdd);
            AddRow<Call>(even, odd, nextEven, nextOdd);
        }
        AddRow<Call>(even, odd, newestEven, newestOdd);
        StoreFinished(call, add, even, odd, out + j, stream);
    });
}

// Output rows y and y + 1 of a separable kernel, n pixels: the base's sums of source rows
// y + R and y + R + 1 formed (and stored for the rows below), those of the rows above read from
// the ring; each row's sums finished as kForm says for the kernel row it meets in each output,
// and added in row order. Two rows a pass, as the 3x3 bodies walk: the binomial's shift form
// 71.1 to 64.1 AVX2 instructions per 8 px with the prefetches four lines a step (docs/bench.md).
template <RowForm kForm, class Call, class Rows, class Slot, class Within>
HWY_INLINE void OutputRowPair(const Call& call, const Rows& rows, const TColor32* newest,
                              Slot& newestSlot, const TColor32* below, Slot& belowSlot,
                              TColor32* out, TColor32* outBelow, std::int32_t n, TOutputRun run,
                              TRowsAhead ahead, Within within) {
    constexpr int kSize = Call::kSize;
    constexpr std::int32_t kLanes = kLanesOfSlot<Slot>;
    static_assert(kSize >= 3);
    const D16 d;
    const V16 bias = hn::Set(d, call.bias);
    run.ForEach(n, [&](std::int32_t j, auto stream) ORVANE_INLINE {
        ahead.Fetch(j);
        // Ring row `at`, finished as kernel row r, added to even and odd (or starting them).
        const auto add = [&](int at, int r, V16& even, V16& odd) ORVANE_INLINE {
            V16 nextEven = hn::LoadU(d, rows[at] + 2 * j);
            V16 nextOdd = hn::LoadU(d, rows[at] + kLanes + 2 * j);
            FinishRow<kForm>(call, r, nextEven, nextOdd);
            if (r == 0) {
                even = nextEven;
                odd = nextOdd;
            } else {
                AddRow<Call>(even, odd, nextEven, nextOdd);
            }
        };
        // Both source rows' sums first, then the one output and the other: the loads go into
        // the instructions that take them, and fewer vectors are held at once (holding both
        // outputs' sums, or the factors while forming a row's, the factors went through the
        // stack).
        V16 newestEven, newestOdd, belowEven, belowOdd;
        FormBaseSums(call, newest, within, newestSlot, j, newestEven, newestOdd);
        FormBaseSums(call, below, within, belowSlot, j, belowEven, belowOdd);
        V16 even, odd;
        for (int r = 0; r < kSize - 1; ++r) add(r, r, even, odd);
        V16 nextEven = newestEven, nextOdd = newestOdd;
        FinishRow<kForm>(call, kSize - 1, nextEven, nextOdd);
        AddRow<Call>(even, odd, nextEven, nextOdd);
        StoreFinished(call, bias, even, odd, out + j, stream);

        for (int r = 0; r < kSize - 2; ++r) add(r + 1, r, even, odd);
        FinishRow<kForm>(call, kSize - 2, newestEven, newestOdd);
        AddRow<Call>(even, odd, newestEven, newestOdd);
        FinishRow<kForm>(call, kSize - 1, belowEven, belowOdd);
        AddRow<Call>(even, odd, belowEven, belowOdd);
        StoreFinished(call, bias, even, odd, outBelow + j, stream);
    });
}

// The output pass of kSplitShift over one row of a chunk, n pixels: the newest source row's base
// sums H formed (and stored for the rows below), the older rows' read from the ring. With b_r the
// rows' factors and j the pre-shift, two sums per half: L = sum b_r H_r modulo 2^16 and
// T = sum b_r (H_r >> j), which the plan proved exact; then floor(S / 2^j) is
// T + (((L - (T << j)) mod 2^16) >> j), shifted by the rest of the shift and the bias added with
// saturation. A body compiled with kOuterOnes (the plan's outer-ones: the rows mirrored too, the
// outer rows' factor 1) adds mirrored rows before it multiplies and adds the outer pair as it is.
// Rows one at a time: the body this replaced walked pairs, whose eight sums with the taps went
// through the stack on AVX2.
template <class Call, class Rows, class Slot, class Within>
HWY_INLINE void OutputRowSplit(const Call& call, const Rows& rows, const TColor32* newest,
                               Slot& newestSlot, TColor32* out, std::int32_t n, TOutputRun run,
                               TRowsAhead ahead, Within within) {
    constexpr int R = Call::kRadius;
    constexpr int kSize = Call::kSize;
    constexpr std::int32_t kLanes = kLanesOfSlot<Slot>;
    const D16 d;
    const V16 bias = hn::Set(d, call.bias);
    const auto pre = [&](V16 v) ORVANE_INLINE { return call.preShiftRight(v); };
    run.ForEach(n, [&](std::int32_t j, auto stream) ORVANE_INLINE {
        ahead.Fetch(j);
        const auto even = [&](int r) ORVANE_INLINE { return hn::LoadU(d, rows[r] + 2 * j); };
        const auto odd = [&](int r)
                             ORVANE_INLINE { return hn::LoadU(d, rows[r] + kLanes + 2 * j); };
        V16 newestEven, newestOdd;
        FormBaseSums(call, newest, within, newestSlot, j, newestEven, newestOdd);
        V16 lowEven, lowOdd, wholeEven, wholeOdd;
        // Row r's sums (or a mirrored pair's), and those shifted by j, times row r's factor.
        const auto add = [&](int r, V16 e, V16 o, V16 eWhole, V16 oWhole) ORVANE_INLINE {
            const V16 factor = call.taps[Call::kFactors + r];
            lowEven = hn::Add(lowEven, hn::Mul(e, factor));
            lowOdd = hn::Add(lowOdd, hn::Mul(o, factor));
            wholeEven = hn::Add(wholeEven, hn::Mul(eWhole, factor));
            wholeOdd = hn::Add(wholeOdd, hn::Mul(oWhole, factor));
        };
        if constexpr (Call::kOuterOnesBase) {
            lowEven = hn::Add(even(0), newestEven);
            lowOdd = hn::Add(odd(0), newestOdd);
            wholeEven = hn::Add(pre(even(0)), pre(newestEven));
            wholeOdd = hn::Add(pre(odd(0)), pre(newestOdd));
            for (int r = 1; r < R; ++r) {
                const int m = kSize - 1 - r;
                add(r, hn::Add(even(r), even(m)), hn::Add(odd(r), odd(m)),
                    hn::Add(pre(even(r)), pre(even(m))), hn::Add(pre(odd(r)), pre(odd(m))));
            }
            add(R, even(R), odd(R), pre(even(R)), pre(odd(R)));
        } else {
            const V16 factor = call.taps[Call::kFactors + kSize - 1];
            lowEven = hn::Mul(newestEven, factor);
            lowOdd = hn::Mul(newestOdd, factor);
            wholeEven = hn::Mul(pre(newestEven), factor);
            wholeOdd = hn::Mul(pre(newestOdd), factor);
            for (int r = 0; r < kSize - 1; ++r) {
                add(r, even(r), odd(r), pre(even(r)), pre(odd(r)));
            }
        }
        const auto finish = [&](V16 low, V16 whole) ORVANE_INLINE {
            const V16 remainder = hn::Sub(low, hn::ShiftLeftSame(whole, call.preShift));
            const V16 quotient = hn::Add(whole, pre(remainder));
            return hn::SaturatedAdd(call.shiftRight(quotient), bias);
        };
        if constexpr (decltype(stream)::value) {
            StreamPacked(finish(lowEven, wholeEven), finish(lowOdd, wholeOdd), out + j);
        } else {
            StorePacked(finish(lowEven, wholeEven), finish(lowOdd, wholeOdd), out + j);
        }
    });
}

// The row-sum pass alone, over n pixels of a row above the first output row: a separable
// kernel's base sums (kSeparable) or every class's.
template <bool kSeparable, class Call, class Slot, class Within>
HWY_INLINE void PrimeRow(const Call& call, const TColor32* row, Slot& slot, std::int32_t n,
                         Within within) {
    ForEachVectorIn(n, PixelsPerVector(), [&](std::int32_t i) ORVANE_INLINE {
        V16 words, odd;
        FormRowSums<kSeparable>(call, row, within, slot, i, words, odd);
    });
}

// ---- The preset bodies: output rows in pairs, over sums that span two source rows ----------
//
// Write K_r(s) for kernel row r's sum over source row s (its class's sum), which output row
// s + 2 - r takes. A pass over output rows y, y + 1 forms the class sums of source rows s = y + 2
// and s + 1 in registers, and keeps none of them: it keeps the sums that output rows later
// take whole, Z_r = K_r(s) + K_{r+1}(s + 1) (output s + 2 - r's) and K_0(s + 1) (output s + 3's):
//     out(y)     = Z_0 two passes back + Z_2 one pass back + K_4(s),
//     out(y + 1) = K_0(s + 1) two passes back + Z_1 one pass back + Z_3.
// Per output row: two loads and two stores a half where the ring of class sums took four loads
// and, for three classes, three stores (the Laplacian: 74.1 to 63.0 AVX2 instructions per 8 px
// with the prefetches four lines a step, docs/bench.md). The sums are regrouped, which the
// plan's proof allows: exact, they are the same in any order (the preset bodies take the unit
// form's finish alone).

// The sums a pass keeps, each per half (even: the words' sums, odd: the odd bytes'), in a block
// of rows: Z_0, K_0(s + 1), Z_1, Z_2. Three blocks, pass p's at p % 3: a pass reads the first
// two rows of the block two passes back and the last two of the block one pass back, so that
// the last vector of a row, moved back over the one before it, never reads what the pass stored.
// Each block is one pointer to the body, its rows a constant apart: a pointer per row (16 in
// all) went through the stack.
enum PairRow : int { kZ0 = 0, kFirstBelow = 2, kZ1 = 4, kZ2 = 6, kPairRows = 8 };
struct PresetRing {
    HWY_ALIGN std::int16_t blocks[3][kPairRows][kExactLanes];
};

// Kernel row r's sums among the three classes' (PickClass), by the preset's row classes.
template <class Call, int kRow>
HWY_INLINE V16 KernelRow(V16 c0, V16 c1, V16 c2) {
    return PickClass<RowClassOf(Call::kRowClassMap, kRow)>(c0, c1, c2);
}

// A pass of a preset body over source rows s and s + 1, vector j of n pixels: stores the Z
// sums in the block `kept`, and with kOutputs writes out(s - 2) and out(s - 1) from the blocks
// of the two passes before.
template <bool kOutputs, class Call, class Within>
HWY_INLINE void PresetPairPass(const Call& call, const TColor32* row, const TColor32* rowBelow,
                               const std::int16_t* twoBack, const std::int16_t* oneBack,
                               std::int16_t* kept, TColor32* out, TColor32* outBelow,
                               std::int32_t n, TOutputRun run, TRowsAhead ahead, Within within) {
    static_assert(Call::kRadius == 2 && Call::kFinishKind == ExactFinish::kNone);
    const D16 d;
    run.ForEach(n, [&](std::int32_t j, auto stream) ORVANE_INLINE {
        ahead.Fetch(j);
        // Row k, half h, of a block, at vector j.
        [[maybe_unused]] const auto load =
            [&](const std::int16_t* block, int k, int h)
                ORVANE_INLINE { return hn::LoadU(d, block + (k + h) * kExactLanes + 2 * j); };
        const auto store = [&](V16 v, int k, int h) ORVANE_INLINE {
            hn::StoreU(v, d, kept + (k + h) * kExactLanes + 2 * j);
        };
        V16 w0, o0, w1, o1, w2, o2;
        FormPresetClasses(call, row + j, within, w0, o0, w1, o1, w2, o2);
        if constexpr (kOutputs) {
            const V16 even = hn::Add(hn::Add(load(twoBack, kZ0, 0), load(oneBack, kZ2, 0)),
                                     KernelRow<Call, 4>(w0, w1, w2));
            const V16 odd = hn::Add(hn::Add(load(twoBack, kZ0, 1), load(oneBack, kZ2, 1)),
                                    KernelRow<Call, 4>(o0, o1, o2));
            StoreFinished(call, hn::Zero(d), even, odd, out + j, stream);
        }
        V16 u0, p0, u1, p1, u2, p2;  // row s + 1's, over the words and the odd bytes
        FormPresetClasses(call, rowBelow + j, within, u0, p0, u1, p1, u2, p2);
        // Half h's Z sums kept, Z_3 returned; c: row s's classes, b: row s + 1's.
        const auto keep = [&](int h, V16 c0, V16 c1, V16 c2, V16 b0, V16 b1, V16 b2) ORVANE_INLINE {
            const auto zOf = [&]<int kRow>(std::integral_constant<int, kRow>) ORVANE_INLINE {
                return hn::Add(KernelRow<Call, kRow>(c0, c1, c2),
                               KernelRow<Call, kRow + 1>(b0, b1, b2));
            };
            store(zOf(std::integral_constant<int, 0>()), kZ0, h);
            store(KernelRow<Call, 0>(b0, b1, b2), kFirstBelow, h);
            store(zOf(std::integral_constant<int, 1>()), kZ1, h);
            store(zOf(std::integral_constant<int, 2>()), kZ2, h);
            return zOf(std::integral_constant<int, 3>());
        };
        const V16 lastEven = keep(0, w0, w1, w2, u0, u1, u2);
        const V16 lastOdd = keep(1, o0, o1, o2, p0, p1, p2);
        if constexpr (kOutputs) {
            const V16 even =
                hn::Add(hn::Add(load(twoBack, kFirstBelow, 0), load(oneBack, kZ1, 0)), lastEven);
            const V16 odd =
                hn::Add(hn::Add(load(twoBack, kFirstBelow, 1), load(oneBack, kZ1, 1)), lastOdd);
            StoreFinished(call, hn::Zero(d), even, odd, outBelow + j, stream);
        }
    });
}

// The band's last output row y where it has an odd number of rows: out(y) from the sums the
// passes before kept and K_4 over source row y + 2.
template <class Call, class Within>
HWY_INLINE void PresetLastRow(const Call& call, const TColor32* row, const std::int16_t* twoBack,
                              const std::int16_t* oneBack, TColor32* out, std::int32_t n,
                              TOutputRun run, Within within) {
    const D16 d;
    run.ForEach(n, [&](std::int32_t j, auto stream) ORVANE_INLINE {
        V16 w0, o0, w1, o1, w2, o2;
        FormPresetClasses(call, row + j, within, w0, o0, w1, o1, w2, o2);
        const auto load = [&](const std::int16_t* block, int k) ORVANE_INLINE {
            return hn::LoadU(d, block + k * kExactLanes + 2 * j);
        };
        const V16 even = hn::Add(hn::Add(load(twoBack, kZ0), load(oneBack, kZ2)),
                                 KernelRow<Call, 4>(w0, w1, w2));
        const V16 odd = hn::Add(hn::Add(load(twoBack, kZ0 + 1), load(oneBack, kZ2 + 1)),
                                KernelRow<Call, 4>(o0, o1, o2));
        StoreFinished(call, hn::Zero(d), even, odd, out + j, stream);
    });
}

// The cache lines (16 pixels each) of `count` pixels from p on, four a step of the loop: a
// line a step took five instructions, 4.7 per 8 px of the ring's (AVX2).
template <bool kForWriting>
HWY_INLINE void PrefetchLines(const TColor32* p, std::int32_t count) {
    const auto fetch = [&](std::int32_t i) ORVANE_INLINE {
        if constexpr (kForWriting) {
            __builtin_prefetch(p + i, 1);  // no wait on the store
        } else {
            hwy::Prefetch(p + i);
        }
    };
    std::int32_t i = 0;
    for (; i + 48 < count; i += 64) {
        fetch(i);
        fetch(i + 16);
        fetch(i + 32);
        fetch(i + 48);
    }
    for (; i < count; i += 16) fetch(i);
}

// The chunks walk down a column strip, a short run of each row at a time, which the hardware
// prefetchers do not foresee: fetch the strip's next rows ahead of use.
template <int R>
HWY_INLINE void PrefetchSource(const TBitmap32& source, std::int32_t x0, std::int32_t n,
                               std::int32_t y) {
    if (y + kPrefetchRows >= source.Height()) return;
    PrefetchLines<false>(source.PixelPointer(x0 - R, y + kPrefetchRows), n + 2 * R);
}

// The output row kPrefetchRows below y.
template <int R>
HWY_INLINE void PrefetchDestination(TBitmap32& destination, std::int32_t x0, std::int32_t n,
                                    std::int32_t y) {
    if (y + kPrefetchRows >= destination.Height() - R) return;
    PrefetchLines<true>(destination.PixelPointer(x0, y + kPrefetchRows), n);
}

// Fetches the rows kPrefetchRows below a pass over `sources` source rows from s on and `outputs`
// output rows from y on, in the chunk of n pixels from x0 on: on AVX-512 (kPrefetchGroupRows)
// the pass fetches them along its columns from what this returns, elsewhere they are fetched
// here, each chunk row whole, and the pass fetches none.
template <int R>
HWY_INLINE TRowsAhead FetchRowsBelow(const TBitmap32& source, TBitmap32& destination,
                                     std::int32_t x0, std::int32_t n, std::int32_t s, int sources,
                                     std::int32_t y, int outputs) {
    if constexpr (kPrefetchGroupRows) {
        TColor32* out = outputs > 0 ? destination.PixelPointer(x0, y) : nullptr;
        return TRowsAhead::Below(source.PixelPointer(x0, s), sources, out, outputs, source.Width());
    } else {
        for (int k = 0; k < sources; ++k) PrefetchSource<R>(source, x0, n, s + k);
        for (int k = 0; k < outputs; ++k) PrefetchDestination<R>(destination, x0, n, y + k);
        return {};
    }
}

// The width of the chunk from x0 on: chunks after the first start on a multiple of kChunk
// pixels, so that the output stores and the centre column's loads do not split cache lines
// (where rows start on one); a remainder shorter than a vector joins the chunk before it.
template <std::int32_t kChunk = kExactChunk>
inline std::int32_t ChunkWidth(std::int32_t x0, std::int32_t end, std::int32_t step) {
    std::int32_t n = std::min(kChunk - x0 % kChunk, end - x0);
    if (end - x0 - n < step) n = end - x0;
    return n;
}

// Calls chunk(within) for the chunk of n pixels from x0 on, in rows of `width` pixels: `within`
// is std::true_type where the vectors of memory just before and just after the chunk lie within
// the row (SidesWithinRow, dispatch/Sides.h), and so those of each of its vectors, and the width
// joins columns from those (JoinedColumn); else std::false_type. Chunks but the first and the
// last of a row qualify.
template <class F>
HWY_INLINE void WithChunkWithin(std::int32_t x0, std::int32_t n, std::int32_t width,
                                const F& chunk) {
    if constexpr (kJoinsSides) {
        if (SidesWithinRow(x0, n, width, PixelsPerVector())) return chunk(std::true_type());
    }
    chunk(std::false_type());
}

// The output run of the chunk from x0 on (TOutputRun).
inline TOutputRun OutputRunOf(TBitmap32& destination, std::int32_t x0, TBand band, bool streamed) {
    if (!streamed) return {};
    return {true, AlignedPixel(destination.PixelPointer(x0, band.y0), PixelsPerVector())};
}

// A preset body over the band: per chunk, two passes over the four source rows above the first
// output row's newest, then the output rows in pairs, the last alone.
template <class Call>
HWY_INLINE void FilterPresetPairs(const Call& call, TBitmap32& destination, const TBitmap32& source,
                                  bool streamed, TBand band) {
    constexpr bool kThreeClasses = [] {
        for (int r = 0; r < Call::kSize; ++r) {
            if (RowClassOf(Call::kRowClassMap, r) > 2) return false;
        }
        return true;
    }();
    static_assert(kThreeClasses, "a preset body keeps three classes' sums at most");
    const std::int32_t step = PixelsPerVector();
    const std::int32_t end = source.Width() - 2;  // one past the last interior column
    PresetRing ring;
    for (std::int32_t x0 = 2; x0 < end;) {
        const std::int32_t n = ChunkWidth(x0, end, step);
        WithChunkWithin(x0, n, source.Width(), [&](auto within) ORVANE_INLINE {
            const TOutputRun run = OutputRunOf(destination, x0, band, streamed);
            // Pass p reads the blocks of passes p - 2 and p - 1.
            const auto pass = [&](std::int32_t s, int p, auto outputs) ORVANE_INLINE {
                constexpr bool kOutputs = decltype(outputs)::value;
                TColor32* out = nullptr;
                TColor32* outBelow = nullptr;
                if constexpr (kOutputs) {
                    out = destination.PixelPointer(x0, s - 2);
                    outBelow = destination.PixelPointer(x0, s - 1);
                }
                const TRowsAhead ahead =
                    FetchRowsBelow<2>(source, destination, x0, n, s, 2, s - 2, kOutputs ? 2 : 0);
                PresetPairPass<decltype(outputs)::value>(
                    call, source.PixelPointer(x0, s), source.PixelPointer(x0, s + 1),
                    ring.blocks[(p + 1) % 3][0], ring.blocks[(p + 2) % 3][0], ring.blocks[p % 3][0],
                    out, outBelow, n, run, ahead, within);
            };
            pass(band.y0 - 2, 0, std::false_type());
            pass(band.y0, 1, std::false_type());
            int p = 2;
            std::int32_t y = band.y0;
            for (; y + 1 < band.y1; y += 2) pass(y + 2, p++, std::true_type());
            if (y < band.y1) {
                PresetLastRow(call, source.PixelPointer(x0, y + 2), ring.blocks[(p + 1) % 3][0],
                              ring.blocks[(p + 2) % 3][0], destination.PixelPointer(x0, y), n, run,
                              within);
            }
        });
        x0 += n;
    }
}

// ---- The preset bodies in row groups: whole rows, the outputs' sums carried down ------------
//
// On the widths that join side columns (plan::GroupsRows), a preset body walks whole rows, eight
// output rows at a time, as the 3x3 bodies do. At each vector the group's new source rows' class
// sums are formed in registers, each row's added to the five outputs it meets (kernel row k of
// output row s + 2 - k); an output is finished when its last row comes. The sums of the four
// outputs below the group, which the group's last rows began, are carried to the next group
// through a buffer a row wide, so that no source row's sums are formed twice: two such buffers,
// one read and the other written, so that a vector moved back over the one before it reads the
// sums that were there. Sums regrouped and exact, as the pairs' are.

// Compiled for the widths that join side columns (kJoinsSides) alone; elsewhere, as on SVE, an
// array of vectors would not compile.
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
constexpr int kGroupRows = 8;
// How far ahead the groups fetch their source rows, in pixels: two lines. Eight, as the 3x3
// groups fetch, took 1.10 times as long on the photograph, one line 0.98, none 1.10 (paired
// rounds, AVX-512).
constexpr std::int32_t kGroupRowsAhead = 32;

// The sums carried from group to group: those of the 4 output rows below a group, per half, in
// two buffers (kCarriedRows rows of rowLanes lanes each; row 2 k + h: output k, half h).
constexpr int kCarriedRows = 4 * 2;
struct TCarriedSums {
    std::size_t rowLanes;  // two lanes a pixel
    hwy::AlignedFreeUniquePtr<std::int16_t[]> lanes;

    explicit TCarriedSums(std::int32_t width)
        : rowLanes(2 * static_cast<std::size_t>(width)),
          lanes(hwy::AllocateAligned<std::int16_t>(2 * kCarriedRows * rowLanes)) {}

    std::int16_t* Buffer(int b) const {
        return lanes.get() + static_cast<std::size_t>(b) * kCarriedRows * rowLanes;
    }
};

// One vector of a group at column x: source rows kFirst .. kFirst + kRows - 1 of the rows under
// the group (`rows`, from two above its first output row) added to the outputs they meet, among
// kOutputs + 4 (the group's outputs and the four below it). kFirst is 0 for the rows above a
// band's first group, which begin the carried sums (to `carryOut`), and 4 for a group, which
// takes those of its first four outputs from `carryIn`, finishes kOutputs and carries the next
// four on. Buffers of kCarriedRows rows `rowLanes` apart; the row pointers and the walk's
// counters stay in registers where no store can reach them (a struct held by reference was read
// again after every store: 12 more multiplies a vector).
template <int kFirst, int kRows, int kOutputs, class Call, class Rows, class Within>
HWY_INLINE void PresetGroupVector(const Call& call, const Rows& rows, std::int32_t x,
                                  const std::int16_t* carryIn, std::int16_t* carryOut,
                                  std::size_t rowLanes, Within within) {
    const D16 d;
    V16 even[kOutputs + 4];
    V16 odd[kOutputs + 4];
    const auto at = [&](auto* buffer, int k, int h) ORVANE_INLINE {
        return buffer + static_cast<std::size_t>(2 * k + h) * rowLanes + 2 * x;
    };
    if constexpr (kFirst == 4) {
        for (int k = 0; k < 4; ++k) {
            even[k] = hn::LoadU(d, at(carryIn, k, 0));
            odd[k] = hn::LoadU(d, at(carryIn, k, 1));
        }
    }
    // Source row kT (under output row kT - 2) meets output kO as kernel row kT - kO.
    const auto row = [&](auto t) ORVANE_INLINE {
        constexpr int kT = decltype(t)::value;
        V16 w0, o0, w1, o1, w2, o2;
        FormPresetClasses(call, rows.source[kT] + x, within, w0, o0, w1, o1, w2, o2);
        [&]<int... kK>(std::integer_sequence<int, kK...>) ORVANE_INLINE {
            const auto meet = [&](auto k) ORVANE_INLINE {
                constexpr int kRow = decltype(k)::value;
                constexpr int kO = kT - kRow;
                if constexpr (kO >= 0 && kO < kOutputs + 4) {
                    const V16 e = KernelRow<Call, kRow>(w0, w1, w2);
                    const V16 o = KernelRow<Call, kRow>(o0, o1, o2);
                    if constexpr (kRow == 0) {
                        even[kO] = e;
                        odd[kO] = o;
                    } else {
                        even[kO] = hn::Add(even[kO], e);
                        odd[kO] = hn::Add(odd[kO], o);
                    }
                    if constexpr (kRow == 4) {
                        StoreFinished(call, hn::Zero(d), even[kO], odd[kO],
                                      rows.destination[kO] + x, std::false_type());
                    }
                }
            };
            (meet(std::integral_constant<int, 4 - kK>()), ...);  // the finished output first
        }
        (std::make_integer_sequence<int, 5>());
    };
    [&]<int... kI>(std::integer_sequence<int, kI...>) ORVANE_INLINE {
        (row(std::integral_constant<int, kFirst + kI>()), ...);
    }
    (std::make_integer_sequence<int, kRows>());
    for (int k = 0; k < 4; ++k) {
        hn::StoreU(even[kOutputs + k], d, at(carryOut, k, 0));
        hn::StoreU(odd[kOutputs + k], d, at(carryOut, k, 1));
    }
}

// A preset body over the band in row groups; false where the carried sums' buffers could not be
// had (the caller then walks the chunks). Not inlined: inlined into FilterPreset, beside the
// chunks' walk, it took 1.04 times as long on the photograph (paired rounds).
template <class Call>
HWY_NOINLINE bool FilterPresetGroups(const Call& call, TBitmap32& destination,
                                     const TBitmap32& source, TBand band) {
    const TCarriedSums carried(source.Width());
    if (!carried.lanes) return false;
    const std::size_t rowLanes = carried.rowLanes;
    std::int16_t* const buffers[2] = {carried.Buffer(0), carried.Buffer(1)};
    // The four source rows above the band's first output row's last begin the carried sums.
    ForEachInteriorRowGroup<2, kGroupRows, true, kGroupRowsAhead>(
        destination, source, TBand{band.y0, band.y0 + 1},
        [&](const auto& rows, std::int32_t x, auto, auto within) ORVANE_INLINE {
            PresetGroupVector<0, 4, 0>(call, rows, x, nullptr, buffers[0], rowLanes, within);
        });
    // Groups of kGroupRows, then the rows left one at a time, each a walk of its own that reads
    // one buffer and writes the other.
    int read = 0;
    for (std::int32_t y = band.y0; y < band.y1;) {
        const std::int32_t rowsOut = band.y1 - y >= kGroupRows ? kGroupRows : 1;
        const std::int16_t* const carryIn = buffers[read];
        std::int16_t* const carryOut = buffers[1 - read];
        ForEachInteriorRowGroup<2, kGroupRows, true, kGroupRowsAhead>(
            destination, source, TBand{y, y + rowsOut},
            [&](const auto& rows, std::int32_t x, auto outputs, auto within) ORVANE_INLINE {
                constexpr int kOutputs = decltype(outputs)::value;
                PresetGroupVector<4, kOutputs, kOutputs>(call, rows, x, carryIn, carryOut, rowLanes,
                                                         within);
            });
        read = 1 - read;
        y += rowsOut;
    }
    return true;
}
#endif  // the widths that join side columns

// The ring's walk of FilterExact: the image in column chunks of Ring::kChunk pixels, top to
// bottom, each source row's sums formed once into `ring`: a separable kernel's base sums in a
// BaseRing, any other kernel's class sums in an ExactRing.
template <class Call, class Ring>
HWY_INLINE void FilterOverRing(const Call& call, Ring& ring, TBitmap32& destination,
                               const TBitmap32& source, bool highProducts, bool streamed,
                               TBand band) {
    constexpr int R = Call::kRadius;
    constexpr ExactFinish kFinish = Call::kFinishKind;
    constexpr int kSize = 2 * R + 1;
    constexpr int kSlots = Ring::kSlots;
    constexpr bool kSeparable = std::is_same_v<Ring, BaseRing<R>>;
    const std::int32_t step = PixelsPerVector();
    const std::int32_t end = source.Width() - R;  // one past the last interior column
    // The ring rows under output row y but its newest, each as kernel row r takes them: one
    // pointer a row, its odd half Ring::kLanes on (a pointer a half went through the stack).
    const auto ringRows = [&](std::int32_t y, const std::int16_t*(&rows)[kSize - 1]) {
        for (int r = 0; r < kSize - 1; ++r) {
            if constexpr (kSeparable) {
                rows[r] = ring.sums[(y - R + r) % kSlots][0][0];
            } else {
                const int q = call.ClassOfRow(r);
                rows[r] = call.ZeroClass(q) ? ring.zero[0] : ring.sums[(y - R + r) % kSlots][q][0];
            }
        }
    };
    for (std::int32_t x0 = R; x0 < end;) {
        const std::int32_t n = ChunkWidth<Ring::kChunk>(x0, end, step);
        WithChunkWithin(x0, n, source.Width(), [&](auto within) ORVANE_INLINE {
            const TOutputRun run = OutputRunOf(destination, x0, band, streamed);
            // The sums of the rows above the band's first output row's newest.
            for (std::int32_t y = band.y0 - R; y < band.y0 + R; ++y) {
                PrefetchSource<R>(source, x0, n, y);
                PrimeRow<kSeparable>(call, source.PixelPointer(x0, y), ring.sums[y % kSlots], n,
                                     within);
            }
            std::int32_t y = band.y0;
            if constexpr (kSeparable && kFinish != ExactFinish::kSplitShift) {
                for (; y + 1 < band.y1; y += 2) {
                    const TRowsAhead ahead =
                        FetchRowsBelow<R>(source, destination, x0, n, y + R, 2, y, 2);
                    const std::int16_t* rows[2 * R];
                    ringRows(y, rows);
                    const TColor32* newest = source.PixelPointer(x0, y + R);
                    const TColor32* below = source.PixelPointer(x0, y + R + 1);
                    auto& newestSlot = ring.sums[(y + R) % kSlots];
                    auto& belowSlot = ring.sums[(y + R + 1) % kSlots];
                    TColor32* out = destination.PixelPointer(x0, y);
                    TColor32* outBelow = destination.PixelPointer(x0, y + 1);
                    if (kFinish == ExactFinish::kShiftRows && highProducts) {
                        OutputRowPair<RowForm::kBaseHighProduct>(call, rows, newest, newestSlot,
                                                                 below, belowSlot, out, outBelow, n,
                                                                 run, ahead, within);
                    } else {
                        OutputRowPair<RowForm::kBaseTimesFactor>(call, rows, newest, newestSlot,
                                                                 below, belowSlot, out, outBelow, n,
                                                                 run, ahead, within);
                    }
                }
            }
            for (; y < band.y1; ++y) {
                const TRowsAhead ahead =
                    FetchRowsBelow<R>(source, destination, x0, n, y + R, 1, y, 1);
                const std::int16_t* rows[2 * R];
                ringRows(y, rows);
                TColor32* out = destination.PixelPointer(x0, y);
                const TColor32* newest = source.PixelPointer(x0, y + R);
                auto& newestSlot = ring.sums[(y + R) % kSlots];
                if constexpr (kFinish == ExactFinish::kSplitShift) {
                    OutputRowSplit(call, rows, newest, newestSlot, out, n, run, ahead, within);
                } else if constexpr (kSeparable) {
                    // High products are the plan's for separable kernels alone.
                    if (kFinish == ExactFinish::kShiftRows && highProducts) {
                        OutputRow<RowForm::kBaseHighProduct>(call, rows, newest, newestSlot, out, n,
                                                             run, ahead, within);
                    } else {
                        OutputRow<RowForm::kBaseTimesFactor>(call, rows, newest, newestSlot, out, n,
                                                             run, ahead, within);
                    }
                } else {
                    OutputRow<RowForm::kOwn>(call, rows, newest, newestSlot, out, n, run, ahead,
                                             within);
                }
            }
        });
        x0 += n;
    }
}

// Filters the band with a kernel whose sums the plan proved exact (per row for kShiftRows; in two
// parts for kSplitShift, whose pre-shift `preShift` is), mirrored as kMirrored says, over the
// ring of row sums: the image in column chunks, top to bottom. `shift` and `bias` as for the
// shift forms (ignored by kNone; kShiftSum takes a shift of 0..15); `streamed` as the plan says
// (plan::StreamsOutput). Needs an interior of at least one vector. The preset shapes' bodies,
// compiled per class pattern, are FilterPreset's; one compiled with kOuterOnes takes separable
// mirrored kernels whose base's outer taps are 1 alone.
template <int R, ExactFinish kFinish, bool kMirrored,
          TClassPattern kPattern = kEveryClassTapMultiplied, TRowClasses kRowClasses = 0,
          plan::TDerivedClass kDerived = plan::TDerivedClass{}, bool kOuterOnes = false>
void FilterExact(TBitmap32& destination, const TBitmap32& source, const plan::TRowShape<R>& kernel,
                 std::int32_t shift, std::int32_t bias, bool highProducts, bool streamed,
                 TBand band, int preShift = 0) {
    using Call = RingCall<R, kFinish, kMirrored, kPattern, kRowClasses, kDerived, kOuterOnes>;
    static_assert(kFinish != ExactFinish::kSplitShift || kPattern == kEveryClassTapMultiplied,
                  "the split sums are a separable kernel's");
    static_assert(!Call::kFixedRows, "the preset bodies are FilterPreset's");
    const Call call(kernel, shift, bias, highProducts, preShift);
    if (kFinish == ExactFinish::kSplitShift || call.separable) {
        // The split sums are a separable kernel's alone (plan::RowShapeOf of its sums), so their
        // bodies never take the ring of every class.
        BaseRing<R> ring;
        FilterOverRing(call, ring, destination, source, highProducts, streamed, band);
    } else if constexpr (kFinish != ExactFinish::kSplitShift) {
        ExactRing<R> ring;
        FilterOverRing(call, ring, destination, source, highProducts, streamed, band);
    }
    if (streamed) hwy::FlushStream();
}

// Filters the band with a preset shape's body (the unit form's finish): whole rows in groups
// where the plan groups them (plan::GroupsRows; compiled where the width joins side columns),
// else column chunks in pairs of rows, streamed where the plan says.
template <TClassPattern kPattern, TRowClasses kRowClasses, plan::TDerivedClass kDerived>
void FilterPreset(TBitmap32& destination, const TBitmap32& source, const plan::TRowShape<2>& kernel,
                  bool streamed, bool grouped, TBand band) {
    using Call = RingCall<2, ExactFinish::kNone, true, kPattern, kRowClasses, kDerived, false>;
    const Call call(kernel, 0, 0, false, 0);
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    static_assert(kJoinsSides);
    if (grouped && FilterPresetGroups(call, destination, source, band)) return;
#else
    (void)grouped;  // the plan groups rows on the widths that join side columns alone
#endif
    FilterPresetPairs(call, destination, source, streamed, band);
    if (streamed) hwy::FlushStream();
}

#endif  // ORVANE_LANE_BODIES

}  // namespace orvane::HWY_NAMESPACE
#ifdef ORVANE_RING_WITHOUT_IVOPTS
#undef ORVANE_RING_WITHOUT_IVOPTS
#pragma GCC pop_options
#endif
HWY_AFTER_NAMESPACE();

#endif  // include guard toggle
