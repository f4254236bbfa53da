/*
 * Collects what identifies a saved run's origin: the build, from macros fixed at compile time, and
 * the machine, from /proc/cpuinfo, os-release, uname and the process's affinity. ThisMachine reads
 * the files and hands their text to ParseCpuInfo and ParseOsRelease, which touch no files and so
 * work on text from any machine. Both split the text with Fields and look up keys with Field.
 * Those helpers return views into the text, and the public functions copy what they keep into
 * strings. A source that cannot be read leads to "unknown", an empty value or a fallback, not to
 * an exception raised here.
 */
#include "console/Machine.h"

#include <sched.h>
#include <sys/utsname.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include "console/SourceRevision.h"  // generated at every build: ORVANE_SOURCE_REVISION

namespace orvane::console {
namespace {

// Returns a view of the same text. Once a first character is found a last one must exist, so only
// the all-blank case needs its own return.
std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Each "key: value" line's value, the first of each key (cpuinfo repeats them per processor).
std::vector<std::pair<std::string_view, std::string_view>> Fields(std::string_view text,
                                                                  char separator) {
    // The views point into the text, which must outlive the result.
    std::vector<std::pair<std::string_view, std::string_view>> fields;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // A last line without a newline still counts: substr then takes everything that is left.
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Only the first separator divides the line, so a value may contain more of them.
        const std::size_t at = line.find(separator);
        // Drops the blank lines between processors, and any other line that is not a pair.
        if (at == std::string_view::npos) continue;
        const std::string_view key = Trim(line.substr(0, at));
        if (std::none_of(fields.begin(), fields.end(),
                         [&](const auto& field) { return field.first == key; })) {
            fields.emplace_back(key, Trim(line.substr(at + 1)));
        }
    }
    return fields;
}

// A key that is missing and a key with no value both give an empty view; callers treat them alike.
std::string_view Field(const std::vector<std::pair<std::string_view, std::string_view>>& fields,
                       std::string_view key) {
    for (const auto& [name, value] : fields) {
        if (name == key) return value;
    }
    return {};
}

// ARM's own numbers for the designers and cores that people benchmark on most; others show
// as numbers.
std::string ArmModel(std::string_view implementer, std::string_view part) {
    static constexpr std::pair<std::string_view, std::string_view> kImplementers[] = {
        {"0x41", "Arm"},      {"0x42", "Broadcom"}, {"0x48", "HiSilicon"}, {"0x4e", "NVIDIA"},
        {"0x51", "Qualcomm"}, {"0x61", "Apple"},    {"0xc0", "Ampere"}};
    static constexpr std::pair<std::string_view, std::string_view> kArmParts[] = {
        {"0xd03", "Cortex-A53"},  {"0xd07", "Cortex-A57"},  {"0xd08", "Cortex-A72"},
        {"0xd0b", "Cortex-A76"},  {"0xd0c", "Neoverse-N1"}, {"0xd40", "Neoverse-V1"},
        {"0xd49", "Neoverse-N2"}, {"0xd4f", "Neoverse-V2"}};
    // Stays in place when the table lacks the number: "0x99" with part "0x001" becomes
    // "implementer 0x99 part 0x001".
    std::string model = "implementer " + std::string(implementer);
    for (const auto& [number, name] : kImplementers) {
        if (number == implementer) model = name;
    }
    // Each implementer numbers its own parts, so the core names apply to this one alone; the same
    // part number under another would be a different core.
    if (implementer == "0x41") {
        for (const auto& [number, name] : kArmParts) {
            if (number == part) return model + " " + std::string(name);
        }
    }
    return model + " part " + std::string(part);
}

// A file that cannot be opened gives empty text, which the parsers read as naming nothing. Reading
// to the end matters for /proc, whose files report a size of 0.
std::string ReadText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// clang defines __GNUC__ too, so it has to be tested first.
std::string Compiler() {
#if defined(__clang__)
    return "clang " __clang_version__;
#elif defined(__GNUC__)
    return "GCC " __VERSION__;
#else
    return "unknown";
#endif
}

// GCC announces its address sanitizer with a macro, clang through __has_feature. The inner test is
// nested because a compiler without __has_feature could not parse it on the same line.
bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

}  // namespace

// The result owns its strings, so the text may be a temporary, as it is in ThisMachine.
TCpuInfo ParseCpuInfo(std::string_view text) {
    const auto fields = Fields(text, ':');
    TCpuInfo info;
    info.model = std::string(Field(fields, "model name"));
    if (info.model.empty()) {
        const std::string_view implementer = Field(fields, "CPU implementer");
        if (!implementer.empty()) info.model = ArmModel(implementer, Field(fields, "CPU part"));
    }
    std::string_view flags = Field(fields, "flags");
    // x86 kernels write "flags" and ARM kernels "Features"; the words are separated by spaces in
    // both.
    if (flags.empty()) flags = Field(fields, "Features");
    std::vector<std::string_view> present;
    while (!flags.empty()) {
        const std::size_t end = flags.find(' ');
        // Two spaces in a row would otherwise add an empty word.
        if (end != 0) present.push_back(flags.substr(0, end));
        flags.remove_prefix(end == std::string_view::npos ? flags.size() : end + 1);
    }
    // Going through the fixed list gives every machine's flags the same order, so equal sets
    // compare equal as vectors. Whole words are compared: "sve2" alone does not count as "sve".
    for (const std::string_view flag : kCpuFlagsThatMatter) {
        if (std::find(present.begin(), present.end(), flag) != present.end()) {
            info.flags.emplace_back(flag);
        }
    }
    return info;
}

std::string ParseOsRelease(std::string_view text) {
    // The list of fields is gone after this line, but the view points into the text itself and
    // stays valid.
    std::string_view name = Field(Fields(text, '='), "PRETTY_NAME");
    // The size test keeps a lone quote, which is both first and last character, from being
    // stripped as a pair.
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
        name.back() == name.front()) {
        name = name.substr(1, name.size() - 2);
    }
    return std::string(name);
}

TBuildInfo ThisBuild() {
    // The values go in by position, so their order must follow the members of TBuildInfo.
    TBuildInfo build{ORVANE_VERSION, ORVANE_SOURCE_REVISION, ORVANE_BUILD_TYPE, Compiler(), {}};
#if defined(ORVANE_NO_VECTORS)
    build.options.emplace_back("no-vectors");
#endif
    if (Sanitized()) build.options.emplace_back("sanitizers");
    return build;
}

TMachineInfo ThisMachine() {
    TMachineInfo machine;
    TCpuInfo cpu = ParseCpuInfo(ReadText("/proc/cpuinfo"));
    machine.cpu = cpu.model.empty() ? "unknown" : std::move(cpu.model);
    machine.cpuFlags = std::move(cpu.flags);
    // The standard lets this be 0 when the count is not known.
    machine.logicalCpus = std::thread::hardware_concurrency();
    cpu_set_t usable;
    CPU_ZERO(&usable);
    // The call fails when the kernel's mask is larger than cpu_set_t can hold; the count of all
    // processors is then the best figure left.
    machine.usableCpus = ::sched_getaffinity(0, sizeof usable, &usable) == 0
                             ? static_cast<std::uint32_t>(CPU_COUNT(&usable))
                             : machine.logicalCpus;
    machine.os = ParseOsRelease(ReadText("/etc/os-release"));
    // The second path is the standard fallback for systems without the file in /etc.
    if (machine.os.empty()) machine.os = ParseOsRelease(ReadText("/usr/lib/os-release"));
    if (machine.os.empty()) machine.os = "unknown";
    // Zeroed, and used only after success; if uname fails, architecture, kernel and host stay
    // empty.
    utsname names{};
    if (::uname(&names) == 0) {
        machine.architecture = names.machine;
        machine.kernel = std::string(names.sysname) + " " + names.release;
        machine.host = names.nodename;
    }
    return machine;
}

}  // namespace orvane::console
