#!/usr/bin/env bash
# Configures and builds one flavour of the project into build/NAME.
# Usage: scripts/build.sh NAME [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
name=$1; shift
cmake -S . -B "build/$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "build/$name" -j "$(nproc)"
