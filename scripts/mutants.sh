#!/usr/bin/env bash
# Plants each fault of the lists (every mutants.txt in the tree, or the lists given as
# arguments) in a scratch copy of the working tree, one at a time, rebuilds the convolution tests
# there and runs them. A fault is "caught" when the suite fails (the first failing test is
# named), "missed" when it passes. The last line says how many were missed; the exit status is 1
# if any was, or if a fault no longer applies (its text must occur exactly once in its file) or
# does not build.
#
# The copy and its build folder live in $MUTANTS_DIR (default /tmp/orvane-mutants), configured
# once and rebuilt incrementally: each fault costs the rebuild of what includes its file, then
# that of restoring it. The working tree itself is never written to. MUTANTS_FILTER, a regular
# expression, plants only the faults whose names match it; MUTANTS_TESTS, a Google Test filter,
# runs only those tests (to see what they catch on their own). MUTANTS_CHECK_ONLY=1 stops after
# checking that every fault still applies (its text once in its file), building nothing: the
# test suite runs that, so that a change which moves a fault's text fails at once rather than at
# the next full run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${MUTANTS_DIR:-/tmp/orvane-mutants}
filter=${MUTANTS_FILTER:-}
tests=${MUTANTS_TESTS:-*}
jobs=$(nproc)

if [ $# -gt 0 ]; then
  lists=("$@")
else
  mapfile -t lists < <(cd "$root" && git ls-files -co --exclude-standard | grep '\(^\|/\)mutants\.txt$')
fi

# ---- The faults: name, file, find, replace; checked before anything is built.
names=() files=() finds=() replaces=()
unescape() { local text=$1; printf '%s' "${text//\\n/$'\n'}"; }
add_fault() {
  local where=$1 name=$2 file=$3 find=$4 replace=$5
  if [ -z "$name" ] || [ -z "$file" ] || [ -z "$find" ]; then
    echo "$where: a fault needs name, file and find" >&2
    exit 2
  fi
  if [ -n "$filter" ] && ! [[ $name =~ $filter ]]; then return; fi
  names+=("$name") files+=("$file") finds+=("$(unescape "$find")") replaces+=("$(unescape "$replace")")
}
for list in "${lists[@]}"; do
  path=$list
  [ -f "$path" ] || path=$root/$list
  [ -f "$path" ] || { echo "no list $list" >&2; exit 2; }
  name='' file='' find='' replace='' line_number=0 start=0
  while IFS= read -r line || [ -n "$line" ]; do
    line_number=$((line_number + 1))
    case "$line" in
      '#'*) ;;
      '')
        [ -n "$name$file$find" ] && add_fault "$list:$start" "$name" "$file" "$find" "$replace"
        name='' file='' find='' replace='' ;;
      'name: '*) name=${line#name: } start=$line_number ;;
      'file: '*) file=${line#file: } ;;
      'find: '*) find=${line#find: } ;;
      'replace: '*) replace=${line#replace: } ;;
      *) echo "$list:$line_number: not a field of a fault: $line" >&2; exit 2 ;;
    esac
  done <"$path"
  [ -n "$name$file$find" ] && add_fault "$list:$start" "$name" "$file" "$find" "$replace"
done
count=${#names[@]}
[ "$count" -gt 0 ] || { echo "no faults to plant" >&2; exit 2; }

# How often `find` occurs in `text`.
occurrences() {
  local text=$1 find=$2
  local rest=${text//"$find"/}
  echo $(((${#text} - ${#rest}) / ${#find}))
}
read_file() { IFS= read -r -d '' "$1" <"$2" || true; }

stale=0
content='' original=''
for ((i = 0; i < count; i++)); do
  if [ ! -f "$root/${files[i]}" ]; then
    echo "fault \"${names[i]}\": no file ${files[i]}" >&2
    stale=1
    continue
  fi
  read_file content "$root/${files[i]}"
  found=$(occurrences "$content" "${finds[i]}")
  if [ "$found" -ne 1 ]; then
    echo "fault \"${names[i]}\": its text occurs $found times in ${files[i]}, not once" >&2
    stale=1
  fi
done
[ $stale -eq 0 ] || exit 1
if [ "${MUTANTS_CHECK_ONLY:-0}" = 1 ]; then
  echo "$count faults, each text once in its file"
  exit 0
fi

# ---- The scratch copy: the working tree's files, tracked and untracked but not ignored, their
# times kept so that only what changed rebuilds. The copy puts back the time of a file a fault
# was planted in, older than what was built from the fault: $work/unbuilt lists those files
# until a build has followed, and they are touched after the copy.
mkdir -p "$work/source"
(
  cd "$root"
  git ls-files -z -co --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf -
) | tar -C "$work/source" -xf -
if [ -f "$work/unbuilt" ]; then
  while IFS= read -r file; do touch "$work/source/$file"; done <"$work/unbuilt"
fi

if [ ! -f "$work/build/CMakeCache.txt" ]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$work/source" -B "$work/build" "${generator[@]}" "${launcher[@]}" \
    -DCMAKE_BUILD_TYPE=Release -DORVANE_BUILD_GUI=OFF -DORVANE_BUILD_BENCH=OFF \
    -DORVANE_BUILD_TESTS=ON >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; exit 1; }
fi

build() {
  cmake --build "$work/build" -j "$jobs" --target convolution_tests >"$work/build.log" 2>&1 &&
    rm -f "$work/unbuilt"
}
# Runs the suite; prints the first failing test, "crashed in <test>" or "timed out in <test>",
# and fails, or prints nothing.
run_suite() {
  local log=$work/tests.log status=0
  timeout 900 "$work/build/tests/convolution/convolution_tests" --gtest_fail_fast \
    --gtest_color=no --gtest_filter="$tests" >"$log" 2>&1 || status=$?
  [ $status -eq 0 ] && return 0
  local failed running
  failed=$(sed -n 's/^\[  FAILED  \] \([^ ,]*\).*/\1/p' "$log" | grep -v '^[0-9]' | head -1 || true)
  running=$(sed -n 's/^\[ RUN      \] //p' "$log" | tail -1)
  if [ -n "$failed" ]; then
    echo "$failed"
  elif [ $status -eq 124 ]; then
    echo "timed out in $running"
  else
    echo "crashed in $running (exit $status)"
  fi
  return 1
}

echo "== building the unchanged copy"
build || { tail -30 "$work/build.log" >&2; exit 1; }
if ! verdict=$(run_suite); then
  echo "the suite fails without any fault planted: $verdict (see $work/tests.log)" >&2
  exit 1
fi

missed=0 broken=0
results=()
for ((i = 0; i < count; i++)); do
  target=$work/source/${files[i]}
  read_file original "$target"
  echo "${files[i]}" >>"$work/unbuilt"
  printf '%s' "${original/"${finds[i]}"/"${replaces[i]}"}" >"$target"
  if ! build; then
    result="build failed (see $work/build.log)"
    broken=$((broken + 1))
    cp "$work/build.log" "$work/build-failed-$i.log"
  elif verdict=$(run_suite); then
    result="missed"
    missed=$((missed + 1))
  else
    result="caught by $verdict"
  fi
  printf '%s' "$original" >"$target"
  echo "${files[i]}" >>"$work/unbuilt"
  results+=("${names[i]}: $result")
  echo "[$((i + 1))/$count] ${names[i]}: $result"
done

echo "== faults"
printf '%s\n' "${results[@]}"
[ $broken -eq 0 ] || echo "$broken of $count faults did not build"
echo "$missed of $count faults missed"
[ $missed -eq 0 ] && [ $broken -eq 0 ]
