/*
 * Checks how two saved benchmark runs are compared: which results are paired, the verdict on their
 * times, the judgement on their outputs and the exit status that follows. Small helpers build
 * saved runs from evenly spaced times, so each median and ratio can be worked out by hand. The
 * comparison points into the saved runs it was given, so every test keeps both in named variables
 * while it reads the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/Compare.h"
#include "console/Statistics.h"

namespace orvane::console {
namespace {

TSavedRunResult Result(std::string label, std::vector<double> times,
                       std::string form = "packed/avx2", std::uint32_t crc = 7) {
    TSavedRunResult run;
    run.label = std::move(label);
    run.repetitionsUs = std::move(times);
    // Taken from the stored times, because the parameter has been moved from by now. The default
    // checksum is the same for all results, so outputs agree unless a case says otherwise.
    run.medianUs = Summarise(run.repetitionsUs).median;
    run.meanUs = Summarise(run.repetitionsUs).mean;
    run.form = std::move(form);
    run.outputCrc32 = crc;
    return run;
}

TSavedRun Saved(std::vector<TSavedRunResult> runs, std::uint32_t imageCrc = 1) {
    TSavedRun saved;
    saved.image = {"image.jpg", "image.jpg", 64, 48, imageCrc};
    saved.runs = std::move(runs);
    return saved;
}

// Times(10) gives 10 to 17 with median 13.5, and Times(20, 2) gives 20 to 34 with median 27.
std::vector<double> Times(double first, double step = 1.0, int count = 8) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) times.push_back(first + step * i);
    return times;
}

std::vector<std::string> Labels(const std::vector<TRunComparison>& rows) {
    std::vector<std::string> labels;
    for (const TRunComparison& row : rows) labels.push_back(row.baseline->label);
    return labels;
}

// Runs pair by label, the n-th with the n-th; the rest is listed per side, not compared.
TEST(CompareSavedRuns, PairsRunsByLabelInTurn) {
    const TSavedRun baseline =
        Saved({Result("A", Times(10)), Result("B", Times(10)), Result("A", Times(20))});
    const TSavedRun contender = Saved({Result("A", Times(10)), Result("C", Times(10)),
                                       Result("A", Times(20)), Result("A", Times(30))});
    const TComparison comparison = CompareSavedRuns(baseline, contender);
    EXPECT_EQ(Labels(comparison.runs), (std::vector<std::string>{"A", "A"}));
    EXPECT_EQ(comparison.runs[1].baseline, &baseline.runs[2]);
    // The contender's second "A" stands at index 2, behind "C". Its third "A" has no partner and
    // is therefore listed as left over.
    EXPECT_EQ(comparison.runs[1].contender, &contender.runs[2]);
    EXPECT_EQ(comparison.onlyInBaseline, (std::vector<std::string>{"B"}));
    EXPECT_EQ(comparison.onlyInContender, (std::vector<std::string>{"C", "A"}));
}

TEST(CompareSavedRuns, VerdictOutputsAndExitStatus) {
    struct Case {
        std::string name;
        TSavedRunResult baseline;
        TSavedRunResult contender;
        std::uint32_t contenderImage;
        TVerdict verdict;
        TOutputs outputs;
        double ratio;
        int statusWithoutLimit;
        int statusAbove1_5;  // --fail-above 1.5
    };
    // The ratio is the contender's median over the baseline's: 27 / 13.5 = 2.0 exceeds the limit
    // of 1.5, while 123.5 / 103.5, about 1.19, does not. With five times a side, even 32 / 12
    // leaves the status at 0, because the verdict is "too few". Different checksums give status 1
    // only for the same image and the same form before the slash, and then even without a limit.
    const Case cases[] = {
        {"twice as slow", Result("A", Times(10)), Result("A", Times(20, 2)), 1, TVerdict::kSlower,
         TOutputs::kSame, 2.0, 0, 1},
        {"faster", Result("A", Times(20)), Result("A", Times(10)), 1, TVerdict::kFaster,
         TOutputs::kSame, 13.5 / 23.5, 0, 0},
        {"a little slower, within the limit", Result("A", Times(100)), Result("A", Times(120)), 1,
         TVerdict::kSlower, TOutputs::kSame, 123.5 / 103.5, 0, 0},
        {"noise", Result("A", Times(10)), Result("A", Times(10.5)), 1, TVerdict::kNoise,
         TOutputs::kSame, 14.0 / 13.5, 0, 0},
        {"slower, too few to tell", Result("A", Times(10, 1, 5)), Result("A", Times(30, 1, 5)), 1,
         TVerdict::kTooFew, TOutputs::kSame, 32.0 / 12.0, 0, 0},
        {"output of one kind differs", Result("A", Times(10), "packed/sse4", 7),
         Result("A", Times(10), "packed/avx2", 8), 1, TVerdict::kNoise, TOutputs::kFault, 1.0, 1,
         1},
        {"output of the other kind differs", Result("A", Times(10), "packed/avx2", 7),
         Result("A", Times(10), "plain/avx2", 8), 1, TVerdict::kNoise, TOutputs::kByDesign, 1.0, 0,
         0},
        {"output of another image differs", Result("A", Times(10), "packed/avx2", 7),
         Result("A", Times(10), "packed/avx2", 8), 2, TVerdict::kNoise, TOutputs::kOtherImage, 1.0,
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSavedRun baseline = Saved({c.baseline});
        const TSavedRun contender = Saved({c.contender}, c.contenderImage);
        const TComparison comparison = CompareSavedRuns(baseline, contender);
        // Stops this test when the pair is missing, since the lines below read the first element.
        ASSERT_EQ(comparison.runs.size(), 1u);
        EXPECT_EQ(comparison.runs[0].verdict, c.verdict);
        EXPECT_EQ(comparison.runs[0].outputs, c.outputs);
        EXPECT_DOUBLE_EQ(comparison.runs[0].ratio, c.ratio);
        EXPECT_EQ(ComparisonStatus(comparison, std::nullopt), c.statusWithoutLimit);
        EXPECT_EQ(ComparisonStatus(comparison, 1.5), c.statusAbove1_5);
    }
}

}  // namespace
}  // namespace orvane::console
