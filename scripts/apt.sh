# shellcheck shell=bash
# Sourced by the scripts that install Debian packages: apt_install installs only the packages
# that are missing, refreshing the package lists first (once), as root or through sudo, and
# waits for another apt-get or an unattended upgrade to finish instead of failing.

# How long apt-get waits for another one to let go of its locks: an unattended upgrade on a
# slow machine can hold them that long.
apt_lock_seconds=900

# as_root COMMAND...: runs the command as root, through sudo unless already root.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# apt_get ARGS...: apt-get as root, quiet, non-interactive, its errors on standard error.
# DPkg::Lock::Timeout makes apt-get wait for dpkg's locks, but apt 2.6 still fails at once
# when the package lists' lock (update) or the download cache's lock is held: that failure
# comes before anything is done, so it is tried again until the same time has passed.
apt_get() {
  local errors status waited=0
  errors=$(mktemp)
  while true; do
    status=0
    # Through env: sudo leaves the caller's environment behind. LC_ALL=C for the message
    # matched below.
    as_root env LC_ALL=C DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout="$apt_lock_seconds" -y -qq "$@" 2>"$errors" || status=$?
    if [ "$status" -eq 0 ] || [ "$waited" -ge "$apt_lock_seconds" ] ||
      ! grep -q '^E: Could not get lock' "$errors"; then
      break
    fi
    [ "$waited" -gt 0 ] || echo "apt-get $1: another apt-get holds its lock; waiting" >&2
    sleep 10
    waited=$((waited + 10))
  done
  cat "$errors" >&2
  rm -f "$errors"
  return "$status"
}

# apt_update: refreshes the package lists, once: the fact is exported, so the scripts this one
# starts (and the CI run's parts, after its own update) do not refresh them again.
apt_update() {
  [ -z "${ORVANE_APT_UPDATED:-}" ] || return 0
  apt_get update >&2
  export ORVANE_APT_UPDATED=1
}

# apt_install PACKAGE...: installs those of the packages that are not installed yet, without
# the recommended ones. A name may carry an architecture (libc6:arm64).
apt_install() {
  local package missing=()
  for package in "$@"; do
    # A package installed for several architectures answers with one status each.
    [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) == *"install ok installed"* ]] ||
      missing+=("$package")
  done
  [ ${#missing[@]} -ne 0 ] || return 0
  echo "Installing: ${missing[*]}" >&2
  apt_update
  apt_get install --no-install-recommends "${missing[@]}" >&2
}
