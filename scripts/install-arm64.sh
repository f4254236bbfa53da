#!/usr/bin/env bash
# Installs what the arm64 cross build and its qemu test run need, beside the amd64 packages:
# the arm64 architecture for dpkg, the cross compiler, qemu's user-mode emulator and the
# arm64 builds of the libraries (multiarch, so qemu finds them with -L /). Only missing
# packages are installed; run as root or with sudo.
set -euo pipefail

wanted=(crossbuild-essential-arm64 qemu-user
        libc6:arm64 libstdc++6:arm64
        libhwy-dev:arm64 libjpeg62-turbo-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64 libbenchmark-dev:arm64)
# The window and its tests: Qt's arm64 development files sit beside the amd64 ones.
if [ "${ORVANE_ARM64_GUI:-ON}" = ON ]; then
  wanted+=(qt6-base-dev:arm64 qt6-qpa-plugins:arm64)
fi

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  $sudo_cmd dpkg --add-architecture arm64
  $sudo_cmd apt-get update -qq
fi
missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  [ -n "$(find /var/lib/apt/lists -name '*arm64_Packages*' -print -quit)" ] || $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends "${missing[@]}" >&2
fi
