// The images the benchmarks run on, made once before any benchmark starts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"

namespace orvane::bench {

struct BenchImage {
    std::string name;  // first part of every benchmark name on this image
    std::unique_ptr<TBitmap32> bitmap;
};

// The shipped photograph, decoded once; throws what the picture loader throws.
BenchImage LoadPhotograph(const std::filesystem::path& path);

// Deterministic picture-like content: smooth gradients with fine noise and edges, so no
// routine meets only flat areas. Alpha is 255 as in a decoded photograph.
BenchImage MakeSyntheticImage(std::int32_t width, std::int32_t height);

}  // namespace orvane::bench
