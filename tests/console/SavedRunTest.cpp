/*
 * Writes a TSavedRun with SavedRunJson, reads it back with ParseSavedRun and compares the two
 * records. Both tests start from the record Example builds; the second swaps in a path that cannot
 * survive unchanged and checks what replaces it.
 */
#include <gtest/gtest.h>

#include <string>

#include "console/SavedRun.h"

namespace orvane::console {
namespace {

// The values are picked to strain the format: quotes inside the model name, letters outside ASCII,
// and checksums above INT32_MAX, which a reader going through a signed 32-bit integer would not
// return intact.
TSavedRun Example() {
    TSavedRun run;
    run.build = {"1.0", "v1.0-3-gabcdef0-dirty", "Release", "GCC 12.2.0", {"sanitizers"}};
    run.machine = {"Intel(R) Xeon(R) \"Gold\" 6148", {"ssse3", "avx2"},      "x86_64", 40, 4,
                   "Debian GNU/Linux 12 (bookworm)", "Linux 6.1.0-18-amd64", "büro"};
    run.date = "2024-05-01T12:34:56Z";
    run.image = {"/tmp/pictures/été.jpg", "été.jpg", 2560, 1600, 0xFFFFFFFFu};
    run.form = "packed/avx2 + plain/avx2";
    run.packed = "packed/avx2";
    run.plain = "plain/avx2";
    run.threads = 3;
    run.repetitions = 3;
    run.lines = {"Image(2560x1600)", "5x5 Blur=12ms"};
    TSavedRunResult result;
    result.button = 8;
    result.label = "5x5 Blur=";
    // 12500.001 has no exact binary form, so it compares equal after reading only if enough digits
    // were written. The median below is the middle of the three once sorted: 11999.5, 12000.125,
    // 12500.001.
    result.repetitionsUs = {12000.125, 11999.5, 12500.001};
    result.medianUs = 12000.125;
    result.form = "packed/avx2";
    result.vectorBits = 256;
    result.route = {"row-sum-ring", "Convolve5x5ShiftProc", "packed/avx2", "row-sum-ring; x"};
    result.outputCrc32 = 0x80000001u;
    run.runs = {result, result};
    // The two results are otherwise copies, so the label alone shows that their order is kept.
    run.runs[1].label = "MMX=";
    return run;
}

// What compare reads back is what was written: every field it uses, at the extremes of their
// types, with text that needs escaping.
TEST(SavedRun, ReadsBackWhatItWrites) {
    const TSavedRun written = Example();
    const TSavedRun read = ParseSavedRun(SavedRunJson(written));
    EXPECT_EQ(read.build, written.build);
    EXPECT_EQ(read.machine, written.machine);
    EXPECT_EQ(read.date, written.date);
    EXPECT_EQ(read.image.name, written.image.name);
    EXPECT_EQ(read.image.path, written.image.path);
    EXPECT_EQ(read.image.width, 2560);
    EXPECT_EQ(read.image.crc32, 0xFFFFFFFFu);
    EXPECT_EQ(read.form, written.form);
    EXPECT_EQ(read.threads, 3u);
    EXPECT_EQ(read.repetitions, 3u);
    ASSERT_EQ(read.runs.size(), 2u);
    const TSavedRunResult& run = read.runs[0];
    EXPECT_EQ(run.label, "5x5 Blur=");
    EXPECT_EQ(run.repetitionsUs, written.runs[0].repetitionsUs);
    EXPECT_EQ(run.medianUs, 12000.125);
    // Example leaves minUs unset; 11999.5 is the smallest of repetitionsUs, so it is derived on
    // the way through.
    EXPECT_EQ(run.minUs, 11999.5);
    EXPECT_EQ(run.form, "packed/avx2");
    EXPECT_EQ(run.vectorBits, 256);
    EXPECT_EQ(run.outputCrc32, 0x80000001u);
    EXPECT_EQ(read.runs[1].label, "MMX=");
}

// A file name on Linux is any bytes; the document stays JSON and readable.
TEST(SavedRun, WritesAPathThatIsNotUtf8) {
    TSavedRun run = Example();
    // Neither 0xFF nor 0xFE can occur in UTF-8.
    run.image.path = "/tmp/\xff\xfe.jpg";
    const TSavedRun read = ParseSavedRun(SavedRunJson(run));
    EXPECT_EQ(read.image.path, "/tmp/\xEF\xBF\xBD\xEF\xBF\xBD.jpg");  // U+FFFD each
}

}  // namespace
}  // namespace orvane::console
