/*
 * Turns a command line into checked options, writes the help text, and works out the times, form
 * and route reported for a run. Parsing is one pass from left to right that throws EUsageError at
 * the first argument it cannot follow, then checks on combinations once everything has been read.
 * Run names are looked up in the same run table that the help text lists. The figures come from
 * the per-call nanoseconds of a finished run, while form and route are derived from the run's
 * table entry and the chosen form, without running anything. Nothing here keeps state between
 * calls.
 */
#include "console/ConsoleBenchmark.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <new>

#include "convolution/dispatch/Caches.h"
#include "convolution/dispatch/Routes.h"
#include "convolution/dispatch/Threads.h"
#include "convolution/plan/Plan.h"

namespace orvane::console {
namespace {

// Accepts the text only when the whole of it is a number. from_chars skips no blanks and takes no
// leading plus, and for an unsigned type no minus either, so " 5", "+5" and "5x" all fail. On "5x"
// value has already become 5 when false is returned, so callers must not use it after a failure.
template <class Number>
bool ParseNumber(std::string_view text, Number& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc{} && end == text.data() + text.size();
}

// Cuts at each comma and keeps empty items: "2,7" gives "2" and "7", while "2," gives "2" and an
// empty item that the caller must deal with. An empty list gives one empty item. The items are
// views into the caller's text and live only as long as it does.
std::vector<std::string_view> SplitList(std::string_view list) {
    std::vector<std::string_view> items;
    while (true) {
        const std::size_t comma = list.find(',');
        // Without a comma this takes all that is left, since substr cuts a count of npos down to
        // the rest.
        items.push_back(list.substr(0, comma));
        if (comma == std::string_view::npos) return items;
        list.remove_prefix(comma + 1);
    }
}

}  // namespace

// A name that parses as a number is looked up among the buttons only and never falls back to the
// labels. Anything else, including digits too large for 32 bits, is compared with the labels,
// where upper and lower case count as different.
int ButtonForRunName(std::string_view name) {
    std::uint32_t number = 0;
    if (ParseNumber(name, number)) {
        for (const TBenchmarkRun& run : BenchmarkRuns()) {
            if (static_cast<std::uint32_t>(run.button) == number) return run.button;
        }
        throw EUsageError("there is no run number " + std::string(name) + " (1 to 12)");
    }
    for (const TBenchmarkRun& run : BenchmarkRuns()) {
        std::string_view label = run.label;
        // The equals sign is optional only at the end of a label; the rest must match exactly,
        // with no prefixes or abbreviations.
        if (name == label || (label.ends_with('=') && name == label.substr(0, label.size() - 1))) {
            return run.button;
        }
    }
    throw EUsageError("there is no run labelled \"" + std::string(name) + "\"");
}

// The arguments may come in any order, and --help does not end the pass, so a bad argument after
// it still throws.
TConsoleOptions ParseConsoleOptions(const std::vector<std::string_view>& arguments) {
    TConsoleOptions options;
    bool imageGiven = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // A local copy, cut down to the option's name below; arguments[i] keeps the full text.
        std::string_view argument = arguments[i];
        // "--name=value" and "--name value" both work.
        std::optional<std::string_view> inlineValue;
        if (argument.starts_with("--")) {
            // The cut is at the first equals sign, so "--image=a=b.jpg" has the value "a=b.jpg".
            // An image given without an option is not cut at all, whatever its name contains.
            if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
                inlineValue = argument.substr(equals + 1);
                argument = argument.substr(0, equals);
            }
        }
        // Moves i past the value when it is a separate argument, so each option must call this
        // once and keep the result. The next argument is taken even if it starts with a dash: in
        // "--repetitions -1" the "-1" reaches the number check and is refused there with that
        // option's own message.
        const auto value = [&]() -> std::string_view {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= arguments.size()) {
                throw EUsageError("option " + std::string(argument) + " needs a value");
            }
            return arguments[++i];
        };
        // Refuses "--json=1" rather than dropping the value unnoticed.
        const auto noValue = [&] {
            if (inlineValue)
                throw EUsageError("option " + std::string(argument) + " takes no value");
        };

        if (argument == "--help" || argument == "-h") {
            noValue();
            options.help = true;
        } else if (argument == "--json") {
            noValue();
            options.json = true;
        } else if (argument == "--explain") {
            noValue();
            options.explain = true;
        } else if (argument == "--repetitions") {
            const std::string_view text = value();
            if (!ParseNumber(text, options.repetitions) || options.repetitions == 0) {
                throw EUsageError("--repetitions needs a whole number of at least 1, not \"" +
                                  std::string(text) + "\"");
            }
            // Kept apart from the number, because typing the default count would otherwise look
            // the same as leaving the option out.
            options.repetitionsGiven = true;
        } else if (argument == "--threads") {
            const std::string_view text = value();
            const std::optional<std::int32_t> threads = ParseThreadCount(text);
            if (!threads) {
                throw EUsageError(
                    "--threads needs a whole number from 1 to " + std::to_string(kMostThreads) +
                    ", or 0 or \"all\" for every core, not \"" + std::string(text) + "\"");
            }
            options.threads = *threads;
            options.threadsGiven = true;
        } else if (argument == "--runs") {
            // A second --runs replaces the first. Within one list, order and duplicates stay:
            // "2,2" leaves button 2 in the list twice.
            options.buttons.clear();
            for (const std::string_view item : SplitList(value())) {
                options.buttons.push_back(ButtonForRunName(item));
            }
        } else if (argument == "--form") {
            const std::string_view text = value();
            options.form = ParseConvolutionForm(text);
            if (!options.form) {
                throw EUsageError("\"" + std::string(text) +
                                  "\" is not a form this processor runs; choose from " +
                                  ConvolutionFormChoices());
            }
        } else if (argument == "--save") {
            const std::string_view text = value();
            // An empty path in the options means that nothing is saved, so an empty name would
            // silently switch saving off.
            if (text.empty()) throw EUsageError("--save needs a file name");
            options.save = std::filesystem::path(std::string(text));
        } else if (argument == "--compare") {
            // Assigning a new list drops the files of an earlier --compare, so the list never
            // holds more than two.
            options.compare = {std::filesystem::path(std::string(value()))};
            // A second saved run follows at once; an image for a run now comes with --image.
            if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("-")) {
                // At most one further argument is taken. In "--compare a b c" the third is read as
                // an image, which the check after the loop then refuses.
                options.compare.emplace_back(std::string(arguments[++i]));
            }
        } else if (argument == "--fail-above") {
            const std::string_view text = value();
            double ratio = 0.0;
            // from_chars also reads "inf" and "nan" as doubles. The negated comparison catches
            // NaN, for which ratio <= 0.0 would be false, and isfinite catches infinity.
            if (!ParseNumber(text, ratio) || !(ratio > 0.0) || !std::isfinite(ratio)) {
                throw EUsageError("--fail-above needs a ratio above 0, e.g. 1.1, not \"" +
                                  std::string(text) + "\"");
            }
            options.failAbove = ratio;
        } else if (argument == "--image") {
            options.image = std::filesystem::path(std::string(value()));
            imageGiven = true;
        } else if (argument.starts_with("-") && argument != "-") {
            // A file name that starts with a dash ends up here; --image takes such a name, as it
            // does not look at the first character.
            throw EUsageError("unknown option " + std::string(argument));
        } else {
            if (imageGiven) throw EUsageError("only one image can be given");
            options.image = std::filesystem::path(std::string(argument));
            imageGiven = true;
        }
    }
    // The combinations are checked only after the loop, because "--json --compare a" and
    // "--compare a --json" must give the same answer.
    if (options.compare.size() == 2) {
        // Picks one option to name in the message, the first in this order: with both --json and
        // --save given, it names --json.
        const char* measuring = options.form               ? "--form"
                                : !options.buttons.empty() ? "--runs"
                                : options.repetitionsGiven ? "--repetitions"
                                : imageGiven               ? "an image"
                                : options.explain          ? "--explain"
                                : options.json             ? "--json"
                                : !options.save.empty()    ? "--save"
                                                           : nullptr;
        if (measuring != nullptr) {
            throw EUsageError(std::string(measuring) +
                              " has no use when comparing two saved runs: nothing is run");
        }
    }
    // With a single baseline a run does take place, so --save, --runs, --form and an image remain
    // allowed.
    if (options.compare.size() == 1 && (options.json || options.explain)) {
        throw EUsageError(std::string(options.json ? "--json" : "--explain") +
                          " has no use with --compare, whose report replaces the table (--save "
                          "keeps the run)");
    }
    if (options.failAbove && options.compare.empty()) {
        throw EUsageError("--fail-above needs --compare");
    }
    return options;
}

// The options are fixed text, but the runs, the forms and the start-up form are filled in when it
// is called, so the text can differ between machines.
std::string HelpText(std::string_view program) {
    std::string text = "Usage: " + std::string(program) + " [options] [IMAGE]\n";
    text +=
        "\n"
        "Runs the benchmark's runs as the window does and prints the same lines its results\n"
        "list shows, then the median and minimum time per call in microseconds (steady\n"
        "clock), megapixels per second, and which routine ran, of which kind (packed\n"
        "16-bit lanes or plain 32-bit) on which vector width.\n"
        "\n"
        "IMAGE defaults to \"image.jpg\" in the folder of this program.\n"
        "\n"
        "Options:\n"
        "  --repetitions N  calls per run (default 100); the ms line averages over N\n"
        "  --runs LIST      comma-separated button numbers (1-12) or labels, e.g.\n"
        "                   --runs 2,\"5x5 Laplace\"; in the order given (default: all\n"
        "                   twelve in the window's order)\n"
        "  --form FORM      packed/WIDTH (the packed forms on that width), plain/WIDTH\n"
        "                   (every slot plain, on that width; plain/scalar: no vectors),\n"
        "                   or WIDTH for both halves (emulated or scalar: no vectors);\n"
        "                   lanes and plain mean the best width (default: the start-up\n"
        "                   form, which the ORVANE_FORM environment variable can force)\n"
        "  --threads N      threads for each call: a number, or all (or 0) for every\n"
        "                   core this process may use (default 1, as the window runs);\n"
        "                   the results are the same bits on any count\n"
        "  --image PATH     the image, as IMAGE\n"
        "  --explain        add a Route column to the table: the route each call takes\n"
        "                   on this image's width and its parameters, e.g. \"separable\n"
        "                   outer-ones; shift=4 bias=0\" (\"classic\": a routine called\n"
        "                   directly, without a route)\n"
        "  --json           print the saved run's JSON document (see --save) instead of\n"
        "                   the lines and the table\n"
        "  --save FILE      also write the run to FILE, replacing it whole or not at all:\n"
        "                   the program's version, revision, build type and compiler; the\n"
        "                   processor, its flags, cores, system, kernel and host name; the\n"
        "                   date; the image's name, size and pixels' CRC-32; the form and\n"
        "                   thread count; and per run its form, route, output's CRC-32\n"
        "                   (\"output_crc32\"), median, minimum, mean, deviation and every\n"
        "                   repetition in us\n"
        "  --compare BASELINE [NEW]\n"
        "                   compare with a run saved in BASELINE: a run now (by default\n"
        "                   the baseline's runs, repetitions and threads; an image with\n"
        "                   --image),\n"
        "                   or the run saved in NEW. Per run in both: both medians, the\n"
        "                   ratio new/baseline and whether the difference is real, by a\n"
        "                   Mann-Whitney U test on the repetitions (two-sided, p < 0.05,\n"
        "                   at least 8 a side). Says what differs between the two (image,\n"
        "                   form, threads, machine, build) and calls a run whose output\n"
        "                   differs on the same image and kind of form a fault\n"
        "  --fail-above RATIO\n"
        "                   with --compare: exit 1 when a run's new median is above RATIO\n"
        "                   times the baseline's and the difference is real, e.g. 1.1\n"
        "  --help           print this text\n"
        "\n"
        "Runs:";
    for (const TBenchmarkRun& run : BenchmarkRuns()) {
        // Number and blanks together take four columns, so the labels of buttons 1 to 12 line up.
        text.append("\n  ")
            .append(std::to_string(run.button))
            .append(run.button < 10 ? "   " : "  ");
        // Pads labels to 20 columns and leaves at least one blank: 8 characters get 12 blanks, 25
        // characters get 1. Without the cap at 19 the unsigned subtraction would wrap for a label
        // longer than 20.
        text.append(run.label).append(20 - std::min<std::size_t>(19, run.label.size()), ' ');
        text.append("\"").append(run.caption).append("\" (").append(run.group).append(")");
    }
    text.append("\n\nThis processor runs the forms: ")
        .append(ConvolutionFormChoices())
        .append(".\n");
    text.append("Start-up form: ").append(ConvolutionFormName(ProgramForm())).append(".\n");
    text +=
        "Progress goes to standard error. Exit status: 0 done; 1 the image or a run failed\n"
        "(the message is the window's), the run could not be saved, or a comparison found\n"
        "an output that differs where it must not or a run above --fail-above; 2 a bad\n"
        "command line or a file --compare cannot read (nothing is run or printed).\n";
    return text;
}

// Sorts a copy, so the caller's list stays in the order of the calls. An empty list gives 0.
double MedianMicroseconds(const std::vector<std::int64_t>& callNs) {
    if (callNs.empty()) return 0.0;
    std::vector<std::int64_t> sorted = callNs;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t middle = sorted.size() / 2;
    // An even count averages the two middle values: 4000, 1000, 3000 and 2000 ns sort to middle
    // values 2000 and 3000, giving 2500 ns or 2.5 us. Adding them as doubles keeps a half
    // nanosecond that integer division would drop.
    const double ns =
        sorted.size() % 2 != 0
            ? static_cast<double>(sorted[middle])
            : (static_cast<double>(sorted[middle - 1]) + static_cast<double>(sorted[middle])) / 2;
    return ns / 1000.0;
}

double MinimumMicroseconds(const std::vector<std::int64_t>& callNs) {
    // min_element returns the end iterator for an empty list, which must not be dereferenced.
    if (callNs.empty()) return 0.0;
    return static_cast<double>(*std::min_element(callNs.begin(), callNs.end())) / 1000.0;
}

// Pixels per microsecond are the same number as megapixels per second: 3840 x 2160 in 4000 us is
// 8294400 / 4000 = 2073.6. A time of 0, which the functions above return for an empty list, gives
// 0 instead of a division by zero.
double MegapixelsPerSecond(const TBitmap32& source, double microseconds) {
    if (microseconds <= 0.0) return 0.0;
    // Both sides become doubles before the multiplication, so the pixel count of a large image
    // cannot overflow an integer.
    return static_cast<double>(source.Width()) * static_cast<double>(source.Height()) /
           microseconds;
}

// A run without a slot calls its routine directly, so its answer does not depend on the form. For
// the others the routine and target come from the description of that form's table, matched by
// slot name.
TRunForm FormOfRun(const TBenchmarkRun& run, const TConvolutionForm& form) {
    if (run.slot == nullptr) {
        // The fixed filter packs one pixel into 64 bits of lanes; the others are scalar code.
        if (run.routine == "ConvolveMMXFixed")
            return {std::string(run.routine), "packed/fixed", 64};
        return {std::string(run.routine), "plain/scalar", 0};
    }
    for (const TSlotDescription& description : DescribeVariantTable(form)) {
        if (description.slot == run.slot->name) {
            return {std::string(description.routine), TargetName(description.target),
                    TargetBits(description.target)};
        }
    }
    // Reached when the description has no entry for the slot: the slot's own name stands in for
    // the routine, and the form reads "?".
    return {std::string(run.slot->name), "?", 0};
}

// The test here is on the run's route, whereas FormOfRun tests its slot. An entry in the run table
// needs both set or both null, or its routine and its route would contradict each other.
TRunRoute RouteOfRun(const TBenchmarkRun& run, const TConvolutionForm& form,
                     std::int32_t imageWidth, std::int32_t imageHeight) {
    if (run.route == nullptr) {
        return {std::string(kClassicRoute), "", "", std::string(kClassicRoute)};
    }
    TCallRoute route = run.route(form, imageWidth);
    // The layout is worked out in bytes, so a 512-bit target gives 64.
    const auto vectorBytes = static_cast<std::size_t>(TargetBits(route.target) / 8);
    // The route above was chosen from the width alone. The bodies and output layout also need the
    // target, and the layout the height, so they are added afterwards and must be in the plan
    // before it is described.
    route.plan = plan::WithLayout(route.plan, BodiesOf(route.target),
                                  OutputLayoutOf(imageWidth, imageHeight, vectorBytes));
    return {std::string(plan::RouteName(route.plan.route)), std::string(route.slot),
            TargetName(route.target), plan::Describe(route.plan)};
}

}  // namespace orvane::console
