// Loads a picture file into a bitmap, choosing the decoder by the file's extension
// ("jpg" and "jpeg" go to the JPEG decoder).
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/Bitmap32.h"

namespace orvane {

// Pictures above this many pixels are refused before anything is allocated for them: a
// few hundred bytes of header must not make us allocate gigabytes. 250 megapixels is a
// 1 GB bitmap, far above any photograph worth benchmarking.
inline constexpr std::uint64_t kMaxPicturePixels = 250'000'000;
// Files above this size are refused before they are read into memory.
inline constexpr std::uint64_t kMaxPictureFileBytes = std::uint64_t{1} << 30;

// Throws EPictureError (EJpegError for libjpeg's fatal errors) or std::bad_alloc.
// A zero-byte file gives a 0 x 0 bitmap and no error.
void LoadPictureFromFile(TBitmap32& target, const std::filesystem::path& path);

}  // namespace orvane
