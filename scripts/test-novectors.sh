#!/usr/bin/env bash
# Builds the project with no vector code of its own (ORVANE_NO_VECTORS) into build-novectors/
# (or $BUILD_DIR) and runs the whole test suite, then once per form forced through
# ORVANE_FORM, less the tests that run every width through tables of their own. There the
# packed forms run their emulation and the plain forms their scalar code. Extra arguments go
# to cmake's configure step.
set -euo pipefail

# The forms the suite may run with after the run with the processor's own choice. Those that
# start the form the program starts unforced are left out, as that run covered them: with no
# widths, emulated and lanes both name the packed emulation, which x86 and ARM start with, so
# plain (the scalar code) is the one left there.
candidates=(plain emulated lanes)

root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build-novectors}
jobs=$(nproc)
[ "$jobs" -gt 2 ] || jobs=2

# shellcheck source=scripts/timed.sh
. "$root/scripts/timed.sh"
# shellcheck source=scripts/forms.sh
. "$root/scripts/forms.sh"

timed build env BUILD_DIR="$build_dir" "$root/scripts/bootstrap.sh" -DORVANE_NO_VECTORS=ON "$@" ||
  { timed_summary; exit 1; }

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
list=$(forms_to_force "$build_dir/console/orvane-convolution-console" -- "${candidates[@]}") ||
  exit 1
read -r -a forms <<<"${list//$'\n'/ }"
timed "no vectors, the program's own form" \
  ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" || true
for form in "${forms[@]}"; do
  timed "no vectors, ORVANE_FORM=$form" env ORVANE_FORM="$form" \
    ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" -E "$own_table_tests" || true
done
timed_summary
echo "no vectors: ${#forms[@]} forms and the processor's choice passed"
