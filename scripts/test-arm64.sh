#!/usr/bin/env bash
# Cross-builds for arm64 into build-arm64/ (or $BUILD_DIR) and runs the test suite under
# qemu's user-mode emulator: on a processor with NEON only, then with SVE at 128, 256, 512 and
# 2048 bits. On each, the suite (from the third processor on, its convolution tests) runs with
# the program's own choice of form, then once per form
# forced through ORVANE_FORM that no earlier processor was forced to and that is not the
# processor's own choice (the run before covered it), less the tests that run
# every width through tables of their own (a forced form changes nothing for them), the
# platform tests (pictures and bitmaps know nothing of forms) and the window test (below). Those run
# once per processor, except at the widths whose code and vector length are the same on every
# processor (no vectors, NEON): those run on the first processor only. The forms come from the
# cross-built program itself (its --help), so each processor model is asked which widths it
# runs. Installs what is missing first (scripts/install-arm64.sh). Prints the time of each
# part; times of the routines themselves mean nothing under emulation.
set -euo pipefail

# qemu processor models: NEON only, then SVE at 16, 32, 64 and 256 bytes per vector.
cpus=(cortex-a72
      "max,sve-default-vector-length=16"
      "max,sve-default-vector-length=32"
      "max,sve-default-vector-length=64"
      "max,sve-default-vector-length=256")

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build-arm64}
jobs=$(nproc)
[ "$jobs" -gt 2 ] || jobs=2

# shellcheck source=scripts/timed.sh
. "$root/scripts/timed.sh"
# shellcheck source=scripts/forms.sh
. "$root/scripts/forms.sh"

timed install "$root/scripts/install-arm64.sh" || { timed_summary; exit 1; }
cross_build() {
  cmake -S "$root" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=Release "$@" && cmake --build "$build_dir" -j "$jobs"
}
timed "cross build" cross_build "$@" || { timed_summary; exit 1; }

export QT_QPA_PLATFORM=offscreen QEMU_LD_PREFIX=/
console=$build_dir/console/orvane-convolution-console
# The window test's pictures come from tables it names (best packed, best plain), and the
# sanitizer part runs it under every x86 form; under qemu it takes most of a forced form's run.
forced_skip="$own_table_tests|^app\.tst_form\$"
# Own-table tests at the widths that are the same on every processor model.
same_everywhere='^(SupportedWidths|Targets)/.*/(packed_emulated|plain_scalar|packed_neon|plain_neon)( |$)'
runs=0
forced=" "
cpu_index=-1
for cpu in "${cpus[@]}"; do
  cpu_index=$((cpu_index + 1))
  program=(env QEMU_CPU="$cpu" qemu-aarch64 -L / "$console")
  # The kind/width names (packed/neon, ..., plain/sve2) are every target; the rest are
  # shorthands for them. The vector widths alone are forced here: the emulation and the scalar
  # code hold no vector code, their every target runs in each processor's own-form run (the
  # golden checksums and the per-target suites), and forcing them tests the table's dispatch,
  # the same on every architecture, which the x86 parts force.
  offered=$(forms_offered "${program[@]}") || exit 1
  forms=$(grep / <<<"$offered" | grep -vx -e packed/emulated -e plain/scalar) ||
    { echo "arm64: no kind/width form from $console --help on $cpu" >&2; exit 1; }
  echo "arm64: $cpu runs ${forms//$'\n'/ }" >&2
  # After NEON and the first SVE length, a processor differs from those before only in its
  # vector length, which only the convolution tests can tell: the console, window, platform
  # and script tests ran on both.
  skip=()
  [ $runs -eq 0 ] || skip=(-E "$same_everywhere")
  [ "$cpu_index" -lt 2 ] || skip+=(-L convolution)
  timed "arm64, QEMU_CPU=$cpu, the program's own form" env QEMU_CPU="$cpu" \
    ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "${skip[@]}" || true
  runs=$((runs + 1))
  # The forms no earlier processor was forced to, less the one this processor starts with
  # (packed/ on its best width), which the run above covered. That one still counts as
  # forced, so no later processor runs it, as none did when it was run here.
  fresh=()
  for form in $forms; do
    [[ $forced == *" $form "* ]] || fresh+=("$form")
  done
  forced+="${fresh[*]} "
  to_force=$(forms_to_force "${program[@]}" -- "${fresh[@]}") || exit 1
  for form in $to_force; do
    timed "arm64, QEMU_CPU=$cpu ORVANE_FORM=$form" env QEMU_CPU="$cpu" ORVANE_FORM="$form" \
      ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" -E "$forced_skip" -LE platform || true
    runs=$((runs + 1))
  done
done
timed_summary
echo "arm64: ${#cpus[@]} processors, $runs runs of the suite passed"
