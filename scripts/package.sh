#!/usr/bin/env bash
# Builds the Debian package and checks it: installs what is missing (the build's packages and
# the packaging tools), builds into build-package/ (or $BUILD_DIR, e.g. a build folder that
# already holds the tests), runs cpack, then lintian (no errors allowed; warnings are
# printed), desktop-file-validate and appstreamcli on the files as packaged, and checks that
# the package holds only the three programs and no path of this machine's build.
# Prints the package's path as the last line. Extra arguments go to cmake's configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
packaging_tools="dpkg-dev fakeroot file gzip help2man librsvg2-bin lintian desktop-file-utils appstream"

if [ -n "${BUILD_DIR:-}" ]; then
  build_dir=$BUILD_DIR
  configure=()
else
  # Only what the package holds: no tests, no Google Benchmark programs.
  build_dir=$root/build-package
  configure=(-DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF)
fi
EXTRA_PACKAGES="$packaging_tools ${EXTRA_PACKAGES:-}" BUILD_DIR=$build_dir \
  "$root/scripts/bootstrap.sh" -DORVANE_PACKAGING=ON -DORVANE_BUILD_GUI=ON \
  -DCMAKE_INSTALL_PREFIX=/usr "${configure[@]}" "$@"

rm -rf "$build_dir/package"
(cd "$build_dir" && cpack -G DEB) >&2
debs=("$build_dir"/package/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "expected one .deb in $build_dir/package" >&2; exit 1; }
deb=${debs[0]}

echo "== $(basename "$deb")" >&2
dpkg-deb --field "$deb" Package Version Depends >&2

echo "== lintian" >&2
# --fail-on error: warnings and infos are printed, not fatal. The infos left, and why, are at
# the end of packaging/CMakeLists.txt.
lintian --fail-on error --display-info "$deb" >&2 || { echo "lintian found errors" >&2; exit 1; }

contents=$(mktemp -d)
trap 'rm -rf "$contents"' EXIT
dpkg-deb --extract "$deb" "$contents"

echo "== desktop-file-validate, appstreamcli" >&2
desktop-file-validate "$contents"/usr/share/applications/*.desktop >&2
appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml >&2

echo "== contents" >&2
private=$contents/usr/lib/orvane-convolution-benchmark
programs=$(find "$contents" -type f -perm -u+x -printf '%P\n' | sort | tr '\n' ' ')
expected="usr/lib/orvane-convolution-benchmark/orvane-convolution-benchmark usr/lib/orvane-convolution-benchmark/orvane-convolution-console usr/lib/orvane-convolution-benchmark/orvane-load-picture "
if [ "$programs" != "$expected" ]; then
  echo "the package's programs are: $programs; expected: $expected" >&2
  exit 1
fi
[ -f "$private/image.jpg" ] || { echo "no image.jpg beside the programs" >&2; exit 1; }
for place in "$root" "$build_dir"; do
  if grep -rlF "$place" "$contents" >&2; then
    echo "the files above name $place" >&2
    exit 1
  fi
done
echo "package: three programs, image.jpg beside them, no build path" >&2
echo "$deb"
