#!/usr/bin/env bash
# Sets up, builds and runs Noisebox on a directory (default: /).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh release -DNOISEBOX_TESTS=OFF -DNOISEBOX_BENCH=OFF
exec build/release/src/driver/noisebox "$@"
