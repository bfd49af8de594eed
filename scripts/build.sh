#!/usr/bin/env bash
# Configures and builds one flavour of the project into build/FLAVOUR.
# Every option a flavour depends on is checked on every run against the
# folder's cache, and the folder configured again with all of them when one
# differs (or when it was never configured), so a cache left in that folder
# by an earlier configure can never change what is built. A folder
# configured as asked is built at once: `cmake --build` configures it again
# by itself when a CMakeLists.txt has changed.
#
# Usage: scripts/build.sh FLAVOUR [cmake --build arguments...]
#   run        the program alone (scripts/run.sh)
#   release    the program with its man page, desktop entry and icons, and the
#              developer tools: for `cmake --install` and `cpack -G DEB`
#   test-asan  unit tests under AddressSanitizer and UBSan
#   test-tsan  concurrency tests under ThreadSanitizer
#   test-e2e   end-to-end, install and package tests on a plain build
#   bench      the benchmarks (the playback benchmark uses the test support)
set -euo pipefail
cd "$(dirname "$0")/.."
flavour=${1:?usage: scripts/build.sh FLAVOUR [cmake --build arguments...]}
shift

# The program alone is built with Ninja, which finds a folder up to date in
# a few milliseconds (make takes over a second), so that scripts/run.sh
# starts the program at once; the other folders keep make.
generator="Unix Makefiles"
[ "$flavour" = run ] && generator=Ninja

# The tests' labels: only the tests with one of them are built ("" all).
# The test flavours keep line tables but no variables in their debug
# information (-g1: enough for a sanitizer's or gdb's backtrace), and the
# sanitizers' builds optimise at -O1, as the sanitizers advise: each halves
# the time a test file takes to compile. The end-to-end tests run the program
# at -O2, as users run it.
#         build type     flags      sanitize tsan tests bench labels
case $flavour in
  run)       set -- RelWithDebInfo "-O2 -g"  OFF OFF OFF OFF ""          "$@" ;;
  release)   set -- Release        "-O3"     OFF OFF OFF OFF ""          "$@" ;;
  test-asan) set -- RelWithDebInfo "-O1 -g1" ON  OFF ON  OFF "unit"      "$@" ;;
  test-tsan) set -- RelWithDebInfo "-O1 -g1" OFF ON  ON  OFF "tsan"      "$@" ;;
  test-e2e)  set -- RelWithDebInfo "-O2 -g1" OFF OFF ON  OFF "e2e;install" "$@" ;;
  bench)     set -- RelWithDebInfo "-O2 -g"  OFF OFF ON  ON  ""          "$@" ;;
  *) echo "scripts/build.sh: unknown flavour '$flavour' (run, release, test-asan, test-tsan, test-e2e, bench)" >&2
     exit 2 ;;
esac

# The project is C++ alone: C's flags would be left unused, and so would the
# tests' labels without the tests, each a warning.
options=(
  -DCMAKE_BUILD_TYPE="$1"
  -DCMAKE_CXX_FLAGS_"${1^^}"="$2 -DNDEBUG"
  -DCMAKE_INSTALL_PREFIX=/usr/local
  -DNOISEBOX_SANITIZE="$3"
  -DNOISEBOX_TSAN="$4"
  -DNOISEBOX_TESTS="$5"
  -DNOISEBOX_BENCH="$6"
)
[ "$5" = ON ] && options+=(-DNOISEBOX_TEST_LABELS="$7")
shift 7

cache=build/$flavour/CMakeCache.txt
# A folder made by another generator cannot be configured again with this
# one: what that generator made goes, the built files with it.
if [ -f "$cache" ] && ! grep -qxF "CMAKE_GENERATOR:INTERNAL=$generator" "$cache"; then
  rm -rf "$cache" "build/$flavour/CMakeFiles"
fi

# True when the folder's cache holds each NAME=VALUE of the options, of
# whatever type CMake gave it: one line of the cache for each.
configured_as_asked() {
  [ -f "$cache" ] || return 1
  local option type lines=()
  for option in "${options[@]}"; do
    for type in STRING BOOL PATH UNINITIALIZED; do
      lines+=("${option%%=*}:$type=${option#*=}")
    done
  done
  [ "$(grep -cxF -f <(printf '%s\n' "${lines[@]#-D}") "$cache")" -eq ${#options[@]} ]
}

# make knows no target that a CMake file has added since the last configure
# before it has configured again, which `cmake --build` leaves to the
# target's own rule: a folder whose build files are older than a CMake file
# is configured here first.
cmake_files_changed() {
  local made=build/$flavour/Makefile
  [ "$generator" = Ninja ] && made=build/$flavour/build.ninja
  [ ! -f "$made" ] ||
    [ -n "$(find . -path ./build -prune -o \( -name CMakeLists.txt -o -name '*.cmake' \) -newer "$made" -print -quit)" ]
}

if ! configured_as_asked || cmake_files_changed; then
  cmake -S . -B "build/$flavour" -G "$generator" "${options[@]}" >/dev/null
fi
cmake --build "build/$flavour" -j 2 "$@"
