#include "platform/Processor.h"

#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#elif defined(__aarch64__) && defined(__linux__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace orvane {

#if defined(__i386__) || defined(__x86_64__)
namespace {

struct Leaf1 {
    bool valid = false;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
};

Leaf1 ReadLeaf1() noexcept {
    Leaf1 leaf;
    // __get_cpuid_max toggles the ID flag (bit 21 of EFLAGS) on 32-bit processors and
    // answers 0 when it cannot be changed, i.e. when CPUID is missing.
    if (__get_cpuid_max(0, nullptr) == 0) return leaf;
    __cpuid(1, leaf.eax, leaf.ebx, leaf.ecx, leaf.edx);
    leaf.valid = true;
    return leaf;
}

}  // namespace

bool ProcessorHasMMX() noexcept {
    const Leaf1 leaf = ReadLeaf1();
    if (!leaf.valid) return false;
    const unsigned family = (leaf.eax >> 8) & 0xFu;
    if (family < 5) return false;
    return (leaf.edx >> 23) & 1u;
}

#elif defined(__aarch64__)

// There is no MMX on 64-bit ARM; what the question stands for is the packed 16-bit lane
// instructions (wrapping multiply-low, saturating adds, saturating pack), and NEON (Advanced
// SIMD) has them on every 64-bit ARM processor: the architecture makes it mandatory for
// Linux's arm64 ABI. The kernel's hardware capability bit says so too; trust it if it is
// there, and the architecture if the auxiliary vector is silent.
bool ProcessorHasMMX() noexcept {
#if defined(AT_HWCAP) && defined(HWCAP_ASIMD)
    const unsigned long capabilities = getauxval(AT_HWCAP);
    return capabilities == 0 || (capabilities & HWCAP_ASIMD) != 0;
#else
    return true;
#endif
}

#else

bool ProcessorHasMMX() noexcept {
    return false;
}

#endif

namespace {

// The kernel's description of the first processor's caches: the size of the data or unified
// cache of the highest level, as "16384K"; 0 where there is none.
std::size_t CacheBytesFromSysfs() noexcept {
    std::size_t found = 0;
    int foundLevel = 0;
    for (int index = 0; index < 16; ++index) {
        const std::string folder =
            "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        std::ifstream levelFile(folder + "level"), typeFile(folder + "type"),
            sizeFile(folder + "size");
        int level = 0;
        std::string type, size;
        if (!(levelFile >> level) || !(typeFile >> type) || !(sizeFile >> size)) break;
        if (type == "Instruction" || level <= foundLevel) continue;
        // A count too large for size_t, here or once scaled, is no size (size_t may be 32 bits).
        std::uint64_t number = 0;
        const char* const last = size.data() + size.size();
        const auto [end, error] = std::from_chars(size.data(), last, number);
        const std::string_view unit(end, static_cast<std::size_t>(last - end));
        if (error != std::errc() || (unit != "K" && unit != "M" && !unit.empty())) continue;
        const int shift = unit == "K" ? 10 : unit == "M" ? 20 : 0;
        if (number > (std::uint64_t{std::numeric_limits<std::size_t>::max()} >> shift)) continue;
        found = static_cast<std::size_t>(number) << shift;
        foundLevel = level;
    }
    return found;
}

[[maybe_unused]] std::size_t CacheBytes(int name) noexcept {
    const long bytes = sysconf(name);
    return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

}  // namespace

std::size_t LastLevelCacheBytes() noexcept {
    // The kernel's figure first: the C library's may count the whole package's third level
    // (256 MB on a processor whose cores share 16 MB each), which no core can hold for itself.
    static const std::size_t bytes = [] {
        std::size_t found = 0;
        try {
            found = CacheBytesFromSysfs();
        } catch (...) {
            found = 0;
        }
#ifdef _SC_LEVEL3_CACHE_SIZE
        if (found == 0) found = CacheBytes(_SC_LEVEL3_CACHE_SIZE);
#endif
#ifdef _SC_LEVEL2_CACHE_SIZE
        if (found == 0) found = CacheBytes(_SC_LEVEL2_CACHE_SIZE);
#endif
        return found;
    }();
    return bytes;
}

}  // namespace orvane
