#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what the repo's .clang-format makes of it, and
# names the files. Fix with: git ls-files '*.cpp' '*.h' | xargs clang-format -i
# Debian 12's clang-format (14) is the reference: other versions may lay out a few lines
# differently.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if ! command -v clang-format >/dev/null; then
  # shellcheck source=scripts/apt.sh
  . "$root/scripts/apt.sh"
  apt_install clang-format
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
unformatted=()
for file in "${files[@]}"; do
  clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -ne 0 ]; then
  printf 'not formatted: %s\n' "${unformatted[@]}" >&2
  echo "format: ${#files[@]} files, ${#unformatted[@]} not formatted" >&2
  exit 1
fi
echo "format: ${#files[@]} files, all formatted"
