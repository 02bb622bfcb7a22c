#!/usr/bin/env bash
# Builds TQ with its tests and runs every one of them: unit and behaviour tests on the
# headless machine, the end-to-end tests in tmux, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

jobs=$(nproc)

# The fuzz targets first, briefly, so that the test summary is what the run ends with.
if [[ -f fuzz/CMakeLists.txt ]]; then
  cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTQ_BUILD_TESTS=OFF -DTQ_BUILD_FUZZERS=ON >/dev/null
  cmake --build build-fuzz -j"$jobs"
  for fuzzer in build-fuzz/fuzz/*_fuzzer; do
    [[ -x "$fuzzer" ]] || continue
    echo "Fuzzing $(basename "$fuzzer") for 20 s"
    "$fuzzer" -max_total_time=20 -rss_limit_mb=2048 >/dev/null 2>"build-fuzz/$(basename "$fuzzer").log" ||
      { tail -n 40 "build-fuzz/$(basename "$fuzzer").log"; exit 1; }
  done
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQ_BUILD_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
