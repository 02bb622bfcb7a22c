#!/usr/bin/env bash
# The build's layer check refuses an include that crosses a layer, naming the file and line, and
# lets every include through that a layer may make. Each case is a one-file tree.
#
#   layers_test.sh CHECK_SCRIPT
set -euo pipefail
check=${1:?usage: layers_test.sh CHECK_SCRIPT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# file below src | the line put second in it | refused or allowed
cases=(
  'manager/copy.cpp|#include <unistd.h>|refused'
  'screen/keys.h|#include <sys/ioctl.h>|refused'
  'startup/program.cpp|#  include <cups/cups.h>|refused'
  'spooler/control.cpp|#include <csignal>|refused'
  'startup/program.cpp|#include <cstdlib>|refused'
  'viewer/view.cpp|#include "platform/host/terminal/presenter.h"|refused'
  'spooler/control.cpp|#include "platform/host/host_spooler.h"|refused'
  'manager/list.cpp|#include LIST_HEADER|refused'
  'manager/list.cpp|#include "platform/dos/dos.h"|allowed'
  'manager/list.cpp|#include "viewer/view_file.h"|allowed'
  'viewer/line_reader.cpp|#include <emmintrin.h>|allowed'
  'screen/console.cpp|#include <string_view>|allowed'
  'platform/dos/dos_find.cpp|#include "screen/console.h"|refused'
  'platform/print/print.cpp|#include "platform/host/cups/cups_spooler.h"|refused'
  'platform/bios/bios_video.cpp|#include <termios.h>|refused'
  'platform/machine.h|#include "platform/host/host.h"|allowed'
  'platform/dos/dos_errors.cpp|#include <cerrno>|allowed'
  'platform/host/host_fs.h|#include <fcntl.h>|refused'
  'platform/host/posix/posix_drive.cpp|#include <unistd.h>|allowed'
  'platform/host/terminal/tty_io.cpp|#include "platform/bios/keyboard.h"|allowed'
  'platform/host/headless/headless_host.cpp|#include "manager/file_list.h"|refused'
  'main.cpp|#include "platform/host/terminal/terminal_host.h"|allowed'
)

passed=0
failed=0
n=0
for entry in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$entry"
  n=$((n + 1))
  tree="$work/$n/src"
  mkdir -p "$(dirname "$tree/$file")"
  printf '#pragma once\n%s\n' "$line" >"$tree/$file"
  if out=$(cmake -DSOURCE_DIR="$tree" -P "$check" 2>&1); then got=allowed; else got=refused; fi
  if [[ $got != "$expected" ]]; then
    echo "FAIL: $file with '$line' was $got, not $expected"
    echo "$out"
    failed=$((failed + 1))
  elif [[ $got == refused && $out != *"$tree/$file:2: "* ]]; then
    echo "FAIL: the refusal of '$line' in $file does not name $file:2"
    echo "$out"
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done

# The faults of a whole tree are all named, not only the first.
tree="$work/all/src"
mkdir -p "$tree/manager" "$tree/viewer"
printf '#include <string>\n#include <dirent.h>\n' >"$tree/manager/a.cpp"
printf '#include <poll.h>\n' >"$tree/viewer/b.cpp"
out=$(cmake -DSOURCE_DIR="$tree" -P "$check" 2>&1 || true)
if [[ $out == *"manager/a.cpp:2: "* && $out == *"viewer/b.cpp:1: "* && $out == *"2 include(s)"* ]]
then
  passed=$((passed + 1))
else
  echo "FAIL: not every fault of the tree was named"
  echo "$out"
  failed=$((failed + 1))
fi

echo "layers: $passed passed, $failed failed"
exit $((failed != 0))
