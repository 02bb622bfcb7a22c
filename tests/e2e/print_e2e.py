"""Printing in a real terminal: tq in tmux at 80 x 25 on a private print server of its own.

Alt-P on a file queues it under its DOS path, P lists it on the spool control screen, A empties
the queue. The server's queue is disabled, so the job stays queued until A cancels it.
"""

import os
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
            jobs = subprocess.run(["lpstat", "-W", "not-completed", "-o", "tq"], env=env,
                                  capture_output=True, text=True).stdout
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
        jobs = subprocess.run(["lpstat", "-W", "not-completed", "-o", "tq"], env=env,
                              capture_output=True, text=True).stdout
        check(jobs == "", f"the queue after A: {jobs!r}")

        pane.keys("Escape")
        pane.wait_text("File Manager")
        pane.keys("Escape")
        pane.wait_text("Press <F2>")
        pane.keys("Escape")
        pane.wait_for(lambda: os.path.exists(status) and open(status).read().strip(), "tq ended")
        check(open(status).read().strip() == "0", "tq ended with status 0")
    finally:
        if pane:
            pane.close()
        subprocess.run(["bash", SCRIPT, "stop"], env=env)
        shutil.rmtree(work, ignore_errors=True)
    return check.result()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
