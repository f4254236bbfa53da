/*
 * Makes each image as a name plus a heap-allocated bitmap, either decoded from a file or computed
 * pixel by pixel from its coordinates and a fixed noise sequence.
 */
#include "bench/BenchImages.h"

#include "platform/PictureLoader.h"

namespace orvane::bench {

BenchImage LoadPhotograph(const std::filesystem::path& path) {
    BenchImage image{"photo", std::make_unique<TBitmap32>()};
    LoadPictureFromFile(*image.bitmap, path);
    return image;
}

BenchImage MakeSyntheticImage(std::int32_t width, std::int32_t height) {
    BenchImage image{"synthetic" + std::to_string(width) + "x" + std::to_string(height),
                     std::make_unique<TBitmap32>()};
    TBitmap32& bitmap = *image.bitmap;
    bitmap.Resize(width, height);
    // The seed must not be zero, since xorshift would then yield zero forever. The state runs on
    // across rows, so changing the loop order changes the picture.
    std::uint32_t state = 0x9E3779B9u;
    for (std::int32_t y = 0; y < height; ++y) {
        TColor32* row = bitmap.RowPointer(y);
        for (std::int32_t x = 0; x < width; ++x) {
            // xorshift32: cheap, fixed noise for every run
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const auto ux = static_cast<std::uint32_t>(x);
            const auto uy = static_cast<std::uint32_t>(y);
            const std::uint32_t noise = state & 0x0Fu;
            // Adds 96 to green in alternate 64-pixel squares: 0 at (0, 0), 96 at (64, 0).
            const std::uint32_t edge = ((ux / 64 + uy / 64) & 1u) * 96u;
            const std::uint32_t r = (ux * 255u / static_cast<std::uint32_t>(width) + noise) & 0xFFu;
            // The mask wraps the sum so it cannot spill into red: with height 512, y 511 and x 0
            // give 254 + 96 = 350, stored as 94.
            const std::uint32_t g = (uy * 255u / static_cast<std::uint32_t>(height) + edge) & 0xFFu;
            const std::uint32_t b = ((ux ^ uy) + noise * 3u) & 0xFFu;
            row[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return image;
}

}  // namespace orvane::bench
