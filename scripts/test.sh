#!/usr/bin/env bash
# Sets up, builds and runs every test:
#   unit tests under AddressSanitizer + UndefinedBehaviorSanitizer,
#   concurrency tests under ThreadSanitizer,
#   end-to-end tests (real binary, Xvfb, a private sound server) on a plain build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

bash scripts/build.sh asan -DNOISEBOX_SANITIZE=ON -DNOISEBOX_BENCH=OFF
ctest --test-dir build/asan -L unit --output-on-failure -j 2

bash scripts/build.sh tsan -DNOISEBOX_TSAN=ON -DNOISEBOX_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan -L tsan --output-on-failure

bash scripts/build.sh release
ctest --test-dir build/release -L e2e --output-on-failure
