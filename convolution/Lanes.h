// Which vector width runs the packed 16-bit lane forms. Every width computes exactly the same
// lanes; the emulated one is a plain C++ emulation that runs anywhere and is the reference the
// vector widths are tested against.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "convolution/Procs.h"

namespace orvane {

enum class LaneTarget : std::uint8_t { kEmulated, kSSSE3, kSSE4, kAVX2, kAVX512 };

std::string_view LaneTargetName(LaneTarget target) noexcept;
int LaneTargetBits(LaneTarget target) noexcept;
std::optional<LaneTarget> ParseLaneTarget(std::string_view name) noexcept;
// Those compiled in and supported by this processor, kEmulated first, widest last.
std::vector<LaneTarget> SupportedLaneTargets();

// The lane routines of one width.
struct TLaneRoutines {
    TConvolve3x3UnitProc convolve3x3Unit = nullptr;
    TConvolve3x3ShiftProc convolve3x3Shift = nullptr;
    TConvolve5x5UnitProc convolve5x5Unit = nullptr;
    TConvolve5x5ShiftProc convolve5x5Shift = nullptr;
    TBitmapProc gaussianBlur = nullptr;
    TBitmapProc sharpen = nullptr;
};

// Every routine of the given width; a width not compiled in falls back to the emulation.
TLaneRoutines LaneRoutinesFor(LaneTarget target);
// The width the MMX forms use now, chosen with the variant table.
const TLaneRoutines& ActiveLaneRoutines() noexcept;
LaneTarget ActiveLaneTarget() noexcept;

// Each family adds its routines of the given width (nullptr where that width is not compiled).
void AddConvolve3x3Lanes(LaneTarget target, TLaneRoutines& routines);
void AddConvolve5x5Lanes(LaneTarget target, TLaneRoutines& routines);
void AddGaussianBlurLanes(LaneTarget target, TLaneRoutines& routines);
void AddSharpenLanes(LaneTarget target, TLaneRoutines& routines);

}  // namespace orvane

// Inside a Highway lane file's HWY_ONCE section: the routine FN compiled for `target`, or
// nullptr when that target is not compiled in.
#define ORVANE_CHOOSE_LANES(target, FN)                                             \
    ((target) == ::orvane::LaneTarget::kSSSE3   ? HWY_CHOOSE_SSSE3(FN)              \
     : (target) == ::orvane::LaneTarget::kSSE4  ? HWY_CHOOSE_SSE4(FN)               \
     : (target) == ::orvane::LaneTarget::kAVX2  ? HWY_CHOOSE_AVX2(FN)               \
     : (target) == ::orvane::LaneTarget::kAVX512 ? HWY_CHOOSE_AVX3(FN)              \
                                                : nullptr)
