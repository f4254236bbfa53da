#!/usr/bin/env bash
# Builds the project with no vector code of its own (ORVANE_NO_VECTORS) into build-novectors/
# (or $BUILD_DIR) and runs the whole test suite, then once per form forced through
# ORVANE_FORM. There the packed forms run their emulation and the plain forms their scalar
# code. Extra arguments go to cmake's configure step.
set -euo pipefail

# The forms the suite runs with, after the run with the processor's own choice.
forms=(plain emulated lanes)

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build-novectors}
jobs=$(nproc)
[ "$jobs" -gt 2 ] || jobs=2

timings=()
now() { date +%s%N; }
took() {
  local ms=$((($(now) - $1) / 1000000))
  printf '%d.%d' $((ms / 1000)) $((ms % 1000 / 100))
}

start=$(now)
BUILD_DIR=$build_dir "$root/scripts/bootstrap.sh" -DORVANE_NO_VECTORS=ON "$@"
timings+=("build: $(took "$start") s")

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
failed=()
for form in "" "${forms[@]}"; do
  name="ORVANE_FORM=${form:-(unset)}"
  echo "== no vectors: $name" >&2
  start=$(now)
  if ORVANE_FORM=$form ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" >&2; then
    timings+=("$name: $(took "$start") s")
  else
    timings+=("$name: $(took "$start") s, FAILED")
    failed+=("$name")
  fi
done

printf '%s\n' "${timings[@]}"
if [ ${#failed[@]} -ne 0 ]; then
  printf 'failed: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "no vectors: ${#forms[@]} forms and the processor's choice passed"
