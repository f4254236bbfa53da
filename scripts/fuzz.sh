#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (or $FUZZ_BUILD_DIR) and runs each
# for a bounded time: FUZZ_SECONDS each (default 60). FUZZ_TARGETS picks targets (default:
# every one that was built). Extra arguments go to every fuzzer, e.g. -jobs=2 -workers=2.
# A build directory already configured with the fuzzers (scripts/sanitize.sh makes one) is
# used as it is configured: only the fuzz targets are brought up to date there, and a warning
# says so if it has the lean vector bodies. A folder configured here has the release bodies,
# those users run.
#
# The working corpus stays in <build>/corpus/<target> between runs, so repeated runs go on
# where the last one stopped. A crash, leak or timeout is written to <build>/findings/<target>
# and the script exits 1; rerun the fuzzer on that file alone to reproduce it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}

# shellcheck source=scripts/timed.sh
. "$root/scripts/timed.sh"

fuzz_targets=(picture_loader_fuzzer convolution_fuzzer)
if grep -qs '^ORVANE_BUILD_FUZZERS:BOOL=ON$' "$build_dir/CMakeCache.txt"; then
  if grep -qs '^ORVANE_LEAN_BODIES:BOOL=ON$' "$build_dir/CMakeCache.txt"; then
    echo "warning: $build_dir has the lean vector bodies, not those users run" >&2
  fi
  cmake --build "$build_dir" -j "$(nproc)" --target "${fuzz_targets[@]}" >&2
else
  EXTRA_PACKAGES="clang libclang-rt-14-dev ${EXTRA_PACKAGES:-}" BUILD_DIR=$build_dir \
    BUILD_TYPE=RelWithDebInfo "$root/scripts/bootstrap.sh" \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitizer_flags" \
    -DORVANE_BUILD_FUZZERS=ON -DORVANE_BUILD_TESTS=OFF \
    -DORVANE_BUILD_GUI=OFF -DORVANE_BUILD_BENCH=OFF -DORVANE_LEAN_BODIES=OFF
fi

# Seeds per target, one path a line: files given to the fuzzer next to its working corpus,
# never written to.
seeds_for() {
  case "$1" in
    picture_loader_fuzzer)
      printf '%s\n' "$root/data/image.jpg" "$root"/tests/data/jpeg/*.jpg ;;
  esac
}
options_for() {
  case "$1" in
    picture_loader_fuzzer) echo "-dict=$root/fuzz/jpeg.dict" ;;
    # Its parameters come from the input's end and default to the mildest values when the
    # input is short: start at full length so large taps and sizes turn up at once.
    convolution_fuzzer) echo "-max_len=1024 -len_control=0" ;;
  esac
}

targets=${FUZZ_TARGETS:-}
if [ -z "$targets" ]; then
  for candidate in "${fuzz_targets[@]}"; do
    [ -x "$build_dir/fuzz/$candidate" ] && targets+=" $candidate"
  done
fi

status=0
passed=0
failures=0
summary=()
for target in $targets; do
  binary=$build_dir/fuzz/$target
  corpus=$build_dir/corpus/$target
  seeds=$build_dir/seeds/$target
  findings=$build_dir/findings/$target
  log=$build_dir/$target.log
  rm -rf "$seeds"
  mkdir -p "$corpus" "$seeds" "$findings"
  mapfile -t seed_files < <(seeds_for "$target")
  if [ ${#seed_files[@]} -gt 0 ]; then cp -- "${seed_files[@]}" "$seeds"/; fi
  echo "== $target for ${seconds}s"
  set +e
  # shellcheck disable=SC2046
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" $(options_for "$target") "$@" "$corpus" "$seeds" >"$log" 2>&1
  code=$?
  set -e
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  peak=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -1)
  line="$target: ${runs:-?} runs, ${speed:-?} exec/s, peak ${peak:-?} MB, corpus $(ls "$corpus" | wc -l) files"
  if [ $code -eq 0 ]; then
    passed=$((passed + 1))
  else
    status=1
    failures=$((failures + 1))
    line+=" -- FAILED (exit $code), see $log and $findings"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$log" | head -5 || true
  fi
  summary+=("$line")
done

echo "== fuzzing summary"
if [ ${#summary[@]} -eq 0 ]; then
  echo "no fuzz target was built" >&2
  exit 1
fi
printf '%s\n' "${summary[@]}"
echo "fuzzing: $passed passed, $failures failed"
exit $status
