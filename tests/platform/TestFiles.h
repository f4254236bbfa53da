// Files for the platform tests: a scratch folder, the fixture folder, and reference
// decodes by libjpeg-turbo's djpeg.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Bitmap32.h"

namespace orvane::test {

// Where the build copied data/image.jpg and the JPEG fixtures.
std::filesystem::path TestDataDir();
std::filesystem::path Photograph();
std::filesystem::path Fixture(const std::string& name);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const noexcept { return path_; }

  private:
    std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes);

struct RgbImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgb;  // width * height * 3, row-major
};

// `djpeg -rgb -dct int` of the file, read back from a PPM in a scratch folder.
RgbImage DecodeWithDjpeg(const std::filesystem::path& jpeg);

// Same size, every pixel's red, green and blue equal to the reference and alpha 255.
::testing::AssertionResult MatchesReference(const TBitmap32& bitmap, const RgbImage& reference);
// Mean absolute difference over red, green and blue; the sizes must agree.
double MeanAbsoluteDifference(const TBitmap32& bitmap, const RgbImage& reference);

}  // namespace orvane::test
