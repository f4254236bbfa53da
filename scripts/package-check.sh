#!/usr/bin/env bash
# The Debian package as a user meets it: builds it (scripts/package.sh; BUILD_DIR as there),
# installs it with apt-get, which pulls its dependencies, starts the window program the way
# its menu entry does, runs the console benchmark once, then purges the package and checks
# that none of its files or folders is left. Needs root (or sudo). The package is purged
# whatever happens, so the machine is left as it was found.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
package=orvane-convolution-benchmark
# shellcheck source=scripts/apt.sh
. "$root/scripts/apt.sh"

deb=$("$root/scripts/package.sh" | tail -n 1)

work=$(mktemp -d)
window_pid=""
cleanup() {
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null || true
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    apt_get purge "$package" >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== apt-get install $(basename "$deb")"
apt_get install "$deb" >/dev/null
dpkg-query -L "$package" | sort >"$work/files"
echo "installed: $(wc -l <"$work/files") paths"

# Everything below runs from an empty folder with the installed programs found through PATH,
# as from a menu or a terminal.
mkdir -p "$work/cwd" "$work/runtime"
chmod 700 "$work/runtime"
cd "$work/cwd"

echo "== the menu entry's command, offscreen"
desktop=$(grep -m1 '^/usr/share/applications/.*\.desktop$' "$work/files")
# The Exec line without field codes (%f, %U, ...), which a menu fills with files.
command=$(sed -n 's/^Exec=//p' "$desktop" | sed 's/ *%[a-zA-Z]//g')
echo "$desktop: $command"
# Qt's accessibility log names every window as it is shown: the main window by its caption,
# the error box (a missing or unreadable photograph) as an AlertMessage with its text.
QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.accessibility.cache.debug=true" \
  XDG_RUNTIME_DIR=$work/runtime sh -c "exec $command" >"$work/window.out" 2>"$work/window.err" &
window_pid=$!
window_line=""
for _ in $(seq 50); do
  window_line=$(grep -m1 'name="The Orvane Convolution Benchmark\.\.\." role=Client' \
    "$work/window.err" || true)
  [ -n "$window_line" ] && break
  kill -0 "$window_pid" 2>/dev/null || break
  sleep 0.2
done
sleep 1
failed=""
kill -0 "$window_pid" 2>/dev/null || failed+="the window program ended; "
[ -n "$window_line" ] || failed+="no main window was shown; "
grep -q 'role=AlertMessage' "$work/window.err" && failed+="an error box was shown; "
grep -v '^qt\.accessibility\.cache: ' "$work/window.err" >"$work/window.other" || true
[ -s "$work/window.other" ] && failed+="it wrote to standard error; "
[ -s "$work/window.out" ] && failed+="it wrote to standard output; "
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
window_pid=""
if [ -n "$failed" ]; then
  echo "window program: $failed" >&2
  grep -o 'name="[^"]*\(\\"[^"]*\)*" role=[A-Za-z]*' "$work/window.err" >&2 || true
  cat "$work/window.other" "$work/window.out" >&2
  exit 1
fi
echo "window program: main window shown, no error box, nothing else on standard error"

echo "== orvane-convolution-console --repetitions 1"
orvane-convolution-console --repetitions 1 >"$work/console.out" 2>"$work/console.err"
head -n 13 "$work/console.out"
if ! head -n 1 "$work/console.out" | grep -qx 'Image(2560x1600)' ||
  [ "$(sed -n '2,13p' "$work/console.out" | grep -c '=[0-9]*ms$')" -ne 12 ]; then
  echo "console benchmark: expected the picture's line and twelve result lines" >&2
  cat "$work/console.out" "$work/console.err" >&2
  exit 1
fi

echo "== apt-get purge $package"
cd /
apt_get purge "$package" >/dev/null
left=()
while IFS= read -r path; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  # A shared folder (/usr/bin, /usr/share/icons/hicolor/...) may stay when another package
  # owns it or another file still lies in it; a file of the package may not.
  if [ -d "$path" ] && ! [ -L "$path" ]; then
    if dpkg-query -S "$path" >/dev/null 2>&1 || [ -n "$(ls -A "$path")" ]; then continue; fi
  fi
  left+=("$path")
done <"$work/files"
for private in /usr/lib/$package /usr/share/doc/$package; do
  [ -e "$private" ] && left+=("$private")
done
if [ ${#left[@]} -ne 0 ]; then
  printf 'left after purge: %s\n' "${left[@]}" >&2
  exit 1
fi
echo "purged: none of the $(wc -l <"$work/files") paths is left but shared folders"
