#!/usr/bin/env python3
"""Peak memory at the banner: TQ started in tmux (80 x 25, one control-mode client), its
/proc/PID/status read once the banner is on the screen, beside less at its first page.

VmHWM is the peak resident set up to that moment, pages of shared libraries included; RssAnon
and RssFile split the resident set at that moment into the process's own pages and the pages of
files it maps. The runs alternate, tq first in even rounds; the medians are printed.

    bench/banner_memory.py --tq build-release/tq [--rounds 9] [--hide-libcups]

The print server TQ asks is the one the environment names (CUPS_SERVER, as for any CUPS
client): export the private server's (scripts/print-server.sh env) to measure with it.
--hide-libcups runs TQ in a mount namespace whose library directory is an overlay with
libcups.so.2 whited out, as on a machine without libcups2 (root only).
"""

import argparse
import os
import shlex
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_control import ControlClient  # noqa: E402

LIBDIR = "/usr/lib/x86_64-linux-gnu"
FIELDS = ("VmHWM", "VmRSS", "RssAnon", "RssFile")


def status(pid):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in FIELDS:
                values[key] = int(rest.split()[0])
    return values


def hidden(work, command):
    upper, scratch = os.path.join(work, "upper"), os.path.join(work, "scratch")
    os.makedirs(upper, exist_ok=True)
    os.makedirs(scratch, exist_ok=True)
    whiteout = os.path.join(upper, "libcups.so.2")
    if not os.path.exists(whiteout):
        os.mknod(whiteout, 0o600 | 0o020000, os.makedev(0, 0))
    mount = (f"mount -t overlay overlay -o lowerdir={LIBDIR},upperdir={upper},"
             f"workdir={scratch} {LIBDIR}")
    # unshare and sh exec in turn: the pane's pid is TQ's.
    return f"unshare -m sh -c {shlex.quote(mount + ' && exec ' + command)}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tq", required=True)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--hide-libcups", action="store_true")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="tq-memory-")
    with open(os.path.join(work, "short.txt"), "w") as f:
        f.write("".join(f"short line {i}\n" for i in range(1, 11)))
    env = {"HOME": work, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "LESS": "", "LESSHISTFILE": "-"}
    for key in ("CUPS_SERVER", "LPDEST", "PRINTER"):
        if key in os.environ:
            env[key] = os.environ[key]
    tq = shlex.quote(os.path.realpath(args.tq))
    if args.hide_libcups:
        tq = hidden(work, tq)
    runs = {"tq": (tq, "Press <F2>"), "less": ("less short.txt", "short line 10")}
    tmux = ControlClient()
    values = {name: [] for name in runs}
    try:
        for r in range(args.rounds + 1):
            for name in (("tq", "less") if r % 2 == 0 else ("less", "tq")):
                command, text = runs[name]
                pane, pid = tmux.start(command, work, env)
                tmux.wait_for(pane, [text], settle=0.05)
                if r > 0:  # the first round warms up
                    values[name].append(status(pid))
                tmux.close(pane, pid)
    finally:
        tmux.shutdown()
    print(f"{args.rounds} alternating rounds; CUPS_SERVER={env.get('CUPS_SERVER', '(unset)')}"
          f"{'; libcups hidden' if args.hide_libcups else ''}")
    for name, samples in values.items():
        parts = []
        for field in FIELDS:
            column = [s[field] for s in samples]
            parts.append(f"{field} {statistics.median(column) / 1024:.2f} MB "
                         f"({min(column) / 1024:.2f}-{max(column) / 1024:.2f})")
        print(f"  {name}: " + ", ".join(parts))


if __name__ == "__main__":
    main()
