/*
 * Supplies what the platform tests share: paths to test data, a temporary folder that removes
 * itself, and reference pictures to compare bitmaps with. A reference is made by running djpeg
 * into a scratch folder and reading its PPM output back into memory as RGB bytes. Bitmaps are then
 * held against it either exactly or by their mean difference. Helpers report trouble by throwing
 * std::runtime_error, which fails the running test.
 */
#include "TestFiles.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace orvane::test {
namespace fs = std::filesystem;

// The folder is a macro set when the tests are built, so they do not depend on the working
// directory.
fs::path TestDataDir() {
    return fs::path(ORVANE_TEST_DATA_DIR);
}
fs::path Photograph() {
    return TestDataDir() / "image.jpg";
}
fs::path Fixture(const std::string& name) {
    return TestDataDir() / "jpeg" / name;
}

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the six X characters, so it needs a writable string,
    // which then holds the real path.
    std::string pattern = (fs::temp_directory_path() / "orvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have left a folder without permissions; give them back so removal works.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    // An entry is visited before the iterator goes down into it, so a closed folder is opened up
    // in time.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    // A failed open leaves the stream in error, so this check covers the open as well.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

namespace {

// Reads one header token of a binary PPM, skipping whitespace and comments.
long PpmNumber(std::istream& in) {
    // A comment runs to the end of its line, and several may follow each other or mix with blanks,
    // hence the loop. End of input is neither, and leaves it.
    for (;;) {
        const int c = in.peek();
        if (c == '#') {
            std::string comment;
            std::getline(in, comment);
        } else if (std::isspace(c)) {
            in.get();
        } else {
            break;
        }
    }
    // At end of input the extraction leaves this alone, so a missing number comes back as -1 and
    // ReadPpm refuses the header.
    long value = -1;
    in >> value;
    return value;
}

RgbImage ReadPpm(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    if (magic != "P6") throw std::runtime_error(path.string() + " is not a binary PPM");
    RgbImage image;
    // The header's order is fixed: width, height, then the largest sample value. With 255 a sample
    // is exactly one byte.
    image.width = static_cast<std::int32_t>(PpmNumber(in));
    image.height = static_cast<std::int32_t>(PpmNumber(in));
    const long maxval = PpmNumber(in);
    if (image.width < 0 || image.height < 0 || maxval != 255) {
        throw std::runtime_error(path.string() + ": unexpected PPM header");
    }
    // Exactly one byte is taken, because a first sample of 0x20 or 0x0A would itself look like
    // whitespace.
    in.get();  // the single whitespace before the samples
    // Widened before multiplying, so the product is not formed in 32 bits. 2560 x 1600 takes
    // 12288000 bytes.
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    in.read(reinterpret_cast<char*>(image.rgb.data()),
            static_cast<std::streamsize>(image.rgb.size()));
    // A read that ends early sets the fail state, so a short file is not taken for a picture.
    if (!in) throw std::runtime_error(path.string() + ": PPM samples cut short");
    return image;
}

// Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped quote
// and opens it again: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

RgbImage DecodeWithDjpeg(const fs::path& jpeg) {
    // Lives until the return, by which time ReadPpm has the samples in memory.
    const TempDir scratch;
    const fs::path ppm = scratch.path() / "reference.ppm";
    // With -rgb a grayscale picture also comes out as three-component P6, the one form ReadPpm
    // accepts.
    const std::string command = ShellQuote(ORVANE_DJPEG) + " -rgb -dct int -outfile " +
                                ShellQuote(ppm.string()) + " " + ShellQuote(jpeg.string()) +
                                " 2>/dev/null";
    // djpeg exits 2 after warnings (truncated or corrupt data) but still writes the image.
    const int status = std::system(command.c_str());
    // Success is judged by the output file and not by the exit code; -1 means that no child
    // process could be run.
    if (status == -1 || !fs::exists(ppm) || fs::file_size(ppm) == 0) {
        throw std::runtime_error("djpeg could not decode " + jpeg.string());
    }
    return ReadPpm(ppm);
}

::testing::AssertionResult MatchesReference(const TBitmap32& bitmap, const RgbImage& reference) {
    // Sizes come first because the loop indexes the reference with the bitmap's coordinates.
    if (bitmap.Width() != reference.width || bitmap.Height() != reference.height) {
        return ::testing::AssertionFailure()
               << "size " << bitmap.Width() << "x" << bitmap.Height() << ", reference "
               << reference.width << "x" << reference.height;
    }
    std::size_t mismatches = 0;
    std::ostringstream first;
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        const TColor32* row = bitmap.RowPointer(y);
        for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
            // Three bytes per pixel: in a picture 61 wide, (3, 2) starts at (2 * 61 + 3) * 3 =
            // 375.
            const std::uint8_t* rgb =
                &reference.rgb[(static_cast<std::size_t>(y) * reference.width + x) * 3];
            const TColor32 expected = PackARGB(255, rgb[0], rgb[1], rgb[2]);
            // The count rises only for a pixel that differs, and its old value is 0 just once, so
            // only the first is described.
            if (row[x] != expected && mismatches++ == 0) {
                first << std::hex << "first at (" << std::dec << x << ", " << y << "): 0x"
                      << std::hex << row[x] << " instead of 0x" << expected;
            }
        }
    }
    if (mismatches == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << mismatches << " pixels differ, " << first.str();
}

// Both pictures must have the same size, which callers check beforehand, and at least one pixel,
// since the sum is divided by the pixel count.
double MeanAbsoluteDifference(const TBitmap32& bitmap, const RgbImage& reference) {
    double sum = 0;
    for (std::int32_t y = 0; y < bitmap.Height(); ++y) {
        for (std::int32_t x = 0; x < bitmap.Width(); ++x) {
            const TColor32 pixel = bitmap.ReadPixel(x, y);
            const std::uint8_t* rgb =
                &reference.rgb[(static_cast<std::size_t>(y) * reference.width + x) * 3];
            // The components widen to int before the subtraction, so 10 - 12 is -2 and not a
            // wrapped byte.
            sum += std::abs(RedOf(pixel) - rgb[0]) + std::abs(GreenOf(pixel) - rgb[1]) +
                   std::abs(BlueOf(pixel) - rgb[2]);
        }
    }
    // An average per component: a single pixel off by 3, 0 and 6 gives 9 / 3 = 3.
    return sum / (3.0 * bitmap.Width() * bitmap.Height());
}

}  // namespace orvane::test
