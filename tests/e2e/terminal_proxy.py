"""Runs a program on a terminal that differs from the one it is in, as far as the program can
tell: the program gets a pty of its own, and this proxy stands between it and the real terminal.

    terminal_proxy.py [--no-cursor-report] [--keyboard-protocol] [--latin1] [--log FILE]
                      PROGRAM [ARGS...]

--no-cursor-report   the terminal never answers the cursor-position query: its reports
                     (CSI row ; col R) are dropped on their way to the program.
--keyboard-protocol  the terminal speaks the progressive keyboard protocol: the query CSI ? u is
                     answered with CSI ? flags u, pushes (CSI > flags u) and pops (CSI < u) are
                     kept on a stack, and while flags are pushed a lone Esc typed here reaches
                     the program as CSI 27 u.
--latin1             the terminal speaks ISO-8859-1, as xterm -latin1 or luit gives one: the
                     program's bytes are shown as ISO-8859-1 characters, and what is typed
                     reaches it in ISO-8859-1 (a character it lacks as "?").
--log FILE           everything the program writes is also appended to FILE.
"""

import codecs

import fcntl
import os
import pty
import re
import select
import signal
import sys
import termios
import tty

REPORT = re.compile(rb"\x1b\[\d+;\d+R")
PROTOCOL = re.compile(rb"\x1b\[(\?|>(\d*)|<(\d*))u")


def copy_size(master):
    size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
    fcntl.ioctl(master, termios.TIOCSWINSZ, size)


def main(argv):
    no_report = keyboard = latin1 = False
    log = None
    while argv and argv[0].startswith("--"):
        option = argv.pop(0)
        if option == "--no-cursor-report":
            no_report = True
        elif option == "--keyboard-protocol":
            keyboard = True
        elif option == "--latin1":
            latin1 = True
        elif option == "--log":
            log = open(argv.pop(0), "ab", buffering=0)
    stack = []
    typed = codecs.getincrementaldecoder("utf-8")(errors="replace")

    pid, master = pty.fork()
    if pid == 0:
        os.execvp(argv[0], argv)
    saved = termios.tcgetattr(0)
    tty.setraw(0)
    copy_size(master)
    signal.signal(signal.SIGWINCH, lambda *_: copy_size(master))

    def protocol(match):
        if match.group(1) == b"?":
            os.write(master, b"\x1b[?%du" % (stack[-1] if stack else 0))
        elif match.group(1).startswith(b">"):
            stack.append(int(match.group(2) or 0))
        elif stack:
            del stack[-int(match.group(3) or 1):]
        return b""

    try:
        while True:
            try:
                ready, _, _ = select.select([0, master], [], [])
            except InterruptedError:
                continue
            if master in ready:
                try:
                    data = os.read(master, 4096)
                except OSError:
                    break
                if not data:
                    break
                if log:
                    log.write(data)
                if keyboard:
                    data = PROTOCOL.sub(protocol, data)
                if latin1:
                    data = data.decode("latin-1").encode("utf-8")
                os.write(1, data)
            if 0 in ready:
                data = os.read(0, 4096)
                if latin1:
                    data = typed.decode(data).encode("latin-1", errors="replace")
                if no_report:
                    data = REPORT.sub(b"", data)
                if keyboard and stack and stack[-1] & 1 and data == b"\x1b":
                    data = b"\x1b[27u"
                if data:
                    os.write(master, data)
    finally:
        termios.tcsetattr(0, termios.TCSAFLUSH, saved)
    _, status = os.waitpid(pid, 0)
    code = os.waitstatus_to_exitcode(status)
    return 128 - code if code < 0 else code  # a signal's end as a shell reports it


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
