#!/usr/bin/env bash
# CPU time that tq uses while it waits at the banner for 10 s, in tmux at 80 x 25
# (utime + stime from /proc). The aim is 0.05 s or less.
# Usage: bench/idle_cpu.sh path/to/tq [seconds]
set -euo pipefail
tq=$(realpath "$1")
seconds=${2:-10}
sock="tq-idle-$$"
tmux_() { tmux -L "$sock" -f /dev/null "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true' EXIT

tmux_ new-session -d -x 80 -y 25 -s idle "env TERM=tmux-256color '$tq'"
for _ in $(seq 1 200); do
  tmux_ capture-pane -p -t idle | grep -q "Press <F2>" && break
  sleep 0.05
done
tmux_ capture-pane -p -t idle | grep -q "Press <F2>" || { echo "the banner did not appear"; exit 1; }
# The pane's command execs tq; if a shell stayed in between, tq is its child.
pid=$(tmux_ display -p -t idle '#{pane_pid}')
if [[ $(cat "/proc/$pid/comm") != tq ]]; then
  pid=$(ps -o pid= --ppid "$pid" | tr -d ' ' | head -1)
fi
[[ $(cat "/proc/$pid/comm") == tq ]] || { echo "no tq process found"; exit 1; }

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
start=$(ticks)
sleep "$seconds"
end=$(ticks)
tmux_ send-keys -t idle Escape
awk -v d=$((end - start)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "tq at the banner: %.3f s CPU in %d s (target <= 0.05 s)\n", d / hz, s }'
