// Two saved runs side by side: per run present in both, both medians, their ratio and whether
// the difference is real or noise; what differs between the runs (image, form, threads,
// machine, build) said plainly; and outputs that differ where they must not, called faults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/SavedRun.h"

namespace orvane::console {

enum class TVerdict : std::uint8_t {
    kFaster,
    kSlower,
    kNoise,   // the Mann-Whitney U test finds no real difference
    kTooFew,  // fewer than kMinimumRepetitionsToTell repetitions on a side
};

enum class TOutputs : std::uint8_t {
    kSame,
    kFault,       // same image, same kind: the bits must match on any machine and width
    kByDesign,    // packed and plain forms differ by design where 16-bit lanes saturate or wrap
    kOtherImage,  // different images: nothing to compare
};

struct TRunComparison {
    const TSavedRunResult* baseline = nullptr;
    const TSavedRunResult* contender = nullptr;
    double ratio = 1.0;  // contender's median over the baseline's: above 1 is slower
    std::optional<double> p;
    TVerdict verdict = TVerdict::kNoise;
    TOutputs outputs = TOutputs::kSame;
};

struct TComparison {
    const TSavedRun* baseline = nullptr;
    const TSavedRun* contender = nullptr;
    std::vector<TRunComparison> runs;  // in the contender's order
    std::vector<std::string> onlyInBaseline;
    std::vector<std::string> onlyInContender;
};

// Runs are matched by label, the n-th of a label with the n-th. Both runs must outlive the result.
TComparison CompareSavedRuns(const TSavedRun& baseline, const TSavedRun& contender);

// The report: what differs between the two runs, the table, the runs on one side only, the
// outputs that differ, and each run above failAbove.
std::string ComparisonText(const TComparison& comparison, std::string_view baselineName,
                           std::string_view contenderName, std::optional<double> failAbove);

// The runs slower than failAbove times the baseline's median by a real difference.
std::vector<const TRunComparison*> RunsAbove(const TComparison& comparison, double failAbove);

// 1 when an output differs where it must not or a run is in RunsAbove; else 0.
int ComparisonStatus(const TComparison& comparison, std::optional<double> failAbove);

}  // namespace orvane::console
