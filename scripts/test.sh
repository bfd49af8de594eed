#!/usr/bin/env bash
# Sets up, builds and runs every test, each group in a build folder of its own
# (scripts/build.sh checks every option each time and configures again when
# one differs, so nothing left behind by another command can change what is
# built or run):
#   unit tests under AddressSanitizer + UndefinedBehaviorSanitizer (build/test-asan),
#   concurrency tests under ThreadSanitizer (build/test-tsan),
#   end-to-end tests (real binary, Xvfb, a private sound server) on a plain
#   build (build/test-e2e), twice: on classic SDL 1.2 and on SDL 1.2 over SDL2
#   (Debian's sdl12-compat, fetched into the build folder), with PulseAudio as
#   the sound server; the bit-exact sound tests once more on PipeWire,
#   install and package tests on the same plain build.
# The end-to-end build comes first; the sanitizers' builds then run beside the
# end-to-end tests (see below), and their tests come last.
# Each build folder builds only the tests it runs. The end-to-end tests mostly
# wait on real time, and each starts its own X server and sound server: the
# two SDLs' groups run side by side, each two at a time (NOISEBOX_E2E_JOBS
# to change it), but for the three on PipeWire, which run one at a time
# before them.
# A label that finds no test fails; skipped tests are counted and shown.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1

failed_groups=()
total_passed=0 total_failed=0 total_skipped=0

# junit_count FILE ATTRIBUTE: the attribute's value on CTest's <testsuite> element.
junit_count() {
  tr '\n' ' ' <"$1" | sed -n "s/.*<testsuite [^>]*\b$2=\"\([0-9]*\)\".*/\1/p"
}

# run_tests KEY TITLE BUILD_DIR LABEL JOBS [NAME=VALUE...]: runs one label's
# tests with the given environment, JOBS at a time, their results into
# BUILD_DIR/junit-KEY.xml; ctest's status.
run_tests() {
  local key=$1 title=$2 dir=$3 label=$4 jobs=$5
  shift 5
  local junit=$PWD/$dir/junit-$key.xml
  rm -f "$junit"
  echo "==== $title (${SECONDS} s so far)"
  env "$@" ctest --test-dir "$dir" -L "^$label\$" --no-tests=error --output-on-failure \
    --output-junit "$junit" -j "$jobs"
}

# tally KEY TITLE BUILD_DIR STATUS: prints how many of a group's tests ran,
# failed and were skipped, and adds them to the totals.
tally() {
  local key=$1 title=$2 dir=$3 status=$4
  local junit=$PWD/$dir/junit-$key.xml
  local tests=0 failures=0 skipped=0
  if [ -f "$junit" ]; then
    tests=$(junit_count "$junit" tests)
    failures=$(junit_count "$junit" failures)
    skipped=$(junit_count "$junit" skipped)
    tests=${tests:-0} failures=${failures:-0} skipped=${skipped:-0}
  fi
  local passed=$((tests - failures - skipped))
  echo "==== $title: $tests tests, $passed passed, $failures failed, $skipped skipped"
  if [ "$skipped" -gt 0 ]; then
    sed -n 's/.*<testcase name="\([^"]*\)".*status="notrun".*/     skipped: \1/p' "$junit"
  fi
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failures))
  total_skipped=$((total_skipped + skipped))
  if [ "$status" -ne 0 ] || [ "$tests" -eq 0 ]; then failed_groups+=("$title"); fi
}

# run_group KEY TITLE BUILD_DIR LABEL JOBS [NAME=VALUE...]: run_tests, then tally.
run_group() {
  local status=0
  run_tests "$@" || status=$?
  tally "$1" "$2" "$3" "$status"
}

# Debian's sdl12-compat runtime, unpacked into the build folder; prints the
# folder that holds its libSDL-1.2.so.0. Fetched once, then reused.
sdl12_compat_lib_dir() {
  local dir=$PWD/build/test-e2e/sdl12-compat
  mkdir -p "$dir"
  if ! ls "$dir"/libsdl1.2-compat_*.deb >/dev/null 2>&1; then
    local download=(apt-get download -o APT::Sandbox::User="$(id -un)" libsdl1.2-compat)
    if ! (cd "$dir" && "${download[@]}") >&2; then
      local as_root=()
      [ "$(id -u)" -eq 0 ] || as_root=(sudo)
      "${as_root[@]}" apt-get update >&2
      (cd "$dir" && "${download[@]}") >&2
    fi
  fi
  rm -rf "$dir/root"
  dpkg-deb -x "$(ls "$dir"/libsdl1.2-compat_*.deb | head -n 1)" "$dir/root"
  local library
  library=$(find "$dir/root" -name 'libSDL-1.2.so.0' | head -n 1)
  [ -n "$library" ] || { echo "no libSDL-1.2.so.0 in the sdl12-compat package" >&2; return 1; }
  dirname "$library"
}

e2e_jobs=${NOISEBOX_E2E_JOBS:-2}
bash scripts/build.sh test-e2e
compat_lib_dir=$(sdl12_compat_lib_dir)
# One at a time: a sound server's loss and return, timed against the
# device, is not shared with other PipeWire graphs. And before the
# sanitizers' builds start: PipeWire's graph, whose threads woken late lose
# a whole cycle of sound, lost more with a build beside it, even one at idle
# priority.
run_group pipewire "bit-exact sound tests on PipeWire" build/test-e2e pipewire 1 NOISEBOX_SOUND_SERVER=pipewire

# The sanitizers' builds run beside the end-to-end tests, at the scheduler's
# idle priority (SCHED_IDLE, else nice 19): the tests, which mostly wait on
# real time, keep the cores whenever they want them, and the builds take
# what the tests leave idle. They start once the end-to-end build is done,
# which they would slow even at idle priority (two virtual cores may share
# one physical core).
at_idle_priority=(nice -n 19)
if chrt --idle 0 true 2>/dev/null; then at_idle_priority=(chrt --idle 0); fi
sanitizer_log=$PWD/build/sanitizer-builds.log
mkdir -p build
setsid "${at_idle_priority[@]}" bash -c 'bash scripts/build.sh test-asan && bash scripts/build.sh test-tsan &&
  echo "sanitizer builds took $SECONDS s"' \
  >"$sanitizer_log" 2>&1 &
sanitizer_builds=$!
# setsid: the builds are a process group of their own, stopped whole should
# the tests end early.
trap 'kill -- -$sanitizer_builds 2>/dev/null || true' EXIT

# The end-to-end tests on either SDL run side by side, each group
# NOISEBOX_E2E_JOBS at a time, its output kept until both have ended: four
# tests at a time in all. Six (three a group) lost sound on a busy machine:
# the program's device ran dry, and the bit-exact checks found silence in the
# middle of a buffer. Each group is a process group of its own (set -m),
# stopped whole should the script end early.
classic_title="end-to-end tests on classic SDL 1.2" compat_title="end-to-end tests on sdl12-compat"
classic_log=$PWD/build/test-e2e/classic.log compat_log=$PWD/build/test-e2e/compat.log
set -m
run_tests classic "$classic_title" build/test-e2e e2e "$e2e_jobs" NOISEBOX_EXPECTED_SDL=classic \
  >"$classic_log" 2>&1 &
classic_tests=$!
run_tests compat "$compat_title" build/test-e2e e2e "$e2e_jobs" NOISEBOX_EXPECTED_SDL=compat \
  LD_LIBRARY_PATH="$compat_lib_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" >"$compat_log" 2>&1 &
compat_tests=$!
set +m
trap 'kill -- -$classic_tests -$compat_tests -$sanitizer_builds 2>/dev/null || true' EXIT
classic_status=0 compat_status=0
wait $classic_tests || classic_status=$?
wait $compat_tests || compat_status=$?
trap 'kill -- -$sanitizer_builds 2>/dev/null || true' EXIT
cat "$classic_log"
tally classic "$classic_title" build/test-e2e $classic_status
cat "$compat_log"
tally compat "$compat_title" build/test-e2e $compat_status
run_group install "install and package tests" build/test-e2e install 1

echo "==== the sanitizers' builds (${SECONDS} s so far)"
if ! wait $sanitizer_builds; then
  cat "$sanitizer_log"
  echo "the sanitizers' builds failed" >&2
  exit 1
fi
tail -n 1 "$sanitizer_log"
trap - EXIT
run_group unit "unit tests (ASan + UBSan)" build/test-asan unit 2
run_group tsan "concurrency tests (TSan)" build/test-tsan tsan 1

echo
echo "total: $total_passed passed, $total_failed failed, $total_skipped skipped, in ${SECONDS} s"
if [ ${#failed_groups[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${failed_groups[@]}"
  exit 1
fi
