#!/usr/bin/env bash
# Builds the library, its tests and the console benchmark with ThreadSanitizer (clang,
# build-tsan/ or $TSAN_BUILD_DIR) and runs what calls the library on several threads: the
# thread tests, the golden checksums on 1 to 8 threads with bands of one row, the band splits
# of every target, a process that may start no thread, and the console's runs on every core.
# Any race fails the step that found it.
# The vector bodies are the lean ones (ORVANE_LEAN_BODIES): the per-shape bodies hold the same
# kind of arithmetic on rows they are handed, and doubling the instrumented compile time would
# check the scheduler no better. Extra arguments go to cmake's configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${TSAN_BUILD_DIR:-$root/build-tsan}

# shellcheck source=scripts/timed.sh
. "$root/scripts/timed.sh"

timed build env EXTRA_PACKAGES="clang libclang-rt-14-dev ${EXTRA_PACKAGES:-}" \
  BUILD_DIR="$build_dir" BUILD_TYPE=RelWithDebInfo \
  BUILD_TARGETS="convolution_tests no_thread_tests orvane-convolution-console" \
  "$root/scripts/bootstrap.sh" -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitizer_flags" -DORVANE_SANITIZE_THREADS=ON \
  -DORVANE_BUILD_GUI=OFF -DORVANE_BUILD_BENCH=OFF -DORVANE_LEAN_BODIES=ON "$@" ||
  { timed_summary; exit 1; }

# halt_on_error: the first race fails the run. ignore_noninstrumented_modules: the calls Debian's
# uninstrumented scheduler library makes into the C library (its processor count, its threads)
# are its own business; the library's calls into it are built to state what it guarantees
# (convolution/dispatch/Bands.cpp). Planted races, two bands writing one row and one thread
# count shared by every caller, were each reported there.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:ignore_noninstrumented_modules=1}

tests=$build_dir/tests/convolution/convolution_tests
timed "thread tests" "$tests" --gtest_filter='Threads*:GoldenChecksums.AnyThread*:*Bands*' || true
timed "no thread to start" "$build_dir/tests/convolution/no_thread_tests" || true
timed "console on every core" "$build_dir/console/orvane-convolution-console" --threads all \
  --repetitions 3 "$root/tests/data/jpeg/color.jpg" || true
timed "console on every core, the photograph" "$build_dir/console/orvane-convolution-console" \
  --threads all --repetitions 1 --runs 2,3,6,8,9 || true
timed_summary
