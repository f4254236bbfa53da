// The console benchmark: the window's twelve runs, from its own run table, for machines
// without a display and for scripts. It prints the lines the window's results list shows,
// then what the millisecond tick cannot give: per-call times measured with a steady clock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "convolution/dispatch/Variants.h"
#include "runs/BenchmarkRuns.h"

namespace orvane::console {

// A command line that cannot be followed; main prints it with a pointer to --help.
class EUsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct TConsoleOptions {
    std::uint32_t repetitions = kBenchmarkRepetitions;
    bool repetitionsGiven = false;  // else a comparison with a run now takes the baseline's
    std::vector<int> buttons;       // in the order given; empty: all twelve in the window's order
    std::optional<TConvolutionForm> form;  // empty: the program's start-up form
    // The library's threads for each call (kAllThreads: every core); 1 times what the window
    // times.
    std::int32_t threads = 1;
    bool threadsGiven = false;  // else a comparison with a run now takes the baseline's
    bool json = false;
    bool explain = false;  // the table gets a column with each call's route
    bool help = false;
    std::filesystem::path image;  // empty: "image.jpg" beside the executable
    std::filesystem::path save;   // empty: the run is not saved
    // One saved run: the baseline a run now is compared with. Two: compared, nothing run.
    std::vector<std::filesystem::path> compare;
    std::optional<double> failAbove;  // exit 1 for a run slower than this by a real difference
};

// Throws EUsageError.
TConsoleOptions ParseConsoleOptions(const std::vector<std::string_view>& arguments);
std::string HelpText(std::string_view program);

// The run of a button number ("7") or a label with or without its "=" ("Scanline",
// "new MMX/PiwelPtr="); throws EUsageError for anything else.
int ButtonForRunName(std::string_view name);

struct TRunResult {
    const TBenchmarkRun* run = nullptr;
    std::uint32_t averageMs = 0;       // the window's figure: truncating average of the ticks
    std::vector<std::int64_t> callNs;  // one steady-clock duration per call
    std::uint32_t outputCrc32 = 0;     // of the destination's pixels after the last call
};

double MedianMicroseconds(const std::vector<std::int64_t>& callNs);
double MinimumMicroseconds(const std::vector<std::int64_t>& callNs);
double MegapixelsPerSecond(const TBitmap32& source, double microseconds);

// What a run runs under a form's table.
struct TRunForm {
    std::string routine;  // "Convolve3x3UnitMMX", "ConvolvePixelPtr", ...
    std::string form;     // "packed/avx512", "plain/scalar", "packed/fixed"
    int vectorBits = 0;   // 0 without vectors
};
TRunForm FormOfRun(const TBenchmarkRun& run, const TConvolutionForm& form);

// The route a run's call takes under a form's table on an image of that size (its width picks
// the body, its size whether the output streams). The runs that call a routine directly have no
// plan: they are all "classic", without slot or target.
inline constexpr std::string_view kClassicRoute = "classic";
struct TRunRoute {
    std::string name;      // plan::RouteName: "row-sum-ring", "scalar", ... or "classic"
    std::string slot;      // "Convolve5x5UnitProc"; empty for classic
    std::string target;    // TargetName of the slot's target; empty for classic
    std::string describe;  // plan::Describe: the name and its parameters; "classic"
};
TRunRoute RouteOfRun(const TBenchmarkRun& run, const TConvolutionForm& form,
                     std::int32_t imageWidth, std::int32_t imageHeight);

}  // namespace orvane::console
