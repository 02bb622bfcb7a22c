#!/usr/bin/env bash
# TQ against the programs a user would pick for the same jobs (less, mc, cp, dd, rm), side by
# side in one run: builds the Release binary, then bench/compare.py prints a Markdown table and
# a note on each row. Not a test: nothing here passes or fails on a time.
#   bench/compare.sh [--print-server] [--rounds N] [--only GROUP ...] [--work DIR]
# --print-server runs TQ against a private CUPS server (scripts/print-server.sh) instead of
# whatever the machine has, so that the start-up's spooler question gets an answer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" build
missing=()
for p in tmux less mc python3; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
build="$root/build-release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j6 --target tq >/dev/null
# The floor that F2 in a large directory is set beside.
cc -O2 -o "$build/list_floor" "$root/bench/list_floor.c"

args=()
print_server=0
for a in "$@"; do
  if [[ $a == --print-server ]]; then print_server=1; else args+=("$a"); fi
done
if [[ $print_server -eq 1 ]]; then
  # A server of its own, apart from the one the tests may be running.
  TQ_PRINT_DIR="$(mktemp -d)/print"
  export TQ_PRINT_DIR
  stop_server() {
    "$root/scripts/print-server.sh" stop >/dev/null 2>&1 || true
    rm -rf "$(dirname "$TQ_PRINT_DIR")"
  }
  trap stop_server EXIT
  "$root/scripts/print-server.sh" start >/dev/null
  args+=(--env "$("$root/scripts/print-server.sh" env)")
fi
python3 "$root/bench/compare.py" --tq "$build/tq" --floor "$build/list_floor" "${args[@]}"
