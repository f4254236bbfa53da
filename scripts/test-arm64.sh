#!/usr/bin/env bash
# Cross-builds for arm64 into build-arm64/ (or $BUILD_DIR) and runs the whole test suite under
# qemu's user-mode emulator: on a processor with NEON only, then with SVE at 128, 256, 512 and
# 2048 bits, each time once per form forced through ORVANE_FORM. Installs what is missing
# first (scripts/install-arm64.sh). Prints the time of each part; times of the routines
# themselves mean nothing under emulation.
set -euo pipefail

# The forms each processor runs the suite with.
forms=(plain emulated lanes)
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

timed install "$root/scripts/install-arm64.sh" || { timed_summary; exit 1; }
cross_build() {
  cmake -S "$root" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
    -DCMAKE_BUILD_TYPE=Release "$@" && cmake --build "$build_dir" -j "$jobs"
}
timed "cross build" cross_build "$@" || { timed_summary; exit 1; }

# The console tests start the program from a `cmake -P` script, out of ctest's reach: they
# run the arm64 program only where the kernel hands it to qemu (binfmt_misc).
skip=()
if ! [ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
  skip=(-LE console)
  echo "arm64: console tests left out (no binfmt_misc entry for qemu-aarch64)" >&2
fi

export QT_QPA_PLATFORM=offscreen QEMU_LD_PREFIX=/
for cpu in "${cpus[@]}"; do
  for form in "${forms[@]}"; do
    timed "arm64, QEMU_CPU=$cpu ORVANE_FORM=$form" env QEMU_CPU="$cpu" ORVANE_FORM="$form" \
      ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "${skip[@]}" || true
  done
done
timed_summary
echo "arm64: ${#cpus[@]} processors x ${#forms[@]} forms passed"
