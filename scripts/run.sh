#!/usr/bin/env bash
# Builds TQ and runs it in this terminal, in the directory it was called from.
# TQ_BUILD_DIR: the build directory (default: build/ in the repository).
# TQ_NO_DEPS=1: take the packages as they are, install none (the tests run it so).
# CMAKE_BUILD_PARALLEL_LEVEL: how many compilers at once (default: one a processor).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TQ_BUILD_DIR:-$root/build}"
[[ -n ${TQ_NO_DEPS:-} ]] || "$root/scripts/install-deps.sh" build
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target tq
exec "$build/tq"
