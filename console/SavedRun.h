// A run of the console benchmark as a document: what --json prints and --save writes, and what
// --compare reads back. It says where the run came from (program, build, machine, image) and
// keeps every repetition, so that two runs can be compared long after, on other machines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/ConsoleBenchmark.h"
#include "console/Machine.h"

namespace orvane::console {

inline constexpr std::string_view kSavedRunProgram = "orvane-convolution-console";
// Raise it when a field's meaning changes or a field compare needs is added; readers refuse
// other versions by name rather than misread them.
inline constexpr std::int64_t kSavedRunVersion = 1;

// A document that cannot be read as a saved run. what() is the whole message: the file, then
// what is wrong with it.
class ESavedRunError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TSavedImage {
    std::string path;
    std::string name;  // the file name, without its folder
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t crc32 = 0;  // of the pixels as loaded, as output_crc32
};

struct TSavedRunResult {
    int button = 0;
    std::string label;  // "Scanline=": what runs are matched by
    std::string caption;
    std::string group;
    std::string line;  // the window's result line
    std::uint32_t averageMs = 0;
    std::vector<double> repetitionsUs;  // every call, in the order run
    double medianUs = 0.0;
    double minUs = 0.0;
    double meanUs = 0.0;
    double deviationUs = 0.0;
    double megapixelsPerSecond = 0.0;
    std::string routine;
    std::string form;  // "packed/avx2", "plain/scalar", "packed/fixed"
    int vectorBits = 0;
    TRunRoute route;
    // CRC-32 of the destination's pixels after the last call (platform/Crc32.h): the same on
    // every machine and form of one kind for one image, so a difference is a fault.
    std::uint32_t outputCrc32 = 0;
};

struct TSavedRun {
    TBuildInfo build;
    TMachineInfo machine;
    std::string date;  // UTC, ISO 8601: "2024-05-01T12:34:56Z"
    TSavedImage image;
    std::string form;    // ConvolutionFormName: "packed/avx2 + plain/avx2"
    std::string packed;  // the packed half's target; empty when every slot is plain
    std::string plain;
    std::uint32_t threads = 1;
    std::uint32_t repetitions = 0;
    std::vector<std::string> lines;  // what the window's results list would show
    std::vector<TSavedRunResult> runs;
};

// The document of a run just measured, on this machine and build, dated now.
TSavedRun RecordRun(const std::filesystem::path& imagePath, const TBitmap32& source,
                    const std::vector<std::string>& lines, const std::vector<TRunResult>& results,
                    std::uint32_t repetitions, std::uint32_t threads, const TConvolutionForm& form);

// Rounds to whole nanoseconds, so that the document shows no binary fractions.
double RoundedMicroseconds(double microseconds);

std::string SavedRunJson(const TSavedRun& run);
// Throws ESavedRunError whose message says what is wrong, without a file name.
TSavedRun ParseSavedRun(std::string_view text);
// Throws ESavedRunError whose message starts with the path.
TSavedRun LoadSavedRun(const std::filesystem::path& path);

}  // namespace orvane::console
