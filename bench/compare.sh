#!/usr/bin/env bash
# TQ against the programs a user would pick for the same jobs (less, mc, cp, rm), side by side
# in one run: builds the Release binary, then bench/compare.py prints a Markdown table.
#   bench/compare.sh [--rounds N] [--only NAME ...]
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
cmake --build "$build" -j"$(nproc)" --target tq >/dev/null
exec python3 "$root/bench/compare.py" --tq "$build/tq" "$@"
