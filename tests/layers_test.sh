#!/usr/bin/env bash
# The layer rule holds in the build. The check (cmake/check_layers.cmake) refuses what crosses a
# layer and the compiler cannot refuse, naming the file and line, and lets through everything a
# layer may write; each of those cases is a one-file tree. The compiler refuses the rest: a file
# compiled with a layer's own flags finds no header of a layer it may not reach, and the
# platform's service headers are self-contained and bring neither the machine nor its host.
# Last, what a program object calls (cmake/check_program_symbols.cmake): a host facility reached
# by a name the text does not show is refused too.
#
#   layers_test.sh CMAKE_DIR CXX NM FLAGS_DIR [PART]
# CMAKE_DIR holds the two check scripts; FLAGS_DIR the include flags of each layer's library and
# of the whole tree (program, platform, host, whole .flags), written by the build. PART, one of
# includes, compiler, services and symbols, runs that part alone (ctest runs the four side by
# side); without it every part runs.
set -euo pipefail
usage="usage: layers_test.sh CMAKE_DIR CXX NM FLAGS_DIR [includes|compiler|services|symbols]"
check=${1:?$usage}/check_layers.cmake
symbols=$1/check_program_symbols.cmake
cxx=${2:?$usage}
nm=${3:?$usage}
flags_dir=${4:?$usage}
part=${5:-}
case $part in
  "" | includes | compiler | services | symbols) ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
wanted() { [[ -z $part || $part == "$1" ]]; }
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
  # The standard headers that reach the host's clocks, time zone, random device, environment.
  'viewer/view.cpp|#include <chrono>|refused'
  'manager/list.cpp|#include <ctime>|refused'
  'screen/console.cpp|#include <random>|refused'
  'startup/program.cpp|#include <locale>|refused'
  # Every suffix is read, and a path the compiler resolves beside the file is no way around.
  'manager/copy.hpp|#include <unistd.h>|refused'
  'viewer/table.inc|#include <fstream>|refused'
  'screen/keys.hh|#include "platform/host/host.h"|refused'
  'manager/copy.cpp|#include "../platform/host/host.h"|refused'
  'manager/copy.cpp|#include "manager/../platform/host/host_fs.h"|refused'
  'manager/copy.cpp|#include "/usr/include/unistd.h"|refused'
  'manager/copy.cpp|#include "manager/table.def"|refused'
  'manager/copy.cpp|#import <unistd.h>|refused'
  'manager/copy.cpp|#include_next <string>|refused'
  # Host facilities that the allowed headers declare all the same: <string> brings getenv.
  'manager/env.cpp|const char* home = std::getenv("HOME");|refused'
  'manager/shell.cpp|int RunIt() { return system("ls"); }|refused'
  'manager/shell.cpp|auto* pipe = ::popen("ls", "r");|refused'
  'viewer/view.cpp|auto now = std::chrono::steady_clock::now();|refused'
  'viewer/view.cpp|long Now() { return time(nullptr); }|refused'
  'screen/keys.cpp|std::random_device device;|refused'
  'spooler/control.cpp|std::ifstream in("queue");|refused'
  'spooler/control.cpp|FILE* out = nullptr;|refused'
  'startup/program.cpp|void End() { std::exit(0); }|refused'
  'startup/program.cpp|namespace s = std; auto* e = &s::getenv;|refused'
  # Names in comments and literals, and members of the same name, name no host facility.
  'manager/env.cpp|// getenv, system and the clock are the platform'"'"'s business|allowed'
  'manager/env.cpp|const char* kText = "std::system(\"x\") at time"; char q = '"'"'"'"'"';|allowed'
  'manager/list.cpp|int Stamp(const platform::dos::SearchRec& r) { return r.time; }|allowed'
  'manager/list.cpp|/* system */ int SystemFiles = 0; int filesystem_count = 0;|allowed'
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

# The compiler, with each layer's own include flags (the cases below the check's).
read_flags() { mapfile -t "$1" <"$flags_dir/$2.flags"; }
read_flags program_flags program
read_flags platform_flags platform
read_flags host_flags host
read_flags whole_flags whole
# Compiles the text `$2` (printf escapes) as a file of the layer `$1`; its messages in
# $probe.log.
probe=$work/probe
compile() {
  local -n flags=$1_flags
  printf "$2\n" >"$probe.cpp"
  "$cxx" -std=c++20 -fsyntax-only "${flags[@]}" "$probe.cpp" >"$probe.log" 2>&1
}
# Runs `$1 ITEM` for every ITEM at once, each with a probe of its own, and counts each one that
# succeeds as passed and each one that fails (it says why) as failed, in the items' order.
side_by_side() {
  local fn=$1
  shift
  local pids=() i=0 item
  for item in "$@"; do
    i=$((i + 1))
    (probe="$work/$fn-$i" && "$fn" "$item") >"$work/$fn-$i.out" 2>&1 &
    pids+=($!)
  done
  for ((i = 1; i <= ${#pids[@]}; i++)); do
    if wait "${pids[i - 1]}"; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
    fi
    cat "$work/$fn-$i.out"
  done
}

# The check_layers.cmake cases, on trees of their own.
if wanted includes; then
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
  printf '#include <string>\n\n// a line\nint F() { return std::system("x"); }\n' >"$tree/viewer/c.hpp"
  out=$(cmake -DSOURCE_DIR="$tree" -P "$check" 2>&1 || true)
  if [[ $out == *"manager/a.cpp:2: "* && $out == *"viewer/b.cpp:1: "* && $out == *"viewer/c.hpp:4: "* &&
    $out == *"3 fault(s)"* ]]
  then
    passed=$((passed + 1))
  else
    echo "FAIL: not every fault of the tree was named"
    echo "$out"
    failed=$((failed + 1))
  fi

  # The program file that once passed: only <string> and the machine included, the host reached
  # all the same. The check names its getenv and system; the compiler refuses the rest (below).
  tree="$work/machine/src"
  mkdir -p "$tree/manager"
  printf '%s\n' '#include <string>' '#include "platform/machine.h"' 'int F() {' \
    '  const char* home = std::getenv("HOME");' '  int status = std::system("true");' \
    '  std::string cwd = platform::host::WorkingDirectory();' \
    '  platform::TheMachine().host->Bell();' '  return status + (home != nullptr);' '}' \
    >"$tree/manager/shell.cpp"
  out=$(cmake -DSOURCE_DIR="$tree" -P "$check" 2>&1 || true)
  if [[ $out == *'shell.cpp:4: a program file names the host facility "getenv"'* &&
    $out == *'shell.cpp:5: a program file names the host facility "system"'* &&
    $out == *"2 fault(s)"* ]]; then
    passed=$((passed + 1))
  else
    echo "FAIL: the check does not name the getenv and system of manager/shell.cpp"
    echo "$out"
    failed=$((failed + 1))
  fi
fi

if wanted compiler; then
  # layer | the file (printf escapes) | compiles, or fails with a message that has this in it |
  # what the file then needs for the whole tree to compile it (a file that fails must compile
  # there: what it failed on is the layer's flags)
  compile_cases=(
    # A program file that includes only a standard header and the machine cannot reach the host:
    # the machine is not among the program's headers.
    'program|#include <string>\n#include "platform/machine.h"\nint F() {\n  const char* home = std::getenv("HOME");\n  int status = std::system("true");\n  std::string cwd = platform::host::WorkingDirectory();\n  platform::TheMachine().host->Bell();\n  return status + (home != nullptr) + static_cast<int>(cwd.size());\n}|platform/machine.h'
    'program|#include "platform/host/host_fs.h"|platform/host/host_fs.h'
    'program|#include "platform/host/host.h"|platform/host/host.h'
    'program|#include "platform/dos/dos_state.h"|platform/dos/dos_state.h'
    'program|#include "platform/host/headless/headless_host.h"|headless_host.h'
    # The pool's records need the heap, not the machine and its host.
    'program|#include "platform/pool.h"\nint F() { return platform::TheMachine().exit_code; }|TheMachine|#include "platform/machine.h"'
    'program|#include "platform/pool.h"\n#include "platform/dos/dos.h"\nvoid F() { platform::host::WorkingDirectory(); }|host|#include "platform/host/host_fs.h"'
    'program|#include "platform/pool.h"\nint F() { return platform::TheHeap().MaxAvail() + platform::ExitCode(); }|compiles'
    'platform|#include "platform/host/terminal/presenter.h"|presenter.h'
    'platform|#include "platform/host/cups/cups_spooler.h"|cups_spooler.h'
    'platform|#include "manager/file_list.h"|manager/file_list.h'
    'platform|#include "platform/machine.h"\n#include "platform/host/host_fs.h"\nvoid F() { platform::TheMachine().host->Bell(); platform::host::WorkingDirectory(); }|compiles'
    'host|#include "screen/console.h"|screen/console.h'
    'host|#include "platform/machine.h"\n#include "platform/host/terminal/presenter.h"|compiles'
  )
  compiler_case() {
    local layer text expected needs first
    IFS='|' read -r layer text expected needs <<<"$1"
    # The text up to its first \n, without a pipe: bash's printf writes line by line, and a
    # head that has its line and goes would fail the printf (pipefail) and end the case unsaid.
    first=$(printf "${text%%\\n*}")
    if [[ $expected == compiles ]]; then
      compile "$layer" "$text" && return 0
      echo "FAIL: a $layer file with '$first' does not compile"
      cat "$probe.log"
    elif compile "$layer" "$text"; then
      echo "FAIL: a $layer file with '$first' compiles"
    elif ! grep -qF -- "$expected" "$probe.log"; then
      echo "FAIL: a $layer file with '$first' fails, but not on $expected"
      cat "$probe.log"
    elif ! compile whole "$needs\n$text"; then
      # With the whole tree it must compile: the layer's flags are what it failed on.
      echo "FAIL: a file with '$first' does not compile even with the whole tree"
      cat "$probe.log"
    else
      return 0
    fi
    return 1
  }
  side_by_side compiler_case "${compile_cases[@]}"
fi

if wanted services; then
  # Every service header the program sees compiles on its own and brings neither the machine nor
  # a host interface with it.
  program_tree=${program_flags[0]#-I}
  mapfile -t services < <(cd "$program_tree" && find -L platform -type f | sort)
  if [[ ${#services[@]} -eq 0 ]]; then
    echo "FAIL: no platform service headers in $program_tree"
    failed=$((failed + 1))
  fi
  service_case() {
    if ! compile program "#include \"$1\""; then
      echo "FAIL: $1 does not compile on its own"
      cat "$probe.log"
    elif compile program "#include \"$1\"\nusing platform::Machine;" ||
      compile program "#include \"$1\"\nnamespace probe { using namespace platform::host; }"; then
      echo "FAIL: $1 brings the machine or a host interface to the program"
    else
      return 0
    fi
    return 1
  }
  side_by_side service_case "${services[@]}"
fi

if wanted symbols; then
  # What a program object calls. A macro hides the name from the check; the object still calls
  # system, and the symbol check refuses it. The program's own library passes.
  # the file (printf escapes) | refused or allowed | the symbol named when refused
  symbol_cases=(
    '#include <string>\n#define PASTE(a, b) a##b\nint F() { return PASTE(sys, tem)("true"); }|refused|system'
    '#include <string>\n#define PASTE(a, b) a##b\nconst char* F() { return PASTE(std::ge, tenv)("HOME"); }|refused|getenv'
    '#include <string>\n#include <vector>\nsize_t F(const std::string& s) { std::vector<std::string> v{s, s}; return v[1].find("x"); }|allowed|'
  )
  for entry in "${symbol_cases[@]}"; do
    IFS='|' read -r text expected symbol <<<"$entry"
    printf "$text\n" >"$probe.cpp"
    if ! "$cxx" -std=c++20 -O2 -c "${program_flags[@]}" "$probe.cpp" -o "$probe.o" \
      >"$probe.log" 2>&1; then
      echo "FAIL: the probe for $expected${symbol:+ $symbol} does not compile"
      cat "$probe.log"
      failed=$((failed + 1))
      continue
    fi
    if out=$(cmake -DNM="$nm" -DLIBRARY="$probe.o" -P "$symbols" 2>&1); then
      got=allowed
    else
      got=refused
    fi
    if [[ $got != "$expected" ]]; then
      echo "FAIL: an object that calls ${symbol:-nothing of the host} was $got"
      echo "$out"
      failed=$((failed + 1))
    elif [[ $got == refused && $out != *"host facility $symbol"* ]]; then
      echo "FAIL: the refusal does not name $symbol"
      echo "$out"
      failed=$((failed + 1))
    else
      passed=$((passed + 1))
    fi
  done
fi

echo "layers${part:+-$part}: $passed passed, $failed failed"
exit $((failed != 0))
