#!/usr/bin/env bash
# Builds what is missing (every target: tests, benchmarks, tools) and runs every test, window
# tests on Qt's offscreen platform. Arguments go to ctest, e.g. -R tst_form or -L convolution;
# options for cmake's configure step go in CMAKE_ARGS, e.g. CMAKE_ARGS=-DORVANE_BUILD_BENCH=OFF.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
read -r -a cmake_args <<<"${CMAKE_ARGS:-}"
"$root/scripts/bootstrap.sh" "${cmake_args[@]}"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" "$@"
