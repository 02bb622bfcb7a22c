#!/usr/bin/env bash
# A private CUPS print server for TQ's tests and for trying P and Alt-P without a printer.
#
#   scripts/print-server.sh start   starts it (as the current user) and waits until it answers
#   scripts/print-server.sh env     prints the CUPS_SERVER=... line that points at it
#   scripts/print-server.sh stop    stops it and removes its directory
#   scripts/print-server.sh freeze  stops it answering (SIGSTOP): it keeps taking connections
#   scripts/print-server.sh thaw    lets it answer again (SIGCONT)
#
# Everything lives in one directory: $TQ_PRINT_DIR, or tq-print-<uid> under $TMPDIR (/tmp).
# With TQ_PRINT_PORT set at start, it listens on 127.0.0.1 at that port too, where a client may
# ask for TLS (CUPS_ENCRYPTION=Required): it makes itself a certificate in that directory.
# The server has its own configuration there, listens only on a Unix socket there, and has one
# raw queue, "tq", the default destination, which prints into printed/ there. The system's own
# CUPS (its configuration, its socket, its queues) is never read or touched. Jobs are kept as
# CUPS keeps them by default: printed and cancelled jobs stay in the job history.
set -euo pipefail

dir="${TQ_PRINT_DIR:-${TMPDIR:-/tmp}/tq-print-$(id -u)}"
queue=tq
socket="$dir/cups.sock"

find_cupsd() {
  local c
  for c in "$(command -v cupsd 2>/dev/null || true)" /usr/sbin/cupsd; do
    [[ -n "$c" && -x "$c" ]] && { echo "$c"; return; }
  done
  echo "print-server: cupsd not found (Debian: apt-get install cups-daemon cups-client)" >&2
  exit 1
}

# Every client command below talks to this server only.
client() {
  CUPS_SERVER="$socket" "$@"
}

# A process that has ended but is not yet reaped (a zombie) counts as gone.
alive() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [[ -n "$state" && "$state" != Z* ]]
}

running() {
  [[ -f "$dir/cupsd.pid" ]] && alive "$(cat "$dir/cupsd.pid")"
}

write_config() {
  local user group system_group
  if [[ $(id -u) -eq 0 ]]; then
    # cupsd as root runs its helpers as lp, as Debian's does.
    user=lp group=lp system_group=root
  else
    user=$(id -un) group=$(id -gn) system_group=$(id -gn)
  fi
  mkdir -p "$dir"/{etc/ppd,etc/ssl,cache,spool/tmp,log,state/certs,printed,bin/backend}
  chmod 0755 "$dir" "$dir"/{etc,cache,spool,log,state,printed,bin,bin/backend}
  # The scheduler's helpers are Debian's, except one backend of ours: a raw job with no filter
  # never reaches a file: device, so "tqfile:PATH" appends the job's bytes to PATH itself.
  local d
  for d in daemon notifier filter monitor driver cgi-bin; do
    if [[ -e /usr/lib/cups/$d ]]; then ln -s "/usr/lib/cups/$d" "$dir/bin/$d"; fi
  done
  cat >"$dir/bin/backend/tqfile" <<'BACKEND'
#!/bin/sh
# CUPS backend: job-id user title copies options [file]; no arguments asks for devices.
[ $# -eq 0 ] && exit 0
out=${DEVICE_URI#tqfile:}
if [ $# -ge 6 ]; then cat -- "$6"; else cat; fi >>"$out" || exit 1
exit 0
BACKEND
  # 0700: the scheduler runs a backend that only its owner may run as that owner.
  chmod 0700 "$dir/bin/backend/tqfile"
  chmod 1777 "$dir/spool/tmp"
  if [[ $(id -u) -eq 0 ]]; then
    chgrp lp "$dir/spool" "$dir/cache" "$dir/state" && chmod 0775 "$dir/spool"
    chmod 0777 "$dir/printed"
  fi
  cat >"$dir/cups-files.conf" <<EOF
User $user
Group $group
SystemGroup $system_group
FileDevice Yes
ServerRoot $dir/etc
StateDir $dir/state
CacheDir $dir/cache
RequestRoot $dir/spool
TempDir $dir/spool/tmp
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
ServerKeychain $dir/etc/ssl
DataDir /usr/share/cups
ServerBin $dir/bin
DocumentRoot /usr/share/cups/doc-root
Sandboxing Relaxed
EOF
  local tcp="" encryption=Never
  if [[ -n ${TQ_PRINT_PORT:-} ]]; then
    tcp="Listen 127.0.0.1:$TQ_PRINT_PORT"
    encryption=IfRequested
  fi
  cat >"$dir/cupsd.conf" <<EOF
Listen $socket
$tcp
Port 0
Browsing No
BrowseLocalProtocols none
DefaultAuthType None
DefaultEncryption $encryption
WebInterface No
LogLevel warn
MaxLogSize 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
EOF
}

start() {
  if running; then return 0; fi
  local cupsd
  cupsd=$(find_cupsd)
  rm -rf "$dir"
  write_config
  # -f keeps it in the foreground of its own background process, so that its pid is ours.
  "$cupsd" -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" </dev/null >"$dir/log/cupsd.out" 2>&1 &
  echo $! >"$dir/cupsd.pid"
  local i
  for ((i = 0; i < 200; ++i)); do
    if client lpstat -r 2>/dev/null | grep -q "is running"; then break; fi
    if ! running; then
      echo "print-server: cupsd ended at start:" >&2
      cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
      exit 1
    fi
    sleep 0.05
  done
  client lpstat -r 2>/dev/null | grep -q "is running" || {
    echo "print-server: cupsd does not answer on $socket" >&2
    stop
    exit 1
  }
  # A raw queue (no driver): the job's bytes go to the file unchanged. lpadmin warns that
  # raw queues are deprecated; they still work and need nothing installed.
  client lpadmin -p "$queue" -v "tqfile:$dir/printed/$queue.out" -E 2>/dev/null
  client lpadmin -d "$queue"
}

stop() {
  if [[ -f "$dir/cupsd.pid" ]]; then
    local pid i
    pid=$(cat "$dir/cupsd.pid")
    if alive "$pid"; then
      # A frozen server takes SIGTERM only once it runs again.
      kill -CONT "$pid" 2>/dev/null || true
      kill "$pid" 2>/dev/null || true
      for ((i = 0; i < 100; ++i)); do
        alive "$pid" || break
        sleep 0.02
      done
      if alive "$pid"; then kill -9 "$pid" 2>/dev/null || true; fi
    fi
  fi
  # Only ever the directory this script made: it holds our configuration.
  if [[ -f "$dir/cups-files.conf" ]]; then rm -rf "$dir"; fi
}

signal_server() {
  running || {
    echo "print-server: no server runs in $dir" >&2
    exit 1
  }
  kill "-$1" "$(cat "$dir/cupsd.pid")"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  freeze) signal_server STOP ;;
  thaw) signal_server CONT ;;
  env) echo "CUPS_SERVER=$socket" ;;
  *)
    echo "usage: $0 start|stop|env|freeze|thaw" >&2
    exit 2
    ;;
esac
