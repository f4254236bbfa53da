# shellcheck shell=bash
# Sourced by the test scripts: runs named steps, keeps how long each took and whether it
# failed, and prints the list at the end.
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
