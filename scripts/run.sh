#!/usr/bin/env bash
# Installs what is missing, builds, and opens the benchmark window. Without a display it runs
# the console benchmark instead, which prints the same result lines. Arguments go to the
# console benchmark.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
"$root/scripts/bootstrap.sh"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$build_dir/app/orvane-convolution-benchmark"
fi
echo "No display: running the console benchmark." >&2
exec "$build_dir/console/orvane-convolution-console" "$@"
