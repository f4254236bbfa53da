// orvane-convolution-console: the window's runs without a window. See --help.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/ConsoleBenchmark.h"
#include "convolution/dispatch/Threads.h"
#include "convolution/dispatch/Variants.h"
#include "platform/ErrorText.h"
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
    result.averageMs = RunBenchmark(run, destination, sources, GetTickCount, table, options);
    return result;
}

double MegapixelsPerSecond(const TBitmap32& source, double microseconds) {
    if (microseconds <= 0.0) return 0.0;
    return static_cast<double>(source.Width()) * static_cast<double>(source.Height()) /
           microseconds;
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
            std::printf("%-25s %s\n", FormText(form).c_str(),
                        RouteOfRun(*result.run, ran, source.Width()).describe.c_str());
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
        std::printf("Routes at the image's width, %d; classic: a routine called directly.\n",
                    source.Width());
    }
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string JsonNumber(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

void PrintJson(const std::filesystem::path& path, const TBitmap32& source,
               const std::vector<std::string>& lines, const std::vector<TRunResult>& results,
               std::uint32_t repetitions, std::int32_t threads, const TConvolutionForm& ran) {
    std::string out = "{\n";
    out += "  \"image\": {\"path\": " + JsonString(path.string()) +
           ", \"width\": " + std::to_string(source.Width()) +
           ", \"height\": " + std::to_string(source.Height()) + "},\n";
    out += "  \"form\": " + JsonString(ConvolutionFormName(ran)) + ",\n";
    out += "  \"packed\": " +
           (ran.kind == TFormKind::kPacked ? JsonString(TargetName(ran.Packed())) : "null") +
           ", \"plain\": " + JsonString(TargetName(ran.Plain())) + ",\n";
    out += "  \"repetitions\": " + std::to_string(repetitions) + ",\n";
    out += "  \"threads\": " + std::to_string(threads) + ",\n";
    out += "  \"lines\": [";
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? ", " : "") + JsonString(lines[i]);
    out += "],\n  \"runs\": [";
    for (std::size_t i = 0; i < results.size(); ++i) {
        const TRunResult& r = results[i];
        const double median = MedianMicroseconds(r.callNs);
        const TRunForm form = FormOfRun(*r.run, ran);
        out += i ? ",\n    {" : "\n    {";
        out += "\"button\": " + std::to_string(r.run->button);
        out += ", \"label\": " + JsonString(r.run->label);
        out += ", \"caption\": " + JsonString(r.run->caption);
        out += ", \"group\": " + JsonString(r.run->group);
        out += ", \"line\": " + JsonString(ResultLine(r.run->label, r.averageMs));
        out += ", \"average_ms\": " + std::to_string(r.averageMs);
        out += ", \"median_us\": " + JsonNumber(median);
        out += ", \"min_us\": " + JsonNumber(MinimumMicroseconds(r.callNs));
        out += ", \"megapixels_per_second\": " + JsonNumber(MegapixelsPerSecond(source, median));
        out += ", \"routine\": " + JsonString(form.routine);
        out += ", \"form\": " + JsonString(form.form);
        out += ", \"vector_bits\": " + std::to_string(form.vectorBits);
        const TRunRoute route = RouteOfRun(*r.run, ran, source.Width());
        const auto orNull = [](const std::string& text) {
            return text.empty() ? std::string("null") : JsonString(text);
        };
        out += ", \"route\": {\"name\": " + JsonString(route.name) +
               ", \"slot\": " + orNull(route.slot) + ", \"target\": " + orNull(route.target) +
               ", \"describe\": " + JsonString(route.describe) + "}}";
    }
    out += results.empty() ? "]\n}\n" : "\n  ]\n}\n";
    std::fputs(out.c_str(), stdout);
}

void PrintLine(const std::string& line, bool json) {
    if (json) return;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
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
    // The count each call ran with: "all" is this process's cores.
    const std::int32_t threads =
        options.threads == kAllThreads ? AvailableThreads() : options.threads;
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
    if (options.json) {
        PrintJson(path, sources.Bitmap(0), lines, results, options.repetitions, threads, ran);
    } else {
        PrintTable(results, sources.Bitmap(0), ran, threads, options.explain);
    }
    return 0;
}
