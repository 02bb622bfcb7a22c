#!/usr/bin/env bash
# clang-format and clang-tidy over the sources; fails on any difference or warning.
#   scripts/lint.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
build="$root/build-lint"

mapfile -t files < <(git ls-files '*.cpp' '*.h')
echo "clang-format: ${#files[@]} files"
clang-format --dry-run -Werror "${files[@]}"

cmake -S . -B "$build" -DTQ_BUILD_TESTS=ON -DTQ_BUILD_BENCHMARKS=OFF \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# The tests are held to the same checks as the program: a test that miscounts a literal or
# narrows a size tests something else than it says.
echo "clang-tidy: src/ and tests/"
run-clang-tidy -p "$build" -j"$(nproc)" -quiet "$root/(src|tests)/.*" >"$build/tidy.log" 2>&1 || true
if grep -qE '(warning|error):' "$build/tidy.log"; then
  grep -E -A3 '(warning|error):' "$build/tidy.log"
  echo "FAIL: clang-tidy"
  exit 1
fi
echo "lint clean"
