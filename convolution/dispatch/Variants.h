// The variant table: one routine slot per operation the benchmark and its library reach through
// a form chosen once at start-up.
//
// How a call travels. `Convolve3x3(destination, source, kernel, 9, 0)` reads the kernel's
// divisor and the bias, picks the unit, shift or divide slot, and makes one indirect call. The
// slot holds a guarded routine (`Guarded`, Frame.h): one bitmap handed as both destination and
// source is filtered from a private copy, an image narrower than one vector goes to the same
// routine without vectors, and everything else runs the vector body of one width. Nothing is
// looked up on the way: the width was chosen when the table was built.
//
// What a target is. A kind and a width. The kind is the arithmetic: packed 16-bit lanes (the
// "MMX" forms: wrapping multiply-low, saturating adds, logical shifts, saturating pack) or plain
// 32-bit integers. The width is the vector size that computes it: none (the packed lanes
// emulated one pixel at a time, "packed/emulated"; the plain code in scalar C++,
// "plain/scalar"), or one of the widths of `kWidths` in Variants.cpp (ssse3, sse4, avx2,
// avx512 on x86; neon, sve, sve2, sve_256, sve2_128 on 64-bit ARM, where an SVE width's size
// is the processor's own). Every width of a kind gives the same bits. A form is what the program
// runs: which kind serves the slots that exist in both (packed when ProcessorHasMMX), and the width
// of each half. The divide slots exist in plain form only, so they always come from the plain half.
//
// Which file holds what. dispatch/: here the table, the slot list `kSlots`, forms, dispatchers;
// Variants.cpp the widths, start-up, table building; Routes.h the route a call takes; Frame.h
// the guard and the frame of every slot routine (the copy, the bands of rows, the notification).
// plan/: the scalar plan of each call, compiled once: the range of the sums and the proofs the
// bodies rest on (SumRange.h), the kernel's shape (KernelShape.h), the route functions (Plan.h).
// Each family has two files in convolution/: `<Family>.cpp` with the code that runs without
// vectors (the lane emulation and the scalar plain code, the references every width is tested
// against) and `<Family>_lanes.cpp` with the vector bodies, compiled once per width by Highway,
// each slot routine asking the plan and switching on its route, and `Fill<Family>`, which fills
// the family's slots of a table for one target. lanes/: what the vector bodies share, one job a
// file (pixels, taps, walks, the plain forms' sums and routes, the ring of row sums, the few-taps
// body). classic/: the routines outside the table (row access, pixel pointer, the fixed filter).
//
// Written once. The program's table, `VariantTable`, is built before main runs and is const
// afterwards; no lock guards it. Tests, the console benchmark, the bench and the fuzzer build
// tables of their own and hand them to the dispatcher overloads that take a table, or call
// their slots. Every form of every routine, for instance:
//     for (const TTarget target : EverySupportedTarget()) {
//         const TVariantTable table = VariantTableFor(target);
//         Convolve3x3(table, destination, source, kernel, 9, bias);
//         table.SharpenProc(destination, source);
//     }
//
// Adding a routine family: its header (the routines without vectors and its `Fill<Family>`),
// its two files, its member in `TVariantTable` (a new routine type goes in Procs.h), one line of
// `kSlots` per slot (and the header's include above it), and the two files in CMakeLists.txt.
// Adding a width (NEON, SVE): one line of `kWidths`; the families need no change.
//
// The environment variable ORVANE_FORM, read once at start-up, forces a form: a packed width
// ("packed/avx2"), a plain width ("plain/scalar", "plain/avx2", which makes every slot plain),
// or a width for both halves ("avx512"; "emulated" and "scalar" both mean no vectors). "lanes"
// is the best packed width, "plain" the best plain one: Highway's first choice among those
// compiled in and run by this processor (x86: avx512, avx2, sse4, ssse3; ARM: sve2_128 or
// sve_256 where they fit the processor, then sve2, sve, neon).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convolution/ColorDistance.h"
#include "convolution/Convolve3x3.h"
#include "convolution/Convolve5x5.h"
#include "convolution/Convolve7x7.h"
#include "convolution/GaussianBlur.h"
#include "convolution/Sharpen.h"
#include "convolution/dispatch/Procs.h"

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

enum class TFormKind : std::uint8_t { kPacked, kPlain };

struct TTarget {
    TFormKind kind = TFormKind::kPlain;
    std::uint8_t width = 0;  // 0: no vectors; otherwise an entry of the width list
    bool operator==(const TTarget&) const = default;
};

// "packed/emulated", "packed/avx2", "plain/scalar", "plain/avx512".
std::string TargetName(TTarget target);
// The vector size in bits, asked of the processor for SVE; 0 without vectors or for a width
// this processor does not run.
int TargetBits(TTarget target) noexcept;
// Those compiled in and run by this processor: no vectors first, Highway's best last.
std::vector<TTarget> SupportedTargets(TFormKind kind);
// Both kinds, packed first: what a test loops over to run every form of every routine.
std::vector<TTarget> EverySupportedTarget();
// A name of TargetName's, or nullopt when it names no target this processor runs.
std::optional<TTarget> ParseTarget(std::string_view name);

// Every slot of the target's kind on its width; the divide slots, plain only, on the same
// width. Each call builds a new table: keep it rather than build one per call.
TVariantTable VariantTableFor(TTarget target);

// One slot of the table: the only place its routines are named.
struct TSlot {
    std::string_view name;
    void (*take)(TVariantTable& to, const TVariantTable& from);  // copies this slot
    bool (*filled)(const TVariantTable& table);
    std::string_view packedRoutine;  // empty: the plain routine serves in both modes
    std::string_view plainRoutine;
    TFill fill;  // fills the slots of this one's family for a target
};

template <auto kMember>
void TakeSlot(TVariantTable& to, const TVariantTable& from) {
    to.*kMember = from.*kMember;
}
template <auto kMember>
bool SlotFilled(const TVariantTable& table) {
    return table.*kMember != nullptr;
}

// clang-format off
#define ORVANE_SLOT(member, packed, plain, fill)                                           \
    TSlot{#member, &TakeSlot<&TVariantTable::member>, &SlotFilled<&TVariantTable::member>, \
          packed, plain, fill}
inline constexpr TSlot kSlots[] = {
    ORVANE_SLOT(GaussianBlurProc, "GaussianBlurMMX", "GaussianBlurPlain", &FillGaussianBlur),
    ORVANE_SLOT(SharpenProc, "SharpenMMX", "SharpenPlain", &FillSharpen),
    ORVANE_SLOT(ColorDistanceSqProc, "ColorDistanceSqMMX", "ColorDistanceSqPlain", &FillColorDistance),
    ORVANE_SLOT(ColorDistanceAbsProc, "ColorDistanceAbsMMX", "ColorDistanceAbsPlain", &FillColorDistance),
    ORVANE_SLOT(Convolve3x3DivideProc, "", "Convolve3x3Divide", &FillConvolve3x3),
    ORVANE_SLOT(Convolve5x5DivideProc, "", "Convolve5x5Divide", &FillConvolve5x5),
    ORVANE_SLOT(Convolve7x7DivideProc, "", "Convolve7x7Divide", &FillConvolve7x7),
    ORVANE_SLOT(Convolve3x3UnitProc, "Convolve3x3UnitMMX", "Convolve3x3UnitPlain", &FillConvolve3x3),
    ORVANE_SLOT(Convolve5x5UnitProc, "Convolve5x5UnitMMX", "Convolve5x5UnitPlain", &FillConvolve5x5),
    ORVANE_SLOT(Convolve3x3ShiftProc, "Convolve3x3ShiftMMX", "Convolve3x3ShiftPlain", &FillConvolve3x3),
    ORVANE_SLOT(Convolve5x5ShiftProc, "Convolve5x5ShiftMMX", "Convolve5x5ShiftPlain", &FillConvolve5x5),
};
// clang-format on
#undef ORVANE_SLOT

// The slot of that name; a name that is no slot's does not compile.
consteval const TSlot& SlotNamed(std::string_view name) {
    for (const TSlot& slot : kSlots) {
        if (slot.name == name) return slot;
    }
    throw "no slot of that name";
}

struct TConvolutionForm {
    TFormKind kind = TFormKind::kPlain;  // which form the slots that have both take
    std::uint8_t packedWidth = 0;        // unused when kind is plain
    std::uint8_t plainWidth = 0;
    TTarget Packed() const noexcept { return {TFormKind::kPacked, packedWidth}; }
    TTarget Plain() const noexcept { return {TFormKind::kPlain, plainWidth}; }
    bool operator==(const TConvolutionForm&) const = default;
};

// The names ORVANE_FORM takes (see above); nullopt for anything else or for a width this
// processor lacks.
std::optional<TConvolutionForm> ParseConvolutionForm(std::string_view text);
// "packed/avx512 + plain/avx512", or "plain/avx2" when every slot is plain.
std::string ConvolutionFormName(const TConvolutionForm& form);
// Every name ParseConvolutionForm accepts on this processor, for --help and error messages.
std::string ConvolutionFormChoices();

TVariantTable BuildVariantTable(const TConvolutionForm& form);

// The target whose routine fills the slot in a table built for the form: the packed half where
// the form is packed and the slot has a packed routine, else the plain half.
TTarget TargetOfSlot(const TConvolutionForm& form, const TSlot& slot) noexcept;

// The program's table and the form it was built for, once, before main.
extern const TVariantTable& VariantTable;
const TConvolutionForm& ProgramForm() noexcept;

struct TSlotDescription {
    std::string_view slot;
    std::string_view routine;
    TTarget target;
};
// What each slot of the form's table runs, in slot order.
std::vector<TSlotDescription> DescribeVariantTable(const TConvolutionForm& form);

// Bit numbers of the most and least significant 1 bits of the 32-bit pattern; 0 for 0.
std::int32_t HighestBit(std::int32_t value) noexcept;
std::int32_t LowestBit(std::int32_t value) noexcept;
// The low 16 bits of value in each of the four 16-bit lanes of target.
void FillWords(std::uint64_t& target, std::int32_t value) noexcept;

// Through the program's table, and through a table of the caller's.
void Convolve3x3(TBitmap32& destination, const TBitmap32& source,
                 const TConvolutionKernel3x3& kernel, std::int32_t tapCount, std::int32_t bias);
void Convolve3x3(const TVariantTable& table, TBitmap32& destination, const TBitmap32& source,
                 const TConvolutionKernel3x3& kernel, std::int32_t tapCount, std::int32_t bias);
void Convolve5x5(TBitmap32& destination, const TBitmap32& source,
                 const TConvolutionKernel5x5& kernel, std::int32_t tapCount, std::int32_t bias);
void Convolve5x5(const TVariantTable& table, TBitmap32& destination, const TBitmap32& source,
                 const TConvolutionKernel5x5& kernel, std::int32_t tapCount, std::int32_t bias);
// Index AND 0x7F selects the preset; one that names no preset (7..127) throws
// EConvolutionError before anything is touched.
void ConvolvePreset5x5(TBitmap32& destination, const TBitmap32& source, std::uint8_t index,
                       std::int32_t bias);
void ConvolvePreset5x5(const TVariantTable& table, TBitmap32& destination, const TBitmap32& source,
                       std::uint8_t index, std::int32_t bias);

}  // namespace orvane
