#!/usr/bin/env bash
# ensure-packages.sh PACKAGE… : makes sure the Debian packages are installed.
# Installed already: returns at once, without touching apt. Missing and root: waits for any
# running apt/dpkg, runs `apt-get update` once and installs them. Missing and not root: prints
# the apt-get line to run and fails. Everything it prints goes to standard error.
set -u

missing=()
for p in "$@"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

# Another installer may hold the dpkg lock (an image's first boot, a second script): let it finish.
# One exact name at a time: pgrep matches process names of at most 15 characters
# (unattended-upgrade shows as unattended-upgr) and warns about a longer pattern.
installer_running() {
  local name
  for name in apt apt-get dpkg unattended-upgr; do
    pgrep -x "$name" >/dev/null && return 0
  done
  return 1
}
waited=0
while installer_running; do
  [ $waited -eq 0 ] && echo "Waiting for a running apt/dpkg to finish..." >&2
  waited=1
  sleep 2
done

echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=600 update -qq >&2 || { echo "apt-get update failed" >&2; exit 1; }
if ! apt-get -o DPkg::Lock::Timeout=600 install -y -qq "${missing[@]}" >&2; then
  echo "apt-get install failed: ${missing[*]}" >&2
  exit 1
fi
