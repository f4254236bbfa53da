#!/usr/bin/env bash
# Builds the project a second time with AddressSanitizer and UndefinedBehaviorSanitizer, with
# clang (build-asan/, or $SANITIZE_BUILD_DIR; no benchmarks, the libFuzzer targets included:
# scripts/fuzz.sh runs them from this build when FUZZ_BUILD_DIR names it, so the instrumented
# library compiles once) and runs the whole test suite there.
# The library is the one users run: the release vector bodies (ORVANE_LEAN_BODIES off, said
# explicitly so a build folder once configured lean is not reused as it was) on the widths this
# processor runs. On x86 a processor without AVX-512 leaves out the avx512 bodies
# (HWY_DISABLED_TARGETS): instrumented and never run, they took about two fifths of the
# sanitizer build's longest file. The build fails unless avx2, and avx512 where the processor
# has it, are among the widths compiled.
# Then runs the convolution and window tests once per program form, less the tests that run
# every width through tables of their own (they ran in the whole suite): ORVANE_FORM=
# plain/scalar (every slot plain, no vectors), plain (every slot plain, widest vectors),
# emulated, and each width this machine offers for both halves (ssse3, sse4, avx2, avx512 on
# x86), as the console benchmark's --help lists them; or the forms listed in $ORVANE_FORMS.
# A form that starts what the program starts unforced (on x86 and ARM the best width for both
# halves) is left out: the whole suite ran with it. Any sanitizer finding fails the test that made it, and the script.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${SANITIZE_BUILD_DIR:-$root/build-asan}
jobs=$(nproc)

# shellcheck source=scripts/timed.sh
. "$root/scripts/timed.sh"
# shellcheck source=scripts/forms.sh
. "$root/scripts/forms.sh"

# The x86 widths to compile: avx512 only where this processor runs it.
flags=$sanitizer_flags
needed=
if [ "$(uname -m)" = x86_64 ]; then
  needed=avx2
  if grep -qw avx512bw /proc/cpuinfo; then
    needed+=" avx512"
  else
    flags+=" -DHWY_DISABLED_TARGETS=HWY_AVX3"
  fi
fi

build_start=$SECONDS
EXTRA_PACKAGES="clang libclang-rt-14-dev ${EXTRA_PACKAGES:-}" BUILD_DIR=$build_dir \
  BUILD_TYPE=RelWithDebInfo "$root/scripts/bootstrap.sh" -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DORVANE_SANITIZE=ON \
  -DORVANE_BUILD_FUZZERS=ON -DORVANE_BUILD_BENCH=OFF -DORVANE_LEAN_BODIES=OFF
build_seconds=$((SECONDS - build_start))

# The widths whose vector bodies the library holds, from Highway's namespace per target
# (N_AVX3 is avx512; its scalar and 128-bit emulation targets are no widths of ours).
compiled_widths() {
  nm -C "$build_dir/convolution/liborvane_convolution.a" |
    sed -n 's/.*[^A-Za-z0-9_]N_\([A-Z0-9_]*\)::.*/\1/p' | sort -u |
    sed -e '/^SCALAR$/d' -e '/^EMU128$/d' -e 's/^AVX3$/AVX512/' | tr '[:upper:]' '[:lower:]'
}
compiled=$(compiled_widths | xargs)
for width in $needed; do
  if [[ " $compiled " != *" $width "* ]]; then
    echo "the sanitizer build compiled no $width bodies (it has: ${compiled:-none})" >&2
    exit 1
  fi
done

# halt_on_error: a finding fails the test even where a sanitizer could go on.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

console=$build_dir/console/orvane-convolution-console
# The bare width names of the console's --help (its shorthands and kind/width names left out).
widths_offered() {
  local offered
  offered=$(forms_offered "$@") || return 1
  grep -vx -e plain -e lanes -e emulated -e scalar -e '.*/.*' <<<"$offered" || true
}
# plain/scalar, plain, emulated, then each width.
sanitizer_forms() {
  local widths
  widths=$(widths_offered "$@") || return 1
  printf '%s\n' plain/scalar plain emulated
  [ -z "$widths" ] || printf '%s\n' "$widths"
}
run_here=$(widths_offered "$console" | xargs) || exit 1
not_run=
for width in $compiled; do
  [[ " $run_here " == *" $width "* ]] || not_run+="${not_run:+ }$width"
done
start_up=$(start_up_form "$console") || exit 1
if [ -n "${ORVANE_FORMS:-}" ]; then
  read -r -a forms <<<"$ORVANE_FORMS"
else
  candidates=$(sanitizer_forms "$console") || exit 1
  # shellcheck disable=SC2086 # one form a line, no spaces in them
  list=$(forms_to_force "$console" -- $candidates) || exit 1
  read -r -a forms <<<"${list//$'\n'/ }"
fi

# Every run goes ahead even after a failure, so one report shows all of them.
failed=()
passed=0
run() {
  local name=$1
  shift
  echo "== sanitizers: $name"
  if "$@"; then passed=$((passed + 1)); else failed+=("$name"); fi
}

runs_start=$SECONDS
run "whole suite" ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
for form in "${forms[@]}"; do
  run "ORVANE_FORM=$form convolution" env ORVANE_FORM="$form" \
    ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" -L convolution -E "$own_table_tests"
  run "ORVANE_FORM=$form window" env ORVANE_FORM="$form" \
    ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" -R '^app\.'
done

echo "sanitizer runs: whole suite ($start_up), then forms ${forms[*]}"
echo "release bodies run for: ${run_here:-no width}"
if [ -n "$not_run" ]; then
  echo "release bodies compiled and instrumented, not run (this processor lacks them): $not_run"
fi
echo "sanitizer build $build_seconds s, runs $((SECONDS - runs_start)) s"
if [ ${#failed[@]} -ne 0 ]; then
  printf 'failed: %s\n' "${failed[@]}" >&2
fi
echo "sanitizers: $passed passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
