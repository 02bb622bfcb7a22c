#!/usr/bin/env python3
"""Whole-process screen timings in tmux, read through one control-mode client.

One private tmux server, one `tmux -C` client on pipes. Every program under test is started in
a new 80 x 25 window by that client and its screen is polled with capture-pane through it: a
poll is one round trip on the pipe (about 0.1 ms), not a tmux process of its own, so the
timings resolve to well under a millisecond.

The pop-up benchmark (the default), for comparing tq binaries with each other and with mc:
a directory of 2,000 empty files; TQ started there, F2 pressed at the first showing of its
banner, timed from its process start to the first showing of the File Manager's full first
page; Midnight Commander started on the same directory (an empty one in its right panel, so
that it lists the big one once), timed from its process start to the first showing of its full
screen. TQ in colour beside `mc -u`, or with --mono TQ with NO_COLOR beside `mc -u --nocolor`.
F2 alone (key to listing) is printed as TQ's own figure, with no ratio: mc has no such moment.
Every program goes first in turn, after one untimed warm-up of each. bench/compare.py is the
whole side-by-side run.

    bench/tmux_control.py --tq build/tq [--tq other/tq] [--runs 21] [--files 2000] [--mono]
                          [--peer 'mc -u']
"""

import argparse
import os
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


class ControlClient:
    """A tmux server of its own and one control-mode client attached to it."""

    def __init__(self, width=80, height=25, term="tmux-256color"):
        self.socket = f"tq-control-{os.getpid()}"
        self.proc = subprocess.Popen(
            ["tmux", "-L", self.socket, "-f", "/dev/null", "-C", "new-session", "-s", "bench",
             "-x", str(width), "-y", str(height)],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.out = self.proc.stdout
        self.pending = b""
        # The reply block to the implicit new-session comes first.
        self._read_block()
        # Windows take the client's size. (tmux 3.3a's server dies on `window-size manual` or
        # `refresh-client -f no-output` with a control client, so %output lines are skipped.)
        for cmd in (f"refresh-client -C {width}x{height}", f"set -g default-size {width}x{height}",
                    f"set -g default-terminal {term}", "set -g status off"):
            self.command(cmd)

    def _line(self):
        while b"\n" not in self.pending:
            chunk = os.read(self.out.fileno(), 65536)
            if not chunk:
                raise RuntimeError("the tmux control client ended")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line

    def _read_block(self):
        """The lines of the next %begin ... %end reply; notifications in between are skipped."""
        while not self._line().startswith(b"%begin"):
            pass
        lines = []
        while True:
            line = self._line()
            if line.startswith(b"%end") or line.startswith(b"%error"):
                if line.startswith(b"%error"):
                    raise RuntimeError("tmux: " + b"\n".join(lines).decode(errors="replace"))
                return lines
            lines.append(line)

    def command(self, cmd):
        self.proc.stdin.write(cmd.encode() + b"\n")
        return self._read_block()

    def start(self, command, cwd, env=None):
        """Starts `command` in a new window; returns (pane id, pid)."""
        args = ["new-window", "-d", "-P", "-F", "'#{pane_id} #{pane_pid}'", "-c", shlex.quote(cwd)]
        for key, value in (env or {}).items():
            args += ["-e", shlex.quote(f"{key}={value}")]
        args.append(shlex.quote("exec " + command))
        pane, pid = self.command(" ".join(args))[0].decode().split()
        return pane, int(pid)

    def screen(self, pane):
        return b"\n".join(self.command(f"capture-pane -p -t {pane}")).decode(errors="replace")

    def wait_for(self, pane, texts, settle=0.3, timeout=10.0, absent=()):
        """Polls until every one of `texts` is on the screen, none of `absent`, and the screen
        then stays the same for `settle` seconds; returns the time of the poll that first saw
        that final screen. For the set-up between timed parts: a timing that stops here counts
        a screen drawn in parts at its last part, but also any late change (a prompt drawn
        after the page) as part of the work."""
        deadline = time.perf_counter() + timeout
        shown, changed_at = None, 0.0
        while True:
            screen = self.screen(pane)
            now = time.perf_counter()
            if screen != shown:
                shown, changed_at = screen, now
            elif now - changed_at >= settle and _shows(shown, texts, absent):
                return changed_at
            if now > deadline:
                raise RuntimeError(f"{texts} not on a steady screen after {timeout} s:\n{screen}")

    def first_shown(self, pane, texts, timeout=10.0, absent=()):
        """Polls until every one of `texts` is on the screen and none of `absent`; returns the
        time of that first poll and its screen. The moment to time a result to: the texts must
        be ones that only the finished result shows."""
        deadline = time.perf_counter() + timeout
        while True:
            screen = self.screen(pane)
            now = time.perf_counter()
            if _shows(screen, texts, absent):
                return now, screen
            if now > deadline:
                raise RuntimeError(f"{texts} not shown after {timeout} s:\n{screen}")

    def send_keys(self, pane, keys):
        self.command(f"send-keys -t {pane} {keys}")

    def close(self, pane, pid):
        """Kills the window and waits until its process is gone, so that runs never overlap."""
        self.command(f"kill-window -t {pane}")
        deadline = time.perf_counter() + 5
        while time.perf_counter() < deadline:
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                return
            time.sleep(0.001)
        raise RuntimeError(f"process {pid} did not end")

    def shutdown(self):
        try:
            self.command("kill-server")
        except (RuntimeError, BrokenPipeError):
            pass
        self.proc.wait(timeout=5)


def _shows(screen, texts, absent):
    return all(t in screen for t in texts) and not any(t in screen for t in absent)


def summary(values_ms):
    values = sorted(values_ms)
    q = statistics.quantiles(values, n=4) if len(values) > 1 else [values[0]] * 3
    return {"median": statistics.median(values), "min": values[0], "max": values[-1],
            "q1": q[0], "q3": q[2]}


def line(name, s):
    return (f"{name:<26} median {s['median']:7.2f} ms   IQR {s['q1']:6.2f}-{s['q3']:6.2f}"
            f"   range {s['min']:6.2f}-{s['max']:6.2f}")


def popup(args):
    binaries = [os.path.realpath(t) for t in args.tq]
    work = tempfile.mkdtemp(prefix="tq-popup-")
    files = os.path.join(work, "files")
    empty = os.path.join(work, "empty")
    home = os.path.join(work, "home")
    for d in (files, empty, home):
        os.makedirs(d)
    for i in range(args.files):
        open(os.path.join(files, f"file{i:04d}.txt"), "w").close()
    last = min(args.files, 80) - 1
    tq_listing = [f"FILE{last:04d}.TXT", f"{args.files} Files"]
    # mc's last frame has both panels, the menu bar and the key bar.
    peer_listing = args.peer_shows or [f"file{min(args.files, 15) - 1:04d}.txt",
                                       "Left     File     Command", "10Quit"]
    env = {"HOME": home, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"}
    tq_env = dict(env, NO_COLOR="1") if args.mono else env
    peer = args.peer or ("mc -u --nocolor" if args.mono else "mc -u")
    peer_command = f"{peer} {shlex.quote(files)} {shlex.quote(empty)}"
    peer_name = peer.split()[0]

    tmux = ControlClient()
    try:
        # The round trip of one poll, measured on a pane that shows a shell's prompt.
        pane, pid = tmux.start("sh", files, env)
        t = time.perf_counter()
        for _ in range(200):
            tmux.screen(pane)
        poll_ms = (time.perf_counter() - t) / 200 * 1000
        tmux.close(pane, pid)

        def run_tq(binary):
            t0 = time.perf_counter()
            pane, pid = tmux.start(shlex.quote(binary), files, tq_env)
            t1, _ = tmux.first_shown(pane, ["Press <F2>"])
            t2 = time.perf_counter()
            tmux.send_keys(pane, "F2")
            t3, _ = tmux.first_shown(pane, tq_listing)
            tmux.close(pane, pid)
            return {"banner": (t1 - t0) * 1000, "f2": (t3 - t2) * 1000,
                    "total": (t3 - t0) * 1000}

        def run_peer():
            t0 = time.perf_counter()
            pane, pid = tmux.start(peer_command, files, env)
            t1, _ = tmux.first_shown(pane, peer_listing)
            tmux.close(pane, pid)
            return (t1 - t0) * 1000

        # One untimed warm-up of each (mc makes its configuration on its first start).
        for binary in binaries:
            run_tq(binary)
        run_peer()
        programs = list(range(len(binaries))) + [None]
        tq_runs = [[] for _ in binaries]
        peer_runs = []
        for r in range(args.runs):
            # Every program goes first in turn.
            shift = r % len(programs)
            for which in programs[shift:] + programs[:shift]:
                if which is None:
                    peer_runs.append(run_peer())
                else:
                    tq_runs[which].append(run_tq(binaries[which]))
    finally:
        tmux.shutdown()
        shutil.rmtree(work, ignore_errors=True)

    print(f"{args.files} files, {args.runs} alternating runs of each, 80 x 25, "
          f"{'mono' if args.mono else 'colour'}, one control-mode client (a poll takes "
          f"{poll_ms:.3f} ms)")
    s_peer = summary(peer_runs)
    print(line(f"{peer_name}: start to listing", s_peer))
    for i, (binary, runs) in enumerate(zip(binaries, tq_runs)):
        label = "tq" if len(binaries) == 1 else f"tq[{i + 1}]"
        if len(binaries) > 1:
            print(f"{label} = {binary}")
        stats = {key: summary([run[key] for run in runs]) for key in ("banner", "f2", "total")}
        print(line(f"{label}: start to banner", stats["banner"]))
        print(line(f"{label}: F2 to listing", stats["f2"]))
        print(line(f"{label}: start to listing", stats["total"]))
        per_round = summary([run["total"] / p for run, p in zip(runs, peer_runs)])
        print(f"  start to listing / {peer_name} start to listing: ratio of medians "
              f"{stats['total']['median'] / s_peer['median']:.3f}, per round median "
              f"{per_round['median']:.3f} (IQR {per_round['q1']:.3f}-{per_round['q3']:.3f})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tq", required=True, action="append",
                        help="a tq binary (repeatable: several are timed in the same rounds)")
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--mono", action="store_true",
                        help="TQ with NO_COLOR, beside mc --nocolor")
    parser.add_argument("--peer", default=None,
                        help="the program to compare with (default: mc -u, or mc -u --nocolor"
                             " with --mono); the directory and an empty one are its arguments")
    parser.add_argument("--peer-shows", action="append",
                        help="a text on the peer's screen once it shows the listing (repeatable;"
                             " default: mc's last name on the left panel, its menu and key bar)")
    args = parser.parse_args()
    peer = (args.peer or "mc").split()[0]
    if shutil.which(peer) is None:
        sys.exit(f"{peer} is not installed (Debian: apt-get install mc)")
    popup(args)


if __name__ == "__main__":
    main()
