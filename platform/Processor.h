// Processor feature tests, asked once at start-up by the variant selection.
#pragma once

#include <cstddef>

namespace orvane {

// The classic test: CPUID present (ID flag of EFLAGS toggles), leaf 1 family of at least 5,
// then the MMX bit (EDX bit 23) of leaf 1. On 64-bit ARM, which has no MMX, true: NEON, part
// of every such processor, has the same packed 16-bit lane arithmetic. False elsewhere.
bool ProcessorHasMMX() noexcept;

// The size of the processor's last-level data cache, in bytes, as the kernel describes the first
// processor's caches, else as the C library reports it (the third level, else the second); 0
// where neither says. Read once.
std::size_t LastLevelCacheBytes() noexcept;

}  // namespace orvane
