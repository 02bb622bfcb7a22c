#!/usr/bin/env python3
"""TQ side by side with the program a user would pick for the same job, in one run.

Both programs of a pair run on the same machine, in the same tmux server, driven by the same
control-mode client (bench/tmux_control.py): the keys go in with send-keys, and the pane is polled
until the expected text shows and the screen stays. The pair alternates in every round (the first
to go changes each round) after one untimed warm-up of each; the table gives the median, the
interquartile range and the ratio of the medians (TQ / peer: below 1 is TQ faster).

    bench/compare.py --tq build-release/tq [--rounds 9] [--only NAME ...]
"""

import argparse
import os
import shlex
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_control import ControlClient, summary  # noqa: E402

GB = 1 << 30


class Bench:
    def __init__(self, args):
        self.tq = os.path.realpath(args.tq)
        self.rounds = args.rounds
        self.work = tempfile.mkdtemp(prefix="tq-compare-")
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home)
        self.env = {"HOME": self.home, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "LESS": "",
                    "LESSHISTFILE": "-"}
        self.tmux = ControlClient()
        self.rows = []

    def close(self):
        self.tmux.shutdown()
        shutil.rmtree(self.work, ignore_errors=True)

    def dir(self, name):
        path = os.path.join(self.work, name)
        os.makedirs(path, exist_ok=True)
        return path

    # --- driving --------------------------------------------------------------------------
    def start(self, command, cwd):
        return self.tmux.start(command, cwd, self.env)

    def start_tq(self, cwd, popup=True):
        """TQ started in `cwd`; with `popup`, F2 and the listing waited for."""
        pane, pid = self.start(shlex.quote(self.tq), cwd)
        self.tmux.wait_for(pane, ["Press <F2>"], settle=0.05)
        if popup:
            self.tmux.send_keys(pane, "F2")
            self.tmux.wait_for(pane, [" Files"], settle=0.05)
        return pane, pid

    def timed_keys(self, pane, keys, texts, settle=0.3, timeout=60.0, done=None):
        """ms from sending `keys` until `texts` show on a steady screen (and `done()` holds)."""
        t0 = time.perf_counter()
        self.tmux.send_keys(pane, keys)
        if done is not None:
            deadline = t0 + timeout
            while not done():
                if time.perf_counter() > deadline:
                    raise RuntimeError(f"not done after {timeout} s")
                time.sleep(0.0005)
        t1 = self.shown(pane, texts, settle, timeout)
        return (t1 - t0) * 1000

    def shown(self, pane, texts, settle, timeout):
        """With `settle`, the first poll of the final steady screen; with None, the first poll
        that shows `texts` (for a screen that goes on changing, as the viewer's page count does
        while it reads ahead)."""
        if settle is not None:
            return self.tmux.wait_for(pane, texts, settle=settle, timeout=timeout)
        deadline = time.perf_counter() + timeout
        while True:
            screen = self.tmux.screen(pane)
            now = time.perf_counter()
            if all(t in screen for t in texts):
                return now
            if now > deadline:
                raise RuntimeError(f"{texts} not shown after {timeout} s:\n{screen}")

    def timed_start(self, command, cwd, texts, settle=0.3, timeout=60.0):
        t0 = time.perf_counter()
        pane, pid = self.start(command, cwd)
        t1 = self.shown(pane, texts, settle, timeout)
        return (t1 - t0) * 1000, pane, pid

    def alternate(self, name, tq_run, peer_name, peer_run, unit="ms"):
        """Runs both once untimed, then `rounds` times in alternating order; adds a table row."""
        tq_run()
        peer_run()
        tq_values, peer_values = [], []
        for r in range(self.rounds):
            for which in ((0, 1) if r % 2 == 0 else (1, 0)):
                if which == 0:
                    tq_values.append(tq_run())
                else:
                    peer_values.append(peer_run())
        self.add(name, summary(tq_values), peer_name, summary(peer_values), unit)

    def add(self, name, tq, peer_name, peer, unit):
        ratio = tq["median"] / peer["median"] if peer["median"] else float("inf")
        self.rows.append((name, tq, peer_name, peer, ratio, unit))
        print(f"  {name}: tq {fmt(tq)} {unit}; {peer_name} {fmt(peer)} {unit}; ratio {ratio:.2f}",
              file=sys.stderr, flush=True)

    # --- the comparisons ------------------------------------------------------------------
    def banner(self):
        cwd = self.dir("banner")
        with open(os.path.join(cwd, "short.txt"), "w") as f:
            f.write("".join(f"short line {i}\n" for i in range(1, 11)))

        def tq():
            ms, pane, pid = self.timed_start(shlex.quote(self.tq), cwd, ["Press <F2>"])
            self.tmux.close(pane, pid)
            return ms

        def less():
            ms, pane, pid = self.timed_start("less short.txt", cwd, ["short line 10"])
            self.tmux.close(pane, pid)
            return ms

        self.alternate("start to banner (less: first page)", tq, "less", less)

    def popup(self):
        cwd = self.dir("popup")
        for i in range(2000):
            open(os.path.join(cwd, f"file{i:04d}.txt"), "w").close()

        def tq():
            pane, pid = self.start_tq(cwd, popup=False)
            ms = self.timed_keys(pane, "F2", ["FILE0079.TXT", "2000 Files"])
            self.tmux.close(pane, pid)
            return ms

        def mc():
            ms, pane, pid = self.timed_start("mc -u --nocolor", cwd, ["file0014.txt", "10Quit"])
            self.tmux.close(pane, pid)
            return ms

        self.alternate("F2 to 2,000 files listed (mc: start)", tq, "mc", mc)

    def big_file(self):
        path = os.path.join(self.dir("big"), "big.txt")
        if not os.path.exists(path):
            line = "%09d " + "x" * 68 + "\r\n"  # 80 bytes a line, ended as DOS ends them
            chunk = "".join(line % i for i in range(1, 100001)).encode()
            with open(path, "wb") as f:
                for _ in range(GB // len(chunk)):
                    f.write(chunk)
                f.write(chunk[: GB % len(chunk)])
        return path

    def view_first_page(self):
        path = self.big_file()
        cwd = os.path.dirname(path)
        first = ["000000001 x", "000000024 x"]

        def tq():
            pane, pid = self.start_tq(cwd)
            ms = self.timed_keys(pane, "v", first, settle=None)
            self.tmux.close(pane, pid)
            return ms

        def less():
            ms, pane, pid = self.timed_start("less big.txt", cwd, first, settle=None)
            self.tmux.close(pane, pid)
            return ms

        self.alternate("viewer: first page of 1 GB", tq, "less", less)

    def view_end(self):
        cwd = self.dir("lines")
        lines = 700000
        with open(os.path.join(cwd, "lines.txt"), "w", newline="") as f:
            # 44 bytes a line, 30 MB in all.
            f.write("".join(f"line {i:06d} {'y' * 30}\r\n" for i in range(1, lines + 1)))
        last = [f"line {lines:06d}"]

        pages = -(-lines // 24)

        def tq():
            # End once idle time has counted every page: the pool holds 20 pages, so the
            # window is read again up to the last page, the case a user waits for.
            pane, pid = self.start_tq(cwd)
            self.tmux.send_keys(pane, "v")
            self.tmux.wait_for(pane, ["line 000001", f"Page: 1 of {pages} "], settle=0.1)
            ms = self.timed_keys(pane, "End", last)
            self.tmux.close(pane, pid)
            return ms

        def less(flags):
            def run():
                pane, pid = self.start(f"less {flags} lines.txt", cwd)
                self.tmux.wait_for(pane, ["line 000001"], settle=0.05)
                ms = self.timed_keys(pane, "G", last)
                self.tmux.close(pane, pid)
                return ms
            return run

        self.alternate("viewer: End of 700,000 lines", tq, "less", less(""))
        self.alternate("viewer: End of 700,000 lines", tq, "less -N", less("-N"))

    def copy(self):
        src = self.big_file()
        cwd = os.path.dirname(src)
        dst = self.dir("big/dst")
        target = os.path.join(dst, "big.txt")
        size = os.path.getsize(src)

        def copied():
            try:
                return os.path.getsize(target) == size
            except OSError:
                return False

        def tq():
            if os.path.exists(target):
                os.unlink(target)
            pane, pid = self.start_tq(cwd)
            self.tmux.send_keys(pane, "a c")
            self.tmux.wait_for(pane, ["Dest Path:"], settle=0.05)
            self.tmux.command(f"send-keys -t {pane} -l DST")
            ms = self.timed_keys(pane, "Enter", [" Files"], settle=0.1, timeout=300, done=copied)
            self.tmux.close(pane, pid)
            return ms

        def cp():
            if os.path.exists(target):
                os.unlink(target)
            ms, pane, pid = self.timed_start("sh -c 'cp big.txt dst/ && echo COPIED; exec cat'",
                                             cwd, ["COPIED"], settle=0.1, timeout=300)
            self.tmux.close(pane, pid)
            return ms

        self.alternate("copy a 1 GB file", tq, "cp", cp)
        os.unlink(target)

    def erase(self):
        cwd = self.dir("erase")
        names = [f"f{i:05d}.txt" for i in range(20000)]
        doomed = names[:80]

        def refill():
            for n in doomed:
                open(os.path.join(cwd, n), "w").close()

        refill()
        for n in names[80:]:
            open(os.path.join(cwd, n), "w").close()

        full = "Not Enough Memory - Listing Incomplete"

        def gone():
            return not any(os.path.exists(os.path.join(cwd, n)) for n in doomed)

        def tq():
            refill()
            # The listing stops where the 64 KiB pool is full, and says so; a key goes on.
            pane, pid = self.start_tq(cwd, popup=False)
            self.tmux.send_keys(pane, "F2")
            self.tmux.wait_for(pane, [full], settle=0.05)
            self.tmux.send_keys(pane, "Space")
            self.tmux.wait_for(pane, [" Files"], settle=0.05)
            self.tmux.send_keys(pane, " ".join(["a Right"] * 80) + " e")
            self.tmux.wait_for(pane, ["Erase Marked File(s)"], settle=0.05)
            # Timed to the reloaded listing, which stops at the same place.
            ms = self.timed_keys(pane, "Enter", [full], settle=0.1, done=gone)
            self.tmux.close(pane, pid)
            return ms

        def rm():
            refill()
            ms, pane, pid = self.timed_start(
                "sh -c 'rm " + " ".join(doomed) + " && echo ERASED; exec cat'", cwd, ["ERASED"],
                settle=0.1)
            self.tmux.close(pane, pid)
            return ms

        self.alternate("erase 80 of 20,000 files", tq, "rm", rm)

    def idle(self):
        cwd = self.dir("idle")
        for i in range(100):
            open(os.path.join(cwd, f"file{i:03d}.txt"), "w").close()
        with open(os.path.join(cwd, "short.txt"), "w") as f:
            f.write("idle\n")
        seconds = 10

        def measure(pid):
            def read():
                with open(f"/proc/{pid}/schedstat") as f:
                    cpu_ns = int(f.read().split()[0])
                with open(f"/proc/{pid}/status") as f:
                    st = dict(l.split(":", 1) for l in f if "ctxt_switches" in l)
                wakes = sum(int(v) for v in st.values())
                return cpu_ns, wakes
            c0, w0 = read()
            time.sleep(seconds)
            c1, w1 = read()
            return (c1 - c0) / 1e6, w1 - w0

        results = {}
        for name, startup in (
                ("tq at the banner", lambda: self.start_tq(cwd, popup=False)),
                ("tq in the File Manager", lambda: self.start_tq(cwd)),
                ("less", lambda: self.start_wait("less short.txt", cwd, ["idle"])),
                ("mc", lambda: self.start_wait("mc -u --nocolor", cwd, ["10Quit"]))):
            pane, pid = startup()
            results[name] = measure(pid)
            self.tmux.close(pane, pid)
        for name, (cpu_ms, wakes) in results.items():
            self.rows.append((f"idle {seconds} s: {name}", None, None, None, None,
                              f"{cpu_ms:.2f} ms CPU, {wakes} wake-ups"))
            print(f"  idle {seconds} s, {name}: {cpu_ms:.2f} ms CPU, {wakes} wake-ups",
                  file=sys.stderr, flush=True)

    def start_wait(self, command, cwd, texts):
        pane, pid = self.start(command, cwd)
        self.tmux.wait_for(pane, texts, settle=0.05)
        return pane, pid

    def terminal_bytes(self):
        cwd = self.dir("bytes")
        for i in range(2000):
            open(os.path.join(cwd, f"file{i:04d}.txt"), "w").close()
        log = os.path.join(self.work, "pane.out")

        def piped(pane, action):
            if os.path.exists(log):
                os.unlink(log)
            self.tmux.command(f"pipe-pane -o -t {pane} {shlex.quote('cat > ' + shlex.quote(log))}")
            action()
            time.sleep(0.3)
            self.tmux.command(f"pipe-pane -t {pane}")
            time.sleep(0.1)
            return os.path.getsize(log) if os.path.exists(log) else 0

        # In colour both; in monochrome TQ with NO_COLOR beside mc --nocolor.
        for mode, tq_env, mc_flags in (("colour", {}, "-u"), ("mono", {"NO_COLOR": "1"},
                                                               "-u --nocolor")):
            saved = dict(self.env)
            self.env.update(tq_env)
            pane, pid = self.start_tq(cwd, popup=False)
            self.env = saved
            tq_popup = piped(pane, lambda: (self.tmux.send_keys(pane, "F2"),
                                            self.tmux.wait_for(pane, ["2000 Files"], settle=0.2)))
            tq_move = piped(pane, lambda: self.tmux.send_keys(pane, "Right"))
            self.tmux.close(pane, pid)

            # mc's first screen: started by a shell that waits for a key, so the pipe is open
            # first.
            pane, pid = self.start(f"sh -c 'read x; exec mc {mc_flags}'", cwd)
            time.sleep(0.2)
            mc_popup = piped(pane, lambda: (self.tmux.send_keys(pane, "Enter"),
                                            self.tmux.wait_for(pane, ["10Quit"], settle=0.2)))
            mc_move = piped(pane, lambda: self.tmux.send_keys(pane, "Down"))
            self.tmux.close(pane, pid)
            for name, tq, mc in ((f"bytes, {mode}: pop-up (mc: first screen)", tq_popup,
                                  mc_popup),
                                 (f"bytes, {mode}: one cursor move", tq_move, mc_move)):
                ratio = tq / mc if mc else float("inf")
                self.rows.append((name, None, f"mc {mc_flags}", None, ratio,
                                  f"tq {tq} B, mc {mc} B"))
                print(f"  {name}: tq {tq} B, mc {mc} B, ratio {ratio:.2f}", file=sys.stderr,
                      flush=True)

    def table(self):
        print(f"| what | tq median (IQR) | peer | peer median (IQR) | tq / peer |")
        print("|---|---|---|---|---|")
        for name, tq, peer_name, peer, ratio, unit in self.rows:
            if tq is None:
                r = "" if ratio is None else f"{ratio:.2f}"
                print(f"| {name} | {unit} | {peer_name or ''} | | {r} |")
            else:
                print(f"| {name} | {fmt(tq)} {unit} | {peer_name} | {fmt(peer)} {unit} |"
                      f" {ratio:.2f} |")


def fmt(s):
    return f"{s['median']:.1f} ({s['q1']:.1f}-{s['q3']:.1f})"


ALL = ["banner", "popup", "view_first_page", "view_end", "copy", "erase", "idle",
       "terminal_bytes"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tq", required=True, help="the tq binary (a Release build)")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--only", nargs="*", choices=ALL, default=ALL)
    args = parser.parse_args()
    for tool in ("tmux", "less", "mc", "cp", "rm"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is not installed")
    bench = Bench(args)
    try:
        print(f"{args.rounds} alternating rounds of each, 80 x 25, one tmux control-mode client",
              file=sys.stderr)
        for name in args.only:
            getattr(bench, name)()
    finally:
        bench.close()
    bench.table()


if __name__ == "__main__":
    main()
