#!/usr/bin/env bash
# What tq costs while it waits for a key and nothing else happens: wake-ups (context
# switches) and CPU time over an idle stretch, at the banner and in the File Manager, in tmux at
# 80 x 25, with less waiting at its first page measured the same way in the same run.
# The aim, outside the Linux console: at most 10 wake-ups and 1 ms of CPU in 10 s.
#
# CPU comes from /proc/PID/schedstat (nanoseconds on a CPU), wake-ups from the voluntary and
# involuntary context switches in /proc/PID/status.
#
# Usage: bench/idle_cpu.sh path/to/tq [seconds]
set -euo pipefail
tq=$(realpath "$1")
seconds=${2:-10}
sock="tq-idle-$$"
tmux_() { tmux -L "$sock" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true' EXIT

wait_for() {  # pane text
  for _ in $(seq 1 200); do
    tmux_ capture-pane -p -t "$1" | grep -q "$2" && return 0
    sleep 0.05
  done
  echo "$1: '$2' did not appear"
  exit 1
}
pid_of() {  # window, command name
  local pid
  pid=$(tmux_ display -p -t "$1" '#{pane_pid}')
  [[ $(cat "/proc/$pid/comm") == "$2" ]] || pid=$(ps -o pid= --ppid "$pid" | tr -d ' ' | head -1)
  [[ $(cat "/proc/$pid/comm") == "$2" ]] || { echo "no $2 process"; exit 1; }
  echo "$pid"
}
switches() { awk '/ctxt_switches/ {n += $2} END {print n}' "/proc/$1/status"; }
cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }

text=$(mktemp)
seq 1 1000 >"$text"
tmux_ new-session -d -x 80 -y 25 -s banner "env TERM=tmux-256color LC_ALL=C.UTF-8 '$tq'"
tmux_ new-window -d -t banner: -n manager "cd /tmp && env TERM=tmux-256color LC_ALL=C.UTF-8 '$tq'"
tmux_ new-window -d -t banner: -n less "env TERM=tmux-256color less '$text'"
wait_for banner:0 "Press <F2>"
wait_for banner:manager "Press <F2>"
tmux_ send-keys -t banner:manager F2
wait_for banner:manager "File Manager"
wait_for banner:less "^1$"
sleep 0.5

declare -A pid s0 c0
for w in 0 manager less; do
  name=tq
  [[ $w == less ]] && name=less
  pid[$w]=$(pid_of "banner:$w" "$name")
  s0[$w]=$(switches "${pid[$w]}")
  c0[$w]=$(cpu_ns "${pid[$w]}")
done
sleep "$seconds"
for w in 0 manager less; do
  label=$w
  [[ $w == 0 ]] && label="tq at the banner"
  [[ $w == manager ]] && label="tq in the File Manager"
  [[ $w == less ]] && label="less at its first page"
  awk -v l="$label" -v s=$(($(switches "${pid[$w]}") - s0[$w])) \
    -v c=$(($(cpu_ns "${pid[$w]}") - c0[$w])) -v t="$seconds" \
    'BEGIN { printf "%-24s %4d wake-ups  %7.3f ms CPU  in %d s\n", l, s, c / 1e6, t }'
done
rm -f "$text"
