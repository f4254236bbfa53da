/*
 * Feeds literal text to ParseCpuInfo and ParseOsRelease and compares the parsed model, flags and
 * system name exactly, so nothing is read from the machine the tests run on. The cases cover x86
 * and arm64 key names, and input without the wanted key, which has to give empty results.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/Machine.h"

namespace orvane::console {
namespace {

// Shortened from real /proc/cpuinfo files; cpuinfo repeats each processor's block.
TEST(ParseCpuInfo, ModelAndTheFlagsThatMatter) {
    struct Case {
        std::string name;
        std::string text;
        std::string model;
        std::vector<std::string> flags;
    };
    // The expected flags are in the parser's order, not the text's: the x86 text has fma before
    // sse4_1, the result has it after avx2. Flags such as sse2 and avx512vl are dropped, and the
    // second block must not replace the model.
    const Case cases[] = {
        {"x86",
         "processor\t: 0\nmodel name\t: Intel(R) Xeon(R) Gold 6148 CPU @ 2.40GHz\n"
         "flags\t\t: fpu sse2 ssse3 fma cx16 sse4_1 sse4_2 avx avx2 avx512f avx512dq "
         "avx512bw avx512vl\n\nprocessor\t: 1\nmodel name\t: another\nflags\t\t: fpu\n",
         "Intel(R) Xeon(R) Gold 6148 CPU @ 2.40GHz",
         {"ssse3", "sse4_1", "avx2", "fma", "avx512f", "avx512bw"}},
        {"arm64, a core by its part",
         "processor\t: 0\nBogoMIPS\t: 50.00\nFeatures\t: fp asimd evtstrm aes sve sve2 "
         "asimddp\nCPU implementer\t: 0x41\nCPU architecture: 8\nCPU variant\t: 0x0\n"
         "CPU part\t: 0xd4f\nCPU revision\t: 1\n",
         "Arm Neoverse-V2",
         {"asimd", "sve", "sve2"}},
        {"arm64, another designer",
         "processor\t: 0\nFeatures\t: fp asimd\nCPU implementer\t: 0xc0\nCPU part\t: 0xac3\n",
         "Ampere part 0xac3",
         {"asimd"}},
        {"nothing known", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TCpuInfo info = ParseCpuInfo(c.text);
        EXPECT_EQ(info.model, c.model);
        EXPECT_EQ(info.flags, c.flags);
    }
}

TEST(ParseOsRelease, PrettyNameUnquoted) {
    EXPECT_EQ(ParseOsRelease("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
                             "(bookworm)\"\nID=debian\n"),
              "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(ParseOsRelease("PRETTY_NAME='Alpine Linux v3.19'\n"), "Alpine Linux v3.19");
    EXPECT_EQ(ParseOsRelease("PRETTY_NAME=Gentoo\n"), "Gentoo");
    // Without PRETTY_NAME the answer is empty; ID is no substitute.
    EXPECT_EQ(ParseOsRelease("ID=unknown\n"), "");
}

}  // namespace
}  // namespace orvane::console
