#!/usr/bin/env bash
# Whole-process time from start to a listing of 2,000 files on the screen, in tmux at 80 x 25:
# TQ (started, then F2) against Midnight Commander showing the same directory.
# Usage: bench/popup_time.sh path/to/tq [runs]
set -euo pipefail
tq=$(realpath "$1")
runs=${2:-5}
dir=$(mktemp -d)
sock="tq-bench-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null || true; rm -rf "$dir"' EXIT
for i in $(seq -w 0 1999); do : >"$dir/file$i.txt"; done

now_ms() { date +%s%3N; }

# Runs "$1" in a fresh pane, optionally sends keys "$2", and waits until the pane shows "$3".
measure() {
  local cmd=$1 keys=$2 want=$3
  tmux -L "$sock" kill-server 2>/dev/null || true
  local start
  start=$(now_ms)
  tmux -L "$sock" new-session -d -x 80 -y 25 -s b "cd '$dir' && TERM=xterm-256color $cmd"
  [[ -n "$keys" ]] && tmux -L "$sock" send-keys -t b "$keys"
  for _ in $(seq 1 2000); do
    if tmux -L "$sock" capture-pane -p -t b 2>/dev/null | grep -q -- "$want"; then
      echo $(($(now_ms) - start))
      return
    fi
    sleep 0.005
  done
  echo "timeout"
}

for name in tq mc; do
  times=()
  for _ in $(seq 1 "$runs"); do
    if [[ $name == tq ]]; then
      times+=("$(measure "$tq" F2 '2000 Files')")
    else
      times+=("$(measure "mc -u --nocolor" '' 'file0000.txt')")
    fi
  done
  echo "$name: ${times[*]} ms"
done
