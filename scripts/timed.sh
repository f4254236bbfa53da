# shellcheck shell=bash
# Sourced by the test scripts: runs named steps, keeps how long each took and whether it
# failed, and prints the list at the end; and the settings those scripts share.
timings=()
failed=()

# timed NAME COMMAND...: runs the command (its output to standard error), records its time,
# and returns its exit status.
timed() {
  local name=$1 start ms status=0
  shift
  echo "== $name" >&2
  start=$(date +%s%N)
  "$@" >&2 || status=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  timings+=("$name: $((ms / 1000)).$((ms % 1000 / 100)) s$([ "$status" -eq 0 ] || echo ', FAILED')")
  [ "$status" -eq 0 ] || failed+=("$name")
  return "$status"
}

# timed_summary: prints every step's time; fails when a step failed.
timed_summary() {
  printf '%s\n' "${timings[@]}"
  if [ ${#failed[@]} -ne 0 ]; then
    printf 'failed: %s\n' "${failed[@]}" >&2
    return 1
  fi
}

# The tests that run every target through tables of their own (the suites instantiated per
# width, SupportedWidths/ and Targets/, the golden checksums, on one thread and on several, and
# the route edges, every target against its kind's reference): a form forced through
# ORVANE_FORM changes nothing for them, so the runs with a forced form leave them out (ctest -E)
# after one whole run.
own_table_tests='^(SupportedWidths|Targets)/|^GoldenChecksums\.|^Slots/RouteEdges\.EveryTarget'

# Optimisation and debug information of the sanitizer and fuzzer builds (clang): -O1 and line
# tables are enough for the sanitizers' reports, and compile the vector bodies in about 40%
# less time than -O2 -g (Sharpen_lanes.cpp: 111 s -> 68 s of processor time).
sanitizer_flags="-O1 -gline-tables-only -DNDEBUG"
