# shellcheck shell=bash
# Sourced by the test scripts: what a built console benchmark's --help says of the forms.
# COMMAND is the program with whatever starts it, e.g. env QEMU_CPU=max qemu-aarch64 -L /
# build-arm64/console/orvane-convolution-console. It fails, saying so, when the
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
