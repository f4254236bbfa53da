// Processor feature tests, asked once at start-up by the variant selection.
#pragma once

namespace orvane {

// The classic test: CPUID present (ID flag of EFLAGS toggles), leaf 1 family of at least 5,
// then the MMX bit (EDX bit 23) of leaf 1. False on processors that are not x86.
bool ProcessorHasMMX() noexcept;

}  // namespace orvane
