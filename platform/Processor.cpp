#include "platform/Processor.h"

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

}  // namespace orvane
