#!/usr/bin/env bash
# Installs the Debian packages TQ builds and tests with, when any is missing.
# Usage: scripts/install-deps.sh [build|package|test]
set -euo pipefail

packages=(cmake g++ make libncurses-dev libcups2-dev)
# The Debian package (scripts/package.sh): dpkg-shlibdeps and dpkg-buildflags.
[[ "${1:-build}" == build ]] || packages+=(dpkg-dev)
if [[ "${1:-build}" == test ]]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev tmux screen python3 clang
    libclang-rt-14-dev clang-tidy clang-format procps groff-base man-db bsdextrautils
    cups-daemon cups-client lintian)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
