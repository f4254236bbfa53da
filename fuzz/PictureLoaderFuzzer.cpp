// Arbitrary bytes as the contents of image.jpg, through the same decoder the loader uses.
//
// libjpeg comes from the system, uninstrumented, so the coverage the fuzzer sees would be
// little more than this file and the decoder's wrapper. To steer it anyway, a second header
// read reports what libjpeg saw (colour space, sampling, coding, warnings, the error code)
// as extra counters, which libFuzzer treats like coverage.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "platform/Errors.h"
#include "platform/JpegDecoder.h"

namespace {

// Big enough for the shipped photograph (2560 x 1600); anything larger would only make the
// fuzzer slow and hit its memory limit on what the loader's own limit allows.
constexpr std::uint64_t kFuzzMaxPixels = std::uint64_t{1} << 22;

__attribute__((section("__libfuzzer_extra_counters"))) std::uint8_t gFeatures[1024];

void Feature(std::size_t index) {
    std::uint8_t& counter = gFeatures[index % sizeof gFeatures];
    if (counter != 0xFF) ++counter;
}

enum : std::size_t {
    kDecodeErrorBase = 0,      // + libjpeg message code of the decode's fatal error
    kDecodeOutcomeBase = 200,  // + 0 loaded, 1 size refused, 2 scans refused, 3 empty
    kColorSpaceBase = 210,
    kComponentsBase = 230,
    kFlagsBase = 240,
    kPrecisionBase = 250,
    kSamplingBase = 270,  // + component * 16 + (h - 1) * 4 + (v - 1)
    kWidthBitsBase = 340,
    kHeightBitsBase = 360,
    kHeaderErrorBase = 400,
    kWarningBase = 600,
};

struct HeaderErrors {
    jpeg_error_mgr pub;
    std::jmp_buf escape;
};

[[noreturn]] void HeaderErrorExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<HeaderErrors*>(cinfo->err)->escape, 1);
}

void HeaderMessage(j_common_ptr cinfo, int level) {
    if (level < 0) Feature(kWarningBase + static_cast<std::size_t>(cinfo->err->msg_code));
}

std::size_t BitLength(unsigned value) {
    std::size_t bits = 0;
    for (; value != 0; value >>= 1) ++bits;
    return bits;
}

void RecordHeaderFeatures(std::span<const std::uint8_t> data) {
    jpeg_decompress_struct cinfo{};
    HeaderErrors errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = HeaderErrorExit;
    errors.pub.emit_message = HeaderMessage;
    jpeg_create_decompress(&cinfo);
    if (setjmp(errors.escape) == 0) {
        jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
        jpeg_read_header(&cinfo, TRUE);
        Feature(kColorSpaceBase + static_cast<std::size_t>(cinfo.jpeg_color_space));
        Feature(kComponentsBase + static_cast<std::size_t>(cinfo.num_components));
        if (cinfo.progressive_mode) Feature(kFlagsBase + 0);
        if (cinfo.arith_code) Feature(kFlagsBase + 1);
        if (cinfo.restart_interval != 0) Feature(kFlagsBase + 2);
        if (cinfo.saw_JFIF_marker) Feature(kFlagsBase + 3);
        if (cinfo.saw_Adobe_marker) Feature(kFlagsBase + 4 + (cinfo.Adobe_transform & 3));
        Feature(kPrecisionBase + static_cast<std::size_t>(cinfo.data_precision & 15));
        for (int i = 0; i < cinfo.num_components && i < 4; ++i) {
            const jpeg_component_info& component = cinfo.comp_info[i];
            Feature(kSamplingBase + static_cast<std::size_t>(i) * 16 +
                    static_cast<std::size_t>(((component.h_samp_factor - 1) & 3) * 4 +
                                             ((component.v_samp_factor - 1) & 3)));
        }
        Feature(kWidthBitsBase + BitLength(cinfo.image_width));
        Feature(kHeightBitsBase + BitLength(cinfo.image_height));
    } else {
        Feature(kHeaderErrorBase + static_cast<std::size_t>(errors.pub.msg_code));
    }
    jpeg_destroy_decompress(&cinfo);
}

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    RecordHeaderFeatures(bytes);

    orvane::TBitmap32 bitmap;
    int notifications = 0;
    bitmap.AddChangeObserver([&] { ++notifications; });
    bool loaded = false;
    try {
        orvane::DecodeJpeg(bytes, bitmap, kFuzzMaxPixels);
        loaded = true;
        Feature(kDecodeOutcomeBase + (bitmap.Empty() ? 3 : 0));
    } catch (const orvane::EJpegError& e) {
        Check(e.code() >= 0);
        Feature(kDecodeErrorBase + static_cast<std::size_t>(e.code()));
    } catch (const orvane::EPictureError& e) {
        // The size and scan refusals are the only errors of the decoder's own.
        const bool sizeRefused = std::string_view(e.what()).starts_with("Image trop grande");
        Feature(kDecodeOutcomeBase + (sizeRefused ? 1 : 2));
    }
    // Anything else (std::bad_alloc included) escapes and libFuzzer reports it.

    Check(static_cast<std::uint64_t>(bitmap.Width()) *
              static_cast<std::uint64_t>(bitmap.Height()) <=
          kFuzzMaxPixels);
    if (loaded) {
        // The view repaints on the notification: a loaded picture always sends one.
        Check(bitmap.Empty() || notifications >= 1);
        // Every pixel is opaque, whatever the colour space; the decoder wrote every row.
        for (const orvane::TColor32 pixel : bitmap.Pixels()) Check((pixel >> 24) == 0xFF);
    }
    return 0;
}
