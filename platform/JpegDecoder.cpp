#include "platform/JpegDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <string>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "platform/Errors.h"
#include "platform/PictureLoader.h"

static_assert(JPEG_LIB_VERSION == 62, "the decoder is written against libjpeg's 6.2 interface");

namespace orvane {
namespace {

// libjpeg's default error_exit ends the process. Ours jumps back to the decoder, which
// turns the message code into an exception once libjpeg's frames are gone.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf escape;
    bool tooManyScans;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(manager->escape, 1);
}

void IgnoreMessage(j_common_ptr, int) {}

// libjpeg calls this between chunks of input while it buffers a multi-scan image.
void LimitScans(j_common_ptr cinfo) {
    const auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > kMaxJpegScans) {
        auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
        manager->tooManyScans = true;
        std::longjmp(manager->escape, 1);
    }
}

struct DecompressGuard {
    jpeg_decompress_struct* cinfo;
    ~DecompressGuard() { jpeg_destroy_decompress(cinfo); }
};

[[noreturn]] void ThrowJpegError(int code) {
    throw EJpegError(code, "Erreur JPEG #" + std::to_string(code));
}

// Adobe writes CMYK inverted (0 = full ink); other writers do not.
TColor32 CmykToColor(const JSAMPLE* cmyk, bool inverted) {
    int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    return PackARGB(255, (c * k + 127) / 255, (m * k + 127) / 255, (y * k + 127) / 255);
}

enum class Stage { kHeader, kResized, kDone };

// Holds no object with a destructor between setjmp and the calls that may jump, so the
// jump skips nothing that needs cleaning up.
Stage Decode(jpeg_decompress_struct& cinfo, ErrorManager& errors,
             std::span<const std::uint8_t> data, TBitmap32& target, std::uint64_t maxPixels,
             int& errorCode, std::int32_t& rowsDone) {
    volatile Stage stage = Stage::kHeader;
    if (setjmp(errors.escape) != 0) {
        errorCode = errors.pub.msg_code;
        return stage;
    }
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);

    const std::uint64_t pixels =
        std::uint64_t{cinfo.image_width} * std::uint64_t{cinfo.image_height};
    if (pixels > maxPixels) {
        errorCode = -1;
        return stage;
    }
    target.Resize(static_cast<std::int32_t>(cinfo.image_width),
                  static_cast<std::int32_t>(cinfo.image_height));
    stage = Stage::kResized;
    if (target.Empty()) return Stage::kDone;

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // BGRA output gives exactly the samples of JCS_RGB, already in TColor32's memory order
    // with alpha 255; CMYK has no RGB conversion in libjpeg, so it is converted here.
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.quantize_colors = FALSE;
    cinfo.dither_mode = JDITHER_NONE;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        auto* row = reinterpret_cast<JSAMPLE*>(
            target.RowPointer(static_cast<std::int32_t>(cinfo.output_scanline)));
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&cinfo, rows, 1);
        if (cmyk) {
            auto* pixel = reinterpret_cast<TColor32*>(row);
            for (std::int32_t x = 0; x < target.Width(); ++x) {
                pixel[x] = CmykToColor(row + 4 * x, cinfo.saw_Adobe_marker);
            }
        }
        rowsDone = static_cast<std::int32_t>(cinfo.output_scanline);
    }
    jpeg_finish_decompress(&cinfo);
    return Stage::kDone;
}

}  // namespace

void DecodeJpeg(std::span<const std::uint8_t> data, TBitmap32& target, std::uint64_t maxPixels) {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = ErrorExit;
    errors.pub.emit_message = IgnoreMessage;
    jpeg_create_decompress(&cinfo);
    DecompressGuard guard{&cinfo};
    jpeg_progress_mgr progress{};
    progress.progress_monitor = LimitScans;
    cinfo.progress = &progress;

    int errorCode = 0;
    std::int32_t rowsDone = 0;
    const Stage stage = Decode(cinfo, errors, data, target, maxPixels, errorCode, rowsDone);
    if (stage == Stage::kDone) {
        target.NotifyChanged();
        return;
    }
    if (errorCode == -1) {
        throw EPictureError("Image trop grande (" + std::to_string(cinfo.image_width) + "x" +
                            std::to_string(cinfo.image_height) + " pixels ; limite " +
                            std::to_string(maxPixels) + " pixels)");
    }
    if (stage == Stage::kResized) {
        for (std::int32_t y = rowsDone; y < target.Height(); ++y) {
            std::fill_n(target.RowPointer(y), target.Width(), TColor32{0xFF000000u});
        }
    }
    if (errors.tooManyScans) {
        throw EPictureError("Trop de passes dans l'image JPEG (plus de " +
                            std::to_string(kMaxJpegScans) + ")");
    }
    ThrowJpegError(errorCode);
}

void DecodeJpeg(std::span<const std::uint8_t> data, TBitmap32& target) {
    DecodeJpeg(data, target, kMaxPicturePixels);
}

}  // namespace orvane
