"""The terminal given back on every way out, in tmux, on the built tq.

Each case runs tq in a pane of its own private tmux server, with a shell script around it that
records the terminal settings (stty -a) before and after and tq's exit status. After the case
the pane must show what a shell user expects: the same settings as before, the normal screen,
a visible cursor, the keypad in its normal mode.

    terminal_e2e.py PATH_TO_TQ [CASE_NAME_SUBSTRING]
"""

import itertools
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BANNER = "Press <F2> to pop up File Manager, <Esc> to Exit"
TITLE = " File Manager "
_servers = itertools.count()
failures = []

# The shell side of a run. $1: the work directory; the rest: the command that runs tq.
RUN_SH = r"""
dir=$1
shift
cd "$dir/files" || exit 1
ulimit -c 0
while [ ! -e "$dir/go" ]; do sleep 0.02; done
stty -a >"$dir/stty_before"
printf 'line1\nline2\n'
"$@"
status=$?
stty -a >"$dir/stty_after"
echo "$status" >"$dir/exit"
exec sleep 600
"""


# tmux's flags of the mouse reporting a pane asked for: any kind, button events, the SGR form.
MOUSE_FLAGS = "#{mouse_any_flag}#{mouse_standard_flag}#{mouse_sgr_flag}"


class Failed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failed(message)


class Term:
    """A private tmux server with one pane at `width` x `height`."""

    def __init__(self, command, env=None, width=80, height=25):
        self.sock = f"tq-term-{os.getpid()}-{next(_servers)}"
        full_env = dict(os.environ)
        full_env.pop("TMUX", None)
        full_env.pop("STY", None)
        full_env["LC_ALL"] = "C.UTF-8"
        if env:
            full_env.update(env)
        self.tmux("new-session", "-d", "-x", str(width), "-y", str(height), "-s", "t", command,
                  env=full_env)

    def tmux(self, *args, env=None, check=True):
        return subprocess.run(["tmux", "-L", self.sock, "-f", "/dev/null", *args], env=env,
                              check=check, capture_output=True, text=True)

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "t", *keys)

    def text(self, history=False):
        extra = ["-S", "-200"] if history else []
        return self.tmux("capture-pane", "-p", "-t", "t", *extra, check=False).stdout

    def rows(self):
        return self.text().split("\n")

    def info(self, fmt):
        return self.tmux("display", "-p", "-t", "t", fmt, check=False).stdout.strip()

    def rendition(self, needle):
        """The rendition (SGR state) the pane shows `needle` in, its first match from the
        bottom: () when plain, else the attributes that are set. None when not shown."""
        raw = self.tmux("capture-pane", "-e", "-p", "-t", "t", check=False).stdout
        plain, states = [], []
        state = {}
        for part in re.split(r"(\x1b\[[0-9;:]*m)", raw):
            if not part.startswith("\x1b["):
                plain.append(part)
                states += [tuple(sorted(state.items()))] * len(part)
                continue
            params = part[2:-1].replace(":", ";").split(";")
            i = 0
            while i < len(params):
                p = int(params[i] or 0)
                if p == 0:
                    state = {}
                elif p in (38, 48):
                    kind = params[i + 1] if i + 1 < len(params) else ""
                    width = 2 if kind == "5" else 4 if kind == "2" else 1
                    state["fg" if p == 38 else "bg"] = ";".join(params[i:i + 1 + width])
                    i += width
                elif p == 39 or p == 49:
                    state.pop("fg" if p == 39 else "bg", None)
                elif 30 <= p <= 37 or 90 <= p <= 97:
                    state["fg"] = p
                elif 40 <= p <= 47 or 100 <= p <= 107:
                    state["bg"] = p
                elif 21 <= p <= 29:
                    for q in {22: (1, 2), 23: (3,), 24: (4,), 25: (5,), 27: (7,), 28: (8,),
                              29: (9,)}.get(p, (p - 20,)):
                        state.pop(q, None)
                else:
                    state[p] = True
                i += 1
        text = "".join(plain)
        at = text.rfind(needle)
        return None if at < 0 else states[at]

    def alternate(self):
        return self.info("#{alternate_on}") == "1"

    def wait(self, predicate, what, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate():
                return
            time.sleep(0.02)
        raise Failed(f"timed out waiting for {what}; the pane shows:\n{self.text()}")

    def wait_text(self, needle, what=None, timeout=10.0):
        self.wait(lambda: needle in self.text(), what or repr(needle), timeout)

    def tq_pid(self):
        """The pid of the tq process below the pane."""
        pane = self.info("#{pane_pid}")
        if not pane:
            return None
        todo = [int(pane)]
        while todo:
            pid = todo.pop()
            try:
                with open(f"/proc/{pid}/comm") as f:
                    if f.read().strip() == "tq":
                        return pid
                with open(f"/proc/{pid}/task/{pid}/children") as f:
                    todo += [int(p) for p in f.read().split()]
            except OSError:
                pass
        return None

    def close(self):
        self.tmux("kill-server", check=False)


class Run:
    """tq run by RUN_SH in a fresh pane, in a directory of its own with a few files."""

    def __init__(self, tq, prefix="", env=None, term="tmux-256color", width=80, height=25,
                 wrapper=""):
        self.dir = tempfile.mkdtemp(prefix="tq-term-e2e-")
        os.mkdir(os.path.join(self.dir, "files"))
        for name in ("alpha.txt", "beta.txt", "gamma.txt"):
            with open(os.path.join(self.dir, "files", name), "w") as f:
                f.write("text\n")
        with open(os.path.join(self.dir, "run.sh"), "w") as f:
            f.write(RUN_SH)
        command = f"{wrapper} env TERM={term} {tq}".strip()
        self.term = Term(f"{prefix} bash --norc --noprofile {self.dir}/run.sh {self.dir} {command}",
                         env=env, width=width, height=height)

    def go(self):
        open(os.path.join(self.dir, "go"), "w").close()

    def file(self, name):
        try:
            with open(os.path.join(self.dir, name)) as f:
                return f.read()
        except OSError:
            return None

    def exited(self):
        return self.file("exit") not in (None, "")

    def wait_banner(self):
        self.go()
        self.term.wait(lambda: BANNER in self.term.text(), "the banner")

    def open_manager(self):
        self.term.keys("F2")
        self.term.wait(lambda: TITLE in self.term.rows()[0], "the File Manager")

    def close_manager_and_end(self):
        """Esc from the File Manager to the banner, Esc there: tq ends with status 0 and the
        terminal given back."""
        self.term.keys("Escape")
        self.term.wait(lambda: not self.term.alternate(), "the banner again")
        self.term.keys("Escape")
        self.check_given_back(0)

    def wait_exit(self, timeout=10.0):
        self.term.wait(self.exited, "the end of tq", timeout)
        return int(self.file("exit"))

    def check_given_back(self, status):
        code = self.wait_exit()
        check(code == status, f"exit status {code}, expected {status}")
        # The size is the pane's, not a setting tq gives back.
        before, after = (re.sub(r"rows \d+; columns \d+;", "", self.file(name) or "")
                         for name in ("stty_before", "stty_after"))
        check(before == after, f"terminal settings differ:\n{before}\n---\n{after}")
        t = self.term
        check(not t.alternate(), "the alternate screen is still on")
        check(t.info("#{cursor_flag}") == "1", "the cursor is hidden")
        check(t.info("#{keypad_flag}#{keypad_cursor_flag}") == "00", "the keypad is still in "
              "transmit mode")
        check(t.info(MOUSE_FLAGS) == "000", "the mouse is still reported")

    def close(self):
        self.term.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def sig_num(name):
    return getattr(signal, "SIG" + name)


# --- the cases ----------------------------------------------------------------------------

def case_signal_in_manager(tq, name):
    """A signal whose default ends the process, with the File Manager up."""
    run = Run(tq)
    try:
        run.wait_banner()
        run.open_manager()
        os.kill(run.term.tq_pid(), sig_num(name))
        run.check_given_back(128 + sig_num(name))
    finally:
        run.close()


def case_ignored_signal(tq, name, prefix):
    """A signal the parent set to be ignored, and SIGPIPE, which tq ignores itself (a closed
    pipe or socket, the print server's, is an error of the write)."""
    run = Run(tq, prefix=prefix)
    try:
        run.wait_banner()
        run.open_manager()
        os.kill(run.term.tq_pid(), sig_num(name))
        # F1 after the signal: its help panel shows only if tq took keys on after it.
        run.term.keys("F1")
        run.term.wait_text(" Help ", f"the help panel after {name}")
        check(not run.exited() and run.term.alternate(), f"{name} ended tq")
        run.term.keys("Escape")
        run.term.wait(lambda: " Help " not in run.term.text(), "the help panel closed")
        run.term.keys("Escape")
        run.term.wait(lambda: not run.term.alternate(), "the banner again")
        run.term.keys("Escape")
        run.check_given_back(0)
    finally:
        run.close()


def case_input_not_the_output_terminal(tq):
    """Standard input read-only: the restore bytes must go to standard output."""
    run = Run(tq, wrapper="sh -c 'exec \"$0\" \"$@\" 0</dev/tty'")
    try:
        run.wait_banner()
        run.open_manager()
        os.kill(run.term.tq_pid(), signal.SIGTERM)
        run.check_given_back(128 + signal.SIGTERM)
    finally:
        run.close()


def case_resizes_while_it_ends(tq):
    """SIGWINCH (no SA_RESTART) in a storm while tq gives the terminal back."""
    run = Run(tq)
    try:
        run.wait_banner()
        run.open_manager()
        pid = run.term.tq_pid()
        run.term.keys("Escape")
        run.term.wait(lambda: not run.term.alternate(), "the banner again")
        run.term.keys("Escape")
        deadline = time.monotonic() + 1.0
        while not run.exited() and time.monotonic() < deadline:
            try:
                os.kill(pid, signal.SIGWINCH)
            except ProcessLookupError:
                break
        run.check_given_back(0)
    finally:
        run.close()


def case_term_during_exit(tq):
    """A fatal signal that lands while tq restores at its normal end."""
    run = Run(tq)
    try:
        run.wait_banner()
        run.open_manager()
        pid = run.term.tq_pid()
        run.term.keys("Escape")
        run.term.wait(lambda: not run.term.alternate(), "the banner again")
        run.term.keys("Escape")
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        code = run.wait_exit()
        check(code in (0, 128 + signal.SIGTERM), f"exit status {code}")
        run.check_given_back(code)
    finally:
        run.close()


def case_terminal_gone(tq, how):
    """The terminal goes away and no SIGHUP ends tq: it must end, not spin."""
    work = tempfile.mkdtemp(prefix="tq-term-e2e-")
    status = os.path.join(work, "exit")
    if how == "hup-ignored":
        command = f"sh -c \"trap '' HUP; {tq}; echo \\$? >{status}\""
    else:  # a new session: the terminal is not its controlling one
        command = f"setsid -w sh -c '{tq}; echo $? >{status}'"
    term = Term(f"cd {work} && TERM=tmux-256color {command}")
    try:
        term.wait_text(BANNER, "the banner")
        pid = term.tq_pid()
        check(pid, "no tq process")
        term.close()
        deadline = time.monotonic() + 3.0
        # The status is written in place by a shell: there once it is not empty.
        while time.monotonic() < deadline and not (os.path.exists(status)
                                                   and os.path.getsize(status)):
            time.sleep(0.02)
        if not os.path.exists(status) or not os.path.getsize(status):
            cpu = ""
            try:
                with open(f"/proc/{pid}/stat") as f:
                    fields = f.read().split()
                cpu = f"; it used {(int(fields[13]) + int(fields[14])) / os.sysconf('SC_CLK_TCK'):.2f} s CPU"
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
            raise Failed("tq went on after its terminal was gone" + cpu)
        with open(status) as f:
            code = int(f.read().strip())
        check(code == 129, f"exit status {code}, expected 129")
    finally:
        term.close()
        shutil.rmtree(work, ignore_errors=True)


def case_stop_and_continue(tq, name):
    """Stopped from outside with the File Manager up, then fg: the shell gets a cooked
    terminal meanwhile, and tq its raw one and its window back after."""
    work = tempfile.mkdtemp(prefix="tq-term-e2e-")
    files = os.path.join(work, "files")
    os.mkdir(files)
    open(os.path.join(files, "alpha.txt"), "w").close()
    term = Term(f"cd {files} && PS1='$ ' TERM=tmux-256color bash --norc --noprofile -i")
    try:
        term.wait(lambda: "$" in term.text(), "the prompt")
        term.keys(f"stty -a >{work}/before; {tq}", "Enter")
        term.wait_text(BANNER, "the banner")
        term.keys("F2")
        term.wait(lambda: TITLE in term.rows()[0], "the File Manager")
        os.kill(term.tq_pid(), sig_num(name))
        term.wait(lambda: "Stopped" in term.text(), "the shell's notice of the stop")
        check(not term.alternate(), "stopped: the alternate screen is still on")
        check(term.info("#{cursor_flag}") == "1", "stopped: the cursor is hidden")
        check(term.info(MOUSE_FLAGS) == "000", "stopped: the mouse is still reported")
        term.keys(f"stty -a >{work}/stopped", "Enter")
        term.wait(lambda: os.path.exists(f"{work}/stopped") and os.path.getsize(f"{work}/stopped"),
                  "stty while stopped")
        with open(f"{work}/before") as a, open(f"{work}/stopped") as b:
            check(a.read() == b.read(), "stopped: the shell got tq's raw terminal")
        term.keys("fg", "Enter")
        term.wait(lambda: term.alternate() and TITLE in term.rows()[0],
                  "the File Manager drawn again after fg")
        check("alpha.txt".upper().split(".")[0] in term.text(), "the listing was not drawn again")
        term.wait(lambda: term.info(MOUSE_FLAGS) == "111", "the mouse reported again after fg")
        # Keys act again, and do not echo: F1 opens the help panel.
        term.keys("F1")
        term.wait_text(" Help ", "the help panel after fg")
        check("fg" not in term.text(), "typed text echoes into the window")
        term.keys("Escape")
        term.wait(lambda: " Help " not in term.text(), "the help panel closed")
        term.keys("Escape")
        term.wait(lambda: not term.alternate(), "the banner again")
        term.keys("Escape")
        time.sleep(0.1)
        term.keys(f"stty -a >{work}/after", "Enter")
        term.wait(lambda: os.path.exists(f"{work}/after") and os.path.getsize(f"{work}/after"),
                  "stty after the end")
        with open(f"{work}/before") as a, open(f"{work}/after") as b:
            check(a.read() == b.read(), "after the end: terminal settings differ")
    finally:
        term.close()
        shutil.rmtree(work, ignore_errors=True)


def case_too_small(tq):
    """At 60 x 20 the notice shows, every key but Esc is dropped, and Esc backs out."""
    run = Run(tq)
    try:
        run.wait_banner()
        run.open_manager()
        t = run.term
        before = t.text()
        t.tmux("resize-window", "-t", "t", "-x", "60", "-y", "20")
        t.wait_text("This one is 60 x 20.", "the notice with the size it has")
        check("80 x 25" in t.text() and "Esc goes back" in t.text(),
              f"the notice: {t.text()}")
        t.tmux("resize-window", "-t", "t", "-x", "80", "-y", "25")
        t.wait(lambda: t.text() == before, "the File Manager as it was at 80 x 25")
        t.tmux("resize-window", "-t", "t", "-x", "60", "-y", "20")
        t.wait_text("This one is 60 x 20.", "the notice again")
        t.keys("Down", "Right", "a", "A", "F1", "e", "Down")
        # Esc is the marker: the keys before it were dropped if it closes the File Manager
        # itself (after F1 it would close the help panel, after E answer the question).
        t.keys("Escape")
        t.wait(lambda: not t.alternate(), "Esc under the notice closing the File Manager")
        check(all(os.path.exists(os.path.join(run.dir, "files", n))
                  for n in ("alpha.txt", "beta.txt", "gamma.txt")), "a key under the notice erased")
        t.tmux("resize-window", "-t", "t", "-x", "80", "-y", "25")
        t.wait(lambda: t.info("#{pane_width}x#{pane_height}") == "80x25", "80 x 25 again")
        t.keys("Escape")
        run.check_given_back(0)
    finally:
        run.close()


def case_no_alternate_screen(tq, term_name):
    """No alternate screen: the window opens below the shell's text, which stays, and Esc
    writes the banner again under it."""
    run = Run(tq, term=term_name)
    try:
        run.wait_banner()
        t = run.term
        check(t.rows()[:3] == ["line1", "line2", BANNER], f"before F2: {t.rows()[:3]}")
        run.open_manager()
        check(not t.alternate(), "the alternate screen was used")
        t.keys("Escape")
        t.wait(lambda: t.rows()[24] == BANNER, "the banner on a fresh last line")
        history = t.text(history=True)
        check("line1\nline2\n" + BANNER + "\n" in history,
              "the shell's lines were erased:\n" + history)
        check(TITLE in history, "the window did not stay in the scroll-back")
        check(t.info("#{cursor_x},#{cursor_y}") == "49,24", "the cursor after the banner: "
              + t.info("#{cursor_x},#{cursor_y}"))
        t.keys("Escape")
        run.check_given_back(0)
    finally:
        run.close()


def case_no_cursor_report(tq):
    """A terminal that never answers the cursor query: the banner where the cursor is."""
    run = Run(tq, wrapper=f"python3 {HERE}/terminal_proxy.py --no-cursor-report")
    try:
        run.wait_banner()
        t = run.term
        check(t.rows()[:3] == ["line1", "line2", BANNER], f"the banner moved: {t.rows()[:4]}")
        check(t.info("#{cursor_x},#{cursor_y}") == "49,2", "the cursor after the banner: "
              + t.info("#{cursor_x},#{cursor_y}"))
        before = t.text()
        run.open_manager()
        t.keys("Escape")
        t.wait(lambda: not t.alternate(), "the banner again")
        t.wait(lambda: t.text() == before, "the screen as before F2")
        check(t.info("#{cursor_x},#{cursor_y}") == "49,2", "the cursor after Esc: "
              + t.info("#{cursor_x},#{cursor_y}"))
        t.keys("Escape")
        run.wait_exit()
        check(t.rows()[2] == BANNER, "the banner did not stay")
    finally:
        run.close()


def case_ascii_locale(tq):
    """LANG=C: not a byte over 7Fh; the frame through the terminal's line-drawing set."""
    run = Run(tq, env={"LC_ALL": "C", "LANG": "C"})
    try:
        capture = os.path.join(run.dir, "bytes")
        run.term.tmux("pipe-pane", "-o", "-t", "t", f"cat >{capture}")
        run.wait_banner()
        run.open_manager()
        run.term.keys("Escape")
        run.term.wait(lambda: not run.term.alternate(), "the banner again")
        run.term.keys("Escape")
        run.check_given_back(0)
        with open(capture, "rb") as f:
            sent = f.read()
        high = [b for b in sent if b > 0x7F]
        check(not high, f"{len(high)} bytes over 7Fh were sent")
        # tmux-256color's smacs: SO.
        check(b"\x0e" in sent, "the frame did not use the line-drawing set")
    finally:
        run.close()


def case_single_byte_locale(tq):
    """A locale of ISO-8859-1 for tq alone (made here by localedef) on a terminal that speaks
    it: file names in its bytes are listed by their DOS names, the bytes it gives no code page
    437 letter by an alias, and a name typed or pasted in it is written in its bytes."""
    locales = tempfile.mkdtemp(prefix="tq-locale-")
    run = None
    try:
        made = subprocess.run(["localedef", "-i", "fr_FR", "-f", "ISO-8859-1",
                               os.path.join(locales, "fr_FR.ISO-8859-1")], capture_output=True)
        check(made.returncode == 0, f"localedef could not make the locale: {made.stderr}")
        locale = f"LC_ALL=fr_FR.ISO-8859-1 LANG=fr_FR.ISO-8859-1 LOCPATH={locales}"
        run = Run(tq, wrapper=f"python3 {HERE}/terminal_proxy.py --latin1 env {locale}")
        files = os.path.join(run.dir, "files").encode()
        for name in (b"caf\xe9", b"na\xefve.txt", b"\xa4uro.txt"):
            with open(os.path.join(files, name), "w") as f:
                f.write("text\n")
        run.wait_banner()
        run.open_manager()
        t = run.term
        # é, ï: code page 437's 90h (É, DOS upper-cases) and 8Bh; ¤ is none of its letters.
        t.wait(lambda: t.rows()[5].split() ==
               ["x", "ALPHA.TXT", "BETA.TXT", "CAFÉ", "GAMMA.TXT", "NAïVE.TXT", "x"],
               "the names in the locale's bytes listed by their DOS names")
        t.wait_text("_URO~1.TXT", "the alias of a byte that is no letter of the code page")
        t.keys("r")
        t.wait_text("New Spec:", "the rename field")
        t.tmux("send-keys", "-t", "t", "-l", "thé.txt")
        t.wait_text("THÉ.TXT_", "the new name in the field")
        t.keys("Enter")
        t.wait(lambda: "THÉ.TXT" in t.rows()[5], "the renamed file listed")
        # A name pasted comes in the same character set (the cursor is on BETA.TXT now).
        t.keys("r")
        t.wait_text("New Spec:", "the rename field")
        t.tmux("set-buffer", "crème.txt")
        t.tmux("paste-buffer", "-p", "-t", "t")
        # è has no capital in code page 437: DOS leaves it as it is.
        t.wait_text("CRèME.TXT_", "the pasted name in the field")
        t.keys("Enter")
        t.wait(lambda: "CRèME.TXT" in t.rows()[5], "the file renamed by the paste listed")
        on_disk = sorted(os.listdir(files))
        check(b"th\xe9.txt" in on_disk and b"cr\xe8me.txt" in on_disk
              and b"alpha.txt" not in on_disk and b"beta.txt" not in on_disk,
              f"the new names are not written in ISO-8859-1: {on_disk}")
        run.close_manager_and_end()
    finally:
        if run:
            run.close()
        shutil.rmtree(locales, ignore_errors=True)


def case_own_modes(tq):
    """While tq owns the terminal: keypad transmit mode (keypad Enter is not Ctrl-J) and meta
    sending escape (Alt-P is not the byte F0h); both off again at the end."""
    run = Run(tq)
    try:
        capture = os.path.join(run.dir, "bytes")
        run.term.tmux("pipe-pane", "-o", "-t", "t", f"cat >{capture}")
        run.wait_banner()
        check(run.term.info("#{keypad_flag}#{keypad_cursor_flag}") == "11",
              "the keypad is not in transmit mode at the banner")
        run.open_manager()
        check(run.term.info("#{keypad_flag}#{keypad_cursor_flag}") == "11",
              "the keypad is not in transmit mode in the File Manager")
        run.term.keys("Escape")
        run.term.wait(lambda: not run.term.alternate(), "the banner again")
        run.term.keys("Escape")
        run.check_given_back(0)
        with open(capture, "rb") as f:
            sent = f.read()
        on, off = sent.find(b"\x1b[?1036h"), sent.rfind(b"\x1b[?1036l")
        check(on >= 0 and off > on, "meta sends escape was not turned on and off again")
    finally:
        run.close()


def mouse_report(term, button, col, row, release=False):
    """Sends an SGR mouse report for the 1-based terminal cell, as a terminal would."""
    term.keys("-l", f"\x1b[<{button};{col};{row}{'m' if release else 'M'}")


def case_mouse_reporting(tq, option):
    """The mouse is reported only while a window is up, in the SGR form, and never with
    --no-mouse; its reports are no keys anywhere (here: the File Manager and its erase
    question, where a report's letters would be commands and answers)."""
    run = Run(f"{tq} {option}".strip())
    try:
        t = run.term
        run.wait_banner()
        check(t.info(MOUSE_FLAGS) == "000", "the mouse is reported at the banner")
        run.open_manager()
        want = "000" if option else "111"
        check(t.info(MOUSE_FLAGS) == want,
              f"the mouse flags in the File Manager are {t.info(MOUSE_FLAGS)}, not {want}")
        # Reports of every kind, and the X10 form whose bytes are letters: "AE" would mark and
        # erase, "y" answer the question.
        t.keys("a", "e")
        t.wait_text("(Y/N)?", "the erase question")
        for button in (0, 2, 64, 65, 28):
            mouse_report(t, button, 10, 5)
            mouse_report(t, button, 10, 5, release=True)
        t.keys("-l", "\x1b[M y%\x1b[M#Ay")
        t.keys("n")
        t.wait(lambda: "(Y/N)?" not in t.text(), "the question answered")
        t.keys("Escape")
        t.wait(lambda: not t.alternate(), "the banner again")
        check(t.info(MOUSE_FLAGS) == "000", "the mouse is reported at the banner after Esc")
        t.keys("Escape")
        run.check_given_back(0)
        files = sorted(os.listdir(os.path.join(run.dir, "files")))
        check(files == ["alpha.txt", "beta.txt", "gamma.txt"], f"the files: {files}")
    finally:
        run.close()


def coloured_line_feeds(sent):
    """The line feeds in `sent` written while a colour or another attribute was set: where
    each would scroll in a line in that background. Positions, with what came before."""
    faults = []
    coloured = saved = False
    # The rendition is saved with the cursor on entering the alternate screen (and by DECSC),
    # and comes back on leaving it (DECRC).
    for m in re.finditer(rb"\x1b\[([0-9;:]*)m|\n|\x1b\[\?1049([hl])|\x1b([78])", sent):
        if m.group(0) == b"\n":
            if coloured:
                faults.append(sent[max(0, m.start() - 60):m.start() + 1])
            continue
        if m.group(2) or m.group(3):
            if m.group(2) == b"h" or m.group(3) == b"7":
                saved = coloured
            else:
                coloured = saved
            continue
        for p in (m.group(1) or b"0").replace(b":", b";").split(b";"):
            value = int(p or 0)
            if value == 0:
                coloured = False
            elif value not in (22, 23, 24, 25, 27, 28, 29, 39, 49):
                coloured = True
    return faults


def case_line_feeds_in_plain_rendition(tq, way, shell):
    """No line feed goes out while TQ's colours are set, on the way to the O shell and back,
    and at the end: the line the shell writes next is never painted blue."""
    run = Run(tq, env={"SHELL": "/bin/sh"}, term="vt220" if way == "below" else "tmux-256color")
    try:
        capture = os.path.join(run.dir, "bytes")
        run.term.tmux("pipe-pane", "-o", "-t", "t", f"cat >{capture}")
        run.wait_banner()
        t = run.term
        t.keys("F2")
        t.wait(lambda: any(TITLE in r for r in t.rows()), "the File Manager")
        if shell:
            t.keys("o")
            wait_shell_prompt(t)
            t.keys("exit", "Enter")
            t.wait(lambda: TITLE in t.rows()[0], "the File Manager again")
        t.keys("Escape")
        t.wait(lambda: TITLE not in t.rows()[0], "the window closed")
        t.keys("Escape")
        code = run.wait_exit()
        check(code == 0, f"exit status {code}")
        with open(capture, "rb") as f:
            faults = coloured_line_feeds(f.read())
        check(not faults, f"line feeds in a colour: {faults[:3]}")
        shown = t.rendition("line2")
        check(shown in ((), None), f"the shell's text in {shown}")
    finally:
        run.close()


def case_click_where_the_window_stands(tq, term_name):
    """A click lands on the screen cell the terminal shows there: on a pane of 40 rows the
    window of the alternate screen stands at the top, the one below the shell's text (vt220)
    on the last 25 rows. A click on BETA.TXT puts the cursor on it either way."""
    run = Run(tq, term=term_name, height=40)
    try:
        run.wait_banner()
        t = run.term
        t.keys("F2")
        t.wait(lambda: any(TITLE in r for r in t.rows()) and "BETA.TXT" in t.text(),
               "the File Manager")
        rows = t.rows()
        title_row = next(i for i, r in enumerate(rows) if TITLE in r)
        expected_top = 0 if term_name != "vt220" else 15
        check(title_row == expected_top, f"the window's top row is {title_row}")
        row = next(i for i, r in enumerate(rows) if "BETA.TXT" in r)
        col = rows[row].index("BETA.TXT")
        check(t.rendition("ALPHA.TXT") != t.rendition("BETA.TXT"), "no cursor on ALPHA.TXT")
        cursor_look = t.rendition("ALPHA.TXT")
        mouse_report(t, 0, col + 3, row + 1)
        mouse_report(t, 0, col + 3, row + 1, release=True)
        t.wait(lambda: t.rendition("BETA.TXT") == cursor_look, "the cursor on BETA.TXT")
        check(t.rendition("ALPHA.TXT") != cursor_look, "the cursor still on ALPHA.TXT too")
        # A click above the window, on the shell's text, is nobody's.
        if expected_top:
            mouse_report(t, 0, col + 3, 2)
            t.keys("F1")
            t.wait_text(" Help ", "the help panel")
            t.keys("Escape")
            t.wait(lambda: " Help " not in t.text(), "the help panel closed")
            check(t.rendition("BETA.TXT") == cursor_look, "a click above the window moved it")
        t.keys("Escape")
        t.wait(lambda: TITLE not in t.text() or term_name == "vt220", "the window closed")
        t.keys("Escape")
        code = run.wait_exit()
        check(code == 0, f"exit status {code}")
    finally:
        run.close()


def case_keyboard_protocol(tq, ending):
    """A terminal with the progressive keyboard protocol: pushed while tq owns the terminal,
    on the normal screen and on the alternate one, popped on every way out; a lone Esc arrives
    as CSI 27 u and needs no delay; Caps Lock comes with the keys' modifiers."""
    log = tempfile.NamedTemporaryFile(delete=False)
    log.close()
    run = Run(tq, env={"ESCDELAY": "3000"},
              wrapper=f"python3 {HERE}/terminal_proxy.py --keyboard-protocol --log {log.name}")
    try:
        run.wait_banner()
        t = run.term
        run.open_manager()
        # Up with Caps Lock on (modifier 1 + 64): the Caps Lock indicator comes on.
        t.tmux("send-keys", "-t", "t", "-H", *"1b 5b 31 3b 36 35 41".split())
        t.wait(lambda: t.rows()[24][77:78] == "C", "the Caps Lock indicator")
        if ending == "Esc":
            start = time.monotonic()
            t.keys("Escape")
            t.wait(lambda: not t.alternate(), "the banner again")
            check(time.monotonic() - start < 1.5, "Esc waited for the Esc delay")
            t.keys("Escape")
            status = 0
        else:
            os.kill(t.tq_pid(), sig_num(ending))
            status = 128 + sig_num(ending)
        run.check_given_back(status)
        with open(log.name, "rb") as f:
            sent = f.read()
        pushes, pops = sent.count(b"\x1b[>1u"), sent.count(b"\x1b[<u")
        check(pushes == 2, f"{pushes} pushes of the protocol, expected the normal and the "
              "alternate screen's")
        check(pops == pushes, f"{pushes} pushes, {pops} pops")
        check(sent.rfind(b"\x1b[<u") > sent.rfind(b"\x1b[?1049l"),
              "the normal screen's protocol was not popped after the alternate screen")
    finally:
        run.close()
        os.unlink(log.name)


def screenrc(altscreen):
    if not shutil.which("screen"):
        raise Failed("GNU screen is not installed")
    rc = tempfile.NamedTemporaryFile("w", suffix=".screenrc", delete=False)
    rc.write(f"altscreen {altscreen}\nstartup_message off\n")
    rc.close()
    return rc.name


def screen_session():
    """A session name of this run's own, so that the session can be ended: screen's daemon
    outlives the test's tmux (it detaches on a hang-up), and would go on with its shell."""
    return f"tq-e2e-{os.getpid()}-{next(_screen_sessions)}"


def end_screen(session):
    subprocess.run(["screen", "-S", session, "-X", "quit"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=False)


_screen_sessions = itertools.count()


def case_gnu_screen(tq, altscreen, sty):
    """GNU screen: with altscreen off the alternate screen is not there; tq must see that, by
    screen's answer where STY is gone (su -). The mouse stays screen's: with reporting on,
    screen holds a lone Esc back until the next key."""
    rc = screenrc(altscreen)
    session = screen_session()
    run = Run(tq, wrapper=f"screen -S {session} -c {rc}" +
              (" env -u STY" if sty == "unset" else ""))
    try:
        run.go()
        t = run.term
        t.wait_text(BANNER, "the banner in screen")
        banner_row = [i for i, r in enumerate(t.rows()) if r == BANNER][0]
        run.open_manager()
        check(t.info(MOUSE_FLAGS) == "000", "the mouse is reported through screen")
        t.keys("Escape")
        if altscreen == "on":
            t.wait(lambda: TITLE not in t.text(), "the screen as it was")
            check(t.rows()[banner_row] == BANNER, "the banner moved")
        else:
            t.wait(lambda: BANNER in t.rows()[24] or BANNER in t.rows()[23],
                   "the banner under the window")
        t.keys("Escape")
        run.wait_exit()
    finally:
        run.close()
        end_screen(session)
        os.unlink(rc)


def case_stop_under_screen(tq):
    """GNU screen with altscreen off, the File Manager drawn below the shell's text: a stop
    puts the cursor under the window first, so the shell's notice lands under it, not on the
    names; fg draws the window again under the shell's text."""
    rc = screenrc("off")
    session = screen_session()
    work = tempfile.mkdtemp(prefix="tq-term-e2e-")
    files = os.path.join(work, "files")
    os.mkdir(files)
    for name in ("alpha.txt", "beta.txt"):
        open(os.path.join(files, name), "w").close()
    term = Term(f"cd {files} && screen -S {session} -c {rc} env PS1='$ ' TERM=tmux-256color "
                "bash --norc --noprofile -i")
    try:
        term.wait(lambda: "$" in term.text(), "the prompt in screen")
        term.keys(tq, "Enter")
        term.wait_text(BANNER, "the banner")
        term.keys("F2")
        term.wait(lambda: "ALPHA.TXT" in term.text(), "the File Manager")
        term.keys("C-z")
        term.wait(lambda: "Stopped" in term.text(), "the shell's notice of the stop")
        rows = term.rows()
        stopped = max(i for i, r in enumerate(rows) if "Stopped" in r)
        bottom = max(i for i, r in enumerate(rows) if r.startswith("\u2514"))
        check(stopped > bottom, "the notice is not under the window:\n" + "\n".join(rows))
        check(re.fullmatch(r"\[1\]\+ +Stopped +\S*tq", rows[stopped].rstrip()),
              f"the notice was written over: {rows[stopped]!r}")
        term.keys("fg", "Enter")
        term.wait(lambda: TITLE in term.text() and "fg" not in term.rows()[-1],
                  "the File Manager again after fg")
        term.keys("Escape")
        term.wait(lambda: term.rows()[-2].rstrip() == BANNER or BANNER in term.rows()[-1],
                  "the banner under the window")
        term.keys("Escape")
        term.wait(lambda: term.rows()[-1].rstrip() == "$" or term.text().rstrip().endswith("$"),
                  "the prompt after tq")
    finally:
        term.close()
        end_screen(session)
        shutil.rmtree(work, ignore_errors=True)
        os.unlink(rc)


# The pane's command for the hang-up rows: it stands for the user's shell, which on a hang-up
# passes SIGHUP on to its jobs and records how tq ended, then lives on so the pane's end does not
# end it.
HUP_FORWARD = r"""
import os, signal, subprocess, sys
status_path = sys.argv[1]
child = subprocess.Popen(sys.argv[2:])
def forward(*_):
    try:
        child.send_signal(signal.SIGHUP)
    except OSError:
        pass
signal.signal(signal.SIGHUP, forward)
code = child.wait()
with open(status_path + ".tmp", "w") as f:
    f.write(str(128 - code if code < 0 else code))
os.rename(status_path + ".tmp", status_path)
"""

BIG = 4 << 30


def case_signal_unwinds(tq, name, work_kind):
    """A terminating signal while tq works: it leaves through its own paths. A copy of a large
    read-only file in progress leaves no partial file under a listed name and the source's
    mode as it was; the viewer on a read-only file leaves it read-only. "gone": the terminal
    goes away with SIGHUP ignored, so only the terminal itself tells; a copy writes nothing to
    it for seconds, and must see it go all the same."""
    # A copy that takes seconds: the source's blocks are all allocated (a sparse file would be
    # copied in an instant, holes as holes) but never written, so that making it costs nothing
    # and the copy writes at the disk's pace. Beside the binary, on a disk: /tmp may be a tmpfs,
    # where allocated blocks are memory.
    work = tempfile.mkdtemp(prefix="tq-term-e2e-",
                            dir=os.path.dirname(tq) if work_kind == "copy" else None)
    files = os.path.join(work, "files")
    out = os.path.join(files, "out")
    os.makedirs(out)
    source = os.path.join(files, "big.dat")
    if work_kind == "copy":
        with open(source, "wb") as f:
            os.posix_fallocate(f.fileno(), 0, BIG)
    else:
        with open(source, "w") as f:
            f.write("".join(f"line {i}\n" for i in range(200)))
    os.chmod(source, 0o444)
    status = os.path.join(work, "exit")
    forward = os.path.join(work, "forward.py")
    with open(forward, "w") as f:
        f.write(HUP_FORWARD)
    if name == "gone":
        command = f"sh -c \"trap '' HUP; {tq}; echo \\$? >{status}\""
    else:
        command = f"python3 {forward} {status} {tq}"
    term = Term(f"cd {files} && TERM=tmux-256color {command}")
    try:
        term.wait_text(BANNER, "the banner")
        term.keys("F2")
        term.wait_text("BIG.DAT", "the listing")
        if work_kind == "copy":
            # big.dat is the only file, under the cursor: marked and copied into OUT.
            term.keys("a", "c")
            term.wait_text("Dest Path:", "the destination prompt")
            term.keys("OUT", "Enter")
            def copying():
                # The copy has no name until it is whole: it is found among tq's open files.
                pid = term.tq_pid()
                if not pid:
                    return False
                fds = f"/proc/{pid}/fd"
                for fd in os.listdir(fds):
                    try:
                        if (os.readlink(os.path.join(fds, fd)).startswith(
                                os.path.realpath(out) + "/") and
                                os.stat(os.path.join(fds, fd)).st_size > (64 << 20)):
                            return True
                    except OSError:
                        pass
                return False
            term.wait(copying, "the copy to be under way")
        else:
            term.keys("v")
            term.wait_text("Page: 1", "the viewer")
        pid = term.tq_pid()
        check(pid, "no tq process")
        if name in ("HUP", "gone"):
            term.close()  # the terminal goes; the shell passes the hang-up on, or not
        else:
            os.kill(pid, sig_num(name))
        deadline = time.monotonic() + 5.0
        # The status is written in place by a shell: there once it is not empty.
        while time.monotonic() < deadline and not (os.path.exists(status)
                                                   and os.path.getsize(status)):
            time.sleep(0.02)
        if not os.path.exists(status) or not os.path.getsize(status):
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
            raise Failed(f"tq still ran 5 s after SIG{name}")
        with open(status) as f:
            code = int(f.read().strip())
        expected = 128 + sig_num("HUP" if name == "gone" else name)
        check(code == expected, f"exit status {code}, expected {expected}")
        mode = os.stat(source).st_mode & 0o777
        check(mode == 0o444, f"the source's mode is {mode:o}, not 444")
        left = {n: os.path.getsize(os.path.join(out, n)) for n in os.listdir(out)}
        check(all(n == "big.dat" and size == BIG for n, size in left.items()),
              f"left in the target directory: {left}")
    finally:
        term.close()
        shutil.rmtree(work, ignore_errors=True)


def paste(term, text):
    """Pastes `text` as a terminal does: bracketed where the program asked for it."""
    term.tmux("set-buffer", "-b", "tqpaste", text)
    term.tmux("paste-buffer", "-p", "-d", "-b", "tqpaste", "-t", "t")


def case_paste(tq, where):
    """A paste is text: in the rename field it types a name up to its line end and the rest is
    thrown away; at the erase question it answers nothing."""
    run = Run(tq)
    files = os.path.join(run.dir, "files")
    with open(os.path.join(files, "invoice.pdf"), "w") as f:
        f.write("keep\n")
    try:
        run.wait_banner()
        run.open_manager()
        t = run.term
        if where == "rename":
            t.keys("r")
            t.wait_text("New Spec:", "the rename field")
            paste(t, "renamed.txt\rAEy")
            t.wait_text("RENAMED.TXT_", "the pasted name in the field")
            t.keys("Enter")
            t.wait_text("RENAMED.TXT ", "the renamed file listed")
            # F1 after the paste: the help panel shows once whatever came before it is done.
            t.keys("F1")
            t.wait_text(" Help ", "the help panel")
            t.keys("Escape")
            t.wait(lambda: " Help " not in t.text(), "the help panel closed")
            expected = ["beta.txt", "gamma.txt", "invoice.pdf", "renamed.txt"]
        else:
            t.keys("a", "e")
            t.wait_text("(Y/N)?", "the erase question")
            paste(t, "y")
            t.keys("n")
            t.wait(lambda: "(Y/N)?" not in t.text(), "the question answered")
            expected = ["alpha.txt", "beta.txt", "gamma.txt", "invoice.pdf"]
        run.close_manager_and_end()
        check(sorted(os.listdir(files)) == expected, f"the files: {sorted(os.listdir(files))}")
    finally:
        run.close()


def wait_shell_prompt(t, nth=1):
    """Waits for the O shell's prompt under the `nth` "Type EXIT" line: what is typed before the
    shell reads the terminal goes with TQ's restore, as type-ahead of TQ's."""
    def ready():
        rows = [r.rstrip() for r in t.rows()]
        at = [i for i, r in enumerate(rows) if r.startswith("Type EXIT to return")]
        return len(at) >= nth and at[nth - 1] + 1 < len(rows) and rows[at[nth - 1] + 1] in ("#", "$")
    t.wait(ready, "the shell's prompt")


def case_no_answer_reaches_the_shell(tq):
    """F2, O, exit, a resize with the window up, O again: the cursor report tq asked for on
    the way out of the window must not reach the shell as typed text."""
    run = Run(tq, env={"SHELL": "/bin/sh"})
    try:
        run.wait_banner()
        run.open_manager()
        t = run.term
        t.keys("o")
        wait_shell_prompt(t)
        t.keys("exit", "Enter")
        t.wait(lambda: TITLE in t.rows()[0], "the File Manager again")
        t.tmux("resize-window", "-t", "t", "-x", "78", "-y", "25")
        t.tmux("resize-window", "-t", "t", "-x", "80", "-y", "25")
        t.wait(lambda: t.info("#{pane_width}") == "80" and TITLE in t.rows()[0], "80 x 25 again")
        t.keys("o")
        wait_shell_prompt(t, 2)
        # The marker: what the shell runs first is what was typed, and nothing before it.
        t.keys("echo mark$((40+2))", "Enter")
        t.wait_text("mark42", "the shell's answer")
        typed = [r for r in t.rows() if "echo mark" in r]
        check(len(typed) == 1 and typed[0].rstrip() in ("# echo mark$((40+2))",
                                                        "$ echo mark$((40+2))"),
              "the shell got text tq did not type:\n" + t.text())
        t.keys("exit", "Enter")
        t.wait(lambda: TITLE in t.rows()[0], "the File Manager after the second shell")
        run.close_manager_and_end()
    finally:
        run.close()


def case_signal_while_the_shell_runs(tq):
    """TERM while the O shell runs: the shell is hung up on, its temporary directory goes, and
    tq ends with the signal's status."""
    tmp = tempfile.mkdtemp(prefix="tq-term-tmp-")
    run = Run(tq, env={"SHELL": "/bin/sh", "TMPDIR": tmp})
    try:
        run.wait_banner()
        run.open_manager()
        t = run.term
        pid = t.tq_pid()
        t.keys("o")
        t.wait_text("Type EXIT to return", "the shell")
        t.wait(lambda: any(n.startswith("tq-shell-") for n in os.listdir(tmp)),
               "the shell's directory")
        os.kill(pid, signal.SIGTERM)
        run.check_given_back(128 + signal.SIGTERM)
        check(os.listdir(tmp) == [], f"left in the temporary directory: {os.listdir(tmp)}")
    finally:
        run.close()
        shutil.rmtree(tmp, ignore_errors=True)


class Shell:
    """An interactive bash in a pane of its own, where tq runs as a job the user can stop."""

    def __init__(self, tq):
        self.tq = tq
        self.work = tempfile.mkdtemp(prefix="tq-term-e2e-")
        files = os.path.join(self.work, "files")
        os.mkdir(files)
        open(os.path.join(files, "alpha.txt"), "w").close()
        self.term = Term(f"cd {files} && PS1='$ ' TERM=tmux-256color bash --norc --noprofile -i")
        self.term.wait(lambda: "$" in self.term.text(), "the prompt")

    def stty(self, name):
        """The shell's terminal settings, as stty -a run now shows them."""
        path = os.path.join(self.work, name)
        self.term.keys(f"stty -a >{path}", "Enter")
        self.term.wait(lambda: os.path.exists(path) and os.path.getsize(path), f"stty {name}")
        with open(path) as f:
            return f.read()

    def banners(self):
        return [i for i, r in enumerate(self.term.rows()) if r == BANNER]

    def check_fresh_lines(self):
        """Nothing of the shell's was written over: every notice of a stop whole, the banner on
        a line of its own under the last fg, and the prompt under the banner."""
        rows = [r.rstrip() for r in self.term.rows()]
        shown = "\n".join(rows)
        for r in rows:
            if "Stopped" in r:
                check(re.fullmatch(r"\[1\]\+  Stopped +\S*tq", r), "a line of the shell's was "
                      f"written over: {r!r}\n{shown}")
        fg = max(i for i, r in enumerate(rows) if r == "$ fg")
        banner = max(self.banners())
        check(banner == fg + 2 and rows[fg + 1].endswith("tq"),
              f"the banner is not on a fresh line under fg:\n{shown}")
        check(rows[banner + 1] == "$", f"the prompt is not under the banner:\n{shown}")

    def close(self):
        self.term.close()
        shutil.rmtree(self.work, ignore_errors=True)


def case_stopped_twice(tq, where):
    """Stopped at the banner or with the File Manager up, continued, and stopped again: each
    stop gives the shell its own terminal, its text in the shell's own rendition; after each fg
    the banner is written on a fresh line under what the shell wrote, and after Esc the prompt
    comes under it."""
    sh = Shell(tq)
    t = sh.term
    try:
        before = sh.stty("before")
        t.keys(tq, "Enter")
        t.wait_text(BANNER, "the banner")
        if where == "window":
            t.keys("F2")
            t.wait(lambda: TITLE in t.rows()[0], "the File Manager")
        for stop in (1, 2):
            os.kill(t.tq_pid(), signal.SIGTSTP)
            t.wait(lambda: t.text().count("Stopped") == stop, f"the shell's notice of stop {stop}")
            check(not t.alternate(), f"stop {stop}: the alternate screen is still on")
            check(t.info("#{cursor_flag}") == "1", f"stop {stop}: the cursor is hidden")
            check(t.info("#{keypad_flag}#{keypad_cursor_flag}") == "00",
                  f"stop {stop}: the keypad is still in transmit mode")
            check(sh.stty(f"stopped{stop}") == before, f"stop {stop}: the shell got tq's terminal")
            t.keys(f"echo plain{stop}", "Enter")
            t.wait(lambda: t.text().count(f"\nplain{stop}") == 1, f"the shell's echo {stop}")
            for needle in ("Stopped", f"\nplain{stop}"):
                shown = t.rendition(needle)
                check(shown == (), f"stop {stop}: the shell writes {needle!r} in tq's rendition "
                      f"{shown}")
            t.keys("fg", "Enter")
            if where == "window":
                t.wait(lambda: t.alternate() and TITLE in t.rows()[0],
                       f"the File Manager after fg {stop}")
            else:
                t.wait(lambda: len(sh.banners()) == stop + 1, f"the banner again after fg {stop}")
        if where == "window":
            t.keys("Escape")
            t.wait(lambda: not t.alternate() and len(sh.banners()) == 2, "the banner again")
        t.keys("Escape")
        t.wait(lambda: t.rows()[max(sh.banners()) + 1].rstrip() == "$", "the prompt under the "
               "banner")
        sh.check_fresh_lines()
        check(sh.stty("after") == before, "after the end: terminal settings differ")
    finally:
        sh.close()


def case_ctrl_z(tq, where):
    """Ctrl-Z typed into tq stops it as a stop from outside does: the shell's terminal and its
    notice, and after fg the same screen again, keys acting on it."""
    sh = Shell(tq)
    t = sh.term
    try:
        before = sh.stty("before")
        t.keys(tq, "Enter")
        t.wait_text(BANNER, "the banner")
        if where != "banner":
            t.keys("F2")
            t.wait(lambda: TITLE in t.rows()[0], "the File Manager")
        if where == "viewer":
            t.keys("v")
            t.wait(lambda: TITLE not in t.rows()[0] and t.alternate(), "the viewer")
        elif where == "rename field":
            t.keys("r")
            t.wait_text("New Spec:", "the rename field")
        shown = t.text()
        t.keys("C-z")
        t.wait(lambda: "Stopped" in t.text(), "the shell's notice of the stop")
        check(not t.alternate(), "stopped: the alternate screen is still on")
        check(t.info(MOUSE_FLAGS) == "000", "stopped: the mouse is still reported")
        check(sh.stty("stopped") == before, "stopped: the shell got tq's terminal")
        t.keys("fg", "Enter")
        if where == "banner":
            t.wait(lambda: len(sh.banners()) == 2, "the banner again after fg")
            t.keys("Escape")
            t.wait(lambda: t.rows()[max(sh.banners()) + 1].rstrip() == "$", "the prompt")
            sh.check_fresh_lines()
        else:
            t.wait(lambda: t.alternate() and t.text() == shown, "the same screen after fg")
            if where == "rename field":
                # Typed into the field: no key was lost or added by the stop.
                t.keys("x")
                t.wait_text("New Spec:  X_", "the key typed after fg")
                t.keys("Escape", "Escape")
            for _ in range(3 if where == "viewer" else 2):
                t.keys("Escape")
                time.sleep(0.2)
            t.wait(lambda: t.rows()[max(sh.banners()) + 1].rstrip() == "$", "the prompt")
        check(sh.stty("after") == before, "after the end: terminal settings differ")
    finally:
        sh.close()


def case_rendition_after_a_fault(tq, name):
    """A fault with the File Manager up: what the shell writes next is not in tq's colours,
    though leaving the alternate screen brings back the rendition saved on entering it."""
    run = Run(tq, wrapper="sh -c '\"$0\" \"$@\"; s=$?; echo after-tq; exit $s'")
    try:
        run.wait_banner()
        run.open_manager()
        os.kill(run.term.tq_pid(), sig_num(name))
        run.check_given_back(128 + sig_num(name))
        shown = run.term.rendition("after-tq")
        check(shown == (), f"the shell writes in tq's rendition {shown}")
    finally:
        run.close()


def process_state(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None


# Runs a program as a job in the foreground, as a shell does, but takes the terminal back only
# when the job ends: while it is stopped, what is typed waits in the terminal for the job.
FOREGROUND_JOB = r"""
import os, signal, sys
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    os.tcsetpgrp(0, os.getpid())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execvp(sys.argv[1], sys.argv[1:])
_, status = os.waitpid(pid, 0)
os.tcsetpgrp(0, os.getpgrp())
code = os.waitstatus_to_exitcode(status)
sys.exit(128 - code if code < 0 else code)
"""


def case_keys_typed_while_stopped(tq, where):
    """Stopped while its terminal stays its own (the job is not taken out of the foreground):
    a command typed meanwhile, then TERM and a continue. tq ends, and what was typed is thrown
    away: the next program's first line is the one typed after the end."""
    job = tempfile.NamedTemporaryFile("w", suffix=".py", delete=False)
    job.write(FOREGROUND_JOB)
    job.close()
    run = Run(tq, wrapper="sh -c '\"$0\" \"$@\"; s=$?; read line; echo \"read:[$line]\"; "
              f"exit $s' python3 {job.name}")
    try:
        run.wait_banner()
        if where == "window":
            run.open_manager()
        t = run.term
        pid = t.tq_pid()
        os.kill(pid, signal.SIGTSTP)
        t.wait(lambda: process_state(pid) == "T", "tq stopped")
        t.keys("echo typed-while-stopped", "Enter")
        t.wait_text("typed-while-stopped", "the typed line echoed")
        os.kill(pid, signal.SIGTERM)
        os.kill(pid, signal.SIGCONT)
        t.wait(lambda: process_state(pid) is None, "the end of tq")
        t.keys("marker", "Enter")
        t.wait_text("read:[", "the next program's read")
        check("read:[marker]" in t.text(), "the next program read what was typed while tq was "
              "stopped:\n" + t.text())
        run.check_given_back(128 + signal.SIGTERM)
    finally:
        run.close()
        os.unlink(job.name)


def case_stop_that_cannot_stop(tq):
    """TSTP where the kernel drops it (tq's process group has no shell watching over it): tq
    does not stop, so it takes back at once the terminal it gave back for the stop."""
    run = Run(tq)
    try:
        run.wait_banner()
        run.open_manager()
        t = run.term
        pid = t.tq_pid()
        os.kill(pid, signal.SIGTSTP)
        # F1 opens the help panel only once the terminal is raw and tq's again.
        t.keys("F1")
        t.wait(lambda: t.alternate() and " Help " in t.text(), "the help panel after TSTP")
        check(process_state(pid) not in (None, "T"), "tq stopped or ended")
        t.keys("Escape")
        t.wait(lambda: " Help " not in t.text(), "the help panel closed")
        run.close_manager_and_end()
    finally:
        run.close()


FATAL = ["HUP", "INT", "QUIT", "ILL", "TRAP", "ABRT", "BUS", "FPE", "USR1", "SEGV", "USR2",
         "ALRM", "TERM", "XCPU", "XFSZ", "VTALRM", "PROF", "SYS"]

CASES = (
    [(f"{name} with the File Manager up", case_signal_in_manager, (name,)) for name in FATAL]
    + [(f"{name} during a {kind}", case_signal_unwinds, (name, kind))
       for name in ("HUP", "TERM", "INT") for kind in ("copy", "viewer")]
    + [("terminal gone, HUP ignored, during a copy", case_signal_unwinds, ("gone", "copy"))]
    + [
        ("USR1, which the parent ignored", case_ignored_signal, ("USR1", "trap '' USR1;")),
        ("PIPE", case_ignored_signal, ("PIPE", "")),
        ("standard input read-only", case_input_not_the_output_terminal, ()),
        ("resizes while it ends", case_resizes_while_it_ends, ()),
        ("TERM as it ends", case_term_during_exit, ()),
        ("terminal gone, HUP ignored", case_terminal_gone, ("hup-ignored",)),
        ("terminal gone, other session", case_terminal_gone, ("setsid",)),
    ]
    + [(f"stopped by {name}, then fg", case_stop_and_continue, (name,))
       for name in ("TSTP", "TTIN", "TTOU")]
    + [(f"stopped twice {where}", case_stopped_twice, (where,)) for where in ("banner", "window")]
    + [("a stop the kernel drops", case_stop_that_cannot_stop, ())]
    + [(f"Ctrl-Z in the {where}", case_ctrl_z, (where,))
       for where in ("banner", "File Manager", "viewer", "rename field")]
    + [(f"keys typed while stopped {where}", case_keys_typed_while_stopped, (where,))
       for where in ("at the banner", "window")]
    + [(f"the shell's rendition after {name}", case_rendition_after_a_fault, (name,))
       for name in ("SEGV", "ABRT")]
    + [
        ("no answer reaches the shell", case_no_answer_reaches_the_shell, ()),
        ("TERM while the shell runs", case_signal_while_the_shell_runs, ()),
        ("paste into the rename field", case_paste, ("rename",)),
        ("paste at the erase question", case_paste, ("erase",)),
        ("terminal too small", case_too_small, ()),
        ("TERM=vt220: no alternate screen", case_no_alternate_screen, ("vt220",)),
        ("TERM=linux outside a console", case_no_alternate_screen, ("linux",)),
        ("no cursor report", case_no_cursor_report, ()),
        ("LANG=C", case_ascii_locale, ()),
        ("ISO-8859-1 file names", case_single_byte_locale, ()),
        ("keypad and meta modes", case_own_modes, ()),
        ("mouse reported while a window is up", case_mouse_reporting, ("",)),
        ("line feeds in the plain rendition", case_line_feeds_in_plain_rendition,
         ("alternate", False)),
        ("line feeds in the plain rendition, the O shell", case_line_feeds_in_plain_rendition,
         ("alternate", True)),
        ("line feeds in the plain rendition, below the shell's text",
         case_line_feeds_in_plain_rendition, ("below", False)),
        ("tq --no-mouse", case_mouse_reporting, ("--no-mouse",)),
        ("a click on a pane of 40 rows, alternate screen", case_click_where_the_window_stands,
         ("tmux-256color",)),
        ("a click on a pane of 40 rows, below the shell's text", case_click_where_the_window_stands,
         ("vt220",)),
        ("keyboard protocol, Esc", case_keyboard_protocol, ("Esc",)),
        ("keyboard protocol, TERM", case_keyboard_protocol, ("TERM",)),
        ("GNU screen, altscreen off", case_gnu_screen, ("off", "set")),
        ("GNU screen, altscreen on", case_gnu_screen, ("on", "set")),
        ("GNU screen, altscreen off, STY unset", case_gnu_screen, ("off", "unset")),
        ("GNU screen, a stop with the window below the shell's text", case_stop_under_screen, ()),
    ]
)


def main(argv):
    tq = os.path.realpath(argv[1])
    only = argv[2] if len(argv) > 2 else ""
    passed = 0
    for name, function, args in CASES:
        if only not in name:
            continue
        try:
            function(tq, *args)
            passed += 1
            print(f"ok: {name}")
        except Failed as e:
            failures.append(name)
            print(f"FAIL: {name}: {e}")
    print(f"{passed} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
