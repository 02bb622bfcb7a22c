#!/usr/bin/env bash
# Draws the README's pictures from the program's own screen memory: runs the ReadmeScreens
# cases on the headless machine, which write each screen's 4000 bytes, and turns each into a
# PNG in doc/pictures/ with the VGA font and the PC palette.
#   tools/readme_pictures.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
dpkg-query -W -f='${Status}' console-setup-linux 2>/dev/null | grep -q "install ok installed" || {
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends console-setup-linux
}
build="${TQ_BUILD_DIR:-$root/build}"
cmake -S . -B "$build" -DTQ_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target tq_tests >/dev/null
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
TQ_SCREENSHOT_DIR="$shots" "$build/tests/tq_tests" --gtest_filter='ReadmeScreens.*' >/dev/null
mkdir -p doc/pictures
for bin in "$shots"/*.bin; do
  name=$(basename "$bin" .bin)
  python3 tools/screen_png.py "$bin" "doc/pictures/$name.png"
  echo "doc/pictures/$name.png"
done
