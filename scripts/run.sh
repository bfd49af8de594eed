#!/usr/bin/env bash
# Sets up, builds and runs Noisebox on the paths given (default: /).
# Installs only what the program needs to build and run (scripts/setup.sh
# run), builds in build/run, a folder of its own that no other command
# shares, and says nothing of the build unless it fails: its output goes to
# build/run.log, which is shown then. A build that takes more than two
# seconds says so in one line. With nothing changed since the last run, the
# program starts at once: the folder is not configured again, and Ninja
# finds it up to date in a few milliseconds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
mkdir -p build
log=build/run.log
(
  sleep 2 >/dev/null 2>&1
  echo "Building Noisebox in build/run (a few minutes the first time; its output goes to $log)" >&2
) &
announcer=$!
status=0
bash scripts/build.sh run >"$log" 2>&1 || status=$?
kill "$announcer" 2>/dev/null || true
wait "$announcer" 2>/dev/null || true
if [ "$status" -ne 0 ]; then
  cat "$log" >&2
  echo "The build failed; its output is above and in $log" >&2
  exit "$status"
fi
exec build/run/src/driver/noisebox "$@"
