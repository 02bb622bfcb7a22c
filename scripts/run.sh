#!/usr/bin/env bash
# Builds TQ and runs it in this terminal, in the directory it was called from.
# TQ_BUILD_DIR: the build directory (default: build/ in the repository).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TQ_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh" build
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target tq
exec "$build/tq"
