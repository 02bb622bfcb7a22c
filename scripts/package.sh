#!/usr/bin/env bash
# Builds the Debian package of TQ (dpkg-deb, no debhelper) and prints its path as the last line.
# The package holds /usr/bin/tq, its manual page, the copyright and a changelog; its Depends are
# what dpkg-shlibdeps finds the program linked with.
#   scripts/package.sh
# TQ_PACKAGE_DIR: where to build (default: build-package/ in the repository).
# TQ_NO_DEPS=1: take the packages as they are, install none.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${TQ_PACKAGE_DIR:-$root/build-package}"
build="$out/build"
[[ -n ${TQ_NO_DEPS:-} ]] || "$root/scripts/install-deps.sh" package

# libcups2: tq loads it at run time, when printing is first used, and runs without it (printing
# off), so it is recommended, not required.
cups_field=Recommends

maintainer="The TQ developers <tq@example.org>"
summary="pop-up file manager and print spooler control for the terminal"

# Debian's build flags (hardening included) with CMake's build type None, which adds none of
# its own.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DTQ_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target tq >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[[ -n $version ]] || { echo "package.sh: no project version in $build" >&2; exit 1; }
package_version="$version-1"
arch=$(dpkg --print-architecture)

# The tree as dpkg-shlibdeps expects it: the package's files in debian/tq beside a
# debian/control that names it.
stage="$out/debian/tq"
rm -rf "$out/debian"
mkdir -p "$stage"
printf 'Source: tq\n\nPackage: tq\nArchitecture: any\n' >"$out/debian/control"
umask 022
mkdir -p "$stage/DEBIAN"
DESTDIR="$stage" cmake --install "$build" >/dev/null
# As dh_strip strips a program.
strip --remove-section=.comment --remove-section=.note "$stage/usr/bin/tq"
gzip -9n "$stage/usr/share/man/man1/tq.1"
# This package is not for Debian's archive: its first upload closes no bug there.
mkdir -p "$stage/usr/share/lintian/overrides"
echo "tq: initial-upload-closes-no-bugs" >"$stage/usr/share/lintian/overrides/tq"

doc="$stage/usr/share/doc/tq"
mkdir -p "$doc"
{
  echo "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  echo "Upstream-Name: tq"
  echo
  echo "Files: *"
  echo "Copyright: 2026 The TQ developers"
  echo "License: Expat"
  # The licence text after its title line, each line indented, empty lines as " .".
  tail -n +3 "$root/LICENSE" | sed -e 's/^$/./' -e 's/^/ /'
} >"$doc/copyright"
# The changelog's date is the last commit's, so that the same sources make the same package.
when=$(git -C "$root" log -1 --format=%cD 2>/dev/null || date -R)
printf 'tq (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
  "$package_version" "$version" "$maintainer" "$when" | gzip -9n >"$doc/changelog.Debian.gz"

depends=$(cd "$out" && dpkg-shlibdeps -O debian/tq/usr/bin/tq | sed -n 's/^shlibs:Depends=//p')
# libcups2 goes where cups_field says, with the version dpkg-shlibdeps asked for, if any.
cups=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//' | grep '^libcups2\b' || echo libcups2)
depends=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//' | grep -v '^libcups2\b' | paste -sd, |
  sed 's/,/, /g')
recommends=""
if [[ $cups_field == Depends ]]; then
  depends="$depends, $cups"
else
  recommends="$cups"
fi

(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
{
  echo "Package: tq"
  echo "Version: $package_version"
  echo "Architecture: $arch"
  echo "Maintainer: $maintainer"
  echo "Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)"
  echo "Depends: $depends"
  [[ -z $recommends ]] || echo "Recommends: $recommends"
  echo "Section: utils"
  echo "Priority: optional"
  echo "Description: $summary"
  echo " TQ is a small full-screen file manager in the style of the PC pop-up"
  echo " programs of the late 1980s. It lists the files of a directory, marks,"
  echo " copies, moves, erases, renames and views them, runs a shell and comes"
  echo " back, and sends files to the CUPS print queue and shows that queue."
} >"$stage/DEBIAN/control"

deb="$out/tq_${package_version}_$arch.deb"
dpkg-deb --root-owner-group --build "$stage" "$deb" >/dev/null
echo "$deb"
