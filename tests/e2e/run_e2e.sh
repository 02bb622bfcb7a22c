#!/usr/bin/env bash
# Drives the built tq in tmux at 80 x 25 and reads the pane, as a person would see it:
# the banner at the shell's cursor, keys that are ignored, the File Manager's frame and
# colours on F2, the normal screen back on Esc, and a sane terminal after the end, after a
# normal exit and after SIGTERM.
#
#   run_e2e.sh PATH_TO_TQ
set -u

bin=$(realpath "${1:?usage: run_e2e.sh PATH_TO_TQ}")
[[ -x $bin ]] || { echo "FAIL: $bin is not an executable"; exit 1; }
command -v tmux >/dev/null || { echo "FAIL: tmux is not installed"; exit 1; }

export LC_ALL=C.UTF-8
# One private server per run of tq: a server that is still shutting down must not be reused.
socket_base="tq-e2e-$$-$RANDOM"
socket=""
runs=0
work=$(mktemp -d)
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() {
  for ((i = 1; i <= runs; i++)); do tmux -L "$socket_base-$i" kill-server 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The shell side of a run: two lines of output, then tq, then what the terminal looks like
# afterwards. $1: extra environment for tq.
cat >"$work/session.sh" <<'SESSION'
dir=$1
shift
cd "$dir" || exit 1
stty -a >"$dir/stty_before.txt"
printf 'line1\nline2\n'
env TERM=tmux-256color "$@"
status=$?
stty -a >"$dir/stty_after.txt"
echo "EXIT=$status" >"$dir/exit.txt"
exec sleep 600
SESSION

pane() { tmux_ capture-pane -p -t e2e "$@" 2>/dev/null; }
row() { pane | sed -n "$(($1 + 1))p"; }
info() { tmux_ display -p -t e2e "$1" 2>/dev/null; }

# Polls `condition` (a command) every 50 ms for at most 10 s.
wait_for() {
  local what=$1
  shift
  local tries=200
  while ((tries-- > 0)); do
    "$@" && return 0
    sleep 0.05
  done
  fail "timed out waiting for: $what"
  echo "---- pane ----"
  pane
  echo "--------------"
  return 1
}

start() {
  rm -f "$work"/*.txt
  [[ -n $socket ]] && tmux_ kill-server 2>/dev/null
  runs=$((runs + 1))
  socket="$socket_base-$runs"
  tmux_ new-session -d -s e2e -x 80 -y 25 "bash --norc --noprofile $work/session.sh $work $*" ||
    { echo "FAIL: tmux could not start a session"; exit 1; }
}

banner="Press <F2> to pop up File Manager, <Esc> to Exit "
banner_shown() { [[ $(row 2) == "${banner% }" ]]; }
alternate_is() { [[ $(info '#{alternate_on}') == "$1" ]]; }
exited() { [[ -s $work/exit.txt ]]; }
tq_pid() { ps -o pid= --ppid "$(info '#{pane_pid}')" | tr -d ' ' | head -1; }

check_terminal_sane() {
  local expected_exit=$1
  [[ $(cat "$work/exit.txt") == "EXIT=$expected_exit" ]] ||
    fail "exit status: $(cat "$work/exit.txt"), expected $expected_exit"
  cmp -s "$work/stty_before.txt" "$work/stty_after.txt" ||
    fail "terminal settings differ after the end: $(diff "$work/stty_before.txt" "$work/stty_after.txt" | tr '\n' ' ')"
  grep -qw -- "-icanon" "$work/stty_after.txt" && fail "icanon is still off"
  grep -qw -- "-echo" "$work/stty_after.txt" && fail "echo is still off"
  alternate_is 0 || fail "the alternate screen is still on"
  [[ $(info '#{cursor_flag}') == 1 ]] || fail "the cursor is hidden after the end"
}

# --- colour: banner, ignored keys, F2, Esc, Esc ---------------------------------------------
start "$bin"
wait_for "the banner on the row after line1 and line2" banner_shown
[[ $(row 0) == line1 && $(row 1) == line2 ]] || fail "the shell's lines are gone: '$(row 0)' '$(row 1)'"
[[ $(pane -N | sed -n 3p) == "$banner"* ]] || fail "banner text: '$(pane -N | sed -n 3p)'"
# The banner is in the colour adapter's normal text, 17h: light grey on blue.
[[ $(pane -e -N | sed -n 3p) == $'\e[37m\e[44m'"$banner"* ]] ||
  fail "banner colours: $(pane -e -N | sed -n 3p | cat -v)"
[[ $(info '#{cursor_x},#{cursor_y}') == "49,2" ]] ||
  fail "cursor after the banner: $(info '#{cursor_x},#{cursor_y}'), expected 49,2"
before_f2=$(pane -e)

# Letters and Enter are to do nothing. F2 after them is the marker: once its window is up they
# were read, and the screen it gives back on Esc must be the one from before them.
tmux_ send-keys -t e2e a b c Enter 1 2 x
tmux_ send-keys -t e2e F2
if wait_for "the File Manager on F2" alternate_is 1 &&
  wait_for "the title ' File Manager '" bash -c "[[ \$(tmux -L $socket -f /dev/null capture-pane -p -t e2e 2>/dev/null | head -1) == *' File Manager '* ]]"; then
  top=$(pane -e | sed -n 1p)
  bottom=$(pane -e | sed -n 25p)
  # Top line and sides 17h, the title 1Fh (bright white), the bottom line 07h.
  [[ $top =~ ^$'\e[37m\e[44m'┌─+$'\e[97m'' File Manager '$'\e[37m'─+┐ ]] ||
    fail "top frame line: $(cat -v <<<"$top")"
  [[ $bottom =~ ^$'\e[40m'└─+┘ ]] || fail "bottom frame line: $(cat -v <<<"$bottom")"
  [[ $(pane | sed -n 2p) =~ ^│.*│$ ]] || fail "frame sides: '$(pane | sed -n 2p)'"
fi

tmux_ send-keys -t e2e Escape
if wait_for "the normal screen on Esc" alternate_is 0; then
  wait_for "the screen as it was before F2" bash -c "[[ \"\$(tmux -L $socket -f /dev/null capture-pane -p -e -t e2e 2>/dev/null)\" == \"\$0\" ]]" "$before_f2"
  [[ $(info '#{cursor_x},#{cursor_y}') == "49,2" ]] ||
    fail "cursor after Esc: $(info '#{cursor_x},#{cursor_y}'), expected 49,2"
fi

tmux_ send-keys -t e2e Escape
if wait_for "the end of tq on the second Esc" exited; then
  check_terminal_sane 0
  [[ $(row 2) == "${banner% }" ]] || fail "the banner did not stay: '$(row 2)'"
  [[ $(info '#{cursor_x},#{cursor_y}') == "0,3" ]] ||
    fail "cursor after the end: $(info '#{cursor_x},#{cursor_y}'), expected the next line"
fi

# --- monochrome: NO_COLOR gives normal, bright and reverse only ------------------------------
start NO_COLOR=1 "$bin"
wait_for "the banner (monochrome)" banner_shown
[[ $(pane -e | sed -n 3p) != *$'\e[4'[0-7]m* ]] || fail "monochrome banner has a background colour"
tmux_ send-keys -t e2e F2
if wait_for "the File Manager (monochrome)" alternate_is 1 &&
  wait_for "the title (monochrome)" bash -c "[[ \$(tmux -L $socket -f /dev/null capture-pane -p -t e2e 2>/dev/null | head -1) == *' File Manager '* ]]"; then
  screen=$(pane -e)
  [[ $screen != *$'\e['[349][0-7]m* ]] || fail "monochrome screen uses colours: $(grep -m1 -o $'\e\\[[349][0-7]m' <<<"$screen" | cat -v)"
  [[ $(sed -n 1p <<<"$screen") == *$'\e[1m'' File Manager '* ]] || fail "monochrome title is not bright: $(sed -n 1p <<<"$screen" | cat -v)"
fi
tmux_ send-keys -t e2e Escape
wait_for "the normal screen (monochrome)" alternate_is 0
tmux_ send-keys -t e2e Escape
wait_for "the end (monochrome)" exited && check_terminal_sane 0

# --- SIGTERM while the File Manager is up: the terminal is put back ---------------------------
start "$bin"
wait_for "the banner (SIGTERM run)" banner_shown
tmux_ send-keys -t e2e F2
if wait_for "the File Manager (SIGTERM run)" alternate_is 1; then
  pid=$(tq_pid)
  if [[ -n $pid ]]; then
    kill -TERM "$pid"
    wait_for "the end after SIGTERM" exited && check_terminal_sane 143
  else
    fail "no tq process found in the pane"
  fi
fi

if ((failures > 0)); then
  echo "e2e: $failures failure(s)"
  exit 1
fi
echo "e2e: all checks passed"
