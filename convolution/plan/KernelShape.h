// The shape of a kernel, as the vector bodies use it: each tap's kind, the rows that repeat,
// rows that are multiples of one base row, mirror symmetry, the taps other than 0. Scalar and
// constexpr, compiled once: the route functions (Plan.h) read it to choose a body, the bodies
// are compiled for the catalogue's shapes, and tests tabulate it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "convolution/Kernels.h"
#include "convolution/LaneArithmetic.h"
#include "convolution/plan/SeparableRows.h"

namespace orvane::plan {

// How one tap enters a sum. Adding a product of 0 changes nothing, and for taps of 1 and -1 the
// product is the lane itself or its negation (lanes are 0..255), so an add or subtract gives the
// same sum without the multiply.
enum class TapKind : std::uint8_t { kSkip, kAdd, kSubtract, kMultiply };

// The kind of a tap by its low 16 bits, as the packed lanes use it.
constexpr TapKind KindOfTap(std::int32_t tap) {
    const std::int16_t low = lane::Low16(tap);
    return low == 0    ? TapKind::kSkip
           : low == 1  ? TapKind::kAdd
           : low == -1 ? TapKind::kSubtract
                       : TapKind::kMultiply;
}

// How a tap of the plain forms enters a 32-bit sum: taps of 0, 1, -1 and single set bits
// (INT_MIN included) need no multiply, as adding, subtracting or shifting gives the same value
// modulo 2^32.
enum class PlainTapKind : std::uint8_t { kSkip, kAdd, kSubtract, kShiftLeft, kMultiply };

constexpr PlainTapKind KindOfPlainTap(std::int32_t tap) {
    const auto bits = static_cast<std::uint32_t>(tap);
    return tap == 0                   ? PlainTapKind::kSkip
           : tap == 1                 ? PlainTapKind::kAdd
           : tap == -1                ? PlainTapKind::kSubtract
           : (bits & (bits - 1)) == 0 ? PlainTapKind::kShiftLeft
                                      : PlainTapKind::kMultiply;
}

// ---- 3x3: the arrangement of tap kinds ----------------------------------------------------

// The kinds of the nine taps, three bits each, tap 0 lowest. A 3x3 body compiled for an
// arrangement holds no tap-kind branch: a skipped tap costs nothing, a tap of 1 or -1 one add or
// subtract.
using TArrangement = std::uint32_t;

constexpr TArrangement ArrangementOf(const std::array<std::int32_t, 9>& taps) {
    TArrangement arrangement = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        arrangement |= static_cast<TArrangement>(KindOfTap(taps[i])) << (3 * i);
    }
    return arrangement;
}

constexpr TapKind KindAt(TArrangement arrangement, int tap) {
    return static_cast<TapKind>((arrangement >> (3 * tap)) & 7);
}

// Every tap multiplied: the arrangement of the body that serves any kernel.
constexpr TArrangement kEveryTapMultiplied = [] {
    TArrangement arrangement = 0;
    for (int i = 0; i < 9; ++i) {
        arrangement |= static_cast<TArrangement>(TapKind::kMultiply) << (3 * i);
    }
    return arrangement;
}();

// The one kernel that leaves every pixel as it is.
constexpr bool IsIdentity(const std::array<std::int32_t, 9>& taps) {
    for (int i = 0; i < 9; ++i) {
        if (lane::Low16(taps[i]) != (i == 4 ? 1 : 0)) return false;
    }
    return true;
}

// A tap of 1 and a tap of -1 at two places, every other tap 0 (by the low 16 bits, as the lanes
// multiply): the sum p - q of two pixels' channels lies within -255..255, so no step of the lanes
// saturates, and the unit form's pack limits it to max(p - q, 0), the two bytes' difference
// saturating at 0. The places as column and row offsets from the output pixel, -1..1.
struct TByteDifference {
    bool difference = false;
    std::int8_t plusColumn = 0, plusRow = 0;
    std::int8_t minusColumn = 0, minusRow = 0;
    bool operator==(const TByteDifference&) const = default;
};

constexpr TByteDifference ByteDifferenceOf(const std::array<std::int32_t, 9>& taps) {
    int plus = -1, minus = -1;
    for (int i = 0; i < 9; ++i) {
        switch (lane::Low16(taps[static_cast<std::size_t>(i)])) {
            case 0:
                break;
            case 1:
                if (plus >= 0) return {};
                plus = i;
                break;
            case -1:
                if (minus >= 0) return {};
                minus = i;
                break;
            default:
                return {};
        }
    }
    if (plus < 0 || minus < 0) return {};
    const auto offset = [](int i) { return static_cast<std::int8_t>(i - 1); };
    return {true, offset(plus % 3), offset(plus / 3), offset(minus % 3), offset(minus / 3)};
}

// Taps other than 0, 1 and -1.
constexpr int Multiplies(const std::array<std::int32_t, 9>& taps) {
    int count = 0;
    for (const std::int32_t tap : taps) count += KindOfTap(tap) == TapKind::kMultiply;
    return count;
}

// Rows that are whole multiples of one base row, on the taps' low 16 bits: row r is factor[r]
// times `base`.
struct TSeparable3x3 {
    bool separable = false;
    std::array<std::int16_t, 3> base{};
    std::array<std::int16_t, 3> factor{};
};

constexpr TSeparable3x3 Separable3x3Of(const std::array<std::int32_t, 9>& taps) {
    const auto rows = SeparableRowsOf<3, 3>(
        [&](int r, int c) { return lane::Low16(taps[static_cast<std::size_t>(3 * r + c)]); });
    TSeparable3x3 result;
    result.separable = rows.separable;
    for (std::size_t k = 0; k < 3; ++k) {
        result.base[k] = static_cast<std::int16_t>(rows.base[k]);
        result.factor[k] = static_cast<std::int16_t>(rows.factor[k]);
    }
    return result;
}

// The separable body's cheaper form: the base's and the factors' outer taps are 1 (1 2 1 by
// 1 2 1), added without a multiply.
constexpr bool OuterTapsAreOne(const TSeparable3x3& separable) {
    return separable.base[0] == 1 && separable.base[2] == 1 && separable.factor[0] == 1 &&
           separable.factor[2] == 1;
}

// The Gaussian blur's kernel, 1 2 1 by 1 2 1, by the taps' low 16 bits.
constexpr bool IsBlur121(const std::array<std::int32_t, 9>& taps) {
    constexpr std::int16_t kBlur[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    for (std::size_t i = 0; i < 9; ++i) {
        if (lane::Low16(taps[i]) != kBlur[i]) return false;
    }
    return true;
}

// A box of one value around a centre of another (mean removal: -1 around 9), by the taps'
// low 16 bits: the sum is the neighbours' value times the 3x3 box sum plus the centre's weight
// (its value less the neighbours', modulo 2^16) times the centre pixel. Neighbours of 0 leave a
// kernel of one tap, which the other bodies take for less.
struct TBoxAndCentre {
    bool box = false;
    std::int16_t neighbour = 0;
    std::int16_t centreWeight = 0;
};

// Of a 3x3 or 5x5 kernel (9 or 25 taps).
constexpr TBoxAndCentre BoxAndCentreOf(std::span<const std::int32_t> taps) {
    const std::size_t centre = taps.size() / 2;
    const std::int16_t neighbour = lane::Low16(taps[0]);
    TBoxAndCentre result;
    result.box = neighbour != 0;
    for (std::size_t i = 0; i < taps.size(); ++i) {
        result.box = result.box && (i == centre || lane::Low16(taps[i]) == neighbour);
    }
    result.neighbour = neighbour;
    result.centreWeight = lane::Low16(std::int32_t{lane::Low16(taps[centre])} - neighbour);
    return result;
}
constexpr TBoxAndCentre BoxAndCentreOf(const std::array<std::int32_t, 9>& taps) {
    return BoxAndCentreOf(std::span<const std::int32_t>(taps));
}

// A cross around a centre (HP1: -1 above, below, left and right of 5), by the taps' low 16
// bits: the corners 0, the four edges one value other than 0.
struct TCrossAndCentre {
    bool cross = false;
    std::int16_t edge = 0;
    std::int16_t centre = 0;
};

constexpr TCrossAndCentre CrossAndCentreOf(const std::array<std::int32_t, 9>& taps) {
    TCrossAndCentre result;
    result.edge = lane::Low16(taps[1]);
    result.centre = lane::Low16(taps[4]);
    result.cross = result.edge != 0;
    for (const std::size_t corner : {0u, 2u, 6u, 8u}) {
        result.cross = result.cross && lane::Low16(taps[corner]) == 0;
    }
    for (const std::size_t edge : {3u, 5u, 7u}) {
        result.cross = result.cross && lane::Low16(taps[edge]) == result.edge;
    }
    return result;
}

// Rows that are multiples of one base row, less a centre weight: tap (r, c) is factor[r]
// times base[c], and the centre tap that plus `centre`, modulo 2^16 as the lanes are. Each
// source row's sum over the base is formed once and shared by the three outputs it lies under;
// an output is the sum of three such row sums by the rows' factors, plus the centre weight
// times its own pixel. The compass kernels that are a box less twice a row or a column and
// three times the centre (-1 1 1 down each row: base -1 1 1, factors 1 1 1, centre -3), the
// kernels of two constant columns or rows around a centre (-1 0 1 down each row, the centre
// 1), the Sobel pair, the difference kernels and the 1 -2 1 products around a centre take it.
// Of the decompositions a kernel has, the one with the fewest steps (StepsOf): they differ only
// for a kernel of one row, whose centre may stay in the base or come off it (2 3 2: the row
// itself, or 1 0 1 times 2 and a centre weight of 3).
struct TRowsAndCentre {
    bool rows = false;
    std::array<std::int16_t, 3> base{};
    std::array<std::int16_t, 3> factor{};
    std::int16_t centre = 0;
};

// The steps a decomposition's sums take per output: a tap of 1 or -1 one add or subtract, any
// other a multiply and an add.
constexpr int StepsOf(std::int16_t weight) {
    const TapKind kind = KindOfTap(weight);
    return kind == TapKind::kSkip ? 0 : kind == TapKind::kMultiply ? 2 : 1;
}

constexpr TRowsAndCentre RowsAndCentreOf(const std::array<std::int32_t, 9>& taps) {
    std::int16_t tap[3][3] = {};
    for (std::size_t i = 0; i < 9; ++i) tap[i / 3][i % 3] = lane::Low16(taps[i]);
    // The separable part's centre: the kernel's own (no centre weight), 0, or what a corner
    // other than 0 says a product of rank one holds there, tap(1, c) tap(r, 1) / tap(r, c).
    std::int64_t candidates[6] = {tap[1][1], 0};
    int count = 2;
    for (const int r : {0, 2}) {
        for (const int c : {0, 2}) {
            if (tap[r][c] != 0) {
                candidates[count++] = std::int64_t{tap[1][c]} * tap[r][1] / tap[r][c];
            }
        }
    }
    TRowsAndCentre best;
    int bestSteps = 0;
    for (int k = 0; k < count; ++k) {
        const std::int64_t middle = candidates[k];
        const auto rows = SeparableRowsOf<3, 3>(
            [&](int r, int c) { return r == 1 && c == 1 ? middle : std::int64_t{tap[r][c]}; });
        if (!rows.separable) continue;
        TRowsAndCentre result;
        result.rows = true;
        for (std::size_t i = 0; i < 3; ++i) {
            result.base[i] = static_cast<std::int16_t>(rows.base[i]);
            result.factor[i] = static_cast<std::int16_t>(rows.factor[i]);
        }
        // A base of more taps below 0 than above, and the factors, negated: its sum then adds
        // where it would subtract (-1 -1 -1 by 1 -1 -1 as 1 1 1 by -1 1 1).
        const auto negative = std::count_if(result.base.begin(), result.base.end(),
                                            [](std::int16_t t) { return t < 0; });
        const auto positive = std::count_if(result.base.begin(), result.base.end(),
                                            [](std::int16_t t) { return t > 0; });
        if (negative > positive) {
            for (std::size_t i = 0; i < 3; ++i) {
                result.base[i] = lane::Low16(-std::int32_t{result.base[i]});
                result.factor[i] = lane::Low16(-std::int32_t{result.factor[i]});
            }
        }
        result.centre = lane::Low16(static_cast<std::int32_t>(tap[1][1] - middle));
        int steps = StepsOf(result.centre);
        for (std::size_t i = 0; i < 3; ++i) {
            steps += StepsOf(result.base[i]) + StepsOf(result.factor[i]);
        }
        if (!best.rows || steps < bestSteps) {
            best = result;
            bestSteps = steps;
        }
    }
    return best;
}

// The kinds of a decomposition's weights, three bits each as an arrangement's: the base's
// three at 0-2, the factors' at 3-5, the centre's at 6 (KindAt). A body compiled for one holds
// no branch on them.
using TRowsPattern = std::uint32_t;

constexpr TRowsPattern RowsPatternOf(const TRowsAndCentre& rows) {
    TRowsPattern pattern = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        pattern |= static_cast<TRowsPattern>(KindOfTap(rows.base[i])) << (3 * i);
        pattern |= static_cast<TRowsPattern>(KindOfTap(rows.factor[i])) << (3 * (3 + i));
    }
    return pattern | static_cast<TRowsPattern>(KindOfTap(rows.centre)) << 18;
}

// Which of the 3x3 bodies for exact sums a kernel's taps choose, in this order: a box around a
// centre, a cross around a centre, a separable kernel that multiplies four taps or more (with
// fewer, the rows and centre's adds and subtracts cost less), rows and a centre, and for the rest
// a body per arrangement.
// The plan (Plan.cpp) takes the body where the width has it; the catalogue's lists below hold
// what the widths compile.
enum class TExactShape3x3 : std::uint8_t {
    kBoxAndCentre,
    kCrossAndCentre,
    kSeparable,
    kRowsAndCentre,
    kArranged,
};

constexpr TExactShape3x3 ExactShapeOf(const std::array<std::int32_t, 9>& taps) {
    if (BoxAndCentreOf(taps).box) return TExactShape3x3::kBoxAndCentre;
    if (CrossAndCentreOf(taps).cross) return TExactShape3x3::kCrossAndCentre;
    if (Separable3x3Of(taps).separable && Multiplies(taps) >= 4) return TExactShape3x3::kSeparable;
    if (RowsAndCentreOf(taps).rows) return TExactShape3x3::kRowsAndCentre;
    return TExactShape3x3::kArranged;
}

// The distinct keys (a kernel's arrangement, its rows pattern) of the catalogue's kernels of one
// shape, each once: the widths that compile bodies per shape compile one for each.
template <TExactShape3x3 kShape, class Key>
constexpr auto CatalogueKeys(const Key& key) {
    std::array<std::uint32_t, Filters3x3.size()> keys{};
    std::size_t count = 0;
    for (const TConvolutionKernel3x3& kernel : Filters3x3) {
        if (ExactShapeOf(kernel.taps) != kShape) continue;
        const std::uint32_t k = key(kernel.taps);
        if (std::find(keys.begin(), keys.begin() + count, k) == keys.begin() + count) {
            keys[count++] = k;
        }
    }
    return std::pair{keys, count};
}

constexpr TArrangement ArrangementKey(const std::array<std::int32_t, 9>& taps) {
    return ArrangementOf(taps);
}

constexpr TRowsPattern RowsPatternKey(const std::array<std::int32_t, 9>& taps) {
    return RowsPatternOf(RowsAndCentreOf(taps));
}

template <TExactShape3x3 kShape, auto kKey>
inline constexpr auto kCatalogueKeys = [] {
    constexpr auto keys = CatalogueKeys<kShape>(kKey);
    std::array<std::uint32_t, keys.second> result{};
    std::copy_n(keys.first.begin(), keys.second, result.begin());
    return result;
}();

// The arrangements of the catalogue's kernels that no other body takes, and the rows patterns.
inline constexpr auto kCatalogueArrangements =
    kCatalogueKeys<TExactShape3x3::kArranged, ArrangementKey>;
inline constexpr auto kCatalogueRowsPatterns =
    kCatalogueKeys<TExactShape3x3::kRowsAndCentre, RowsPatternKey>;

// Index of the key among the list, or -1.
template <std::size_t N>
constexpr int IndexIn(const std::array<std::uint32_t, N>& keys, std::uint32_t key) {
    for (std::size_t i = 0; i < N; ++i) {
        if (keys[i] == key) return static_cast<int>(i);
    }
    return -1;
}

constexpr int CatalogueArrangementIndex(TArrangement arrangement) {
    return IndexIn(kCatalogueArrangements, arrangement);
}

constexpr int CatalogueRowsPatternIndex(TRowsPattern pattern) {
    return IndexIn(kCatalogueRowsPatterns, pattern);
}

// ---- Square kernels by rows: repeated rows, classes of taps, symmetry ---------------------

// The taps of a (2R + 1) x (2R + 1) kernel cut to their low 16 bits, and the shape the row-sum
// bodies use: rows with the same taps share a class, whose row sum is formed once per source
// row; a class of zeros is never formed; separable kernels keep their base row's sums alone.
template <int R>
struct TRowShape {
    static constexpr int kSize = 2 * R + 1;
    std::int16_t tap[kSize][kSize] = {};
    int rowClass[kSize] = {};
    int classRow[kSize] = {};
    int classCount = 0;
    bool zeroClass[kSize] = {};
    // Every class's taps are factor[q] times the base row's. The product is exact wherever the
    // class's own sum is (the base's magnitude is at most the class's), and modulo 2^16 it is
    // that sum.
    bool separable = false;
    std::int16_t base[kSize] = {};
    std::int16_t factor[kSize] = {};
    bool mirrored = true;  // every row mirror-symmetric left to right
    int nonzero = 0;       // taps other than 0
};

template <int R>
constexpr TRowShape<R> RowShapeOf(std::span<const std::int32_t> taps) {
    constexpr int kSize = 2 * R + 1;
    TRowShape<R> shape;
    for (int r = 0; r < kSize; ++r) {
        for (int c = 0; c < kSize; ++c) {
            const std::int16_t t = lane::Low16(taps[static_cast<std::size_t>(kSize * r + c)]);
            shape.tap[r][c] = t;
            shape.nonzero += t != 0;
        }
    }
    for (int r = 0; r < kSize; ++r) {
        for (int c = 0; c < kSize; ++c) {
            shape.mirrored = shape.mirrored && shape.tap[r][c] == shape.tap[r][kSize - 1 - c];
        }
        shape.rowClass[r] = -1;
        for (int q = 0; q < shape.classCount && shape.rowClass[r] < 0; ++q) {
            if (std::equal(shape.tap[r], shape.tap[r] + kSize, shape.tap[shape.classRow[q]])) {
                shape.rowClass[r] = q;
            }
        }
        if (shape.rowClass[r] < 0) {
            shape.classRow[shape.classCount] = r;
            shape.rowClass[r] = shape.classCount++;
        }
    }
    for (int q = 0; q < shape.classCount; ++q) {
        const std::int16_t* t = shape.tap[shape.classRow[q]];
        shape.zeroClass[q] = std::all_of(t, t + kSize, [](std::int16_t v) { return v == 0; });
    }
    const auto rows = SeparableRowsOf<kSize, kSize>([&](int r, int c) { return shape.tap[r][c]; });
    shape.separable = rows.separable;
    for (int k = 0; k < kSize; ++k) shape.base[k] = static_cast<std::int16_t>(rows.base[k]);
    for (int q = 0; q < shape.classCount; ++q) {
        shape.factor[q] = static_cast<std::int16_t>(rows.factor[shape.classRow[q]]);
    }
    return shape;
}

// The taps other than 0 of a kernel summed straight from the source (route few-taps), in
// row-major order: each one's value, kernel row and column from the centre, and whether it is the
// last of its kernel row's (the shift form shifts each row's sum on its own).
template <int R>
struct TSparseTaps {
    static constexpr int kMost = (2 * R + 1) * (2 * R + 1);
    int count = 0;
    std::int16_t tap[kMost] = {};
    int row[kMost] = {};
    int column[kMost] = {};
    bool endsRow[kMost] = {};
};

template <int R>
constexpr TSparseTaps<R> SparseTapsOf(const TRowShape<R>& shape) {
    TSparseTaps<R> taps;
    for (int r = 0; r < 2 * R + 1; ++r) {
        for (int c = 0; c < 2 * R + 1; ++c) {
            if (shape.tap[r][c] == 0) continue;
            taps.tap[taps.count] = shape.tap[r][c];
            taps.row[taps.count] = r;
            taps.column[taps.count++] = c - R;
        }
    }
    for (int k = 0; k < taps.count; ++k) {
        taps.endsRow[k] = k + 1 == taps.count || taps.row[k + 1] != taps.row[k];
    }
    return taps;
}

// The kinds of the class taps a ring body takes (two bits each; class q's k-th tap, counted
// from the first column it takes, at bits 2 (q kPerClass + k)). A body compiled for a class
// pattern forms each class's row sum without a multiply by 0, 1 or -1 and skips classes of zeros.
using TClassPattern = std::uint64_t;
inline constexpr TClassPattern kEveryClassTapMultiplied = ~TClassPattern{0};

constexpr TapKind ClassTapKind(TClassPattern pattern, int at) {
    return static_cast<TapKind>((pattern >> (2 * at)) & 3);
}

// The class pattern of a shape, its classes numbered as they first appear; mirrored shapes give
// the taps from the centre column on (mirrored pairs share one).
template <int R, bool kMirrored>
constexpr TClassPattern ClassPatternOf(const TRowShape<R>& shape) {
    constexpr int kFirstColumn = kMirrored ? R : 0;
    constexpr int kPerClass = 2 * R + 1 - kFirstColumn;
    TClassPattern pattern = 0;
    for (int q = 0; q < shape.classCount; ++q) {
        for (int k = 0; k < kPerClass; ++k) {
            const std::int16_t t = shape.tap[shape.classRow[q]][kFirstColumn + k];
            const auto kind = static_cast<TClassPattern>(KindOfTap(t));
            pattern |= kind << (2 * (q * kPerClass + k));
        }
    }
    return pattern;
}

// The class of each row, four bits a row from row 0 up. A body compiled for one such map holds
// the class of every row as a constant.
using TRowClasses = std::uint32_t;

template <int R>
constexpr TRowClasses RowClassesOf(const TRowShape<R>& shape) {
    TRowClasses classes = 0;
    for (int r = 0; r < 2 * R + 1; ++r) {
        classes |= static_cast<TRowClasses>(shape.rowClass[r]) << (4 * r);
    }
    return classes;
}

constexpr int RowClassOf(TRowClasses classes, int r) {
    return static_cast<int>((classes >> (4 * r)) & 15);
}

// A class whose taps are `factor` (1 or 2) times class b's less class a's, a < b < derived, by
// the taps' low 16 bits: its row sum is that multiple of the difference of theirs, modulo 2^16
// as the taps are, which a ring body forms in one or two steps instead of a multiply and an add
// a tap. The Laplacian's middle row is twice its second less its first.
struct TDerivedClass {
    bool present = false;
    std::int8_t derived = 0;
    std::int8_t a = 0;
    std::int8_t b = 0;
    std::int8_t factor = 0;
    bool operator==(const TDerivedClass&) const = default;
};

template <int R>
constexpr TDerivedClass DerivedClassOf(const TRowShape<R>& shape) {
    const auto matches = [&](int d, int a, int b, int factor) {
        const std::int16_t* td = shape.tap[shape.classRow[d]];
        const std::int16_t* ta = shape.tap[shape.classRow[a]];
        const std::int16_t* tb = shape.tap[shape.classRow[b]];
        for (int k = 0; k < 2 * R + 1; ++k) {
            if (lane::Low16(factor * (std::int32_t{tb[k]} - ta[k])) != td[k]) return false;
        }
        return !shape.zeroClass[a] && !shape.zeroClass[b] && !shape.zeroClass[d];
    };
    for (int d = 2; d < shape.classCount; ++d) {
        for (int b = 1; b < d; ++b) {
            for (int a = 0; a < b; ++a) {
                for (const int factor : {1, 2}) {
                    if (matches(d, a, b, factor)) {
                        return {true, static_cast<std::int8_t>(d), static_cast<std::int8_t>(a),
                                static_cast<std::int8_t>(b), static_cast<std::int8_t>(factor)};
                    }
                }
            }
        }
    }
    return {};
}

// A 5x5 kernel shape with a ring body of its own: its class pattern (mirrored), row classes and
// derived class.
struct TPresetShape {
    TClassPattern pattern;
    TRowClasses rows;
    TDerivedClass derived;
    bool operator==(const TPresetShape&) const = default;
};

constexpr TPresetShape PresetShapeOf(const TRowShape<2>& shape) {
    return {ClassPatternOf<2, true>(shape), RowClassesOf<2>(shape), DerivedClassOf<2>(shape)};
}

// The presets whose rows the ring keeps on their own and that have bodies of their own: the
// Laplacian and the mean removal (the other presets are separable or have few taps).
inline constexpr std::array<TPresetShape, 2> kPresetShapes{
    PresetShapeOf(RowShapeOf<2>(Filters5x5[4].taps)),
    PresetShapeOf(RowShapeOf<2>(Filters5x5[5].taps))};

constexpr int PresetShapeIndex(const TPresetShape& shape) {
    for (std::size_t i = 0; i < kPresetShapes.size(); ++i) {
        if (kPresetShapes[i] == shape) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace orvane::plan
