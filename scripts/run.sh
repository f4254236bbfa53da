#!/usr/bin/env bash
# Installs what is missing, builds only what it runs, and runs it: the benchmark window, or,
# where no display can be opened, the console benchmark, which prints the same result lines.
# Arguments go to the console benchmark. Tests and benchmarks are built by scripts/test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
build() { BUILD_TARGETS="$*" "$root/scripts/bootstrap.sh"; }

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # The window toolkit aborts on a display it cannot open; a small program asks first.
  build orvane-display-check
  if reason=$(timeout 20 "$build_dir/app/orvane-display-check" 2>/dev/null); then
    build orvane-convolution-benchmark
    exec "$build_dir/app/orvane-convolution-benchmark"
  fi
  where=${DISPLAY:-$WAYLAND_DISPLAY}
  echo "Cannot open the display $where (${reason:-no answer in 20 s}): running the console benchmark." >&2
else
  echo "No display: running the console benchmark." >&2
fi
build orvane-convolution-console
exec "$build_dir/console/orvane-convolution-console" "$@"
