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
  # The writers: sound files (libsndfile) and video files (FFmpeg's
  # libraries, whose libavcodec brings libx264); their tests read the files
  # back with sox and with FFmpeg's own ffprobe and ffmpeg.
  libsndfile1-dev libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  sox ffmpeg
  # Headless tests: a virtual X server, key presses, window queries,
  # a private sound server with a capture tool, and ALSA's pulse plugin;
  # sox converts the test's bytes independently of the program.
  xvfb xdotool x11-utils strace
  # The pictures in a terminal: a terminal emulator library that reads the
  # pseudo-terminal's screen back.
  libvterm-dev
  pulseaudio pulseaudio-utils libasound2-plugins alsa-utils sox
  # The bit-exact sound tests again on PipeWire: the server and its tools,
  # its session manager and its PulseAudio service, under a session bus of
  # their own (dbus-run-session).
  pipewire pipewire-bin pipewire-pulse wireplumber libspa-0.2-modules dbus-daemon
  # SDL 1.2 over SDL2: the tests fetch the sdl12-compat library itself into
  # the build folder; it needs SDL2's runtime.
  libsdl2-2.0-0
  # Install and package tests: man page rendering, the desktop entry's
  # checker, Debian's package tools and package checker, and libpng for the
  # icon tool.
  man-db groff-base desktop-file-utils dpkg-dev lintian libpng-dev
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
