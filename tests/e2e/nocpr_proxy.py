"""Runs a program on a terminal that never answers the cursor-position query.

The program gets a pty of its own; everything it writes goes to this terminal unchanged, and
everything typed here goes to it, except the terminal's cursor reports (CSI row ; col R), which
are dropped, as on a terminal that does not know the query.

    nocpr_proxy.py PROGRAM [ARGS...]
"""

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


def copy_size(master):
    size = fcntl.ioctl(0, termios.TIOCGWINSZ, b"\0" * 8)
    fcntl.ioctl(master, termios.TIOCSWINSZ, size)


def main(argv):
    pid, master = pty.fork()
    if pid == 0:
        os.execvp(argv[0], argv)
    saved = termios.tcgetattr(0)
    tty.setraw(0)
    copy_size(master)
    signal.signal(signal.SIGWINCH, lambda *_: copy_size(master))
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
                os.write(1, data)
            if 0 in ready:
                data = REPORT.sub(b"", os.read(0, 4096))
                if data:
                    os.write(master, data)
    finally:
        termios.tcsetattr(0, termios.TCSAFLUSH, saved)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status) if hasattr(os, "waitstatus_to_exitcode") else status >> 8


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
