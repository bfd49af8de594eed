#!/usr/bin/env bash
# Sets up, builds and runs Noisebox on a directory (default: /).
# Builds in build/run, a folder of its own that no other command shares.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh run
exec build/run/src/driver/noisebox "$@"
