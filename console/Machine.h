// Where a run came from: the build of this program and the machine it runs on, recorded with
// every saved run so that two of them can be told apart, or recognised as alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::console {

struct TBuildInfo {
    std::string version;    // the project's version, "1.0"
    std::string revision;   // git describe --always --dirty of the sources; "unknown" outside git
    std::string buildType;  // "Release", "Debug", ...
    std::string compiler;   // "GCC 12.2.0", "clang 14.0.6"
    // What changes the code that runs beyond the build type: "no-vectors", "sanitizers".
    std::vector<std::string> options;
    bool operator==(const TBuildInfo&) const = default;
};

struct TMachineInfo {
    std::string cpu;                    // the model name; on ARM the implementer and part
    std::vector<std::string> cpuFlags;  // of kCpuFlagsThatMatter, those the processor has
    std::string architecture;           // uname's machine: "x86_64", "aarch64"
    std::uint32_t logicalCpus = 0;      // what the system has
    std::uint32_t usableCpus = 0;       // what this process may run on (its affinity)
    std::string os;      // PRETTY_NAME of os-release: "Debian GNU/Linux 12 (bookworm)"
    std::string kernel;  // "Linux 6.1.0-18-amd64"
    std::string host;    // the host name
    bool operator==(const TMachineInfo&) const = default;
};

// The flags of /proc/cpuinfo that decide which of the library's widths run, in its order.
inline constexpr std::string_view kCpuFlagsThatMatter[] = {
    "ssse3", "sse4_1", "avx2", "fma", "avx512f", "avx512bw", "neon", "asimd", "sve", "sve2"};

TBuildInfo ThisBuild();
TMachineInfo ThisMachine();

// The model and the flags that matter from the text of /proc/cpuinfo: x86's "model name" and
// "flags", ARM's "Features" and, without a model name, "CPU implementer" and "CPU part".
// Empty model when it names none.
struct TCpuInfo {
    std::string model;
    std::vector<std::string> flags;
};
TCpuInfo ParseCpuInfo(std::string_view text);

// PRETTY_NAME from the text of os-release, unquoted; empty when there is none.
std::string ParseOsRelease(std::string_view text);

}  // namespace orvane::console
