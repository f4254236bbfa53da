#include "platform/Processor.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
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

#else

bool ProcessorHasMMX() noexcept { return false; }

#endif

}  // namespace orvane
