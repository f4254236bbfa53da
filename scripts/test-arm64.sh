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
      max,sve-default-vector-length=16
      max,sve-default-vector-length=32
      max,sve-default-vector-length=64
      max,sve-default-vector-length=256)

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build-arm64}
jobs=$(nproc)
[ "$jobs" -gt 2 ] || jobs=2

timings=()
now() { date +%s%N; }
took() {
  local ms=$((($(now) - $1) / 1000000))
  printf '%d.%d' $((ms / 1000)) $((ms % 1000 / 100))
}

start=$(now)
"$root/scripts/install-arm64.sh"
timings+=("install: $(took "$start") s")

start=$(now)
cmake -S "$root" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=Release "$@" >&2
cmake --build "$build_dir" -j "$jobs" >&2
timings+=("cross build: $(took "$start") s")

# The console tests start the program from a `cmake -P` script, out of ctest's reach: they
# run the arm64 program only where the kernel hands it to qemu (binfmt_misc).
skip=()
if ! [ -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
  skip=(-LE console)
  echo "arm64: console tests left out (no binfmt_misc entry for qemu-aarch64)" >&2
fi

export QT_QPA_PLATFORM=offscreen QEMU_LD_PREFIX=/
failed=()
for cpu in "${cpus[@]}"; do
  for form in "${forms[@]}"; do
    name="QEMU_CPU=$cpu ORVANE_FORM=$form"
    echo "== arm64: $name" >&2
    start=$(now)
    if QEMU_CPU=$cpu ORVANE_FORM=$form \
      ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "${skip[@]}" >&2; then
      timings+=("$name: $(took "$start") s")
    else
      timings+=("$name: $(took "$start") s, FAILED")
      failed+=("$name")
    fi
  done
done

printf '%s\n' "${timings[@]}"
if [ ${#failed[@]} -ne 0 ]; then
  printf 'failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "arm64: ${#cpus[@]} processors x ${#forms[@]} forms passed"
