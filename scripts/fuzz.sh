#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for SECONDS (default 20). Each target
# first replays its kept inputs in fuzz/regressions/<target>/ (inputs that once found a fault),
# then fuzzes from them. A crash leaves its input in build-fuzz/artifacts/<target>/: copy it
# into fuzz/regressions/<target>/ once the fault is fixed, so it is tried on every run.
#
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
seconds=${1:-20}
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTQ_BUILD_TESTS=OFF -DTQ_BUILD_FUZZERS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

status=0
for fuzzer in "$build"/fuzz/*_fuzzer; do
  [[ -x "$fuzzer" ]] || continue
  name=$(basename "$fuzzer")
  kept="$root/fuzz/regressions/$name"
  corpus="$build/corpus/$name"
  artifacts="$build/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  inputs=("$corpus")
  [[ -d $kept ]] && inputs+=("$kept")
  echo "Fuzzing $name for $seconds s"
  if ! "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -artifact_prefix="$artifacts/" \
    "${inputs[@]}" >"$build/$name.log" 2>&1; then
    tail -n 40 "$build/$name.log"
    echo "FAIL: $name; its input is in build-fuzz/artifacts/$name/"
    status=1
  fi
done
exit $status
