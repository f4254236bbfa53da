#!/usr/bin/env bash
# Installs what the arm64 cross build and its qemu test run need, beside the amd64 packages:
# the arm64 architecture for dpkg, the cross compiler, qemu's user-mode emulator and the
# arm64 builds of the libraries (multiarch, so qemu finds them with -L /). Only missing
# packages are installed; run as root or with sudo.
set -euo pipefail

wanted=(crossbuild-essential-arm64 qemu-user
        libc6:arm64 libstdc++6:arm64
        libhwy-dev:arm64 libtbb-dev:arm64 libjpeg62-turbo-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64 libbenchmark-dev:arm64)
# The window and its tests: Qt's arm64 development files sit beside the amd64 ones.
if [ "${ORVANE_ARM64_GUI:-ON}" = ON ]; then
  wanted+=(qt6-base-dev:arm64 qt6-qpa-plugins:arm64)
fi

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/apt.sh
. "$root/scripts/apt.sh"

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  as_root dpkg --add-architecture arm64
fi
# Lists fetched without the architecture (by the caller too, before it was added) hold no
# arm64 packages: fetch them again.
if [ -z "$(find /var/lib/apt/lists -name '*arm64_Packages*' -print -quit)" ]; then
  unset ORVANE_APT_UPDATED
fi
apt_install "${wanted[@]}"
