#include "RouteEdges.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstddef>
#include <functional>
#include <random>
#include <span>
#include <utility>

#include "convolution/Arithmetic.h"
#include "convolution/Kernels.h"
#include "convolution/LaneArithmetic.h"
#include "convolution/plan/KernelShape.h"
#include "convolution/plan/SeparableSums.h"
#include "convolution/plan/SumRange.h"

namespace orvane::testing {

namespace {

using plan::TRoute;
using TTaps = std::vector<std::int32_t>;

enum class TForm : std::uint8_t { kUnit, kShift, kDivide };

constexpr TForm FormOf(TEdgeSlot slot) {
    switch (slot) {
        case TEdgeSlot::kPacked3x3Unit:
        case TEdgeSlot::kPacked5x5Unit:
        case TEdgeSlot::kPlain3x3Unit:
        case TEdgeSlot::kPlain5x5Unit:
            return TForm::kUnit;
        case TEdgeSlot::kPacked3x3Shift:
        case TEdgeSlot::kPacked5x5Shift:
        case TEdgeSlot::kPlain3x3Shift:
        case TEdgeSlot::kPlain5x5Shift:
            return TForm::kShift;
        default:
            return TForm::kDivide;
    }
}

constexpr bool IsPacked(TEdgeSlot slot) {
    return slot == TEdgeSlot::kPacked3x3Unit || slot == TEdgeSlot::kPacked3x3Shift ||
           slot == TEdgeSlot::kPacked5x5Unit || slot == TEdgeSlot::kPacked5x5Shift;
}

// ---- Kernels, each a family walked by m = 0, 1, 2, ... --------------------------------------

// An n x n kernel, tap (r, c) = tap(r, c).
template <class Tap>
TTaps Square(int n, const Tap& tap) {
    TTaps taps(static_cast<std::size_t>(n * n));
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            taps[static_cast<std::size_t>(n * r + c)] = static_cast<std::int32_t>(tap(r, c));
        }
    }
    return taps;
}

// rows[r] x columns[c]: separable.
TTaps Outer(std::span<const std::int64_t> rows, std::span<const std::int64_t> columns) {
    return Square(static_cast<int>(rows.size()), [&](int r, int c) {
        return rows[static_cast<std::size_t>(r)] * columns[static_cast<std::size_t>(c)];
    });
}

// The taps with the magnitude of each one of 2 or more grown by m: every tap multiplied stays
// multiplied, equal taps stay equal and different ones different, so the shape a body is
// compiled for (a catalogue arrangement, a preset's classes) is kept.
TTaps Grown(std::span<const std::int32_t> taps, std::int64_t m) {
    TTaps grown(taps.begin(), taps.end());
    for (std::int32_t& tap : grown) {
        if (tap >= 2) tap = static_cast<std::int32_t>(tap + m);
        if (tap <= -2) tap = static_cast<std::int32_t>(tap - m);
    }
    return grown;
}

// A kernel of rows in proportion less a centre weight (plan::RowsAndCentreOf), its base,
// factors and centre weight of magnitude 2 or more grown by m: the kinds of its weights, and so
// its body, are kept.
TTaps GrownRows(const std::array<std::int32_t, 9>& taps, std::int64_t m) {
    const plan::TRowsAndCentre rows = plan::RowsAndCentreOf(taps);
    const auto grow = [m](std::int64_t w) { return w >= 2 ? w + m : w <= -2 ? w - m : w; };
    return Square(3, [&](int r, int c) {
        const auto at = [](int i) { return static_cast<std::size_t>(i); };
        return grow(rows.factor[at(r)]) * grow(rows.base[at(c)]) +
               (r == 1 && c == 1 ? grow(rows.centre) : 0);
    });
}

// A family of kernels and the route its exact sums take: its shape's body.
struct TFamily {
    std::string name;
    std::function<TTaps(std::int64_t)> taps;
    TRoute exact;
};

// Nine different taps, no two rows in proportion, the centre grown: the body for any kernel.
// Sign +1, -1, or 0 for alternating signs.
TTaps Distinct3x3(int sign, std::int64_t m) {
    return Square(3, [&](int r, int c) {
        const std::int64_t magnitude = 2 + 3 * r + c + (r == 1 && c == 1 ? m : 0);
        return sign != 0 ? sign * magnitude : ((3 * r + c) % 2 == 0 ? magnitude : -magnitude);
    });
}

std::vector<TFamily> Families3x3(plan::TWidthBodies bodies) {
    std::vector<TFamily> families = {
        {"3x3 distinct taps", [](std::int64_t m) { return Distinct3x3(1, m); },
         TRoute::kEveryTapExact},
        {"3x3 distinct negative taps", [](std::int64_t m) { return Distinct3x3(-1, m); },
         TRoute::kEveryTapExact},
        {"3x3 distinct taps of both signs", [](std::int64_t m) { return Distinct3x3(0, m); },
         TRoute::kEveryTapExact},
        {"3x3 separable",
         [](std::int64_t m) {
             const std::int64_t rows[] = {2, 3, 1}, columns[] = {1, 2 + m, 1};
             return Outer(rows, columns);
         },
         TRoute::kSeparable},
        {"3x3 separable of both signs",
         [](std::int64_t m) {
             const std::int64_t rows[] = {1, 2, 1}, columns[] = {1, -2 - m, 1};
             return Outer(rows, columns);
         },
         TRoute::kSeparable},
        {"3x3 separable, outer taps 1",
         [](std::int64_t m) {
             const std::int64_t rows[] = {1, 14, 1}, columns[] = {1, 2 + m, 1};
             return Outer(rows, columns);
         },
         TRoute::kSeparable},
    };
    // A cross whose edges multiply (the catalogue's add or subtract), the centre grown.
    families.push_back({"3x3 cross of -3 around a centre",
                        [](std::int64_t m) {
                            return TTaps{0,  -3, 0,  -3, 2 + static_cast<std::int32_t>(m),
                                         -3, 0,  -3, 0};
                        },
                        TRoute::kCrossAndCentre});
    // Each catalogue kernel that multiplies, one per body, grown: a box or a cross around a
    // centre (neighbours of 1, -1 and 2, grown) and each arrangement keep their shape and body;
    // rows in proportion around a centre grow by their weights (GrownRows), which keeps their
    // pattern. Separable kernels grown are none; the families above walk them.
    const TRoute arranged = bodies.arrangements ? TRoute::kArrangement : TRoute::kEveryTapExact;
    const TRoute rowsRoute = bodies.arrangements ? TRoute::kRowsAndCentre : TRoute::kEveryTapExact;
    const auto key = [](const auto& taps) {
        const plan::TExactShape3x3 shape = plan::ExactShapeOf(taps);
        return std::pair{shape, shape == plan::TExactShape3x3::kRowsAndCentre
                                    ? plan::RowsPatternKey(taps)
                                    : plan::ArrangementOf(taps)};
    };
    for (std::size_t i = 0; i < Filters3x3.size(); ++i) {
        const auto& taps = Filters3x3[i].taps;
        const bool first = std::none_of(Filters3x3.begin(), Filters3x3.begin() + i,
                                        [&](auto& k) { return key(k.taps) == key(taps); });
        if (!first || plan::Multiplies(taps) == 0) continue;
        const std::string name = "3x3 " + std::string(FilterNames3x3[i]) + " grown";
        switch (key(taps).first) {
            case plan::TExactShape3x3::kBoxAndCentre:
                families.push_back({name, [&taps](std::int64_t m) { return Grown(taps, m + 1); },
                                    TRoute::kBoxAndCentre});
                break;
            case plan::TExactShape3x3::kCrossAndCentre:
                families.push_back({name, [&taps](std::int64_t m) { return Grown(taps, m + 1); },
                                    TRoute::kCrossAndCentre});
                break;
            case plan::TExactShape3x3::kRowsAndCentre:
                families.push_back(
                    {name, [&taps](std::int64_t m) { return GrownRows(taps, m + 1); }, rowsRoute});
                break;
            case plan::TExactShape3x3::kArranged:
                families.push_back(
                    {name, [&taps](std::int64_t m) { return Grown(taps, m + 1); }, arranged});
                break;
            case plan::TExactShape3x3::kSeparable:
                break;
        }
    }
    return families;
}

// 5x5 kernels: few taps (eight or fewer), then the ring's shapes.
TTaps Column5x5(int sign, std::int64_t m) {
    return Square(5, [&](int, int c) { return c == 2 ? sign * (1 + m) : 0; });
}

TTaps General5x5(bool positive, int grownRow, std::int64_t m) {
    return Square(5, [&](int r, int c) {
        const std::int64_t tap = positive ? 1 + (3 * r + 5 * c) % 4 : (3 * r + 5 * c) % 9 - 4;
        return tap + (r == grownRow && c == 2 ? m : 0);
    });
}

// A 5x5 kernel grown (Grown), then the rows of its derived class (plan::DerivedClassOf) formed
// again from the grown rows they derive from: the shape keeps its ring body.
TTaps GrownKeepingDerived(std::span<const std::int32_t> taps, std::int64_t m) {
    TTaps grown = Grown(taps, m);
    const plan::TRowShape<2> shape = plan::RowShapeOf<2>(taps);
    const plan::TDerivedClass derived = plan::DerivedClassOf<2>(shape);
    if (!derived.present) return grown;
    const int a = shape.classRow[derived.a];
    const int b = shape.classRow[derived.b];
    for (int r = 0; r < 5; ++r) {
        if (shape.rowClass[r] != derived.derived) continue;
        for (int c = 0; c < 5; ++c) {
            grown[static_cast<std::size_t>(5 * r + c)] =
                derived.factor * (grown[static_cast<std::size_t>(5 * b + c)] -
                                  grown[static_cast<std::size_t>(5 * a + c)]);
        }
    }
    return grown;
}

std::vector<TFamily> Families5x5(bool packed, bool unitForm, plan::TWidthBodies bodies) {
    // The plain forms run the ring for separable kernels, and the preset shapes' bodies for the
    // unit form; the 16-bit word sums for the rest.
    const TRoute ring = TRoute::kRowSumRing;
    const TRoute rest = packed ? ring : TRoute::kWordSums;
    const TRoute few = packed ? TRoute::kFewTaps : TRoute::kWordSums;
    std::vector<TFamily> families = {
        {"5x5 centre column", [](std::int64_t m) { return Column5x5(1, m); }, few},
        {"5x5 negative centre column", [](std::int64_t m) { return Column5x5(-1, m); }, few},
        {"5x5 eight taps of both signs",
         [](std::int64_t m) {
             TTaps taps(25);
             constexpr int kAt[] = {0, 6, 12, 18, 4, 8, 16, 24};
             for (int k = 0; k < 8; ++k) {
                 taps[kAt[k]] = static_cast<std::int32_t>(k < 4 ? 3 + 2 * k + m : -4 - 2 * k);
             }
             return taps;
         },
         few},
        {"5x5 rows apart, both signs", [](std::int64_t m) { return General5x5(false, 2, m); },
         rest},
        {"5x5 rows apart", [](std::int64_t m) { return General5x5(true, 2, m); }, rest},
        {"5x5 rows apart, the top row grown", [](std::int64_t m) { return General5x5(true, 0, m); },
         rest},
        {"5x5 rows apart, the bottom row grown",
         [](std::int64_t m) { return General5x5(true, 4, m); }, rest},
        {"5x5 mirrored rows",
         [](std::int64_t m) {
             return Square(5, [&](int r, int c) {
                 const int column = std::min(c, 4 - c);
                 return (2 * r + 3 * column) % 7 - 2 + (r == 2 && c == 2 ? m : 0);
             });
         },
         rest},
        {"5x5 separable",
         [](std::int64_t m) {
             const std::int64_t rows[] = {1, 2, 3, 2, 1}, columns[] = {1, 2, 3 + m, 2, 1};
             return Outer(rows, columns);
         },
         ring},
        {"5x5 separable, outer taps other than 1",
         [](std::int64_t m) {
             const std::int64_t rows[] = {1, 2, 3, 2, 1}, columns[] = {2, 3, 4 + m, 3, 2};
             return Outer(rows, columns);
         },
         ring},
    };
    // The packed unit form sums a box around a centre in row groups where the width joins its
    // side columns (else the ring): the mean removal, and a box of each of the other kinds of
    // neighbour (an add, a multiply).
    const bool box = packed && unitForm;
    const TRoute boxRoute = bodies.joinedSides ? TRoute::kBoxAndCentre : ring;
    if (box) {
        const auto boxOf = [](std::int32_t neighbour, std::int32_t centre) {
            return [=](std::int64_t m) {
                return Square(5, [&](int r, int c) {
                    return r == 2 && c == 2 ? centre + m : std::int64_t{neighbour};
                });
            };
        };
        families.push_back({"5x5 box of 1 around a centre", boxOf(1, 2), boxRoute});
        families.push_back({"5x5 box of -3 around a centre", boxOf(-3, 2), boxRoute});
    }
    for (const std::size_t preset : {4u, 5u}) {
        TRoute route = packed || (unitForm && bodies.presetRings) ? ring : TRoute::kWordSums;
        if (box && preset == 5) route = boxRoute;
        families.push_back(
            {"5x5 preset " + std::to_string(preset) + " grown",
             [preset](std::int64_t m) { return GrownKeepingDerived(Filters5x5[preset].taps, m); },
             route});
    }
    return families;
}

TTaps General7x7(int sign, std::int64_t m) {
    return Square(7, [&](int r, int c) {
        const std::int64_t magnitude = 1 + (r + 2 * c) % 5 + (r == 3 && c == 3 ? m : 0);
        return sign != 0 ? sign * magnitude : ((r + c) % 2 == 0 ? magnitude : -magnitude);
    });
}

// Two taps, m at the centre and 1 beside it: sums up to 255 (m + 1), and under the odd probe of
// the kEnds image 255 m + 2.
TTaps CentreAndOne(int n, std::int64_t m) {
    return Square(n, [&](int r, int c) {
        return r == n / 2 && c == n / 2 ? m : r == n / 2 && c == n / 2 - 1 ? 1 : 0;
    });
}

// ---- The proofs, as the plan applies them -------------------------------------------------

bool LanesExact(const TTaps& taps) {
    return plan::FitsSignedWords(plan::LaneSumRangeOf(taps));
}

// The 5x5 shift form's rule: each kernel row's lane sum.
bool LaneRowsExact(const TTaps& taps) {
    for (std::size_t r = 0; r < 5; ++r) {
        if (!LanesExact(TTaps(taps.begin() + 5 * r, taps.begin() + 5 * r + 5))) return false;
    }
    return true;
}

plan::TSumRange RangeOf(const TTaps& taps) {
    return plan::SumRangeOf(taps);
}

// The route of the plain forms' 32-bit finishes.
TRoute WideRoute(const TTaps& taps) {
    return plan::SpansWords(RangeOf(taps)) ? TRoute::kWordSumsWidened : TRoute::kWideSums;
}

// ---- Finishes: the ends of the sums, and biases that carry them to the ends of 16 or 32 bits --

std::int16_t Clamp16(std::int64_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, INT16_MIN, INT16_MAX));
}

// The packed finish's input at the largest and the smallest sums, where the lanes sum exactly
// (past the proof, near it): the whole sum shifted, or for the 5x5 shift form each row's sum
// shifted and the rows added with saturation.
std::pair<std::int16_t, std::int16_t> LaneEnds(const TTaps& taps, bool rows, std::int32_t shift) {
    const auto count = static_cast<std::uint32_t>(shift);
    if (!rows) {
        const plan::TSumRange range = plan::LaneSumRangeOf(taps);
        return {lane::ShiftRightLogical(Clamp16(range.high), count),
                lane::ShiftRightLogical(Clamp16(range.low), count)};
    }
    std::int16_t high = 0, low = 0;
    for (std::size_t r = 0; r < 5; ++r) {
        const plan::TSumRange range = plan::LaneSumRangeOf(std::span(taps).subspan(5 * r, 5));
        high = lane::AddSaturate(high, lane::ShiftRightLogical(Clamp16(range.high), count));
        low = lane::AddSaturate(low, lane::ShiftRightLogical(Clamp16(range.low), count));
    }
    return {high, low};
}

// Biases around the finish's ends `high` and `low` in `bits` bits (16 or 32): those that carry
// each just to its end and one past it, and the one that puts the largest sum at 128, where any
// change of it shows.
std::vector<std::int32_t> CarryBiases(std::int64_t high, std::int64_t low, int bits) {
    const std::int64_t top = bits == 16 ? INT16_MAX : INT32_MAX;
    const std::int64_t bottom = bits == 16 ? INT16_MIN : INT32_MIN;
    const std::int64_t wanted[] = {top - high, top - high + 1, bottom - low, bottom - low - 1,
                                   128 - high};
    std::vector<std::int32_t> biases;
    for (const std::int64_t bias : wanted) {
        // 32 bits: as the plain finishes add it, modulo 2^32.
        biases.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(bias)));
    }
    return biases;
}

// The plain finish of the 32-bit sum (shift or divide), as the scalar code does it.
std::int64_t PlainFinished(std::int64_t sum, TForm form, std::int32_t shift, std::int32_t divisor) {
    const auto bits = static_cast<std::uint32_t>(sum);
    if (form == TForm::kShift && shift != 0) return plain::ShiftRightLogical(bits, shift);
    if (form == TForm::kDivide) {
        return static_cast<std::int32_t>(plain::DivideTruncating(bits, divisor));
    }
    return static_cast<std::int32_t>(bits);
}

// ---- The cases of one slot ----------------------------------------------------------------

struct TCall {
    TTaps taps;
    std::int32_t shift = 0;
    std::int32_t divisor = 1;
    std::int32_t bias = 0;
};

// Which finishes a call takes besides its own: shifts and biases (the packed shift forms, whose
// routes do not depend on them), biases alone, or none.
enum class TVary : std::uint8_t { kShiftsAndBiases, kBiases, kNone };

// Whether the route finishes the sums in 16 bits, where only 16-bit biases keep it.
bool SixteenBitRoute(TRoute route) {
    return route != TRoute::kWordSumsWidened && route != TRoute::kWideSums &&
           route != TRoute::kScalar;
}

class TCaseList {
  public:
    TCaseList(TEdgeSlot slot, plan::TWidthBodies bodies) : slot_(slot), bodies_(bodies) {}

    plan::TWidthBodies bodies() const { return bodies_; }

    // The call with the slot's finishes (TVary); packed calls also as the lanes see them, with
    // 2^16 added to every tap.
    void Add(const TCall& call, TRoute route, const std::string& edge,
             TVary vary = TVary::kShiftsAndBiases, std::optional<bool> highProducts = {}) {
        const TForm form = FormOf(slot_);
        const bool packed = IsPacked(slot_);
        Push(call, route, edge, highProducts);
        if (packed && form == TForm::kUnit) {
            TCall twin = call;
            for (std::int32_t& tap : twin.taps) tap += tap != 0 ? 65536 : 0;
            Push(twin, route, edge + ", taps + 2^16", highProducts);
        }
        if (form == TForm::kUnit || vary == TVary::kNone) return;
        if (packed) {
            const bool rows = slot_ == TEdgeSlot::kPacked5x5Shift;
            std::vector<std::int32_t> shifts = {call.shift};
            if (vary == TVary::kShiftsAndBiases) shifts = {0, 1, 15, 16, 31};
            for (const std::int32_t shift : shifts) {
                const auto [high, low] = LaneEnds(call.taps, rows, shift);
                std::vector<std::int32_t> biases = CarryBiases(high, low, 16);
                // The same low 16 bits, as full 32-bit values of both signs.
                biases.push_back(biases[1] + 65536);
                biases.push_back(biases[3] - 65536);
                for (const std::int32_t bias : biases) {
                    TCall finished = call;
                    finished.shift = shift;
                    finished.bias = bias;
                    Push(finished, route, edge + ", carry", highProducts);
                }
            }
            return;
        }
        // Plain: the biases the route keeps, 16-bit ones for the 16-bit routes.
        const plan::TSumRange range = RangeOf(call.taps);
        const int bits = SixteenBitRoute(route) ? 16 : 32;
        const std::int64_t high = PlainFinished(range.high, form, call.shift, call.divisor);
        const std::int64_t low = PlainFinished(range.low, form, call.shift, call.divisor);
        for (const std::int32_t bias : CarryBiases(high, low, bits)) {
            if (bits == 16 && !plan::FitsInt16(bias)) continue;
            TCall finished = call;
            finished.bias = bias;
            Push(finished, route, edge + ", carry", highProducts);
        }
    }

    // Walks call(m) from m = `from` up to where `admits` changes (the proofs are monotone in the
    // walked parameter): the last call on the first side, which takes `before`, and the first on
    // the other, which takes `after`. Nothing where it never changes below `limit`.
    void Walk(const std::string& edge, const std::function<TCall(std::int64_t)>& call,
              const std::function<bool(const TCall&)>& admits,
              const std::function<TRoute(const TCall&)>& before,
              const std::function<TRoute(const TCall&)>& after,
              TVary vary = TVary::kShiftsAndBiases, std::int64_t from = 0,
              std::int64_t limit = std::int64_t{1} << 26) {
        const auto last = LastAlike(call, admits, from, limit);
        if (!last) return;
        const TCall inside = call(*last);
        const TCall outside = call(*last + 1);
        Add(inside, before(inside), edge + ", at the edge", vary);
        Add(outside, after(outside), edge + ", one step past", vary);
    }

    // The last m >= from at which admits(call(m)) is still what it is at `from`.
    static std::optional<std::int64_t> LastAlike(const std::function<TCall(std::int64_t)>& call,
                                                 const std::function<bool(const TCall&)>& admits,
                                                 std::int64_t from, std::int64_t limit) {
        const bool start = admits(call(from));
        std::int64_t alike = from;
        std::int64_t step = 1;
        std::int64_t other = 0;
        for (;;) {  // gallop, then halve
            const std::int64_t next = std::min(alike + step, limit);
            if (admits(call(next)) != start) {
                other = next;
                break;
            }
            if (next == limit) return std::nullopt;
            alike = next;
            step *= 2;
        }
        while (other - alike > 1) {
            const std::int64_t middle = alike + (other - alike) / 2;
            (admits(call(middle)) == start ? alike : other) = middle;
        }
        return alike;
    }

    std::vector<TEdgeCase> Take() { return std::move(cases_); }

  private:
    void Push(const TCall& call, TRoute route, const std::string& edge,
              std::optional<bool> highProducts) {
        TEdgeCase c;
        c.slot = slot_;
        c.taps = call.taps;
        c.shift = call.shift;
        c.divisor = call.divisor;
        c.bias = call.bias;
        c.route = route;
        c.highProducts = highProducts;
        c.edge = edge;
        cases_.push_back(std::move(c));
    }

    TEdgeSlot slot_;
    plan::TWidthBodies bodies_;
    std::vector<TEdgeCase> cases_;
};

std::function<TRoute(const TCall&)> Is(TRoute route) {
    return [route](const TCall&) { return route; };
}

TRoute WideRouteOf(const TCall& call) {
    return WideRoute(call.taps);
}

// The call of a family's kernel with a fixed finish.
std::function<TCall(std::int64_t)> Calls(const TFamily& family, std::int32_t shift = 0,
                                         std::int32_t divisor = 1, std::int32_t bias = 0) {
    return [=](std::int64_t m) { return TCall{family.taps(m), shift, divisor, bias}; };
}

bool AllNonNegative(const TTaps& taps) {
    return std::all_of(taps.begin(), taps.end(), [](std::int32_t t) { return t >= 0; });
}

// The Gaussian blur's kernel under a shift of 4 (or a divisor of 16) and a bias of 0 takes the
// blur's body; a step off in either takes the separable one.
void Blur121Calls(TCaseList& list, bool divisor) {
    const TTaps taps(Filters3x3[5].taps.begin(), Filters3x3[5].taps.end());
    const auto call = [&](std::int32_t shift, std::int32_t bias) {
        return divisor ? TCall{taps, 0, std::int32_t{1} << shift, bias}
                       : TCall{taps, shift, 1, bias};
    };
    list.Add(call(4, 0), TRoute::kBlur121, "1 2 1 by 1 2 1, shift 4", TVary::kNone);
    list.Add(call(3, 0), TRoute::kSeparable, "1 2 1 by 1 2 1, shift 3", TVary::kNone);
    list.Add(call(4, 1), TRoute::kSeparable, "1 2 1 by 1 2 1, shift 4, bias 1", TVary::kNone);
}

// A tap of 1 less a tap of 1 elsewhere, the sums as they are: the bytes' difference. Each
// place with the centre both ways, the opposite places around it and two neighbours. One step
// off takes another body: a tap of 2 or a third tap the body for any kernel (no catalogue shape
// has them), a shift or a bias of the packed shift form the catalogue's rows and centre.
void ByteDifferences(TCaseList& list, bool packedShift) {
    const auto pair = [](int plus, int minus) {
        TTaps taps(9);
        taps[static_cast<std::size_t>(plus)] = 1;
        taps[static_cast<std::size_t>(minus)] = -1;
        return taps;
    };
    const auto name = [](int plus, int minus) {
        return "1 at " + std::to_string(plus) + ", -1 at " + std::to_string(minus);
    };
    const auto add = [&](int plus, int minus) {
        list.Add({pair(plus, minus)}, TRoute::kByteDifference, name(plus, minus), TVary::kNone);
    };
    for (int place = 0; place < 9; ++place) {
        if (place == 4) continue;
        add(4, place);
        add(place, 4);
    }
    for (const auto& [plus, minus] : {std::pair{0, 8}, {6, 2}, {1, 7}, {5, 3}, {0, 1}}) {
        add(plus, minus);
    }
    const TRoute shaped =
        list.bodies().arrangements ? TRoute::kRowsAndCentre : TRoute::kEveryTapExact;
    TTaps twice = pair(4, 1);
    twice[4] = 2;
    list.Add({twice}, TRoute::kEveryTapExact, "2 at 4, -1 at 1", TVary::kNone);
    TTaps third = pair(4, 1);
    third[7] = 1;
    list.Add({third}, TRoute::kEveryTapExact, name(4, 1) + ", 1 at 7", TVary::kNone);
    if (packedShift) {
        list.Add({pair(4, 1), 1}, shaped, name(4, 1) + ", shift 1", TVary::kNone);
        list.Add({pair(4, 1), 0, 1, 1}, shaped, name(4, 1) + ", bias 1", TVary::kNone);
        list.Add({pair(4, 1), 0, 1, 65536}, TRoute::kByteDifference, name(4, 1) + ", bias 2^16",
                 TVary::kNone);
    }
}

// ---- Packed slots --------------------------------------------------------------------------

void Packed3x3(TCaseList& list, bool shiftForm) {
    for (const TFamily& family : Families3x3(list.bodies())) {
        list.Walk(
            family.name + ", lane sums", Calls(family),
            [](const TCall& c) { return LanesExact(c.taps); }, Is(family.exact),
            Is(TRoute::kLaneSteps));
    }
    ByteDifferences(list, shiftForm);
    if (shiftForm) return Blur121Calls(list, false);
    // The kernels the lanes see as the identity: copied.
    for (const std::int32_t high : {0, 65536, -65536}) {
        TTaps taps(9);
        taps[4] = 1 + high;
        list.Add({taps}, TRoute::kCopy, "identity + " + std::to_string(high));
        taps[4] = 1;
        taps[0] = high;
        list.Add({taps}, TRoute::kCopy, "identity, a corner of " + std::to_string(high));
    }
}

// The shift form's separable rows as high products: a base of 1 0 0 0 1 >= 0 times factors
// 1 1 f 1 1, f walked up to 2^shift (the products' limit) or to the rows' proof.
void HighProducts(TCaseList& list) {
    for (const std::int32_t shift : {1, 6, 7}) {
        const auto call = [shift](std::int64_t f) {
            const std::int64_t rows[] = {1, 1, f, 1, 1}, columns[] = {1, 0, 0, 0, 1};
            return TCall{Outer(rows, columns), shift};
        };
        const auto serves = [](const TCall& c) {
            return LaneRowsExact(c.taps) && c.taps[10] < (1 << c.shift);
        };
        const std::string edge = "5x5 separable high products, shift " + std::to_string(shift);
        const auto last = TCaseList::LastAlike(call, serves, 1, 1 << 16);
        if (!last) continue;
        const TCall inside = call(*last);
        const TCall outside = call(*last + 1);
        const bool exact = LaneRowsExact(outside.taps);
        list.Add(inside, TRoute::kRowSumRing, edge + ", at the edge", TVary::kBiases, true);
        list.Add(outside, exact ? TRoute::kRowSumRing : TRoute::kLaneSteps,
                 edge + ", one step past", TVary::kBiases,
                 exact ? std::optional<bool>(false) : std::nullopt);
    }
}

void Packed5x5(TCaseList& list, bool shiftForm) {
    // The unit form's proof is the whole sum's, the shift form's each row's.
    const auto admits = [shiftForm](const TCall& c) {
        return shiftForm ? LaneRowsExact(c.taps) : LanesExact(c.taps);
    };
    for (const TFamily& family : Families5x5(true, !shiftForm, list.bodies())) {
        list.Walk(family.name + (shiftForm ? ", lane row sums" : ", lane sums"), Calls(family),
                  admits, Is(family.exact), Is(TRoute::kLaneSteps));
    }
    if (shiftForm) HighProducts(list);
}

// ---- Plain slots ---------------------------------------------------------------------------

// The walks to the signed 16-bit proof (the exact bodies, or the word sums, against the 32-bit
// finish) and to the span of 65535 (the widened 16-bit sums against the 32-bit ones), for a
// finish that takes signed sums: the unit form, shift 0, divisors 0 and 1.
void SignedAndSpanWalks(TCaseList& list, const std::vector<TFamily>& families, std::int32_t shift,
                        std::int32_t divisor, TVary vary) {
    for (const TFamily& family : families) {
        list.Walk(
            family.name + ", signed sums", Calls(family, shift, divisor),
            [](const TCall& c) { return plan::FitsSignedWords(RangeOf(c.taps)); }, Is(family.exact),
            WideRouteOf, vary);
    }
    for (const std::size_t i : {0u, 1u, 2u}) {
        const TFamily& family = families[i];
        // From where the signed proof no longer holds: widened, then the 32-bit sums.
        const auto call = Calls(family, shift, divisor);
        const auto signedEnd = TCaseList::LastAlike(
            call, [](const TCall& c) { return plan::FitsSignedWords(RangeOf(c.taps)); }, 0,
            1 << 20);
        list.Walk(
            family.name + ", span of the sums", call,
            [](const TCall& c) { return plan::SpansWords(RangeOf(c.taps)); },
            Is(TRoute::kWordSumsWidened), Is(TRoute::kWideSums), vary, signedEnd.value_or(0) + 1);
    }
}

// The walks of non-negative kernels under a shift of 1 or more (or a divisor 2^k): the exact
// bodies to the signed proof, the word sums to the unsigned one.
void UnsignedWalks(TCaseList& list, const std::vector<TFamily>& families, std::int32_t shift,
                   std::int32_t divisor) {
    for (const TFamily& family : families) {
        if (!AllNonNegative(family.taps(0))) continue;
        const auto call = Calls(family, shift, divisor);
        const TRoute exact = family.exact;
        list.Walk(
            family.name + ", signed sums", call,
            [](const TCall& c) { return plan::FitsSignedWords(RangeOf(c.taps)); }, Is(exact),
            Is(exact == TRoute::kRowSumRing ? exact : TRoute::kWordSums));
        list.Walk(
            family.name + ", unsigned sums", call,
            [](const TCall& c) { return plan::FitsUnsignedWords(RangeOf(c.taps)); },
            Is(exact == TRoute::kRowSumRing ? exact : TRoute::kWordSums), WideRouteOf);
    }
}

// A kernel of word sums at 255 x 200, 16-bit shifts (a divisor 2^shift where `divisor`):
// shift 0 widens a sum past 32767, 1 to 15 keep it, 16 and more leave 0 of it; and its 16-bit
// biases against the next ones.
void ShiftAndBiasWalks(TCaseList& list, int n, bool divisor) {
    TTaps taps(static_cast<std::size_t>(n * n));
    taps[taps.size() / 2] = 200;
    const auto call = [&](std::int64_t shift, std::int64_t bias) {
        const auto s = static_cast<std::int32_t>(shift);
        return divisor ? TCall{taps, 0, std::int32_t{1} << s, static_cast<std::int32_t>(bias)}
                       : TCall{taps, s, 1, static_cast<std::int32_t>(bias)};
    };
    const auto shiftOf = [divisor](const TCall& c) {
        return divisor ? std::countr_zero(static_cast<std::uint32_t>(c.divisor)) : c.shift;
    };
    list.Walk(
        "255 x 200, the shift past 0", [&](std::int64_t s) { return call(s, 0); },
        [&](const TCall& c) { return shiftOf(c) >= 1; }, WideRouteOf, Is(TRoute::kWordSums),
        TVary::kBiases);
    list.Walk(
        "255 x 200, shifts to 16", [&](std::int64_t s) { return call(s, 0); },
        [&](const TCall& c) { return shiftOf(c) < 16; }, Is(TRoute::kWordSums),
        Is(TRoute::kFillBias), TVary::kBiases, 1);
    if (!divisor) list.Add(call(31, 3), TRoute::kFillBias, "255 x 200, shift 31");
    for (const int sign : {1, -1}) {
        list.Walk(
            sign > 0 ? "255 x 200, bias up" : "255 x 200, bias down",
            [&](std::int64_t b) { return call(1, sign * b); },
            [](const TCall& c) { return plan::FitsInt16(c.bias); }, Is(TRoute::kWordSums),
            WideRouteOf, TVary::kNone);
    }
}

// The divisor for a kernel past single precision's edge, and the bias that puts the quotient
// of the odd probe's sum at 128 (MakeEdgeImage): a factor of that sum, which single precision
// rounds just past 2^24, so the rounded quotient truncates one lower.
TCall ProbeDivided(const TTaps& taps) {
    std::int64_t smallest = INT64_MAX;
    std::int64_t sum = 0;
    for (const std::int32_t tap : taps) {
        if (tap > 0) {
            sum += 255 * std::int64_t{tap};
            smallest = std::min<std::int64_t>(smallest, tap);
        }
    }
    sum -= 253 * smallest;
    std::int64_t divisor = 3;
    while (divisor * divisor <= sum &&
           (sum % divisor != 0 || std::has_single_bit(static_cast<std::uint64_t>(divisor)))) {
        ++divisor;
    }
    if (divisor * divisor > sum) divisor = sum;
    return {taps, 0, static_cast<std::int32_t>(divisor),
            static_cast<std::int32_t>(128 - sum / divisor)};
}

void SinglePrecisionWalk(TCaseList& list, int n) {
    list.Walk(
        std::to_string(n) + "x" + std::to_string(n) + " centre and 1, single precision",
        [n](std::int64_t m) { return ProbeDivided(CentreAndOne(n, m)); },
        [](const TCall& c) { return plan::FitsSinglePrecision(RangeOf(c.taps)); },
        Is(TRoute::kWideSums), Is(TRoute::kScalar), TVary::kNone, 1);
}

// Divisors whose 16-bit reciprocal gives out inside the 16-bit sums (the first three), the
// first whose reciprocal takes the largest shift, and the catalogue's: each walked on positive
// taps up to where it gives out.
void ReciprocalWalks(TCaseList& list) {
    std::vector<std::int32_t> divisors;
    int largestShift = 0;
    std::int32_t firstLargest = 0;
    int givingOut = 0;
    for (std::int32_t d = 3; d <= 65535; ++d) {
        if (std::has_single_bit(static_cast<std::uint32_t>(d))) continue;
        const plain::TReciprocal16 whole = plain::Reciprocal16(d, 65535);
        if (whole.multiplier == 0 && givingOut < 3) {
            divisors.push_back(d);
            ++givingOut;
        }
        if (whole.multiplier != 0 && whole.shift > largestShift) {
            largestShift = whole.shift;
            firstLargest = d;
        }
    }
    divisors.push_back(firstLargest);
    for (const auto& kernel : Filters3x3) {
        const auto bits = static_cast<std::uint32_t>(kernel.divisor);
        if (kernel.divisor > 2 && !std::has_single_bit(bits) &&
            std::find(divisors.begin(), divisors.end(), kernel.divisor) == divisors.end()) {
            divisors.push_back(kernel.divisor);
        }
    }
    const TFamily family{"3x3 distinct taps", [](std::int64_t m) { return Distinct3x3(1, m); },
                         TRoute::kWordSumsDivided};
    for (const std::int32_t d : divisors) {
        list.Walk(
            "3x3 distinct taps over " + std::to_string(d) + ", reciprocal", Calls(family, 0, d),
            [](const TCall& c) {
                const std::int64_t high = std::min<std::int64_t>(RangeOf(c.taps).high, 65536);
                return plain::Reciprocal16(c.divisor, static_cast<std::int32_t>(high)).multiplier !=
                       0;
            },
            Is(TRoute::kWordSumsDivided), WideRouteOf, TVary::kBiases);
    }
}

// Separable 7x7 sums beyond 16 bits in two parts (plan::SeparableSumsOf): the column sum walked
// past the word sums and up to 257, the row factors' sum up to its limit, and the shift up to
// the first the upper part admits.
void SeparableWordWalks(TCaseList& list) {
    const auto separableWords = [](const TCall& c) {
        const auto sums = plan::SeparableSumsOf<7>(c.taps);
        if (!sums) return false;
        const int shift = std::countr_zero(static_cast<std::uint32_t>(c.divisor));
        const std::int64_t high = RangeOf(c.taps).high;
        return shift >= sums->preShift &&
               (shift > sums->preShift || (high >> sums->preShift) <= INT16_MAX);
    };
    const auto columns = [](std::int64_t m, std::int32_t divisor) {
        const std::int64_t rows[] = {1, 2, 3, 4, 3, 2, 1}, columns[] = {1, 2, 3, 4 + m, 3, 2, 1};
        return TCall{Outer(rows, columns), 0, divisor};
    };
    const auto byColumn = [&](std::int64_t m) { return columns(m, 256); };
    list.Walk(
        "7x7 separable, unsigned sums", byColumn,
        [](const TCall& c) { return plan::FitsUnsignedWords(RangeOf(c.taps)); },
        Is(TRoute::kWordSums), Is(TRoute::kSeparableWords), TVary::kBiases);
    const auto unsignedEnd = TCaseList::LastAlike(
        byColumn, [](const TCall& c) { return plan::FitsUnsignedWords(RangeOf(c.taps)); }, 0,
        1 << 16);
    list.Walk("7x7 separable, column sums", byColumn, separableWords, Is(TRoute::kSeparableWords),
              WideRouteOf, TVary::kBiases, unsignedEnd.value_or(0) + 1);
    list.Walk(
        "7x7 separable, row factors",
        [](std::int64_t m) {
            const std::int64_t rows[] = {1, 1, 1, 1 + m, 1, 1, 1},
                               columns[] = {0, 0, 0, 1, 0, 0, 0};
            return TCall{Outer(rows, columns), 0, 1 << 15};
        },
        separableWords, Is(TRoute::kSeparableWords), WideRouteOf, TVary::kBiases, 300);
    list.Walk(
        "7x7 separable, shifts", [&](std::int64_t k) { return columns(100, 1 << k); },
        separableWords, WideRouteOf, Is(TRoute::kSeparableWords), TVary::kBiases);
}

void Plain(TCaseList& list, TEdgeSlot slot) {
    const int n = KernelSizeOf(slot);
    const TForm form = FormOf(slot);
    std::vector<TFamily> families;
    if (n == 3) {
        for (TFamily& family : Families3x3(list.bodies())) families.push_back(std::move(family));
    } else if (n == 5) {
        families = Families5x5(false, form == TForm::kUnit, list.bodies());
        // The preset shapes' bodies take the unit form's finish alone.
        if (form != TForm::kUnit) families.resize(families.size() - 2);
    } else {
        families = {
            {"7x7 positive taps", [](std::int64_t m) { return General7x7(1, m); },
             TRoute::kWordSums},
            {"7x7 negative taps", [](std::int64_t m) { return General7x7(-1, m); },
             TRoute::kWordSums},
            {"7x7 taps of both signs", [](std::int64_t m) { return General7x7(0, m); },
             TRoute::kWordSums},
        };
    }
    if (n == 3) ByteDifferences(list, false);
    switch (form) {
        case TForm::kUnit:
            return SignedAndSpanWalks(list, families, 0, 1, TVary::kNone);
        case TForm::kShift:
            SignedAndSpanWalks(list, families, 0, 1, TVary::kBiases);
            UnsignedWalks(list, families, 1, 1);
            if (n == 3) Blur121Calls(list, false);
            return ShiftAndBiasWalks(list, n, false);
        case TForm::kDivide:
            break;
    }
    // Divisors 0 and 1 leave the signed sums, -1 negates them; 2^k shifts non-negative ones.
    SignedAndSpanWalks(list, families, 0, n == 7 ? 1 : 0, TVary::kBiases);
    for (const std::size_t i : {0u, 2u}) {
        const TFamily& family = families[i];
        list.Walk(
            family.name + " over -1, span of the sums", Calls(family, 0, -1),
            [](const TCall& c) { return plan::SpansWords(RangeOf(c.taps)); },
            Is(TRoute::kWordSumsWidened), Is(TRoute::kWideSums), TVary::kBiases);
    }
    UnsignedWalks(list, families, 0, 2);
    ShiftAndBiasWalks(list, n, true);
    if (n == 3) ReciprocalWalks(list);
    if (n == 3) Blur121Calls(list, true);
    if (n == 7) SeparableWordWalks(list);
    SinglePrecisionWalk(list, n);
}

}  // namespace

std::string_view EdgeSlotName(TEdgeSlot slot) {
    switch (slot) {
        case TEdgeSlot::kPacked3x3Unit:
            return "packed 3x3 unit";
        case TEdgeSlot::kPacked3x3Shift:
            return "packed 3x3 shift";
        case TEdgeSlot::kPacked5x5Unit:
            return "packed 5x5 unit";
        case TEdgeSlot::kPacked5x5Shift:
            return "packed 5x5 shift";
        case TEdgeSlot::kPlain3x3Unit:
            return "plain 3x3 unit";
        case TEdgeSlot::kPlain3x3Shift:
            return "plain 3x3 shift";
        case TEdgeSlot::kPlain3x3Divide:
            return "plain 3x3 divide";
        case TEdgeSlot::kPlain5x5Unit:
            return "plain 5x5 unit";
        case TEdgeSlot::kPlain5x5Shift:
            return "plain 5x5 shift";
        case TEdgeSlot::kPlain5x5Divide:
            return "plain 5x5 divide";
        case TEdgeSlot::kPlain7x7Divide:
            return "plain 7x7 divide";
    }
    return "unknown";
}

int KernelSizeOf(TEdgeSlot slot) {
    switch (slot) {
        case TEdgeSlot::kPacked3x3Unit:
        case TEdgeSlot::kPacked3x3Shift:
        case TEdgeSlot::kPlain3x3Unit:
        case TEdgeSlot::kPlain3x3Shift:
        case TEdgeSlot::kPlain3x3Divide:
            return 3;
        case TEdgeSlot::kPlain7x7Divide:
            return 7;
        default:
            return 5;
    }
}

std::vector<TEdgeCase> EdgeCases(TEdgeSlot slot, plan::TWidthBodies bodies) {
    TCaseList list(slot, bodies);
    switch (slot) {
        case TEdgeSlot::kPacked3x3Unit:
        case TEdgeSlot::kPacked3x3Shift:
            Packed3x3(list, FormOf(slot) == TForm::kShift);
            break;
        case TEdgeSlot::kPacked5x5Unit:
        case TEdgeSlot::kPacked5x5Shift:
            Packed5x5(list, FormOf(slot) == TForm::kShift);
            break;
        default:
            Plain(list, slot);
    }
    return list.Take();
}

plan::TPlan PlanOf(const TEdgeCase& c, plan::TWidthBodies bodies) {
    const TForm form = FormOf(c.slot);
    if (IsPacked(c.slot)) {
        const bool shiftForm = form == TForm::kShift;
        if (KernelSizeOf(c.slot) == 3) {
            std::array<std::int32_t, 9> taps{};
            std::copy(c.taps.begin(), c.taps.end(), taps.begin());
            return plan::PlanPacked3x3(taps, shiftForm, c.shift, c.bias, bodies);
        }
        std::array<std::int32_t, 25> taps{};
        std::copy(c.taps.begin(), c.taps.end(), taps.begin());
        return plan::PlanPacked5x5(taps, shiftForm, c.shift, c.bias, bodies);
    }
    const plan::TPlainSlot slot = form == TForm::kUnit    ? plan::TPlainSlot::kUnit
                                  : form == TForm::kShift ? plan::TPlainSlot::kShift
                                                          : plan::TPlainSlot::kDivide;
    return plan::PlanPlain(c.taps, {slot, c.shift, c.divisor, c.bias}, bodies);
}

void RunEdgeCase(const TVariantTable& table, const TEdgeCase& c, TBitmap32& destination,
                 const TBitmap32& source) {
    const TForm form = FormOf(c.slot);
    const auto run = [&](auto kernel, auto unit, auto shift, auto divide) {
        std::copy(c.taps.begin(), c.taps.end(), kernel.taps.begin());
        kernel.divisor = c.divisor;
        const auto count = static_cast<std::int32_t>(c.taps.size());
        if (form == TForm::kUnit) return (table.*unit)(destination, source, kernel, count);
        if (form == TForm::kShift) {
            return (table.*shift)(destination, source, kernel, count, c.shift, c.bias);
        }
        (table.*divide)(destination, source, kernel, count, c.bias);
    };
    switch (KernelSizeOf(c.slot)) {
        case 3:
            return run(TConvolutionKernel3x3{}, &TVariantTable::Convolve3x3UnitProc,
                       &TVariantTable::Convolve3x3ShiftProc, &TVariantTable::Convolve3x3DivideProc);
        case 5:
            return run(TConvolutionKernel5x5{}, &TVariantTable::Convolve5x5UnitProc,
                       &TVariantTable::Convolve5x5ShiftProc, &TVariantTable::Convolve5x5DivideProc);
        default: {
            TConvolutionKernel7x7 kernel{};
            std::copy(c.taps.begin(), c.taps.end(), kernel.taps.begin());
            kernel.divisor = c.divisor;
            table.Convolve7x7DivideProc(destination, source, kernel, 49, c.bias);
        }
    }
}

void MakeEdgeImage(const TEdgeCase& c, TEdgeImage image, std::int32_t interiorWidth,
                   std::int32_t interiorHeight, std::uint32_t seed, TBitmap32& bitmap) {
    const int n = KernelSizeOf(c.slot);
    const bool packed = IsPacked(c.slot);
    const auto signOf = [packed](std::int32_t tap) {
        const std::int32_t seen = packed ? lane::Low16(tap) : tap;
        return seen > 0 ? 1 : seen < 0 ? -1 : 0;
    };
    // The last of the smallest taps above 0, under which the odd probe takes 2.
    std::size_t probe = c.taps.size();
    for (std::size_t i = 0; i < c.taps.size(); ++i) {
        const auto seen = [&](std::size_t k) {
            return packed ? lane::Low16(c.taps[k]) : c.taps[k];
        };
        if (signOf(c.taps[i]) > 0 && (probe == c.taps.size() || seen(i) <= seen(probe))) probe = i;
    }
    bitmap.Resize(interiorWidth + n - 1, interiorHeight + n - 1);
    std::mt19937 random(seed);
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        TColor32* row = bitmap.RowPointer(y);
        for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
            const auto tap = static_cast<std::size_t>((y % n) * n + x % n);
            const int sign = signOf(c.taps[tap]);
            if (image == TEdgeImage::kBlackAndRandom) {
                row[x] = random() & 0xFFFFFF00u;
                continue;
            }
            const TColor32 blue = sign > 0 ? 255 : 0;
            const TColor32 green = sign < 0 ? 255 : 0;
            const TColor32 red = tap == probe ? 2 : blue;
            row[x] = blue | green << 8 | red << 16 | 0xFF000000u;
        }
    }
}

std::string Describe(const TEdgeCase& c) {
    // Appended piece by piece: GCC 12 warns about its own inlined "text" + std::string.
    std::string text(EdgeSlotName(c.slot));
    const auto add = [&](std::string_view what, std::int64_t value) {
        text += what;
        text += std::to_string(value);
    };
    text += ", ";
    text += c.edge;
    text += ": taps";
    for (const std::int32_t tap : c.taps) add(" ", tap);
    if (FormOf(c.slot) == TForm::kShift) add(", shift ", c.shift);
    if (FormOf(c.slot) == TForm::kDivide) add(", divisor ", c.divisor);
    if (FormOf(c.slot) != TForm::kUnit) add(", bias ", c.bias);
    text += " (";
    text += plan::RouteName(c.route);
    return text + ")";
}

}  // namespace orvane::testing
