#!/usr/bin/env python3
"""TQ side by side with the program a user would pick for the same job, in one run.

Every contender runs on the same machine, in the same tmux server, driven by the same
control-mode client (bench/tmux_control.py): keys go in with send-keys, and the pane is polled
(one round trip, about 0.1 ms) until the expected text first shows. Each contender of a group
times the same work from the same moment as the others:

- where the peer is a process start (less, mc), TQ's time runs from its process start too,
  through the keys a user presses (the banner seen, F2; the listing seen, V);
- where the work follows a key (End against less's G), both run from the key;
- the host tools (cp, dd, rm) wait in a shell for Enter, as TQ waits at its prompt, and both
  run from that Enter to the first showing of the result (the tool's time includes starting it:
  a shell running `true` the same way is measured beside them, and the notes give it).

Before every contender's timed part: a sync and a pause (0.3 s), so that no contender pays for
the write-back or the discards of the one before. The contenders of a group run once untimed,
then in rounds, the first to go changing every round. The table gives the median and the
interquartile range, and the ratio of the medians (TQ / peer: below 1 is TQ faster); the notes
below it say, row by row, what still differs in the work.

    bench/compare.py --tq build-release/tq --floor build-release/list_floor [--rounds 9]
                     [--only GROUP ...] [--work DIR]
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
import traceback

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_control import ControlClient, summary  # noqa: E402

GB = 1 << 30
BANNER = "Press <F2>"
BANNER_ROUNDS = 101


def shell_tool(command, done):
    """A shell that says READY, waits for Enter, runs a host tool and says `done` after it."""
    script = f"echo READY; read x; {command} && echo {done}; exec cat"
    return f"sh -c {shlex.quote(script)}"


class Bench:
    def __init__(self, args):
        self.tq = os.path.realpath(args.tq)
        self.floor = os.path.realpath(args.floor) if args.floor else None
        self.rounds = args.rounds
        self.pause = args.pause
        self.work = tempfile.mkdtemp(prefix="tq-compare-", dir=args.work)
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home)
        self.env = {"HOME": self.home, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "LESS": "",
                    "LESSHISTFILE": "-"}
        for pair in args.env:
            key, _, value = pair.partition("=")
            self.env[key] = value
        self.tmux = ControlClient()
        self.rows = []  # (what, tq cell, peer, peer cell, ratio cell, note)

    def cups(self):
        if "CUPS_SERVER" in self.env:
            return "CUPS_SERVER set, as given to this run"
        if os.path.exists("/run/cups/cups.sock"):
            return "the machine's own server"
        return "no server on this machine"

    def close(self):
        self.tmux.shutdown()
        shutil.rmtree(self.work, ignore_errors=True)

    def dir(self, name):
        path = os.path.join(self.work, name)
        os.makedirs(path, exist_ok=True)
        return path

    # --- driving --------------------------------------------------------------------------
    def quiet(self):
        """Before every contender: the disk written back and the machine left alone a moment."""
        os.sync()
        time.sleep(self.pause)

    def start(self, command, cwd, env=None):
        return self.tmux.start(command, cwd, {**self.env, **(env or {})})

    def start_tq(self, cwd, env=None):
        pane, pid = self.start(shlex.quote(self.tq), cwd, env)
        return pane, pid

    def ready_tq(self, cwd, listing=(" Files",), env=None):
        """TQ started in `cwd` and at its File Manager (untimed)."""
        pane, pid = self.start_tq(cwd, env)
        self.tmux.wait_for(pane, [BANNER], settle=0.05)
        self.tmux.send_keys(pane, "F2")
        self.tmux.wait_for(pane, list(listing), settle=0.05)
        return pane, pid

    def first(self, pane, texts, absent=(), timeout=60.0):
        return self.tmux.first_shown(pane, texts, absent=absent, timeout=timeout)

    def tq_start_to(self, cwd, steps, env=None):
        """TQ from its process start, each step a key pressed as soon as the screen before it
        first shows. `steps` is [(key or None, texts)]; returns the times (s) of each first
        showing and of each key, t0 first, with the last screen."""
        t0 = time.perf_counter()
        pane, pid = self.start_tq(cwd, env)
        times = [t0]
        screen = ""
        for key, texts in steps:
            if key is not None:
                times.append(time.perf_counter())
                self.tmux.send_keys(pane, key)
            shown, screen = self.first(pane, texts)
            times.append(shown)
        return pane, pid, times, screen

    def rounds_of(self, contenders, rounds=None):
        """Runs each contender once untimed, then `rounds` rounds (--rounds unless given) in
        rotating order. Each contender returns a dict of figures; the result maps its name to
        the list of them."""
        for _, run in contenders:
            run()
        results = {name: [] for name, _ in contenders}
        for r in range(rounds or self.rounds):
            shift = r % len(contenders)
            order = contenders[shift:] + contenders[:shift]
            if (r // len(contenders)) % 2:
                order.reverse()
            for name, run in order:
                results[name].append(run())
        return results

    # --- rows -----------------------------------------------------------------------------
    def pair(self, what, tq_values, peer, peer_values, unit, note):
        tq, pr = summary(tq_values), summary(peer_values)
        ratio = tq["median"] / pr["median"] if pr["median"] else float("inf")
        self.rows.append((what, f"{fmt(tq)} {unit}", peer, f"{fmt(pr)} {unit}", f"{ratio:.2f}",
                          note))
        log(f"{what}: tq {fmt(tq)} {unit} [{tq['min']:.1f}-{tq['max']:.1f}]; {peer} {fmt(pr)}"
            f" {unit} [{pr['min']:.1f}-{pr['max']:.1f}]; ratio {ratio:.2f}")

    def alone(self, what, values, unit, note):
        s = summary(values)
        self.rows.append((what, f"{fmt(s)} {unit}", "(tq only)", "", "", note))
        log(f"{what}: tq {fmt(s)} {unit} [{s['min']:.1f}-{s['max']:.1f}]")

    def text_row(self, what, tq_cell, peer, peer_cell, ratio_cell, note):
        self.rows.append((what, tq_cell, peer, peer_cell, ratio_cell, note))
        log(f"{what}: tq {tq_cell}; {peer} {peer_cell}; {ratio_cell}")

    # --- files ----------------------------------------------------------------------------
    def lines_file(self, name, lines, width, digits=7):
        """`lines` lines of `width` bytes, CR LF ended as DOS ends them: "line NNNNNNN yyy"."""
        # Each file alone in its directory, so that the File Manager's cursor starts on it.
        path = os.path.join(self.dir(os.path.splitext(name)[0]), name)
        if not os.path.exists(path):
            pad = "y" * (width - 8 - digits)
            with open(path, "w", newline="") as f:
                step = max(1, 32_000_000 // width)  # about 32 MB a write
                for first in range(1, lines + 1, step):
                    f.write("".join(f"line {i:0{digits}d} {pad}\r\n"
                                    for i in range(first, min(first + step, lines + 1))))
        return path

    def big_file(self):
        path = os.path.join(self.dir("big"), "big.txt")
        if not os.path.exists(path):
            line = "%09d " + "x" * 68 + "\r\n"  # 80 bytes a line
            chunk = "".join(line % i for i in range(1, 100001)).encode()
            with open(path, "wb") as f:
                for _ in range(GB // len(chunk)):
                    f.write(chunk)
                f.write(chunk[: GB % len(chunk)])
        return path

    def shell_start_cost(self, cwd):
        """A contender: the waiting shell running `true`, Enter to its echo."""
        def run():
            pane, pid = self.start(shell_tool("/bin/true", "DONE"), cwd)
            self.tmux.wait_for(pane, ["READY"], settle=0.02)
            self.quiet()
            t0 = time.perf_counter()
            self.tmux.send_keys(pane, "Enter")
            t1, _ = self.first(pane, ["DONE"])
            self.tmux.close(pane, pid)
            return {"ms": (t1 - t0) * 1000}
        return run

    def shell_run(self, cwd, command, before=None, timeout=300.0):
        """A contender: `command` in the waiting shell, Enter to its "DONE"."""
        def run():
            if before:
                before()
            pane, pid = self.start(shell_tool(command, "DONE"), cwd)
            self.tmux.wait_for(pane, ["READY"], settle=0.02)
            self.quiet()
            t0 = time.perf_counter()
            self.tmux.send_keys(pane, "Enter")
            t1, _ = self.first(pane, ["DONE"], timeout=timeout)
            self.tmux.close(pane, pid)
            return {"ms": (t1 - t0) * 1000}
        return run

    # --- the groups -----------------------------------------------------------------------
    def banner(self):
        cwd = self.dir("banner")
        with open(os.path.join(cwd, "short.txt"), "w") as f:
            f.write("".join(f"short line {i}\n" for i in range(1, 11)))

        def started(command, texts):
            def run():
                self.quiet()
                t0 = time.perf_counter()
                pane, pid = self.start(command, cwd)
                t1, _ = self.first(pane, texts)
                hwm = vm_hwm_kb(pid)
                self.tmux.close(pane, pid)
                return {"ms": (t1 - t0) * 1000, "mb": hwm / 1024}
            return run

        # The two differ by a few hundredths of a millisecond in about 7, and one sample by half
        # a millisecond from the next: more rounds than elsewhere (under a second each), so that
        # the medians hold still from run to run.
        rounds = max(self.rounds, BANNER_ROUNDS)
        res = self.rounds_of([("tq", started(shlex.quote(self.tq), [BANNER])),
                              ("less", started("less short.txt", ["short line 10"]))], rounds)
        self.pair("start to banner (less: first page of 10 lines)", col(res["tq"]), "less",
                  col(res["less"]), "ms",
                  f"Both from process start to the first showing, {rounds} rounds. TQ sets up "
                  f"the terminal and asks the print spooler (CUPS; {self.cups()}) before its "
                  "one line; less reads and shows a 10-line file.")
        self.pair("peak memory (VmHWM) at the banner (less: at its first page)",
                  col(res["tq"], "mb"), "less", col(res["less"], "mb"), "MB",
                  "Read from /proc at the first showing; the resident high-water mark of the "
                  "whole process, shared libraries included.")

    def popup(self):
        cwd = self.dir("popup")
        empty = self.dir("popup-empty")
        for i in range(2000):
            open(os.path.join(cwd, f"file{i:04d}.txt"), "w").close()
        listing = ["FILE0079.TXT", "2000 Files"]
        # mc's last frame: both panels, the menu bar and the key bar.
        mc_screen = ["file0014.txt", "Left     File     Command", "10Quit"]

        def tq(env):
            def run():
                self.quiet()
                pane, pid, t, _ = self.tq_start_to(cwd, [(None, [BANNER]), ("F2", listing)], env)
                self.tmux.close(pane, pid)
                return {"ms": (t[3] - t[0]) * 1000, "f2": (t[3] - t[2]) * 1000}
            return run

        def mc(flags):
            def run():
                self.quiet()
                t0 = time.perf_counter()
                pane, pid = self.start(f"mc {flags} {shlex.quote(cwd)} {shlex.quote(empty)}", cwd)
                t1, _ = self.first(pane, mc_screen)
                self.tmux.close(pane, pid)
                return {"ms": (t1 - t0) * 1000}
            return run

        res = self.rounds_of([("tq colour", tq({})), ("mc colour", mc("-u")),
                              ("tq mono", tq({"NO_COLOR": "1"})), ("mc mono", mc("-u --nocolor"))])
        differs = ("mc (without its subshell, -u) lists the same 2,000 files in its left panel "
                   "and an empty directory in its right one, so that it reads the big one once "
                   "as TQ does; it shows 15 names with size and time, a menu bar and a command "
                   "line, TQ 80 names and the free bytes. TQ's time includes the client "
                   "noticing the banner and sending F2 (one poll, about 0.1 ms).")
        self.pair("start + F2 to 2,000 files listed, colour (mc: start)", col(res["tq colour"]),
                  "mc -u", col(res["mc colour"]), "ms", differs)
        self.pair("start + F2 to 2,000 files listed, mono (mc: start)", col(res["tq mono"]),
                  "mc -u --nocolor", col(res["mc mono"]), "ms",
                  "TQ with NO_COLOR (its monochrome adapter) beside mc --nocolor; otherwise as "
                  "in colour.")
        self.alone("F2 to 2,000 files listed, colour", col(res["tq colour"], "f2"), "ms",
                   "From the F2 key to the first showing of the listing, in the runs above.")

    def view_first_page(self):
        path = self.big_file()
        cwd = os.path.dirname(path)
        page = ["000000001 x", "000000024 x"]

        def tq():
            self.quiet()
            pane, pid, t, _ = self.tq_start_to(cwd, [(None, [BANNER]),
                                                     ("F2", ["BIG.TXT", " Files"]),
                                                     ("v", page)])
            self.tmux.close(pane, pid)
            return {"ms": (t[5] - t[0]) * 1000, "v": (t[5] - t[4]) * 1000}

        def less():
            self.quiet()
            t0 = time.perf_counter()
            pane, pid = self.start("less big.txt", cwd)
            t1, _ = self.first(pane, page)
            self.tmux.close(pane, pid)
            return {"ms": (t1 - t0) * 1000}

        res = self.rounds_of([("tq", tq), ("less", less)])
        self.pair("start + F2 + V to the first page of 1 GB (less: start)", col(res["tq"]),
                  "less", col(res["less"]), "ms",
                  "Both from process start, the page cache warm. TQ shows its banner and the "
                  "File Manager (one file) before the viewer, with the client's two reactions "
                  "(banner to F2, listing to V), and reads on past the first page to count the "
                  "pages; less reads only what it shows.")
        self.alone("V to the first page of 1 GB", col(res["tq"], "v"), "ms",
                   "From the V key to the first showing of the page, in the runs above.")

    def end_runs(self, path, lines, pages):
        """The End contenders on one file: TQ with its page count going and done, less's G."""
        cwd = os.path.dirname(path)
        name = os.path.basename(path)
        first_page = [f"line {1:07d}", f"line {24:07d}"]
        last = [f"line {lines:07d}"]
        counted = f"Page: 1 of {pages} "

        def tq(count_done):
            def run():
                pane, pid = self.ready_tq(cwd, [name.upper(), " Files"])
                if count_done:
                    self.tmux.send_keys(pane, "v")
                    self.tmux.wait_for(pane, first_page + [counted], settle=0.1, timeout=120)
                    self.quiet()
                else:
                    self.quiet()
                    self.tmux.send_keys(pane, "v")
                _, page = self.first(pane, first_page)
                going = counted not in page
                t0 = time.perf_counter()
                self.tmux.send_keys(pane, "End")
                t1, _ = self.first(pane, last)
                self.tmux.close(pane, pid)
                return {"ms": (t1 - t0) * 1000, "going": going}
            return run

        def less(flags):
            def run():
                pane, pid = self.start(f"less {flags}{name}", cwd)
                self.tmux.wait_for(pane, first_page, settle=0.05)
                self.quiet()
                t0 = time.perf_counter()
                self.tmux.send_keys(pane, "G")
                t1, _ = self.first(pane, last, timeout=120)
                self.tmux.close(pane, pid)
                return {"ms": (t1 - t0) * 1000}
            return run

        return tq, less

    def view_end(self):
        lines = 700000
        path = self.lines_file("lines30.txt", lines, 44)  # 30.8 MB
        pages = -(-lines // 24)
        tq, less = self.end_runs(path, lines, pages)
        res = self.rounds_of([("tq going", tq(False)), ("tq done", tq(True)),
                              ("less", less("")), ("less -N", less("-N "))])
        going = sum(1 for r in res["tq going"] if r["going"])
        what = "End of 700,000 lines (30 MB)"
        plain = ("less seeks to the end and reads back one screen; TQ ")
        self.pair(f"viewer: {what}, count going", col(res["tq going"]), "less G",
                  col(res["less"]), "ms",
                  plain + "must reach the last page by reading on from where its count is: "
                  f"End pressed at the first showing of page 1 (the count was still going at "
                  f"the key in {going} of {len(res['tq going'])} rounds). Both from the key to "
                  "the first showing of the last line.")
        self.pair(f"viewer: {what}, count going", col(res["tq going"]), "less -N G",
                  col(res["less -N"]), "ms",
                  "less -N counts every line of the file at G for its numbers, as TQ counts "
                  "pages; TQ's count had already begun at V.")
        self.pair(f"viewer: {what}, count done", col(res["tq done"]), "less G",
                  col(res["less"]), "ms",
                  plain + "has counted every page, holds a window of them in its 64 KiB pool "
                  "and builds the window of the last page by reading the file.")
        self.pair(f"viewer: {what}, count done", col(res["tq done"]), "less -N G",
                  col(res["less -N"]), "ms",
                  "TQ's count is done before the key; less -N's count is part of its G.")

    def view_end_big(self):
        small_lines, big_lines = 700000, 727000
        small = self.lines_file("lines30.txt", small_lines, 44)   # 30.8 MB
        big = self.lines_file("lines240.txt", big_lines, 330)     # 239.9 MB
        # Both files have about 30,000 pages (page numbers end at 32,767): only the bytes grow.
        tq_small, _ = self.end_runs(small, small_lines, -(-small_lines // 24))
        tq_big, less_big = self.end_runs(big, big_lines, -(-big_lines // 24))
        res = self.rounds_of([("tq 240", tq_big(True)), ("tq 30", tq_small(True)),
                              ("less 240", less_big("-S "))])
        self.pair("viewer: End of 240 MB (727,000 lines of 330 bytes), count done",
                  col(res["tq 240"]), "tq, 30 MB", col(res["tq 30"]), "ms",
                  "TQ against itself: about the same number of pages (30,292 and 29,167), 8 "
                  "times the bytes; lines past 90 characters are read and skipped.")
        self.pair("viewer: End of 240 MB, count done", col(res["tq 240"]), "less -S G",
                  col(res["less 240"]), "ms",
                  "less (-S: long lines cut, as TQ cuts them at 90 characters) seeks to the "
                  "end and reads back one screen.")

    def view_end_huge(self):
        lines = 1200001
        path = self.lines_file("lines48.txt", lines, 4000)  # 4.8 GB, past 4 GiB
        pages = -(-lines // 24)
        tq, less = self.end_runs(path, lines, pages)
        res = self.rounds_of([("tq", tq(True)), ("less -S", less("-S "))])
        self.pair("viewer: End of 4.8 GB (1,200,001 lines of 4,000 bytes, 50,001 pages), "
                  "count done", col(res["tq"]), "less -S G", col(res["less -S"]), "ms",
                  "Both from the key to the first showing of the last line. less (-S: long "
                  "lines cut, as TQ cuts them at 90 characters) seeks to the end and reads "
                  "back one screen; TQ has counted the pages and noted where every 64th "
                  "begins, and reads its window of the last 20 pages (about 1.9 MB) from the "
                  "noted page before it.")

    def view_search(self):
        lines, width, digits = 10737418, 100, 10   # 1 GB
        path = self.lines_file("lines1g.txt", lines, width, digits)
        cwd = os.path.dirname(path)
        name = os.path.basename(path)
        middle = lines // 2
        text = f"{middle:0{digits}d}"
        found = [f"line {text}"]
        first_page = [f"line {1:0{digits}d}", f"line {24:0{digits}d}"]
        pages = -(-lines // 24)

        def tq():
            pane, pid = self.ready_tq(cwd, [name.upper(), " Files"])
            self.tmux.send_keys(pane, "v")
            self.tmux.wait_for(pane, first_page + [f"Page: 1 of {pages} "], settle=0.1,
                               timeout=120)
            self.tmux.send_keys(pane, "/")
            self.tmux.wait_for(pane, ["Search: ____"], settle=0.02)
            self.tmux.command(f"send-keys -t {pane} -l {text}")
            self.tmux.wait_for(pane, [f"Search: {text}_"], settle=0.02)
            self.quiet()
            t0 = time.perf_counter()
            self.tmux.send_keys(pane, "Enter")
            t1, _ = self.first(pane, found, timeout=120)
            self.tmux.close(pane, pid)
            return {"ms": (t1 - t0) * 1000}

        def grep():
            pane, pid = self.start(shell_tool(f"grep -n {text} {name}", "DONE"), cwd)
            self.tmux.wait_for(pane, ["READY"], settle=0.02)
            self.quiet()
            t0 = time.perf_counter()
            self.tmux.send_keys(pane, "Enter")
            t1, _ = self.first(pane, [f"{middle}:line {text}"], timeout=120)
            self.tmux.close(pane, pid)
            return {"ms": (t1 - t0) * 1000}

        def less():
            pane, pid = self.start(f"less -S {name}", cwd)
            self.tmux.wait_for(pane, first_page, settle=0.05)
            self.tmux.command(f"send-keys -t {pane} -l /{text}")
            self.tmux.wait_for(pane, [f"/{text}"], settle=0.02)
            self.quiet()
            t0 = time.perf_counter()
            self.tmux.send_keys(pane, "Enter")
            t1, _ = self.first(pane, found, timeout=120)
            self.tmux.close(pane, pid)
            return {"ms": (t1 - t0) * 1000}

        res = self.rounds_of([("tq", tq), ("grep", grep), ("less", less)])
        start = "the match on line 5,368,709 of 10,737,418 (100-byte lines), 537 MB in"
        self.pair("viewer: search 1 GB, match in the middle", col(res["tq"]), "grep -n",
                  col(res["grep"]), "ms",
                  f"TQ from Enter in its Search field (count done, page 1 shown) to the line "
                  f"on its screen; grep from Enter at a waiting shell (its start included) to "
                  f"its output line on the screen; {start}. grep goes on to the end of the "
                  f"file after it, which is not timed; TQ reads in the 4096-byte pieces of "
                  f"its DOS reads, grep in 96 KiB ones.")
        self.pair("viewer: search 1 GB, match in the middle", col(res["tq"]), "less -S /",
                  col(res["less"]), "ms",
                  "Both from the Enter that ends the search text to the line on the screen; "
                  "less (-S) looks from its first page on, as TQ does from page 1.")

    def copy_big(self):
        src = self.big_file()
        cwd = os.path.dirname(src)
        dst = self.dir("big/DST")
        target = os.path.join(dst, "big.txt")
        size = os.path.getsize(src)

        def clear():
            if os.path.exists(target):
                os.unlink(target)

        def tq():
            clear()
            pane, pid = self.ready_tq(cwd, ["BIG.TXT", " Files"])
            self.tmux.send_keys(pane, "a c")
            self.tmux.wait_for(pane, ["Dest Path:"], settle=0.05)
            self.tmux.command(f"send-keys -t {pane} -l DST")
            self.tmux.wait_for(pane, ["Dest Path: DST"], settle=0.02)
            self.quiet()
            t0 = time.perf_counter()
            self.tmux.send_keys(pane, "Enter")
            t1, _ = self.first(pane, ["Directory: ", " Files"], absent=["Dest Path:"],
                               timeout=300)
            copied = os.path.getsize(target) if os.path.exists(target) else -1
            self.tmux.close(pane, pid)
            if copied != size:
                raise RuntimeError(f"tq's copy has {copied} of {size} bytes at its listing")
            return {"ms": (t1 - t0) * 1000}

        res = self.rounds_of([("tq", tq), ("cp", self.shell_run(cwd, "cp big.txt DST/", clear)),
                              ("dd", self.shell_run(
                                  cwd, "dd if=big.txt of=DST/big.txt bs=64k status=none", clear)),
                              ("true", self.shell_start_cost(cwd))])
        clear()
        start = statistics.median(col(res["true"]))
        tools = (f"Both from Enter, the source in the page cache, a sync before each; the "
                 f"tool's time includes starting it ({start:.1f} ms for `/bin/true`) and TQ's the "
                 f"reading and drawing of the listing after the copy.")
        self.pair("copy a 1 GB file", col(res["tq"]), "dd bs=64k", col(res["dd"]), "ms",
                  tools + " dd moves 64 KiB blocks through user space; TQ has the kernel copy "
                  "them (copy_file_range, 1 MiB a call).")
        self.pair("copy a 1 GB file", col(res["tq"]), "cp", col(res["cp"]), "ms",
                  "Both copy inside the kernel (copy_file_range): cp in one call for the whole "
                  "file, TQ 1 MiB a call, looking for Esc and drawing its progress between them; "
                  "otherwise as beside dd.")

    def copy_many(self):
        counts = (500, 1000)
        dirs = {}
        for n in counts:
            d = self.dir(f"many{n}")
            for i in range(n):
                with open(os.path.join(d, f"f{i:05d}.txt"), "wb") as f:
                    f.write(os.urandom(4096))
            dirs[n] = d

        def clear(n):
            def run():
                dst = os.path.join(dirs[n], "DST")
                shutil.rmtree(dst, ignore_errors=True)
                os.makedirs(dst)
            return run

        def check(n):
            dst = os.path.join(dirs[n], "DST")
            names = os.listdir(dst)
            if len(names) != n or any(os.path.getsize(os.path.join(dst, x)) != 4096
                                      for x in names):
                raise RuntimeError(f"{len(names)} of {n} files copied")

        def tq(n):
            def run():
                clear(n)()
                pane, pid = self.ready_tq(dirs[n], [f"{n} Files"])
                keys = []
                for first in range(0, n, 80):
                    keys += ["a", "Right"] * min(80, n - first) + ["PgDn"]
                for i in range(0, len(keys), 200):
                    self.tmux.send_keys(pane, " ".join(keys[i:i + 200]))
                self.tmux.send_keys(pane, "c")
                self.tmux.wait_for(pane, ["Dest Path:"], settle=0.05, timeout=60)
                self.tmux.command(f"send-keys -t {pane} -l DST")
                self.tmux.wait_for(pane, ["Dest Path: DST"], settle=0.02)
                self.quiet()
                t0 = time.perf_counter()
                self.tmux.send_keys(pane, "Enter")
                t1, _ = self.first(pane, ["Directory: ", f"{n} Files"], absent=["Dest Path:"],
                                   timeout=120)
                self.tmux.close(pane, pid)
                check(n)
                return {"ms": (t1 - t0) * 1000}
            return run

        def cp(n):
            run = self.shell_run(dirs[n], "cp -- f*.txt DST/", clear(n))

            def checked():
                result = run()
                check(n)
                return result
            return checked

        res = self.rounds_of([("tq 500", tq(500)), ("cp 500", cp(500)), ("tq 1000", tq(1000)),
                              ("cp 1000", cp(1000)), ("true", self.shell_start_cost(dirs[500]))])
        start = statistics.median(col(res["true"]))
        note = (f"Both from Enter to the first showing of the result, a sync before each; cp's "
                f"time includes starting it and the shell's expanding of f*.txt ({start:.1f} ms "
                f"for `/bin/true` alone), TQ's the reading and drawing of the listing after the "
                f"copy. Both copy inside the kernel (copy_file_range).")
        for n in counts:
            self.pair(f"copy {n:,} marked files of 4 KB", col(res[f"tq {n}"]), "cp",
                      col(res[f"cp {n}"]), "ms", note)

        def per_round(a, b):
            s = summary([x["ms"] / y["ms"] for x, y in zip(res[a], res[b])])
            return s, f"{s['median']:.2f} ({s['q1']:.2f}-{s['q3']:.2f})"

        tq_growth, tq_cell = per_round("tq 1000", "tq 500")
        cp_growth, cp_cell = per_round("cp 1000", "cp 500")
        self.text_row("copy: time of 1,000 files / time of 500", tq_cell, "cp", cp_cell,
                      f"{tq_growth['median'] / cp_growth['median']:.2f}",
                      "Per-round ratios from the two rows above, median (IQR); 2.0 is linear; "
                      "the last column is TQ's growth over cp's.")

    def copy_sparse(self):
        """A disk image of 1 GiB holding 8 KiB (4 KiB at its start, 4 KiB in its middle)."""
        cwd = self.dir("sparse")
        src = os.path.join(cwd, "disk.img")
        dst = self.dir("sparse/DST")
        target = os.path.join(dst, "disk.img")
        if not os.path.exists(src):
            with open(src, "wb") as f:
                f.write(os.urandom(4096))
                f.seek(GB // 2)
                f.write(os.urandom(4096))
                f.truncate(GB)

        def clear():
            if os.path.exists(target):
                os.unlink(target)

        blocks = {}

        def tq():
            clear()
            pane, pid = self.ready_tq(cwd, ["DISK.IMG", " Files"])
            self.tmux.send_keys(pane, "a c")
            self.tmux.wait_for(pane, ["Dest Path:"], settle=0.05)
            self.tmux.command(f"send-keys -t {pane} -l DST")
            self.tmux.wait_for(pane, ["Dest Path: DST"], settle=0.02)
            self.quiet()
            t0 = time.perf_counter()
            self.tmux.send_keys(pane, "Enter")
            t1, _ = self.first(pane, ["Directory: ", " Files"], absent=["Dest Path:"],
                               timeout=300)
            self.tmux.close(pane, pid)
            if not os.path.exists(target) or os.path.getsize(target) != GB:
                raise RuntimeError("tq's sparse copy is not 1 GiB long")
            blocks["tq"] = os.stat(target).st_blocks * 512
            return {"ms": (t1 - t0) * 1000}

        def cp():
            run = self.shell_run(cwd, "cp disk.img DST/", clear)

            def checked():
                result = run()
                blocks["cp"] = os.stat(target).st_blocks * 512
                return result
            return checked

        res = self.rounds_of([("tq", tq), ("cp", cp()), ("true", self.shell_start_cost(cwd))])
        clear()
        start = statistics.median(col(res["true"]))
        self.pair("copy a sparse 1 GiB file holding 8 KiB", col(res["tq"]), "cp", col(res["cp"]),
                  "ms",
                  f"Both from Enter, a sync before each; cp's time includes starting it "
                  f"({start:.1f} ms for `/bin/true`), TQ's the reading and drawing of the listing "
                  f"after the copy. Disk taken by the copy: TQ {blocks.get('tq', 0) // 1024} KiB, "
                  f"cp {blocks.get('cp', 0) // 1024} KiB, the source "
                  f"{os.stat(src).st_blocks * 512 // 1024} KiB.")

    def copy_syscalls(self):
        """System calls per file of a many-file copy, untimed: each tool under strace -f, copying
        400 files of 4 KB; the calls made from the open of the 101st source to that of the 301st,
        over 200, are what a file costs in the middle of the copy (TQ's listing and marking,
        cp's start, lie outside)."""
        n = 400
        d = self.dir("calls")
        for i in range(n):
            path = os.path.join(d, f"f{i:05d}.txt")
            if not os.path.exists(path):
                with open(path, "wb") as f:
                    f.write(os.urandom(4096))
        dst = os.path.join(d, "DST")

        def fresh_target():
            shutil.rmtree(dst, ignore_errors=True)
            os.makedirs(dst)

        def per_file(trace):
            calls = []
            with open(trace) as f:
                for line in f:
                    rest = line.split(None, 1)[1] if " " in line else ""
                    if rest.startswith(("<...", "---", "+++")):
                        continue  # the end of a call already counted, a signal, an exit
                    calls.append(rest)
            first = next(i for i, c in enumerate(calls)
                         if c.startswith("openat(") and '"f00100.txt"' in c)
            last = next(i for i, c in enumerate(calls)
                        if c.startswith("openat(") and '"f00300.txt"' in c)
            return (last - first) / 200

        def tq():
            fresh_target()
            trace = os.path.join(self.work, "tq.strace")
            pane, pid = self.start(f"strace -f -o {shlex.quote(trace)} {shlex.quote(self.tq)}", d)
            self.tmux.wait_for(pane, [BANNER], settle=0.05)
            self.tmux.send_keys(pane, "F2")
            self.tmux.wait_for(pane, [f"{n} Files"], settle=0.05)
            keys = []
            for first in range(0, n, 80):
                keys += ["a", "Right"] * min(80, n - first) + ["PgDn"]
            for i in range(0, len(keys), 200):
                self.tmux.send_keys(pane, " ".join(keys[i:i + 200]))
            self.tmux.send_keys(pane, "c")
            self.tmux.wait_for(pane, ["Dest Path:"], settle=0.05, timeout=60)
            self.tmux.command(f"send-keys -t {pane} -l DST")
            self.tmux.wait_for(pane, ["Dest Path: DST"], settle=0.02)
            self.tmux.send_keys(pane, "Enter")
            self.tmux.wait_for(pane, [f"{n} Files"], absent=["Dest Path:"], timeout=120)
            self.tmux.close(pane, pid)
            if len(os.listdir(dst)) != n:
                raise RuntimeError(f"tq copied {len(os.listdir(dst))} of {n} files")
            return per_file(trace)

        def cp():
            fresh_target()
            trace = os.path.join(self.work, "cp.strace")
            names = sorted(x for x in os.listdir(d) if x.endswith(".txt"))
            subprocess.run(["strace", "-f", "-o", trace, "cp", "--", *names, "DST/"], cwd=d,
                           check=True)
            return per_file(trace)

        if shutil.which("strace") is None:
            raise RuntimeError("strace is not installed")
        tq_calls, cp_calls = tq(), cp()
        self.text_row("system calls per file, copying 400 files of 4 KB", f"{tq_calls:.1f}",
                      "cp", f"{cp_calls:.1f}", f"+{tq_calls - cp_calls:.1f}",
                      "strace -f of one run of each, untimed: the calls from the open of the "
                      "101st source file to that of the 301st, over 200. TQ's include its looks "
                      "at the keyboard and its progress row between files.")

    def erase(self):
        cwd = self.dir("erase")
        names = [f"f{i:05d}.txt" for i in range(20000)]
        doomed = names[:80]

        def refill():
            for n in doomed:
                open(os.path.join(cwd, n), "w").close()

        for n in names:
            open(os.path.join(cwd, n), "w").close()

        def gone():
            return not any(os.path.exists(os.path.join(cwd, n)) for n in doomed)

        def tq():
            refill()
            pane, pid = self.ready_tq(cwd, ["20000 Files"])
            self.tmux.send_keys(pane, " ".join(["a Right"] * 80) + " e")
            self.tmux.wait_for(pane, ["Erase Marked File(s)"], settle=0.05)
            self.quiet()
            t0 = time.perf_counter()
            self.tmux.send_keys(pane, "Enter")
            # Timed to the new count of the reloaded listing.
            t1, _ = self.first(pane, ["19920 Files"])
            self.tmux.close(pane, pid)
            if not gone():
                raise RuntimeError("tq left marked files")
            return {"ms": (t1 - t0) * 1000}

        def rm():
            run = self.shell_run(cwd, "rm " + " ".join(doomed), refill)

            def checked():
                result = run()
                if not gone():
                    raise RuntimeError("rm left files")
                return result
            return checked

        res = self.rounds_of([("tq", tq), ("rm", rm()), ("true", self.shell_start_cost(cwd))])
        start = statistics.median(col(res["true"]))
        self.pair("erase 80 of 20,000 files", col(res["tq"]), "rm", col(res["rm"]), "ms",
                  f"Both from Enter, a sync before each; rm's time includes starting it "
                  f"({start:.1f} ms for `/bin/true`); TQ's includes the listing of the 19,920 "
                  f"files that are left and drawing its first page.")

    def many_files(self, count):
        """A directory of `count` empty files, f0000000.txt ..., made once."""
        cwd = self.dir(f"list-{count}")
        if len(os.listdir(cwd)) != count:
            for i in range(count):
                open(os.path.join(cwd, f"f{i:07d}.txt"), "w").close()
        return cwd

    def list_big(self):
        if not self.floor:
            raise RuntimeError("no --floor program")
        empty = self.dir("list-empty")
        for count, rounds in ((200000, 5), (1000000, 3)):
            cwd = self.many_files(count)
            shown = f"{count} Files"
            peaks = []

            def tq():
                pane, pid = self.start_tq(cwd)
                self.tmux.wait_for(pane, [BANNER], settle=0.05)
                before = vm_hwm_kb(pid)
                self.quiet()
                t0 = time.perf_counter()
                self.tmux.send_keys(pane, "F2")
                t1, _ = self.first(pane, [shown])
                peaks.append((vm_hwm_kb(pid) - before) * 1024 / count)
                self.tmux.close(pane, pid)
                return {"ms": (t1 - t0) * 1000}

            def tq_started():
                self.quiet()
                pane, pid, t, _ = self.tq_start_to(cwd, [(None, [BANNER]), ("F2", [shown])])
                self.tmux.close(pane, pid)
                return {"ms": (t[3] - t[0]) * 1000}

            def mc():
                # mc sorts the whole directory before it draws a panel, so its 15th name shows
                # only once every name is read; the empty right panel keeps it to one read.
                self.quiet()
                t0 = time.perf_counter()
                pane, pid = self.start(f"mc -u {shlex.quote(cwd)} {shlex.quote(empty)}", cwd)
                t1, _ = self.first(pane, ["f0000014.txt", "10Quit"], timeout=600.0)
                self.tmux.close(pane, pid)
                return {"ms": (t1 - t0) * 1000}

            floor = self.shell_run(cwd, shlex.quote(self.floor) + " | grep -q '^%d files'" % count)
            res = self.rounds_of([("tq", tq), ("floor", floor), ("tq start", tq_started),
                                  ("mc", mc)], rounds)
            what = f"F2 in {count:,} files"
            best_tq, best_floor = min(col(res["tq"])), min(col(res["floor"]))
            self.pair(what, col(res["tq"]), "floor", col(res["floor"]), "ms",
                      f"{rounds} rounds; best of them: TQ {best_tq:.1f} ms, floor "
                      f"{best_floor:.1f} ms ({best_tq / best_floor:.2f}). TQ from F2 to the "
                      f"count on its first page; the floor (bench/list_floor.c: readdir, the "
                      f"regular non-hidden files by d_type, qsort) from Enter in a waiting "
                      f"shell to its count, its process start included. TQ also makes a DOS "
                      f"name for every file, its FileList entry, and draws the page.")
            self.pair(f"start + F2 in {count:,} files (mc: start)", col(res["tq start"]),
                      "mc -u", col(res["mc"]), "ms",
                      f"{rounds} rounds. Both from process start: TQ to the count on its first "
                      f"page, through its banner and F2; mc (no subshell) to its panel of the "
                      f"directory's first 15 names with their size and time (an empty "
                      f"directory in the other panel), drawn once it has read and sorted every "
                      f"entry; TQ shows 80 names and the free bytes.")
            self.alone(f"F2 in {count:,} files: peak memory a file", peaks[1:], "B",
                       "The process's peak resident size (VmHWM) after F2 less the one at the "
                       "banner, divided by the files; the timed rounds.")

    def idle(self):
        cwd = self.dir("idle")
        for i in range(100):
            open(os.path.join(cwd, f"file{i:03d}.txt"), "w").close()
        with open(os.path.join(cwd, "short.txt"), "w") as f:
            f.write("idle\n")
        seconds, samples = 10, 3

        def banner():
            pane, pid = self.start_tq(cwd)
            self.tmux.wait_for(pane, [BANNER], settle=0.05)
            return pane, pid

        def started(command, texts):
            def run():
                pane, pid = self.start(command, cwd)
                self.tmux.wait_for(pane, texts, settle=0.05)
                return pane, pid
            return run

        programs = (("tq at the banner", banner), ("tq in the File Manager",
                                                   lambda: self.ready_tq(cwd)),
                    ("less", started("less short.txt", ["idle"])),
                    ("mc", started("mc -u --nocolor", ["10Quit"])))
        found = {name: [] for name, _ in programs}
        for _ in range(samples):
            # All four wait at once, each in its own window; each sample is a fresh start.
            running = [(name, *startup()) for name, startup in programs]
            before = {name: cpu_and_wakeups(pid) for name, _, pid in running}
            time.sleep(seconds)
            for name, pane, pid in running:
                c0, w0 = before[name]
                c1, w1 = cpu_and_wakeups(pid)
                found[name].append(((c1 - c0) / 1e6, w1 - w0))
                self.tmux.close(pane, pid)

        def cell(name):
            cpu = ", ".join(f"{c:.2f}" for c, _ in found[name])
            wakes = ", ".join(str(w) for _, w in found[name])
            return f"{cpu} ms CPU; {wakes} wake-ups"

        for tq_name, peer in (("tq at the banner", "less"), ("tq in the File Manager", "mc")):
            self.text_row(f"idle {seconds} s ({samples} samples): {tq_name}", cell(tq_name),
                          peer, cell(peer), "",
                          "CPU time and voluntary plus involuntary context switches of the "
                          "process over each sample, waiting for a key.")

    def terminal_bytes(self):
        cwd = self.dir("bytes")
        empty = self.dir("bytes-empty")
        for i in range(2000):
            open(os.path.join(cwd, f"file{i:04d}.txt"), "w").close()
        log_path = os.path.join(self.work, "pane.out")

        def logged():
            return os.path.getsize(log_path) if os.path.exists(log_path) else 0

        def piped_start(command, env=None):
            """`command` started by a shell that waits for Enter, so the pipe is open first."""
            if os.path.exists(log_path):
                os.unlink(log_path)
            pane, pid = self.start(f"sh -c {shlex.quote('read x; exec ' + command)}", cwd, env)
            time.sleep(0.2)
            self.tmux.command(
                f"pipe-pane -o -t {pane} {shlex.quote('cat > ' + shlex.quote(log_path))}")
            time.sleep(0.1)
            self.tmux.send_keys(pane, "Enter")
            return pane, pid

        def quiet_bytes(pane, texts):
            self.tmux.wait_for(pane, texts, settle=0.3)
            time.sleep(0.1)
            return logged()

        # In colour both; in monochrome TQ with NO_COLOR beside mc --nocolor.
        for mode, tq_env, mc_flags in (("colour", {}, "-u"),
                                       ("mono", {"NO_COLOR": "1"}, "-u --nocolor")):
            pane, pid = piped_start(shlex.quote(self.tq), tq_env)
            at_banner = quiet_bytes(pane, [BANNER])
            self.tmux.send_keys(pane, "F2")
            popped = quiet_bytes(pane, ["2000 Files"])
            self.tmux.send_keys(pane, "Right")
            moved = quiet_bytes(pane, ["2000 Files"])
            self.tmux.close(pane, pid)

            pane, pid = piped_start(f"mc {mc_flags} {shlex.quote(cwd)} {shlex.quote(empty)}")
            mc_start = quiet_bytes(pane, ["10Quit"])
            self.tmux.send_keys(pane, "Down")
            mc_moved = quiet_bytes(pane, ["10Quit"])
            self.tmux.close(pane, pid)
            peer = f"mc {mc_flags}"
            self.text_row(f"bytes, {mode}: start + F2 (mc: start)", f"{popped} B", peer,
                          f"{mc_start} B", f"{popped / mc_start:.2f}" if mc_start else "",
                          f"Everything both wrote to the terminal from process start to a quiet "
                          f"screen (TQ: banner, F2 and the listing; {popped - at_banner} B of "
                          f"it for F2), the 2 bytes of the shell's echo of Enter included in "
                          f"both.")
            self.text_row(f"bytes, {mode}: one cursor move", f"{moved - popped} B", peer,
                          f"{mc_moved - mc_start} B",
                          f"{(moved - popped) / (mc_moved - mc_start):.2f}"
                          if mc_moved > mc_start else "",
                          "Right in TQ's grid, Down in mc's panel.")

    def table(self, started_at):
        out = ["| what | tq median (IQR) | peer | peer median (IQR) | tq / peer |",
               "|---|---|---|---|---|"]
        for what, tq, peer, pr, ratio, _ in self.rows:
            out.append(f"| {what} | {tq} | {peer} | {pr} | {ratio} |")
        out.append("")
        out.append("What still differs in the work, row by row:")
        out.append("")
        for what, tq, peer, _, _, note in self.rows:
            against = f" (against {peer})" if peer and peer != "(tq only)" else ""
            out.append(f"- {what}{against}: {note}")
        out.append("")
        minutes = (time.perf_counter() - started_at) / 60
        out.append(f"{self.rounds} rounds of each (the banner's: at least {BANNER_ROUNDS}), in "
                   "rotating order, 80 x 25, one tmux "
                   f"control-mode client; load average {started_load} at the start and "
                   f"{load()} at the end on {os.cpu_count()} cores; {minutes:.1f} minutes.")
        print("\n".join(out))


def fmt(s):
    return f"{s['median']:.1f} ({s['q1']:.1f}-{s['q3']:.1f})"


def col(results, key="ms"):
    return [r[key] for r in results]


def log(text):
    print(f"  {text}", file=sys.stderr, flush=True)


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def vm_hwm_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError(f"no VmHWM for {pid}")


def cpu_and_wakeups(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        cpu_ns = int(f.read().split()[0])
    with open(f"/proc/{pid}/status") as f:
        switches = sum(int(line.split()[1]) for line in f if "ctxt_switches" in line)
    return cpu_ns, switches


GROUPS = ["banner", "popup", "view_first_page", "view_end", "view_end_big", "view_end_huge",
          "view_search", "copy_big", "copy_many", "copy_sparse", "copy_syscalls", "erase",
          "list_big", "idle",
          "terminal_bytes"]
started_load = load()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tq", required=True, help="the tq binary (a Release build)")
    parser.add_argument("--floor", default=None,
                        help="the listing floor (bench/list_floor.c) for list_big")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--only", nargs="+", choices=GROUPS, default=GROUPS,
                        help="the groups of rows to run (default: all)")
    parser.add_argument("--pause", type=float, default=0.3,
                        help="seconds of quiet after the sync before each contender")
    parser.add_argument("--work", default=None,
                        help="where the files go (default: the system's temporary directory)")
    parser.add_argument("--env", action="append", default=[], metavar="KEY=VALUE",
                        help="an environment variable for every contender (e.g. CUPS_SERVER)")
    args = parser.parse_args()
    if not os.access(args.tq, os.X_OK):
        sys.exit(f"{args.tq}: no such program")
    for tool in ("tmux", "less", "mc", "cp", "dd", "rm"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is not installed")
    started_at = time.perf_counter()
    bench = Bench(args)
    failed = []
    try:
        log(f"{args.rounds} rounds; groups: {' '.join(args.only)}")
        for name in GROUPS:
            if name in args.only:
                log(f"{name} ...")
                try:
                    getattr(bench, name)()
                except (RuntimeError, OSError) as e:
                    # The other groups still run; the table says which failed, and so does the
                    # exit status.
                    traceback.print_exc()
                    failed.append(name)
                    first_line = str(e).splitlines()[0] if str(e) else type(e).__name__
                    bench.rows.append((f"{name}: FAILED", first_line, "", "", "",
                                       "No figures: the run of this group failed."))
    finally:
        bench.close()
    bench.table(started_at)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
