#!/usr/bin/env bash
# The tq command's arguments, from a shell with no terminal: --help and --version answer on
# standard output with status 0, any other argument is refused on standard error with the
# usage and status 2, and an answer that cannot be written is no success.
#
#   command_line_test.sh TQ VERSION
set -euo pipefail
tq=${1:?usage: command_line_test.sh TQ VERSION}
version=${2:?usage: command_line_test.sh TQ VERSION}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}

# arguments (split on spaces) ; status ; what stdout must be, as a glob ; what stderr must be
cases=(
  "--help;0;Usage: tq [[]--no-mouse | --help | --version[]]*--no-mouse*--version*;"
  "--version;0;tq $version;"
  "--bogus;2;;tq: unrecognized option '--bogus'*Usage: tq *"
  "-h;2;;tq: unrecognized option '-h'*Usage: tq *"
  "file.txt;2;;tq: unexpected argument 'file.txt'*Usage: tq *"
  "--help extra;2;;tq: unexpected argument 'extra'*Usage: tq *"
  "--version --help;2;;tq: unexpected argument '--help'*Usage: tq *"
  "-;2;;tq: unexpected argument '-'*Usage: tq *"
  "--no-mouse --bogus;2;;tq: unrecognized option '--bogus'*Usage: tq *"
  "--no-mouse --help;2;;tq: unexpected argument '--help'*Usage: tq *"
  "--no-mouse file.txt;2;;tq: unexpected argument 'file.txt'*Usage: tq *"
  "--help --no-mouse;2;;tq: unexpected argument '--no-mouse'*Usage: tq *"
)
for entry in "${cases[@]}"; do
  IFS=';' read -r arguments status out err <<<"$entry"
  read -ra argv <<<"$arguments"
  got=0
  "$tq" "${argv[@]}" </dev/null >"$work/out" 2>"$work/err" || got=$?
  stdout=$(<"$work/out")
  stderr=$(<"$work/err")
  if [[ $got != "$status" ]]; then
    fail "tq $arguments: status $got, not $status; stderr: $stderr"
  elif [[ -n $out && $stdout != $out ]] || [[ -z $out && -n $stdout ]]; then
    fail "tq $arguments: standard output is '$stdout'"
  elif [[ -n $err && $stderr != $err ]] || [[ -z $err && -n $stderr ]]; then
    fail "tq $arguments: standard error is '$stderr'"
  else
    passed=$((passed + 1))
  fi
done

# No arguments, or --no-mouse alone, still means the program, which wants a terminal.
for arguments in "" "--no-mouse" "--no-mouse --no-mouse"; do
  read -ra argv <<<"$arguments"
  got=0
  "$tq" "${argv[@]}" </dev/null >"$work/out" 2>"$work/err" || got=$?
  if [[ $got == 1 && $(<"$work/err") == *"must be a terminal"* ]]; then
    passed=$((passed + 1))
  else
    fail "tq '$arguments' without a terminal: status $got, '$(<"$work/err")'"
  fi
done

# An answer that does not get through is an error, not a success.
if [[ -w /dev/full ]]; then
  for option in --help --version; do
    got=0
    "$tq" "$option" >/dev/full 2>"$work/err" || got=$?
    if [[ $got == 1 && $(<"$work/err") == *"cannot write"* ]]; then
      passed=$((passed + 1))
    else
      fail "tq $option to a full disk: status $got, '$(<"$work/err")'"
    fi
  done
fi

echo "command line: $passed passed, $failed failed"
exit $((failed != 0))
