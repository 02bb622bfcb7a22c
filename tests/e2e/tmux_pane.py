"""A pane of a private tmux server at 80 x 25, and its cells as a person sees them.

capture-pane -e gives the text with the SGR sequences that colour it; Pane.cells() turns that
into a grid of (character, foreground, background, bold) cells.
"""

import os
import re
import subprocess
import time

SGR = re.compile(r"\x1b\[([0-9;:]*)m")


class Cell:
    def __init__(self, ch, fg, bg, bold):
        self.ch, self.fg, self.bg, self.bold = ch, fg, bg, bold

    def __repr__(self):
        return f"Cell({self.ch!r}, fg={self.fg}, bg={self.bg}, bold={self.bold})"


def parse_cells(text):
    """Rows of Cells from capture-pane -e -p output. Colours are 0-15 (8-15 bright), None for
    the terminal's default."""
    rows = []
    fg = bg = None
    bold = False
    for line in text.split("\n"):
        row = []
        pos = 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                params = [p for p in re.split("[;:]", m.group(1))] if m.group(1) else ["0"]
                i = 0
                while i < len(params):
                    p = int(params[i] or 0)
                    if p == 0:
                        fg = bg = None
                        bold = False
                    elif p == 1:
                        bold = True
                    elif p == 22:
                        bold = False
                    elif 30 <= p <= 37:
                        fg = p - 30
                    elif 90 <= p <= 97:
                        fg = p - 90 + 8
                    elif p == 39:
                        fg = None
                    elif 40 <= p <= 47:
                        bg = p - 40
                    elif 100 <= p <= 107:
                        bg = p - 100 + 8
                    elif p == 49:
                        bg = None
                    elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == "5":
                        value = int(params[i + 2])
                        if p == 38:
                            fg = value
                        else:
                            bg = value
                        i += 2
                    i += 1
                pos = m.end()
                continue
            row.append(Cell(line[pos], fg, bg, bold))
            pos += 1
        rows.append(row)
    return rows


class Pane:
    def __init__(self, command, cwd, term="xterm-256color", env=None):
        self.sock = f"tq-e2e-{os.getpid()}-{int(time.time() * 1000) % 100000}"
        full_env = dict(os.environ)
        full_env.pop("TMUX", None)
        full_env["LC_ALL"] = "C.UTF-8"  # tmux draws the CP437 glyphs only in a UTF-8 locale
        if env:
            full_env.update(env)
        self._tmux("new-session", "-d", "-x", "80", "-y", "25", "-s", "e2e",
                   f"cd '{cwd}' && TERM={term} {command}", env=full_env)

    def _tmux(self, *args, env=None, check=True):
        return subprocess.run(["tmux", "-L", self.sock, "-f", "/dev/null", *args], env=env,
                              check=check,
                              capture_output=True, text=True)

    def keys(self, *keys):
        self._tmux("send-keys", "-t", "e2e", *keys)

    def text(self):
        return self._tmux("capture-pane", "-p", "-t", "e2e").stdout

    def rows(self):
        return self.text().split("\n")

    def cells(self):
        out = self._tmux("capture-pane", "-p", "-e", "-t", "e2e").stdout
        return parse_cells(out)

    def cursor(self):
        out = self._tmux("display-message", "-p", "-t", "e2e",
                         "#{cursor_x} #{cursor_y} #{cursor_flag} #{alternate_on}").stdout.split()
        return int(out[0]) + 1, int(out[1]) + 1, out[2] == "1", out[3] == "1"

    def wait_for(self, predicate, what, timeout=5.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate():
                return
            time.sleep(0.02)
        raise AssertionError(f"timed out waiting for {what}; the pane shows:\n{self.text()}")

    def wait_text(self, needle, timeout=5.0):
        self.wait_for(lambda: needle in self.text(), repr(needle), timeout)

    def alive(self):
        return self._tmux("has-session", "-t", "e2e", check=False).returncode == 0

    def close(self):
        self._tmux("kill-server", check=False)


class Checks:
    """Checks that go on after one fails: each failure is printed as it happens, and `result`
    gives the script's exit status."""

    def __init__(self, name):
        self.name = name
        self.failures = []

    def __call__(self, condition, message):
        if not condition:
            self.failures.append(message)
            print("FAIL:", message)

    def result(self):
        if self.failures:
            print(f"{self.name}: {len(self.failures)} checks failed")
            return 1
        print(f"{self.name}: all checks passed")
        return 0
