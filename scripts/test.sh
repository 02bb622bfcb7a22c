#!/usr/bin/env bash
# Builds TQ with its tests and runs every one of them: clang-format and clang-tidy, a short run
# of each fuzz target, the unit and behaviour tests and one session of tq under AddressSanitizer
# and UndefinedBehaviorSanitizer, the Debian package checked by lintian and its tq run, then the
# normal build with all its tests, the end-to-end tests in tmux included. Any failure, lint
# finding, sanitizer report or lintian error fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

jobs=$(nproc)

# Layout and the chosen clang-tidy checks, before anything long.
scripts/lint.sh

# The fuzz targets first, briefly, so that the test summary is what the run ends with.
if [[ -f fuzz/CMakeLists.txt ]]; then
  scripts/fuzz.sh 20
fi

# The unit and behaviour tests built with clang's AddressSanitizer and UndefinedBehaviorSanitizer.
# Every undefined-behaviour report aborts the test (no recovery), as every address error does;
# stack-use-after-return is looked for too, since screens and DOS calls hand buffers around. A
# report from a forked child, whose exit status the tests may not see, fails the run as well.
echo "Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTQ_BUILD_TESTS=ON -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >/dev/null
cmake --build build-sanitize -j"$jobs" --target tq_tests tq >build-sanitize/build.log 2>&1 ||
  { tail -n 60 build-sanitize/build.log; exit 1; }
if ! ASAN_OPTIONS=detect_stack_use_after_return=1:detect_leaks=1:strict_init_order=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  build-sanitize/tests/tq_tests --gtest_brief=1 >build-sanitize/tests.log 2>&1 ||
  grep -qE 'runtime error:|ERROR: (Address|Leak)Sanitizer' build-sanitize/tests.log; then
  tail -n 80 build-sanitize/tests.log
  echo "FAIL: the unit tests under the sanitizers; the whole log is build-sanitize/tests.log"
  exit 1
fi
tail -n 1 build-sanitize/tests.log

# The program itself under the same sanitizers, once, in tmux: start, F2, V, a copy into a
# directory, Esc, Esc. It must end with status 0 and no report.
echo "tq under AddressSanitizer and UndefinedBehaviorSanitizer, in tmux"
python3 tests/e2e/sanitized_run.py build-sanitize/tq

# The Debian package: lintian finds no error in it, and the tq it holds, unpacked, answers
# --version with the package's own version.
echo "Debian package"
deb=$(scripts/package.sh | tail -n 1)
lintian --fail-on error "$deb"
unpacked=$(mktemp -d)
dpkg-deb -x "$deb" "$unpacked"
expected="tq $(dpkg-deb -f "$deb" Version | sed 's/-[^-]*$//')"
packaged=$("$unpacked/usr/bin/tq" --version) || packaged="(status $?)"
rm -rf "$unpacked"
if [[ $packaged != "$expected" ]]; then
  echo "FAIL: the packaged tq --version says '$packaged', not '$expected'"
  exit 1
fi
echo "$deb: no lintian error; $packaged"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQ_BUILD_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
