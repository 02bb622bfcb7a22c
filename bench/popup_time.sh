#!/usr/bin/env bash
# Whole-process time from start to a listing of 2,000 files on the screen, in tmux at 80 x 25:
# TQ (started, F2 at its banner) against Midnight Commander started on the same directory, both
# from process start to the first showing, alternating in one run and both read through one tmux
# control-mode client (bench/tmux_control.py; add --mono there for NO_COLOR beside --nocolor).
# Usage: bench/popup_time.sh path/to/tq [runs]
set -euo pipefail
exec python3 "$(dirname "$0")/tmux_control.py" --tq "$1" --runs "${2:-21}"
