/*
 * Loads JPEG files through LoadPictureFromFile and checks the resulting bitmap, the notifications
 * and the exact error text. Good pictures are compared pixel for pixel with the output of the
 * djpeg program. Bad ones run through a table: each row says how image.jpg is made, which message
 * must come, and what the bitmap must hold afterwards. The load runs in a thread of its own while
 * LargestRequest watches allocations, and everything is judged after the join.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "LargestRequest.h"
#include "TestFiles.h"
#include "platform/Errors.h"
#include "platform/PictureLoader.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::DecodeWithDjpeg;
using test::Fixture;
using test::MatchesReference;
using test::TempDir;

// Has to match the loader's French wording to the letter, since the tests compare whole messages.
std::string OpenFailure(const fs::path& path, const std::string& reason) {
    return "Impossible d'ouvrir le fichier \"" + path.string() + "\". " + reason;
}

// The number is libjpeg's own message code, so the table can name the JERR_ constants.
std::string JpegFailure(int code) {
    return "Erreur JPEG #" + std::to_string(code);
}

// Root reads any file whatever its mode. Dropping the two capabilities that allow it from
// this thread's effective set makes mode 000 bite; other threads keep theirs.
void DropFileReadOverrideInThisThread() {
    // Process id 0 means the calling thread, and version 3 uses two 32-bit words per set. The
    // current sets are read first so that the other capabilities survive the write.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    // A failure here needs no report: the caller probes the file afterwards and skips the test if
    // it still opens.
    if (::syscall(SYS_capget, &header, data) != 0) return;
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        // Capability numbers run across the words: 1 and 2 both fall in word 0, as bits 0x2 and
        // 0x4.
        data[cap / 32].effective &= ~(1u << (cap % 32));
    }
    ::syscall(SYS_capset, &header, data);
}

TEST(PictureLoaderTest, ShippedPhotographDecodesAsDjpegDoes) {
    TBitmap32 bitmap;
    int notifications = 0;
    bitmap.AddChangeObserver([&] { ++notifications; });
    LoadPictureFromFile(bitmap, test::Photograph());
    ASSERT_EQ(bitmap.Width(), 2560);
    ASSERT_EQ(bitmap.Height(), 1600);
    // The number of notifications during a load is left open; only their absence is an error.
    EXPECT_GE(notifications, 1);
    // MatchesReference also requires alpha 255 everywhere.
    EXPECT_TRUE(MatchesReference(bitmap, DecodeWithDjpeg(test::Photograph())));
}

TEST(PictureLoaderTest, DecoderIsChosenByExtension) {
    TempDir dir;
    // Upper case, the long form and mixed case must all reach the decoder.
    for (const char* name : {"upper.JPG", "long.jpeg", "mixed.JpEg"}) {
        fs::copy_file(Fixture("color.jpg"), dir.path() / name);
        TBitmap32 bitmap;
        EXPECT_NO_THROW(LoadPictureFromFile(bitmap, dir.path() / name)) << name;
        EXPECT_EQ(bitmap.Width(), 61) << name;
    }
    // The bytes are a valid JPEG, so only the name can cause the refusal.
    fs::copy_file(Fixture("color.jpg"), dir.path() / "image.png");
    TBitmap32 bitmap;
    try {
        LoadPictureFromFile(bitmap, dir.path() / "image.png");
        ADD_FAILURE() << "a .png file was loaded by the JPEG decoder";
    } catch (const EPictureError& e) {
        EXPECT_STREQ(e.what(), "Extension de fichier image inconnue (.png)");
    }
}

// The bad-file table: how image.jpg is made, then what the load must give.
enum class Make {
    kNothing,
    kUnreadable,
    kDirectory,
    kLockedForWriting,
    kBytes,
    kFixture,
    kSparseOverLimit  // one byte more than the loader takes, without using the disk
};
enum class Pixels {
    kUntouched,            // the bitmap as it was before the load: same size, same pixels
    kNone,                 // 0 x 0
    kAsDjpeg,              // exactly what djpeg -rgb -dct int gives, alpha 255
    kCloseToColorFixture,  // the four-component files: near the colour original
    kOpaqueBlack,          // the header's size, nothing decoded
};

// One row of the table. For kUntouched rows the size is the 2 x 2 the test starts with, not one
// from the file.
struct BadFileCase {
    const char* name;
    Make make;
    std::string content;  // fixture name or the file's bytes
    // Empty for a successful load; "<path>" stands for the file's full path.
    std::string message;
    std::int32_t width, height;
    Pixels pixels;
};

// GoogleTest finds this by name and prints the row's name instead of its raw bytes.
void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.name;
}

// Must stay above the table: both are built at run time in order of definition, and the table
// copies this text into its messages.
const std::string kPath = "<path>";

// Failures fall in two groups. Those found before the bitmap is sized leave it untouched at 2 x 2.
// Those found during decoding leave the header's 61 x 37 in opaque black. Truncated or corrupt
// scan data is no failure: the message is empty and the pixels equal djpeg's.
const BadFileCase kBadFiles[] = {
    {"MissingFile", Make::kNothing, "", OpenFailure(kPath, "No such file or directory"), 2, 2,
     Pixels::kUntouched},
    {"UnreadableFile", Make::kUnreadable, "color.jpg", OpenFailure(kPath, "Permission denied"), 2,
     2, Pixels::kUntouched},
    {"DirectoryNamedImageJpg", Make::kDirectory, "", OpenFailure(kPath, "Is a directory"), 2, 2,
     Pixels::kUntouched},
    {"LockedForWritingElsewhere", Make::kLockedForWriting, "color.jpg",
     OpenFailure(kPath, "Resource temporarily unavailable"), 2, 2, Pixels::kUntouched},
    {"ZeroBytes", Make::kBytes, "", "", 0, 0, Pixels::kNone},
    {"TextFile", Make::kBytes, "This is not a picture.\n", JpegFailure(JERR_NO_SOI), 2, 2,
     Pixels::kUntouched},
    {"TruncatedInsideHeader", Make::kFixture, "truncated-header.jpg", JpegFailure(JERR_SOF_NO_SOS),
     2, 2, Pixels::kUntouched},
    {"TruncatedInsideScan", Make::kFixture, "truncated-scan.jpg", "", 61, 37, Pixels::kAsDjpeg},
    {"TruncatedJustBeforeEnd", Make::kFixture, "truncated-end.jpg", "", 61, 37, Pixels::kAsDjpeg},
    {"CorruptEntropyCodedData", Make::kFixture, "corrupt-scan.jpg", "", 61, 37, Pixels::kAsDjpeg},
    {"ScanNamesUndefinedHuffmanTable", Make::kFixture, "undefined-huffman.jpg",
     JpegFailure(JERR_NO_HUFF_TABLE), 61, 37, Pixels::kOpaqueBlack},
    {"Grayscale", Make::kFixture, "grayscale.jpg", "", 61, 37, Pixels::kAsDjpeg},
    {"Cmyk", Make::kFixture, "cmyk.jpg", "", 61, 37, Pixels::kCloseToColorFixture},
    {"Ycck", Make::kFixture, "ycck.jpg", "", 61, 37, Pixels::kCloseToColorFixture},
    {"Progressive", Make::kFixture, "progressive.jpg", "", 61, 37, Pixels::kAsDjpeg},
    {"ProgressiveWithTooManyScans", Make::kFixture, "too-many-scans.jpg",
     "Trop de passes dans l'image JPEG (plus de 100)", 61, 37, Pixels::kOpaqueBlack},
    {"ArithmeticCoded", Make::kFixture, "arithmetic.jpg", "", 61, 37, Pixels::kAsDjpeg},
    {"TwelveBit", Make::kFixture, "twelve-bit.jpg", JpegFailure(JERR_BAD_PRECISION), 2, 2,
     Pixels::kUntouched},
    {"OnePixel", Make::kFixture, "one-pixel.jpg", "", 1, 1, Pixels::kAsDjpeg},
    {"FileOverOneGiB", Make::kSparseOverLimit, "",
     "Fichier image trop volumineux \"" + kPath + "\" (1073741825 octets)", 2, 2,
     Pixels::kUntouched},
    {"HeaderClaims65500x65500", Make::kFixture, "claims-65500x65500.jpg",
     "Image trop grande (65500x65500 pixels ; limite 250000000 pixels)", 2, 2, Pixels::kUntouched},
};

class BadFileTest : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadFileTest, GivesItsOutcome) {
    const BadFileCase& c = GetParam();
    const TempDir dir;
    const fs::path file = dir.path() / "image.jpg";
    // Stays empty unless the row needs a lock, so the close below runs only for a descriptor
    // opened here.
    std::optional<int> lockHolder;
    switch (c.make) {
        case Make::kNothing:
            break;
        case Make::kDirectory:
            fs::create_directory(file);
            break;
        case Make::kBytes:
            test::WriteFile(file, c.content);
            break;
        case Make::kSparseOverLimit:
            test::WriteFile(file, "");
            // Growing an empty file leaves a hole, so its length is 1073741825 bytes with hardly a
            // block in use.
            fs::resize_file(file, kMaxPictureFileBytes + 1);
            break;
        case Make::kFixture:
        case Make::kUnreadable:
        case Make::kLockedForWriting:
            fs::copy_file(Fixture(c.content), file);
            break;
    }
    // Done only after the copy, which has to be able to write the file.
    if (c.make == Make::kUnreadable) fs::permissions(file, fs::perms::none);
    if (c.make == Make::kLockedForWriting) {
        // Another open of the file, holding it the way a writer would.
        lockHolder = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(*lockHolder, 0);
        // flock belongs to this open of the file and not to the process, so another open in the
        // same process still meets the lock.
        ASSERT_EQ(::flock(*lockHolder, LOCK_EX | LOCK_NB), 0);
    }

    // A 2 x 2 bitmap that shows whether the load touched it at all.
    TBitmap32 bitmap;
    // The observer is added after this setup, so only the load's notifications are counted.
    bitmap.Resize(2, 2);
    std::fill(bitmap.Pixels().begin(), bitmap.Pixels().end(), TColor32{0x12345678u});
    int notifications = 0;
    std::vector<TColor32> atLastNotification;
    bitmap.AddChangeObserver([&] {
        ++notifications;
        // Keeps the pixels as an observer last saw them, to show whether any changed after the
        // final notification.
        atLastNotification.assign(bitmap.Pixels().begin(), bitmap.Pixels().end());
    });

    std::string message;
    bool stillReadable = false;
    // Optional so that the watch can end before the test ends; built in place because it cannot be
    // copied.
    std::optional<test::LargestRequest> largestRequest(std::in_place);
    // The dropped capabilities end with this thread, so later tests keep theirs. Exceptions must
    // be caught inside, as one leaving a thread ends the program.
    std::thread loader([&] {
        if (c.make == Make::kUnreadable) {
            DropFileReadOverrideInThisThread();
            // Asks the system rather than assuming that the mode now bites; the load is not tried
            // if the file opens.
            const int probe = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            stillReadable = probe >= 0;
            if (probe >= 0) ::close(probe);
            if (stillReadable) return;
        }
        try {
            LoadPictureFromFile(bitmap, file);
        } catch (const std::exception& e) {
            message = e.what();
        }
    });
    // After the join the plain variables written by the thread can be read without a lock.
    loader.join();
    // Read before the checks below make vectors and decode reference pictures of their own.
    const std::size_t largest = largestRequest->Bytes();
    largestRequest.reset();
    // Closing releases the lock. It comes before the skip, which returns from the test.
    if (lockHolder) ::close(*lockHolder);
    if (stillReadable) GTEST_SKIP() << "mode 000 does not keep this process from reading";

    std::string expectedMessage = c.message;
    if (const auto at = expectedMessage.find(kPath); at != std::string::npos) {
        expectedMessage.replace(at, kPath.size(), file.string());
    }
    EXPECT_EQ(message, expectedMessage);
    EXPECT_EQ(bitmap.Width(), c.width);
    EXPECT_EQ(bitmap.Height(), c.height);
    // Nothing in the table is allocated for at its claimed size: the fixtures are small, and
    // what claims more is refused first.
    EXPECT_LT(largest, std::size_t{1} << 20);

    const std::vector<TColor32> pixels(bitmap.Pixels().begin(), bitmap.Pixels().end());
    switch (c.pixels) {
        case Pixels::kUntouched:
            EXPECT_EQ(notifications, 0);
            EXPECT_EQ(pixels, std::vector<TColor32>(4, 0x12345678u));
            break;
        case Pixels::kNone:
            EXPECT_GE(notifications, 1);
            break;
        case Pixels::kAsDjpeg:
            EXPECT_TRUE(MatchesReference(bitmap, DecodeWithDjpeg(Fixture(c.content))));
            EXPECT_EQ(atLastNotification, pixels) << "the last notification came too early";
            break;
        case Pixels::kCloseToColorFixture: {
            EXPECT_EQ(atLastNotification, pixels) << "the last notification came too early";
            // Checked here because MeanAbsoluteDifference looks at the colours only.
            for (const TColor32 p : pixels) ASSERT_EQ(AlphaOf(p), 255);
            // Lossy twice over (ImageMagick's CMYK, then our conversion back); an inverted
            // or swapped conversion is off by far more.
            const test::RgbImage color = DecodeWithDjpeg(Fixture("color.jpg"));
            EXPECT_LT(test::MeanAbsoluteDifference(bitmap, color), 6.0);
            break;
        }
        case Pixels::kOpaqueBlack:
            EXPECT_GE(notifications, 1);
            // 61 x 37 gives 2257 pixels, each with alpha 255 and no colour.
            EXPECT_EQ(pixels, std::vector<TColor32>(pixels.size(), 0xFF000000u));
            break;
    }
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, BadFileTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
