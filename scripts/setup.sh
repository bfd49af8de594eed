#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test Noisebox.
# Does nothing when every package is already installed; runs `apt-get update`
# only when a missing package cannot be found in the current package lists.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libsdl1.2-dev portaudio19-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev
  # Headless tests: a virtual X server, key presses, window queries,
  # a private sound server with a capture tool, and ALSA's pulse plugin.
  xvfb xdotool x11-utils strace
  pulseaudio pulseaudio-utils libasound2-plugins alsa-utils
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

apt_install() {
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "$@"
}

echo "Installing: ${missing[*]}"
if ! apt_install "${missing[@]}"; then
  "${as_root[@]}" apt-get update
  apt_install "${missing[@]}"
fi
