#!/usr/bin/env bash
# Builds a Release TQ and installs `tq` and its man page: into /usr/local as root, else into
# ~/.local (bin and share/man), or into the prefix given as the first argument.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
if [[ $# -ge 1 ]]; then
  prefix="$1"
elif [[ $(id -u) -eq 0 ]]; then
  prefix=/usr/local
else
  prefix="$HOME/.local"
fi
"$root/scripts/install-deps.sh" build
cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DTQ_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-release" -j"$(nproc)" --target tq
cmake --install "$root/build-release" --prefix "$prefix"
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "Add $prefix/bin to your PATH to run tq." ;;
esac
