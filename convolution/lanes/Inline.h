// How the vector bodies' steps are inlined. Each lambda that holds vectors or row pointers
// across its steps is forced inline at each use (ORVANE_INLINE): called, those go through
// memory (the row-sum pass alone cost the 5x5 shift a sixth of its time). Lean and sanitizer
// builds (ORVANE_LEAN_BODIES, ORVANE_SANITIZED_BUILD: CMakeLists.txt) leave it to the
// compiler: the same code and the same bits, and clang instruments the 3x3 and 5x5 files in a
// fraction of the time (the 5x5 file: 582 s forced, 327 s not).
#pragma once

#if defined(ORVANE_LEAN_BODIES) || defined(ORVANE_SANITIZED_BUILD)
#define ORVANE_INLINE
#else
#define ORVANE_INLINE __attribute__((always_inline))
#endif
