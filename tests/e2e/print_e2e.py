"""Printing in a real terminal: tq in tmux at 80 x 25 on a private print server of its own.

Alt-P on a file queues it under its DOS path, P lists it on the spool control screen, A empties
the queue. The server's queue is disabled, so the job stays queued until A cancels it. Then the
server stops answering: P and Alt-P give their messages in time, and P works once it answers.

Then the same binary where libcups.so.2 is not installed, the server still running: a mount
namespace of its own whose library directory is an overlay with that one file whited out (as
root, where the kernel gives overlays; elsewhere this part is reported as skipped). TQ starts,
the P of Print is unlit, P and Alt-P do nothing, and it ends with status 0.
"""

import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

from tmux_pane import Checks, Pane

GREY, BLUE, WHITE = 7, 4, 15
SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                      "print-server.sh")
check = Checks("print e2e")
LIBDIR = "/usr/lib/x86_64-linux-gnu"


def queued(env):
    """The jobs of the private server's queue tq that have not printed, as lpstat lists them."""
    return subprocess.run(["lpstat", "-W", "not-completed", "-o", "tq"], env=env,
                          capture_output=True, text=True).stdout


def without_libcups(work, command):
    """`command` run where libcups.so.2 does not exist, or None where that cannot be arranged."""
    if os.geteuid() != 0 or shutil.which("unshare") is None:
        return None
    if not os.path.exists(os.path.join(LIBDIR, "libcups.so.2")):
        return command  # not installed here at all
    hide = os.path.join(work, "hide")
    for d in ("upper", "work"):
        os.makedirs(os.path.join(hide, d))
    # An overlay whiteout: a character device 0, 0 in the upper directory.
    os.mknod(os.path.join(hide, "upper", "libcups.so.2"), 0o600 | 0o020000, os.makedev(0, 0))
    mount = (f"mount -t overlay overlay -o lowerdir={LIBDIR},upperdir={hide}/upper,"
             f"workdir={hide}/work {LIBDIR}")
    probe = subprocess.run(["unshare", "-m", "sh", "-c", f"{mount} && ! test -e {LIBDIR}/libcups.so.2"],
                           capture_output=True)
    if probe.returncode != 0:
        return None
    return f"unshare -m sh -c {shlex.quote(mount + ' && ' + command)}"


def run_without_libcups(tq, work, env):
    """The binary on a machine without libcups2, its server still there."""
    docs = os.path.join(work, "docs")
    status = os.path.join(work, "status-nolib")
    command = without_libcups(work, f"{shlex.quote(tq)}; echo $? > {shlex.quote(status)}")
    if command is None:
        print("print e2e: SKIP the run without libcups (needs root, unshare and overlayfs)")
        return
    pane = Pane(command, docs, env={k: env[k] for k in ("CUPS_SERVER", "LPDEST")})
    try:
        pane.wait_text("Press <F2> to pop up File Manager, <Esc> to Exit")
        pane.keys("F2")
        pane.wait_text("1 Files")
        cell = pane.cells()[22][51]
        check(cell.ch == "P" and cell.fg == GREY, f"without libcups the P of Print is {cell}")
        before = pane.rows()
        pane.keys("M-p", "p", "F1")  # F1, the File Manager's help, marks that the keys were read
        pane.wait_text(" Help ")
        pane.keys("Escape")
        pane.wait_for(lambda: pane.rows() == before, "the File Manager unchanged after Alt-P, P")
        jobs = queued(env)
        check(jobs == "", f"without libcups nothing is queued: {jobs!r}")
        pane.keys("Escape")
        pane.wait_text("Press <F2>")
        pane.keys("Escape")
        pane.wait_for(lambda: os.path.exists(status) and open(status).read().strip(), "tq ended")
        check(open(status).read().strip() == "0", "tq without libcups ended with status 0")
    finally:
        pane.close()


def main(tq):
    tq = os.path.realpath(tq)
    work = tempfile.mkdtemp(prefix="tqprn")
    print_dir = os.path.join(work, "cups")
    env = dict(os.environ, TQ_PRINT_DIR=print_dir)
    server_env = subprocess.run(["bash", SCRIPT, "env"], env=env, check=True,
                                capture_output=True, text=True).stdout.strip()
    env.update([server_env.split("=", 1)])
    env["LPDEST"] = "tq"
    subprocess.run(["bash", SCRIPT, "start"], env=env, check=True)
    pane = None
    try:
        subprocess.run(["cupsdisable", "tq"], env=env, check=True)
        docs = os.path.join(work, "docs")
        os.mkdir(docs)
        with open(os.path.join(docs, "report.txt"), "w") as f:
            f.write("quarterly figures\n")
        status = os.path.join(work, "status")
        pane = Pane(f"{tq}; echo $? > '{status}'", docs,
                    env={k: env[k] for k in ("CUPS_SERVER", "LPDEST")})
        pane.wait_text("Press <F2> to pop up File Manager, <Esc> to Exit")
        pane.keys("F2")
        pane.wait_text("1 Files")
        # The P of Print is lit: a spooler is installed.
        cell = pane.cells()[22][51]
        check(cell.ch == "P" and cell.fg == WHITE, f"the P of Print is {cell}")
        # CurDir as the File Manager shows it, whatever aliases the temporary directory needs.
        cur_dir = pane.rows()[2].split("Directory: ", 1)[1].split()[0]
        title = cur_dir + "REPORT.TXT"

        pane.keys("M-p")
        jobs = ""
        for _ in range(100):
            jobs = queued(env)
            if jobs:
                break
            time.sleep(0.05)
        check(jobs.count("\n") == 1, f"one job queued after Alt-P: {jobs!r}")
        check(pane.rows()[4].strip("│ ") == "", f"no message after Alt-P: {pane.rows()[4]!r}")

        pane.keys("p")
        pane.wait_text("END OF QUEUE")
        rows = pane.rows()
        check(" Spool Control " in rows[0], f"title: {rows[0]!r}")
        check(rows[1][71:78] == "1 Files", f"count: {rows[1]!r}")
        check(rows[3][2:7] == "QUEUE", f"row 3: {rows[3]!r}")
        check(rows[4][2:2 + len(title)] == title, f"queued as {rows[4]!r}, not {title!r}")
        check(rows[5][2:14] == "END OF QUEUE", f"row 5: {rows[5]!r}")
        check(rows[22][24:56] == "Print   Cancel File   Cancel All", f"bar: {rows[22]!r}")
        cells = pane.cells()
        for x, bright in [(24, True), (25, False), (39, True), (40, False), (53, True)]:
            c = cells[22][x]
            check((c.fg == WHITE) == bright and c.bg == BLUE, f"bar cell {x + 1}: {c}")
        check(cells[3][2].fg == WHITE, f"QUEUE is bright: {cells[3][2]}")
        check(cells[4][2].fg == GREY, f"an entry is normal: {cells[4][2]}")
        check(not pane.cursor()[2], "the cursor is hidden on the spool screen")

        pane.keys("a")
        pane.wait_text("0 Files")
        rows = pane.rows()
        check(rows[4][2:14] == "END OF QUEUE", f"after A: {rows[4]!r}")
        jobs = queued(env)
        check(jobs == "", f"the queue after A: {jobs!r}")

        # The server stops answering (SIGSTOP; its socket still takes connections): P and Alt-P
        # give their messages within the connection's bounds (about 1.5 s; the 10 s of the wait
        # say only that nothing hangs), and P lists the queue again once it answers.
        pane.keys("Escape")
        pane.wait_text(" File Manager ")
        subprocess.run(["bash", SCRIPT, "freeze"], env=env, check=True)
        try:
            for keys, message in (("p", "ERROR Reading Queue"),
                                  ("M-p", "ERROR Submitting File to Spool")):
                started = time.monotonic()
                pane.keys(keys)
                pane.wait_text(message, timeout=10)
                waited = time.monotonic() - started
                check(waited < 5, f"{keys} on a stopped server: its message after {waited:.1f} s")
                pane.keys("Enter")
                if keys == "p":
                    pane.wait_text(" 0 Files")
                    pane.keys("Escape")
                    pane.wait_text(" File Manager ")
        finally:
            subprocess.run(["bash", SCRIPT, "thaw"], env=env, check=True)
        pane.wait_for(lambda: "ERROR" not in pane.text(), "the message gone")
        pane.keys("p")
        pane.wait_text("END OF QUEUE")
        check(queued(env) == "", "nothing was queued while the server did not answer")

        # The mouse: a click on "Cancel All" (screen columns 47 to 56 of row 23) empties the
        # queue as A does.
        pane.keys("Escape")
        pane.wait_text(" File Manager ")
        pane.keys("M-p")
        for _ in range(100):
            if queued(env):
                break
            time.sleep(0.05)
        pane.keys("p")
        pane.wait_text("END OF QUEUE")
        check(pane.rows()[1][71:78] == "1 Files", f"count before the click: {pane.rows()[1]!r}")
        pane.keys("-l", "\x1b[<0;56;23M\x1b[<0;56;23m")
        pane.wait_text(" 0 Files")
        check(queued(env) == "", f"the queue after a click on Cancel All: {queued(env)!r}")

        pane.keys("Escape")
        pane.wait_text("File Manager")
        pane.keys("Escape")
        pane.wait_text("Press <F2>")
        pane.keys("Escape")
        pane.wait_for(lambda: os.path.exists(status) and open(status).read().strip(), "tq ended")
        check(open(status).read().strip() == "0", "tq ended with status 0")

        run_without_libcups(tq, work, env)
    finally:
        if pane:
            pane.close()
        subprocess.run(["bash", SCRIPT, "stop"], env=env)
        shutil.rmtree(work, ignore_errors=True)
    return check.result()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
