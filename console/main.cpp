// orvane-convolution-console: the window's runs without a window. See --help.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/Compare.h"
#include "console/ConsoleBenchmark.h"
#include "console/SavedRun.h"
#include "convolution/dispatch/Threads.h"
#include "convolution/dispatch/Variants.h"
#include "platform/AtomicFile.h"
#include "platform/Crc32.h"
#include "platform/ErrorText.h"
#include "platform/Errors.h"
#include "platform/ExecutableFolder.h"
#include "platform/PictureLoader.h"
#include "platform/Tick.h"
#include "runs/BenchmarkRuns.h"

namespace {

using namespace orvane;
using namespace orvane::console;
using Clock = std::chrono::steady_clock;

// Reports on standard error only once a run has taken a second, then once a second: short
// runs stay silent.
class Progress {
  public:
    explicit Progress(bool terminal) : terminal_(terminal) {}

    void Start(std::string_view label, std::size_t index, std::size_t count) {
        label_ = label;
        index_ = index;
        count_ = count;
        start_ = last_ = Clock::now();
        shown_ = false;
    }

    void Update(std::uint32_t done, std::uint32_t total) {
        const Clock::time_point now = Clock::now();
        if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::seconds(1)) return;
        last_ = now;
        shown_ = true;
        std::fprintf(stderr, "%s[%zu/%zu] %.*s %u/%u calls%s", terminal_ ? "\r\033[K" : "", index_,
                     count_, static_cast<int>(label_.size()), label_.data(), done, total,
                     terminal_ ? "" : "\n");
        std::fflush(stderr);
    }

    void Finish() {
        if (shown_ && terminal_) std::fputs("\r\033[K", stderr);
    }

  private:
    bool terminal_;
    std::string_view label_;
    std::size_t index_ = 0;
    std::size_t count_ = 0;
    Clock::time_point start_;
    Clock::time_point last_;
    bool shown_ = false;
};

// The window's loop from the run table, with its per-call times kept for the table and the
// JSON, and the progress shown between calls.
TRunResult Measure(const TBenchmarkRun& run, const TVariantTable& table, TBitmap32& destination,
                   TBitmap32List& sources, std::uint32_t repetitions, Progress& progress) {
    TRunResult result;
    result.run = &run;
    result.callNs.reserve(repetitions);
    const TRunOptions options{
        .repetitions = repetitions,
        .observer =
            [&](std::int64_t callNs, std::uint32_t done) {
                result.callNs.push_back(callNs);
                progress.Update(done, repetitions);
            },
    };
    // Some routines leave the border unwritten (the fixed MMX filter): cleared as a new bitmap
    // is, what they leave there, and so output_crc32, does not depend on the runs before.
    std::ranges::fill(destination.Pixels(), TColor32{0});
    result.averageMs = RunBenchmark(run, destination, sources, GetTickCount, table, options);
    result.outputCrc32 = Crc32OfPixels(destination.Pixels());
    return result;
}

std::string FormText(const TRunForm& form) {
    if (form.vectorBits == 0) return form.form;
    return form.form + ", " + std::to_string(form.vectorBits) + "-bit";
}

void PrintTable(const std::vector<TRunResult>& results, const TBitmap32& source,
                const TConvolutionForm& ran, std::int32_t threads, bool explain) {
    // The route is a last column, after the form padded to its widest, so that without
    // --explain the table is the one scripts already read.
    std::printf(
        "\nRun                Button   Median us      Min us    Mpix/s  Routine                "
        "%s\n",
        explain ? "Form                      Route" : "Form");
    for (const TRunResult& result : results) {
        const double median = MedianMicroseconds(result.callNs);
        const TRunForm form = FormOfRun(*result.run, ran);
        std::printf("%-18.*s %6d %11.1f %11.1f %9.1f  %-22s ",
                    static_cast<int>(result.run->label.size()), result.run->label.data(),
                    result.run->button, median, MinimumMicroseconds(result.callNs),
                    MegapixelsPerSecond(source, median), form.routine.c_str());
        if (explain) {
            std::printf(
                "%-25s %s\n", FormText(form).c_str(),
                RouteOfRun(*result.run, ran, source.Width(), source.Height()).describe.c_str());
        } else {
            std::printf("%s\n", FormText(form).c_str());
        }
    }
    std::printf(
        "\nForm selected: %s; %zu calls per run on %d thread%s; times per call, copy not "
        "included.\n",
        ConvolutionFormName(ran).c_str(),
        results.empty() ? std::size_t{0} : results.front().callNs.size(), threads,
        threads == 1 ? "" : "s");
    if (explain) {
        std::printf("Routes at the image's size, %dx%d; classic: a routine called directly.\n",
                    source.Width(), source.Height());
    }
}

void PrintLine(const std::string& line, bool json) {
    if (json) return;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// A file --compare cannot read: one message, status 2, nothing on standard output.
std::optional<TSavedRun> Load(const std::filesystem::path& path) {
    try {
        return LoadSavedRun(path);
    } catch (const ESavedRunError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return std::nullopt;
    }
}

int PrintComparison(const TSavedRun& baseline, const TSavedRun& contender,
                    std::string_view baselineName, std::string_view contenderName,
                    const TConsoleOptions& options) {
    const TComparison comparison = CompareSavedRuns(baseline, contender);
    std::fputs(ComparisonText(comparison, baselineName, contenderName, options.failAbove).c_str(),
               stdout);
    return ComparisonStatus(comparison, options.failAbove);
}

// Like with like: the baseline's runs, in its order, its repetitions and its thread count, unless
// given. A label this program does not know stays in the report as a run on one side.
void FollowBaseline(TConsoleOptions& options, const TSavedRun& baseline) {
    if (options.buttons.empty()) {
        for (const TSavedRunResult& run : baseline.runs) {
            try {
                options.buttons.push_back(ButtonForRunName(run.label));
            } catch (const EUsageError&) {
            }
        }
    }
    if (!options.repetitionsGiven && baseline.repetitions > 0) {
        options.repetitions = baseline.repetitions;
    }
    if (!options.threadsGiven && baseline.threads > 0) {
        options.threads =
            static_cast<std::int32_t>(std::min<std::uint32_t>(baseline.threads, kMostThreads));
    }
}

// Found before the runs rather than after them: a folder that is not there, or a file name
// that is a folder.
std::string SaveProblem(const std::filesystem::path& save) {
    const std::filesystem::path folder = save.has_parent_path() ? save.parent_path() : ".";
    std::error_code error;
    if (std::filesystem::is_directory(save, error)) return save.string() + ": is a directory";
    if (!std::filesystem::is_directory(folder, error)) {
        return save.string() + ": there is no folder " + folder.string();
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view program = argc > 0 ? argv[0] : "orvane-convolution-console";
    TConsoleOptions options;
    try {
        options = ParseConsoleOptions(
            std::vector<std::string_view>(argv + std::min(argc, 1), argv + argc));
    } catch (const EUsageError& error) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", program.data(), error.what(),
                     program.data());
        return 2;
    }
    if (options.help) {
        std::fputs(HelpText(program).c_str(), stdout);
        return 0;
    }
    // Every file is read before anything runs or prints.
    std::vector<TSavedRun> saved;
    for (const std::filesystem::path& path : options.compare) {
        std::optional<TSavedRun> run = Load(path);
        if (!run) return 2;
        saved.push_back(std::move(*run));
    }
    if (saved.size() == 2) {
        return PrintComparison(saved[0], saved[1], options.compare[0].string(),
                               options.compare[1].string(), options);
    }
    if (saved.size() == 1) FollowBaseline(options, saved[0]);
    // The count each call runs with: "all" is this process's cores.
    const std::int32_t threads =
        options.threads == kAllThreads ? AvailableThreads() : options.threads;
    if (!options.save.empty()) {
        if (const std::string problem = SaveProblem(options.save); !problem.empty()) {
            std::fprintf(stderr, "%s: --save %s\n", program.data(), problem.c_str());
            return 2;
        }
    }
    // A forced form runs on a table of its own; the program's is never rewritten.
    const TConvolutionForm ran = options.form.value_or(ProgramForm());
    const TVariantTable table = options.form ? BuildVariantTable(ran) : VariantTable;

    const std::filesystem::path path =
        options.image.empty() ? ExecutableFolder() / "image.jpg" : options.image;
    TBitmap32List sources;
    TBitmap32 destination;
    std::vector<std::string> lines;
    std::vector<TRunResult> results;
    try {
        LoadPictureFromFile(sources.Bitmap(0), path);
        const TBitmap32& source = sources.Bitmap(0);
        lines.push_back("Image(" + std::to_string(source.Width()) + "x" +
                        std::to_string(source.Height()) + ")");
        PrintLine(lines.back(), options.json);

        std::vector<const TBenchmarkRun*> runs;
        if (options.buttons.empty()) {
            for (const TBenchmarkRun& run : BenchmarkRuns()) runs.push_back(&run);
        } else {
            for (const int button : options.buttons) runs.push_back(&BenchmarkRunForButton(button));
        }
        Progress progress(::isatty(STDERR_FILENO) != 0);
        const TThreadScope threadScope(options.threads);
        for (std::size_t i = 0; i < runs.size(); ++i) {
            progress.Start(runs[i]->label, i + 1, runs.size());
            results.push_back(
                Measure(*runs[i], table, destination, sources, options.repetitions, progress));
            progress.Finish();
            lines.push_back(ResultLine(runs[i]->label, results.back().averageMs));
            PrintLine(lines.back(), options.json);
        }
    } catch (...) {
        std::fprintf(stderr, "%s\n",
                     text::ErrorBoxText(text::ErrorMessage(std::current_exception())).c_str());
        return 1;
    }
    const TSavedRun run = RecordRun(path, sources.Bitmap(0), lines, results, options.repetitions,
                                    static_cast<std::uint32_t>(threads), ran);
    int status = 0;
    if (!saved.empty()) {
        status = PrintComparison(saved[0], run, options.compare[0].string(), "this run", options);
    } else if (options.json) {
        std::fputs(SavedRunJson(run).c_str(), stdout);
    } else {
        PrintTable(results, sources.Bitmap(0), ran, threads, options.explain);
    }
    if (!options.save.empty()) {
        // After the results are out: a run that cannot be saved is still reported.
        try {
            WriteFileAtomically(options.save, SavedRunJson(run));
        } catch (const EFileError& error) {
            std::fflush(stdout);
            std::fprintf(stderr, "%s: --save %s\n", program.data(), error.what());
            return 1;
        }
    }
    return status;
}
