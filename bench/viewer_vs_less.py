#!/usr/bin/env python3
"""The viewer against less, side by side in one tmux server, alternating, both driven through one
tmux control-mode client (tmux -C) that polls the pane in about 0.1 ms.

  first page: a 1 GB text file; tq: from V in the File Manager until the file's first line and
              the status line are on the pane; less: from the command line's Enter until the
              first line is on the pane.
  End:        a file of 700,000 lines (about 30 MB) that the viewer holds as a window of pages;
              tq: from End, once the count has finished, until the last page's status is on
              the pane; less -N: from G until the last line is on the pane.
  frames:     while End refills on 240 MB of 1,000-byte lines (10,000 pages), how many frames
              reach the terminal and how far apart; and how many during End on 700,000 lines.

Usage: bench/viewer_vs_less.py path/to/tq [runs]    (prints median, spread and ratio)
"""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

LINES_30MB = 700000


def make_files(work):
    big = os.path.join(work, "end", "big.txt")
    huge = os.path.join(work, "first", "huge.txt")
    os.makedirs(os.path.dirname(big))
    os.makedirs(os.path.dirname(huge))
    with open(big, "wb") as f:
        for i in range(1, LINES_30MB + 1):
            line = f"line {i} of the text, with some words after it"
            f.write((line + "." * max(0, 40 + i % 8 - len(line)))[: 40 + i % 8].encode() + b"\r\n")
    block = b"".join(f"line {i:07d} of a text of one gigabyte, with words\r\n".encode()
                     for i in range(1, 20001))
    with open(huge, "wb") as f:
        written = 0
        while written < 1 << 30:
            f.write(block)
            written += len(block)
    wide = os.path.join(work, "end", "wide.txt")
    with open(wide, "wb") as f:
        for i in range(1, 240001):
            f.write(f"wide line {i:06d} ".encode().ljust(998, b"-") + b"\r\n")
    return big, huge


class Control:
    """One tmux control-mode client on a private server."""

    def __init__(self, sock, cwd):
        self.sock = sock
        env = dict(os.environ, LC_ALL="C.UTF-8")
        env.pop("TMUX", None)
        subprocess.run(["tmux", "-L", sock, "-f", "/dev/null", "new-session", "-d", "-x", "80",
                        "-y", "25", "-s", "b", "-c", cwd, "env TERM=tmux-256color bash --norc"],
                       check=True, env=env)
        subprocess.run(["tmux", "-L", sock, "set-option", "-g", "window-size", "manual"], check=True)
        self.proc = subprocess.Popen(["tmux", "-L", sock, "-C", "attach", "-t", "b"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env,
                                     bufsize=0)
        self.buf = b""
        self.outputs = []  # (time, bytes) of %output notifications seen while reading replies
        # The reply block to the attach itself comes first.
        while not self._line().startswith(b"%end"):
            pass
        self.command("refresh-client -C 80x25")

    def _line(self):
        while b"\n" not in self.buf:
            chunk = os.read(self.proc.stdout.fileno(), 65536)
            if not chunk:
                raise RuntimeError("tmux control client ended")
            self.buf += chunk
        line, self.buf = self.buf.split(b"\n", 1)
        return line

    def command(self, text):
        self.proc.stdin.write(text.encode() + b"\n")
        lines, inside = [], False
        while True:
            line = self._line()
            if line.startswith(b"%begin"):
                inside = True
            elif line.startswith(b"%end") or line.startswith(b"%error"):
                if inside:
                    return [l.decode("utf-8", "replace") for l in lines]
            elif inside:
                lines.append(line)
            elif line.startswith(b"%output"):
                self.outputs.append((time.perf_counter(), len(line)))

    def cursor(self):
        x, y = self.command("display-message -p -t b '#{cursor_x},#{cursor_y}'")[0].split(",")
        return int(x) + 1, int(y) + 1

    def keys(self, *keys):
        self.command("send-keys -t b " + " ".join(keys))

    def rows(self):
        rows = self.command("capture-pane -p -t b")
        return rows + [""] * (25 - len(rows))

    def wait(self, predicate, timeout=30.0):
        deadline = time.perf_counter() + timeout
        while time.perf_counter() < deadline:
            rows = self.rows()
            if predicate(rows):
                return time.perf_counter()
        raise RuntimeError("timed out; the pane shows:\n" + "\n".join(self.rows()))

    def close(self):
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        subprocess.run(["tmux", "-L", self.sock, "kill-server"], capture_output=True)


def group_frames(times):
    """Writes that reach the pane less than 3 ms apart are one frame."""
    frames = []
    for t in times:
        if not frames or t - last > 0.003:
            frames.append(t)
        last = t
    return frames


def row_starts(n, text):
    return lambda rows: len(rows) >= n and rows[n - 1].startswith(text)


def summary(name, values):
    values = sorted(values)
    med = statistics.median(values)
    return med, f"{name}: median {med * 1000:.2f} ms, min {values[0] * 1000:.2f}, " \
                f"max {values[-1] * 1000:.2f} ms (n={len(values)})"


def main(tq, runs):
    work = tempfile.mkdtemp(prefix="tq-vs-less-")
    sock = f"tq-vs-less-{os.getpid()}"
    try:
        big, huge = make_files(work)
        first_dir, end_dir = os.path.dirname(huge), os.path.dirname(big)
        t_first, l_first, t_end, l_end, frame_counts = [], [], [], [], []
        count_gaps, count_frames, count_times = [], [], []
        c = Control(sock, work)
        # Reading both files once puts them in the page cache for both programs alike.
        subprocess.run(["cat", big, huge, os.path.join(end_dir, "wide.txt")],
                       stdout=subprocess.DEVNULL, check=True)
        for _ in range(runs):
            # tq, first page of the 1 GB file.
            c.keys(f"'cd {first_dir} && {tq}'", "Enter")
            c.wait(lambda rows: any("Press <F2>" in r for r in rows))
            c.keys("F2")
            c.wait(lambda rows: any("HUGE.TXT" in r for r in rows))
            c.outputs.clear()
            start = time.perf_counter()
            c.keys("v")
            t_first.append(c.wait(lambda rows: rows[0].startswith("line 0000001 ")
                                  and rows[24].startswith(("HUGE.TXT  Page: 1 of",
                                                           "Reading Page"))) - start)
            # The count stops at page 32767, the last a page number reaches.
            c.wait(lambda rows: rows[24].startswith("HUGE.TXT  Page: 1 of 32767 "), timeout=120)
            c.keys("Escape")
            c.wait(lambda rows: any("HUGE.TXT" in r for r in rows) and "File Manager" in rows[0])
            c.keys("Escape")
            c.wait(lambda rows: any("Press <F2>" in r for r in rows))
            c.keys("Escape")
            time.sleep(0.2)
            c.keys("clear", "Enter")
            time.sleep(0.2)

            # less, first page of the same file.
            start = time.perf_counter()
            c.keys(f"'less {huge}'", "Enter")
            l_first.append(c.wait(row_starts(1, "line 0000001 ")) - start)
            c.keys("q")
            time.sleep(0.2)
            c.keys("clear", "Enter")
            time.sleep(0.2)

            # tq, End on 700,000 lines, windowed, once the count has finished.
            c.keys(f"'cd {end_dir} && {tq}'", "Enter")
            c.wait(lambda rows: any("Press <F2>" in r for r in rows))
            c.keys("F2")
            c.wait(lambda rows: any("WIDE.TXT" in r for r in rows))
            c.keys("v")
            c.wait(lambda rows: rows[24].startswith("BIG.TXT  Page: 1 of 29167"), timeout=60)
            time.sleep(0.1)
            c.outputs.clear()
            start = time.perf_counter()
            c.keys("End")
            t_end.append(c.wait(lambda rows: rows[24].startswith("BIG.TXT  Page: 29167 of 29167")
                                and rows[0].startswith("line 699985 ")) - start)
            frames = group_frames([t for t, _ in c.outputs if t >= start])
            frame_counts.append(len(frames))
            c.keys("Escape")
            c.wait(lambda rows: "File Manager" in rows[0])

            # End on 240 MB of long lines: the refill runs long enough to show its progress.
            c.keys("Right")
            c.wait(lambda rows: c.cursor() == (20, 6))
            c.keys("v")
            c.wait(lambda rows: rows[24].startswith("WIDE.TXT  Page: 1 of 10000 "), timeout=60)
            time.sleep(0.1)
            c.outputs.clear()
            start = time.perf_counter()
            c.keys("End")
            done = c.wait(lambda rows: rows[24].startswith("WIDE.TXT  Page: 10000 of 10000"))
            frames = group_frames([t for t, _ in c.outputs if start <= t <= done])
            # The last frame is the one shown at once when tq waits for a key again.
            count_gaps += [b - a for a, b in zip(frames[:-1], frames[1:-1])]
            count_frames.append(len(frames))
            count_times.append(done - start)
            c.keys("Escape")
            c.wait(lambda rows: "File Manager" in rows[0])
            c.keys("Escape")
            c.wait(lambda rows: any("Press <F2>" in r for r in rows))
            c.keys("Escape")
            time.sleep(0.2)
            c.keys("clear", "Enter")
            time.sleep(0.2)

            # less -N, G on the same file.
            c.keys(f"'less -N {big}'", "Enter")
            c.wait(row_starts(1, "      1 line 1 "))
            start = time.perf_counter()
            c.keys("G")
            l_end.append(c.wait(lambda rows: any("line 700000 " in r for r in rows)) - start)
            c.keys("q")
            time.sleep(0.2)
            c.keys("clear", "Enter")
            time.sleep(0.2)
        c.close()

        tf, line1 = summary("tq first page of 1 GB", t_first)
        lf, line2 = summary("less first page of 1 GB", l_first)
        te, line3 = summary("tq End, 700,000 lines", t_end)
        le, line4 = summary("less -N G, 700,000 lines", l_end)
        print(line1)
        print(line2)
        print(f"  ratio tq/less {tf / lf:.2f}")
        print(line3)
        print(line4)
        print(f"  ratio tq/less {te / le:.3f}")
        print(f"frames during End: {frame_counts}")
        gaps = (f"progress frames at least {min(count_gaps) * 1000:.1f} ms apart (median "
                f"{statistics.median(count_gaps) * 1000:.1f} ms)" if count_gaps else
                "no two progress frames")
        print(f"End on 240 MB of 1,000-byte lines: median {statistics.median(count_times) * 1000:.0f} ms, "
              f"frames a run {count_frames}, {gaps}")
    finally:
        subprocess.run(["tmux", "-L", sock, "kill-server"], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main(os.path.realpath(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else 5)
