#!/usr/bin/env bash
# Installs the Debian packages Noisebox needs, for one purpose:
#   run    building and running the program (scripts/run.sh): the compiler,
#          CMake and the libraries it links, and ALSA's plugins, through which
#          it plays on a PulseAudio or PipeWire desktop. No test tool, and no
#          sound server: the desktop's own stays in charge of the sound.
#   test   that, and what the tests, the benchmarks and the packaging use
#          (scripts/test.sh).
# Does nothing when every package is already installed; runs `apt-get update`
# only when a missing package cannot be found in the current package lists.
#
# Usage: scripts/setup.sh run|test
#        scripts/setup.sh --list run|test   prints the packages, one a line
set -euo pipefail

run_packages=(
  g++ cmake make ninja-build pkg-config
  libsdl1.2-dev portaudio19-dev libasound2-dev
  # The writers: sound files (libsndfile) and video files (FFmpeg's
  # libraries, whose libavcodec brings libx264).
  libsndfile1-dev libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  # The developer tools built beside the program (the font sheet, the icons).
  libpng-dev
  # ALSA's pulse plugin: the sound reaches PulseAudio, or PipeWire's
  # PulseAudio service, through it.
  libasound2-plugins
)

test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev
  # The writers' tests read the files back with sox and with FFmpeg's own
  # ffprobe and ffmpeg.
  sox ffmpeg
  # Headless tests: a virtual X server, key presses, window queries,
  # a private sound server with a capture tool; sox converts the test's
  # bytes independently of the program.
  xvfb xdotool x11-utils strace
  # The pictures in a terminal: a terminal emulator library that reads the
  # pseudo-terminal's screen back.
  libvterm-dev
  pulseaudio pulseaudio-utils alsa-utils
  # The bit-exact sound tests again on PipeWire: the server and its tools,
  # its session manager and its PulseAudio service, under a session bus of
  # their own (dbus-run-session).
  pipewire pipewire-bin pipewire-pulse wireplumber libspa-0.2-modules dbus-daemon
  # SDL 1.2 over SDL2: the tests fetch the sdl12-compat library itself into
  # the build folder; it needs SDL2's runtime.
  libsdl2-2.0-0
  # Install and package tests: man page rendering, the desktop entry's
  # checker, Debian's package tools and package checker.
  man-db groff-base desktop-file-utils dpkg-dev lintian
)

usage() {
  echo "usage: scripts/setup.sh [--list] run|test" >&2
  exit 2
}

list=false
if [ "${1:-}" = --list ]; then
  list=true
  shift
fi
case ${1:-} in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) usage ;;
esac

if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

# One question to dpkg for all of them: a package it does not know is
# missing too.
declare -A installed=()
while read -r package status; do
  [ "$status" = "install ok installed" ] && installed[$package]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for package in "${packages[@]}"; do
  [ -n "${installed[$package]:-}" ] || missing+=("$package")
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
