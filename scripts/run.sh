#!/usr/bin/env bash
# Builds TQ and runs it in this terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQ_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target tq
exec build/tq
