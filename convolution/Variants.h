// The variant table: one slot per operation that comes in a packed-lane ("MMX") form and a
// plain 32-bit form, filled once at start-up by a processor test, read-only afterwards.
// Callers never name a form: they call a slot, or a dispatcher that picks the unit, shift or
// divide slot from the kernel's divisor and the bias.
//
// The environment variable ORVANE_FORM, read once at start-up, forces a form for tests and
// measurements: "plain", "lanes" (the widest width), or one lane width: "emulated", "ssse3",
// "sse4", "avx2", "avx512".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convolution/Lanes.h"
#include "convolution/Procs.h"

namespace orvane {

struct TVariantTable {
    TBitmapProc GaussianBlurProc = nullptr;
    TBitmapProc SharpenProc = nullptr;
    TColorDistanceProc ColorDistanceSqProc = nullptr;
    TColorDistanceProc ColorDistanceAbsProc = nullptr;
    TConvolve3x3DivideProc Convolve3x3DivideProc = nullptr;
    TConvolve5x5DivideProc Convolve5x5DivideProc = nullptr;
    TConvolve7x7DivideProc Convolve7x7DivideProc = nullptr;
    TConvolve3x3UnitProc Convolve3x3UnitProc = nullptr;
    TConvolve5x5UnitProc Convolve5x5UnitProc = nullptr;
    TConvolve3x3ShiftProc Convolve3x3ShiftProc = nullptr;
    TConvolve5x5ShiftProc Convolve5x5ShiftProc = nullptr;
};

// Filled before main runs; refilled only by a forced selection.
extern const TVariantTable& VariantTable;

enum class ConvolutionMode : std::uint8_t { kMMX, kPlain };

struct ConvolutionForm {
    ConvolutionMode mode = ConvolutionMode::kPlain;
    // The width the MMX forms run on; meaningless in plain mode.
    LaneTarget lanes = LaneTarget::kEmulated;
};

// "plain", "lanes", "emulated", "ssse3", "sse4", "avx2", "avx512"; nullopt for anything else
// or for a width this processor lacks.
std::optional<ConvolutionForm> ParseConvolutionForm(std::string_view text);
std::string ConvolutionFormName(ConvolutionForm form);

// The start-up selection: MMX mode on the widest lanes if ProcessorHasMMX, plain otherwise,
// unless ORVANE_FORM says otherwise.
void SelectConvolutionVariants();
// Forces a form (tests, console benchmark). Not for use while a routine runs.
void SelectConvolutionVariants(ConvolutionForm form);
ConvolutionForm ActiveConvolutionForm() noexcept;

struct TSlotDescription {
    std::string_view slot;
    std::string_view routine;
    std::string form;  // "plain" or "lanes/avx512" and so on
};
std::vector<TSlotDescription> DescribeVariantTable();

// Bit numbers of the most and least significant 1 bits of the 32-bit pattern; 0 for 0.
std::int32_t HighestBit(std::int32_t value) noexcept;
std::int32_t LowestBit(std::int32_t value) noexcept;
// The low 16 bits of value in each of the four 16-bit lanes of target.
void FillWords(std::uint64_t& target, std::int32_t value) noexcept;

void Convolve3x3(TBitmap32& destination, const TBitmap32& source,
                 const TConvolutionKernel3x3& kernel, std::int32_t tapCount, std::int32_t bias);
void Convolve5x5(TBitmap32& destination, const TBitmap32& source,
                 const TConvolutionKernel5x5& kernel, std::int32_t tapCount, std::int32_t bias);
// Index AND 0x7F selects the preset; one that names no preset (7..127) throws
// EConvolutionError before anything is touched.
void ConvolvePreset5x5(TBitmap32& destination, const TBitmap32& source, std::uint8_t index,
                       std::int32_t bias);

}  // namespace orvane
