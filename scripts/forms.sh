# shellcheck shell=bash
# Sourced by the test scripts: what a built console benchmark's --help says of the forms.
# COMMAND is the program with whatever starts it, e.g. env QEMU_CPU=max qemu-aarch64 -L /
# build-arm64/console/orvane-convolution-console. Each function fails, saying so, when the
# line it reads is missing, rather than letting a script test fewer forms than it should.

# forms_offered COMMAND...: the forms this processor runs, one a line, from "This processor
# runs the forms: plain, lanes, emulated, scalar, <each width>, packed/..., plain/....".
forms_offered() {
  local line
  if ! line=$("$@" --help | sed -n 's/^This processor runs the forms: \(.*\)\.$/\1/p') ||
    [ -z "$line" ]; then
    echo "no \"This processor runs the forms: ...\" line in the --help of $*" >&2
    return 1
  fi
  tr -d ' ' <<<"$line" | tr ',' '\n'
}

# start_up_form COMMAND...: the form the program starts with, "packed/avx2 + plain/avx2",
# which ORVANE_FORM forces when set.
start_up_form() {
  local line
  if ! line=$("$@" --help | sed -n 's/^Start-up form: \(.*\)\.$/\1/p') || [ -z "$line" ]; then
    echo "no \"Start-up form: ...\" line in the --help of $*" >&2
    return 1
  fi
  echo "$line"
}

# forms_to_force COMMAND... -- FORM...: the forms, one a line, less those that start the same
# form as the program does unforced or as an earlier one in the list: a run with such a form
# forced repeats a run already made. Every form must be one the processor runs (an unknown one
# would start the program's own form and be left out unnoticed).
forms_to_force() {
  local command=() offered seen form started
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    command+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  offered=$'\n'$(forms_offered "${command[@]}")$'\n' || return 1
  seen=$'\n'$(start_up_form "${command[@]}")$'\n' || return 1
  for form in "$@"; do
    if [[ $offered != *$'\n'"$form"$'\n'* ]]; then
      echo "$form is not a form ${command[*]} runs" >&2
      return 1
    fi
    started=$(start_up_form env ORVANE_FORM="$form" "${command[@]}") || return 1
    [[ $seen == *$'\n'"$started"$'\n'* ]] && continue
    seen+=$started$'\n'
    echo "$form"
  done
}
