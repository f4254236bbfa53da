// The vector size of each width, asked of code compiled for it: an SVE processor chooses its
// own length, so no constant can say it.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "convolution/dispatch/VectorBits_lanes.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "convolution/dispatch/Lanes.h"

HWY_BEFORE_NAMESPACE();
namespace orvane::HWY_NAMESPACE {

int VectorBits() {
    return static_cast<int>(
        hwy::HWY_NAMESPACE::Lanes(hwy::HWY_NAMESPACE::ScalableTag<std::uint8_t>()) * 8);
}

}  // namespace orvane::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orvane {

HWY_EXPORT(VectorBits);

int CompiledVectorBits(std::uint8_t width) noexcept {
    constexpr std::size_t kCount = std::size(HWY_DISPATCH_TABLE(VectorBits));
    const std::size_t index = CompiledIndex<kCount>(width);
    if (index >= kCount || HWY_DISPATCH_TABLE(VectorBits)[index] == nullptr) return 0;
    return HWY_DISPATCH_TABLE(VectorBits)[index]();
}

}  // namespace orvane
#endif
