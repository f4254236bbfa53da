// Taps and shifts as the lane bodies hold them for a call, compiled once per vector target.

#if defined(ORVANE_TAPS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef ORVANE_TAPS_INL_H_
#undef ORVANE_TAPS_INL_H_
#else
#define ORVANE_TAPS_INL_H_
#endif

#include <hwy/highway.h>

#include <cstdint>

#include "convolution/lanes/Pixels-inl.h"
#include "convolution/plan/KernelShape.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if ORVANE_LANE_BODIES

// Logical shift of each 16-bit pattern. Counts of 16 or more must give 0, which the
// instruction does not promise: those never reach it. The test is the same for every vector
// of a call, so it costs a predicted branch rather than a mask operation per vector.
struct LogicalShift {
    int count;
    bool clears;
    explicit LogicalShift(std::int32_t shift)
        : count(static_cast<std::uint32_t>(shift) >= 16 ? 0 : shift),
          clears(static_cast<std::uint32_t>(shift) >= 16) {}
    HWY_INLINE V16 operator()(V16 v) const {
        const D16 d16;
        const DU16 du16;
        if (clears) return hn::Zero(d16);
        return hn::BitCast(d16, hn::ShiftRightSame(hn::BitCast(du16, v), count));
    }
};

// How one tap enters a sum (KernelShape.h).
using plan::TapKind;

// A kernel's taps as vectors, broadcast once per call. Sizeless vectors (SVE) cannot be array
// elements: there the taps stay integers and are broadcast where they are used.
template <class D, int N>
class TapVectors {
    using T = hn::TFromD<D>;

  public:
    // Written out: on NEON, GCC 12 compiles an implicit constructor without the target's
    // options and then cannot inline the vectors' constructors into it.
    HWY_INLINE TapVectors() {}
    HWY_INLINE void Set(int i, T tap) {
#if HWY_HAVE_SCALABLE
        taps_[i] = tap;
#else
        taps_[i] = hn::Set(D(), tap);
#endif
    }
    HWY_INLINE hn::Vec<D> operator[](int i) const {
#if HWY_HAVE_SCALABLE
        return hn::Set(D(), taps_[i]);
#else
        return taps_[i];
#endif
    }

  private:
#if HWY_HAVE_SCALABLE
    T taps_[N];
#else
    hn::Vec<D> taps_[N];
#endif
};

#endif  // ORVANE_LANE_BODIES

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // include guard toggle
