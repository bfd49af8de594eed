#!/usr/bin/env bash
# Configures and builds one flavour of the project into build/FLAVOUR.
# Every option a flavour depends on is passed on every run, so a cache left
# in that folder by an earlier configure can never change what is built.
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

cmake -S . -B "build/$flavour" \
  -DCMAKE_BUILD_TYPE="$1" \
  -DCMAKE_CXX_FLAGS_"${1^^}"="$2 -DNDEBUG" \
  -DCMAKE_C_FLAGS_"${1^^}"="$2 -DNDEBUG" \
  -DCMAKE_INSTALL_PREFIX=/usr/local \
  -DNOISEBOX_SANITIZE="$3" \
  -DNOISEBOX_TSAN="$4" \
  -DNOISEBOX_TESTS="$5" \
  -DNOISEBOX_BENCH="$6" \
  -DNOISEBOX_TEST_LABELS="$7" >/dev/null
shift 7
cmake --build "build/$flavour" -j 2 "$@"
