/*
 * Compares two saved benchmark runs in two stages: CompareSavedRuns pairs the runs and judges each
 * pair, then ComparisonText and ComparisonStatus turn that result into a report and a 0 or 1
 * status. The result holds pointers into both inputs rather than copies, so the later stages read
 * names, forms and medians straight from them. RunsAbove serves both the report and the status, so
 * the runs listed as too slow are the ones that make the status 1. The helpers in the unnamed
 * namespace only build text or test equality.
 */
#include "console/Compare.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <map>

#include "console/Statistics.h"

namespace orvane::console {
namespace {

// Formats in two passes: the first only measures, the second writes into a string of that size.
// The attribute lets the compiler check the arguments against the format.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    // Measuring uses up the list it reads, so it gets a copy and the original stays fresh for the
    // second pass.
    std::va_list copy;
    va_copy(copy, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // One byte more than the text, for the terminating null that vsnprintf writes; pop_back
    // removes it. "%08x" measures 8, so 9 bytes are made and 8 kept. A negative size, meaning a
    // formatting error, counts as 0 and ends as an empty string.
    std::string text(static_cast<std::size_t>(std::max(size, 0)) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    text.pop_back();
    return text;
}

std::string Join(const std::vector<std::string>& items, std::string_view separator) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) text += separator;
        text += item;
    }
    return text;
}

// Zero-padded to eight digits so that checksums line up: 255 gives 000000ff.
std::string Hex(std::uint32_t value) {
    return Format("%08x", value);
}

// "packed" or "plain": forms of one kind give the same bits.
std::string_view Kind(std::string_view form) {
    // "packed/fixed" gives "packed"; without a slash find returns npos and the whole text is kept.
    // The view points into the argument's characters, so it must not outlive them.
    return form.substr(0, form.find('/'));
}

// The name is left out on purpose: the same pixels under another file name still make the runs
// comparable.
bool SameImage(const TSavedImage& a, const TSavedImage& b) {
    return a.width == b.width && a.height == b.height && a.crc32 == b.crc32;
}

std::string ImageText(const TSavedImage& image) {
    return Format("%s, %dx%d, pixels' crc32 %s", image.name.c_str(), image.width, image.height,
                  Hex(image.crc32).c_str());
}

// Both values are already rendered as text and are compared as strings. The name stays empty where
// the line's title or the value itself says enough.
struct TField {
    std::string name;
    std::string baseline;
    std::string contender;
};

// "Title:    the same: <same>" or "Title:    DIFFERS: name a -> b; ..." for each field that does.
std::string ContextLine(std::string_view title, const std::vector<TField>& fields,
                        const std::string& same) {
    std::vector<std::string> differing;
    for (const TField& field : fields) {
        if (field.baseline != field.contender) {
            differing.push_back((field.name.empty() ? "" : field.name + " ") + field.baseline +
                                " -> " + field.contender);
        }
    }
    // The title and its colon are padded to 13 columns, the width ComparisonText uses for its
    // "Baseline:" and "New:" lines.
    const std::string head = Format("%-13s", (std::string(title) + ":").c_str());
    if (differing.empty()) return head + "the same: " + same + "\n";
    return head + "DIFFERS: " + Join(differing, "; ") + "\n";
}

// Names both counts only when they differ, as in "4 of 16 CPUs".
std::string CpusText(const TMachineInfo& machine) {
    if (machine.usableCpus == machine.logicalCpus) return Format("%u CPUs", machine.logicalCpus);
    return Format("%u of %u CPUs", machine.usableCpus, machine.logicalCpus);
}

std::string Context(const TSavedRun& a, const TSavedRun& b) {
    std::string out;
    const TMachineInfo& m = a.machine;
    const TMachineInfo& n = b.machine;
    out += ContextLine("Machine",
                       {{"cpu", m.cpu, n.cpu},
                        {"flags", Join(m.cpuFlags, " "), Join(n.cpuFlags, " ")},
                        {"architecture", m.architecture, n.architecture},
                        {"", CpusText(m), CpusText(n)},
                        {"os", m.os, n.os},
                        {"kernel", m.kernel, n.kernel},
                        {"host", m.host, n.host}},
                       Format("%s (%s), %s, %s, %s, %s, host %s", m.cpu.c_str(),
                              Join(m.cpuFlags, " ").c_str(), m.architecture.c_str(),
                              CpusText(m).c_str(), m.os.c_str(), m.kernel.c_str(), m.host.c_str()));
    const TBuildInfo& x = a.build;
    const TBuildInfo& y = b.build;
    // Carries its own leading comma, so a build without options leaves no stray one at the end of
    // the line.
    const std::string options =
        x.options.empty() ? "" : Format(", %s", Join(x.options, ", ").c_str());
    // The brackets keep an empty option list visible in a difference, as in "[] -> [x]".
    out += ContextLine("Build",
                       {{"version", x.version, y.version},
                        {"revision", x.revision, y.revision},
                        {"build type", x.buildType, y.buildType},
                        {"compiler", x.compiler, y.compiler},
                        {"options", Format("[%s]", Join(x.options, ", ").c_str()),
                         Format("[%s]", Join(y.options, ", ").c_str())}},
                       Format("%s %s, %s, %s%s", x.version.c_str(), x.revision.c_str(),
                              x.buildType.c_str(), x.compiler.c_str(), options.c_str()));
    if (SameImage(a.image, b.image)) {
        const std::string named =
            a.image.name == b.image.name ? "" : " (named " + b.image.name + " in the new run)";
        out += ContextLine("Image", {}, ImageText(a.image) + named);
    } else {
        // Images that fail SameImage differ in size or checksum, both part of ImageText, so this
        // line comes out as DIFFERS and the empty last argument is not used.
        out += ContextLine("Image", {{"", ImageText(a.image), ImageText(b.image)}}, "");
        // Drops the newline ContextLine ends with, so the warning continues the same line.
        out.pop_back();
        out += ": different work, so times and outputs say nothing of each other\n";
    }
    out += ContextLine("Form", {{"", a.form, b.form}}, a.form);
    out += ContextLine("Threads", {{"", std::to_string(a.threads), std::to_string(b.threads)}},
                       std::to_string(a.threads));
    out += ContextLine("Repetitions",
                       {{"", std::to_string(a.repetitions), std::to_string(b.repetitions)}},
                       std::to_string(a.repetitions));
    return out;
}

std::string_view VerdictText(TVerdict verdict) {
    // No default case, so a compiler that warns about unhandled enumerators can point here when
    // one is added. The return after the switch is reached only by a value outside the
    // enumerators.
    switch (verdict) {
        case TVerdict::kFaster:
            return "faster";
        case TVerdict::kSlower:
            return "slower";
        case TVerdict::kNoise:
            return "same (noise)";
        case TVerdict::kTooFew:
            return "too few to tell";
    }
    return "";
}

std::string PText(const std::optional<double>& p) {
    if (!p) return "-";
    // Three decimals would show 0.0002 as 0.000, which reads as an impossible zero.
    if (*p < 0.001) return "<0.001";
    return Format("%.3f", *p);
}

}  // namespace

// Walks the contender's runs once, pairing each with the next unused baseline run of its label,
// then collects the baseline runs left over.
TComparison CompareSavedRuns(const TSavedRun& baseline, const TSavedRun& contender) {
    TComparison comparison{&baseline, &contender, {}, {}, {}};
    const bool sameImage = SameImage(baseline.image, contender.image);
    // The n-th run of a label in one with the n-th in the other.
    std::map<std::string, std::vector<const TSavedRunResult*>> unmatched;
    // Bound by reference so that the stored pointers lead into baseline.runs itself; the leftover
    // loop below compares those addresses.
    for (const TSavedRunResult& run : baseline.runs) unmatched[run.label].push_back(&run);
    std::map<std::string, std::size_t> taken;
    for (const TSavedRunResult& run : contender.runs) {
        std::vector<const TSavedRunResult*>& candidates = unmatched[run.label];
        // A reference into the map, so advancing it records the pairing. With two baseline runs of
        // a label and three in the contender, the third finds next = 2, not below 2, and is listed
        // as only in the contender. A label the baseline lacks gets an empty candidate list and
        // goes the same way.
        std::size_t& next = taken[run.label];
        if (next >= candidates.size()) {
            comparison.onlyInContender.push_back(run.label);
            continue;
        }
        TRunComparison row;
        row.baseline = candidates[next++];
        row.contender = &run;
        const double before = row.baseline->medianUs;
        const double after = run.medianUs;
        // 200 us before and 250 after give 1.25. A zero baseline would divide by zero, so it gives
        // infinity when the new median is positive and 1.0 when it is not.
        row.ratio = before > 0  ? after / before
                    : after > 0 ? std::numeric_limits<double>::infinity()
                                : 1.0;
        row.p = MannWhitneyP(row.baseline->repetitionsUs, run.repetitionsUs);
        // Without a p-value no direction is claimed, however large the ratio. A p exactly at
        // kSignificance still counts as noise.
        if (!row.p) {
            row.verdict = TVerdict::kTooFew;
        } else if (*row.p >= kSignificance) {
            row.verdict = TVerdict::kNoise;
        } else {
            // The medians say which way; equal medians fall back on the means.
            const bool slower =
                after != before ? after > before : run.meanUs > row.baseline->meanUs;
            row.verdict = slower ? TVerdict::kSlower : TVerdict::kFaster;
        }
        // Tested first, because checksums of outputs made from different images say nothing about
        // each other.
        if (!sameImage) {
            row.outputs = TOutputs::kOtherImage;
        } else if (row.baseline->outputCrc32 == run.outputCrc32) {
            row.outputs = TOutputs::kSame;
        } else {
            // Two "packed" forms must agree, so a mismatch is a fault; "packed/fixed" against
            // "plain/scalar" may differ.
            row.outputs =
                Kind(row.baseline->form) == Kind(run.form) ? TOutputs::kFault : TOutputs::kByDesign;
        }
        comparison.runs.push_back(row);
    }
    for (const TSavedRunResult& run : baseline.runs) {
        std::size_t& next = taken[run.label];
        // taken[label] is now the index of the first unpaired run, and only the run at that index
        // is reported. With three baseline runs of a label and one paired, next is 1: the first
        // run does not match, the second does and moves next to 2, then the third matches. This
        // keeps the baseline's order.
        if (next < unmatched[run.label].size() && unmatched[run.label][next] == &run) {
            comparison.onlyInBaseline.push_back(run.label);
            ++next;
        }
    }
    return comparison;
}

// The pointers lead into comparison.runs, so the comparison must outlive the result and its runs
// must not be changed meanwhile.
std::vector<const TRunComparison*> RunsAbove(const TComparison& comparison, double failAbove) {
    std::vector<const TRunComparison*> above;
    for (const TRunComparison& row : comparison.runs) {
        // Both conditions must hold: a ratio of 2.0 judged noise or too few is left out, and so is
        // a ratio equal to the limit.
        if (row.verdict == TVerdict::kSlower && row.ratio > failAbove) above.push_back(&row);
    }
    return above;
}

std::string ComparisonText(const TComparison& comparison, std::string_view baselineName,
                           std::string_view contenderName, std::optional<double> failAbove) {
    const TSavedRun& a = *comparison.baseline;
    const TSavedRun& b = *comparison.contender;
    // A string_view need not end in a null, so its length is passed as the precision of "%.*s",
    // which takes an int.
    std::string out =
        Format("%-13s%.*s, %s\n%-13s%.*s, %s\n", "Baseline:", static_cast<int>(baselineName.size()),
               baselineName.data(), a.date.c_str(), "New:", static_cast<int>(contenderName.size()),
               contenderName.data(), b.date.c_str());
    out += Context(a, b);
    // The column widths here and in the row format below must be changed together, or the headings
    // drift off their columns.
    out += Format("\n%-18s %12s %12s %9s  %-15s %7s  %s\n", "Run", "Baseline us", "New us",
                  "New/Base", "Verdict", "p", "Form");
    for (const TRunComparison& row : comparison.runs) {
        const std::string form = row.baseline->form == row.contender->form
                                     ? row.baseline->form
                                     : row.baseline->form + " -> " + row.contender->form;
        out += Format("%-18s %12.1f %12.1f %9.3f  %-15s %7s  %s\n", row.contender->label.c_str(),
                      row.baseline->medianUs, row.contender->medianUs, row.ratio,
                      std::string(VerdictText(row.verdict)).c_str(), PText(row.p).c_str(),
                      form.c_str());
    }
    if (!comparison.onlyInBaseline.empty()) {
        out +=
            "Only in the baseline, not compared: " + Join(comparison.onlyInBaseline, ", ") + "\n";
    }
    if (!comparison.onlyInContender.empty()) {
        out +=
            "Only in the new run, not compared: " + Join(comparison.onlyInContender, ", ") + "\n";
    }
    // The constants are passed in rather than written out, so the explanation follows the values
    // in use.
    out += Format(
        "\nNew/Base: the new median over the baseline's, above 1 slower. Verdict: Mann-Whitney U\n"
        "test on the repetitions, two-sided, real when p < %.2f; at least %zu a side to tell.\n",
        kSignificance, kMinimumRepetitionsToTell);

    // A second pass keeps these notes below the table; runs with equal outputs or different images
    // add nothing.
    for (const TRunComparison& row : comparison.runs) {
        const std::string label = row.contender->label;
        const std::string crcs =
            "crc32 " + Hex(row.baseline->outputCrc32) + " -> " + Hex(row.contender->outputCrc32);
        if (row.outputs == TOutputs::kFault) {
            out += "OUTPUT DIFFERS: " + label + " " + crcs +
                   " on the same image and kind of form: this is a fault, not noise.\n";
        } else if (row.outputs == TOutputs::kByDesign) {
            out += "Output differs: " + label + " " + crcs + " between " + row.baseline->form +
                   " and " + row.contender->form +
                   ", kinds that round differently by design; not a fault.\n";
        }
    }
    if (failAbove) {
        // Asks RunsAbove rather than testing again, so these lines agree with ComparisonStatus.
        for (const TRunComparison* row : RunsAbove(comparison, *failAbove)) {
            out += Format("SLOWER THAN --fail-above %g: %s at %.3f times the baseline (p %s).\n",
                          *failAbove, row->contender->label.c_str(), row->ratio,
                          PText(row->p).c_str());
        }
        // Not a failure, since nothing says the difference is real, but not a pass to keep
        // quiet about either.
        for (const TRunComparison& row : comparison.runs) {
            // These runs are only reported; they do not change the status.
            if (row.verdict == TVerdict::kTooFew && row.ratio > *failAbove) {
                out += Format(
                    "Cannot tell whether %s at %.3f times the baseline is above "
                    "--fail-above %g: fewer than %zu repetitions a side.\n",
                    row.contender->label.c_str(), row.ratio, *failAbove, kMinimumRepetitionsToTell);
            }
        }
    }
    return out;
}

int ComparisonStatus(const TComparison& comparison, std::optional<double> failAbove) {
    // Faults come first and count even when no failAbove is given.
    for (const TRunComparison& row : comparison.runs) {
        if (row.outputs == TOutputs::kFault) return 1;
    }
    // Without a limit the && stops before the optional is read, and the result is 0.
    return failAbove && !RunsAbove(comparison, *failAbove).empty() ? 1 : 0;
}

}  // namespace orvane::console
