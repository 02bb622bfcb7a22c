#!/usr/bin/env bash
# `cmake --install` of a configured build into a fresh prefix puts the program in bin and its
# manual in share/man/man1, and the manual renders without a single groff warning.
#
#   install_test.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: install_test.sh BUILD_DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
failures=0
for f in bin/tq share/man/man1/tq.1; do
  [[ -f $prefix/$f ]] || { echo "FAIL: $f was not installed"; failures=$((failures + 1)); }
done
[[ -x $prefix/bin/tq ]] || { echo "FAIL: bin/tq is not executable"; failures=$((failures + 1)); }

if [[ -f $prefix/share/man/man1/tq.1 ]]; then
  warnings=$(groff -ww -z -man -Tutf8 "$prefix/share/man/man1/tq.1" 2>&1 >/dev/null || true)
  [[ -z $warnings ]] || { echo "FAIL: groff warns:"; echo "$warnings"; failures=$((failures + 1)); }
  page=$(MANWIDTH=80 man -l "$prefix/share/man/man1/tq.1" 2>/dev/null | col -b || true)
  for heading in NAME SYNOPSIS OPTIONS KEYS ENVIRONMENT "EXIT STATUS"; do
    grep -q "^$heading" <<<"$page" || { echo "FAIL: the page has no $heading"; failures=$((failures + 1)); }
  done
fi
echo "install: $((failures == 0 ? 1 : 0)) passed, $failures failed"
exit $((failures != 0))
