"""A long copy in a real terminal: tq in tmux at 80 x 25 copies a 4 GiB file; its progress shows
on row 4 while it runs, Esc stops it, "Copy Stopped" says so, and nothing is left in the target.
The source's blocks are allocated but never written, so that making it costs nothing and the
copy runs at the disk's pace; it lies beside the binary, on a disk, since /tmp may be a tmpfs."""

import os
import re
import shutil
import sys
import tempfile

from tmux_pane import Checks, Pane

check = Checks("long copy e2e")
SIZE = 4 << 30


def main(tq):
    work = tempfile.mkdtemp(prefix="tqlong", dir=os.path.dirname(os.path.realpath(tq)))
    source = os.path.join(work, "big.dat")
    target_dir = os.path.join(work, "dst")
    os.mkdir(target_dir)
    with open(source, "wb") as f:
        os.posix_fallocate(f.fileno(), 0, SIZE)
    status = os.path.join(work, "status")
    pane = Pane(f"{tq}; echo $? > '{status}'", work)
    try:
        pane.wait_text("Press <F2> to pop up File Manager, <Esc> to Exit")
        pane.keys("F2")
        pane.wait_text("1 Files")
        pane.keys("a", "c")
        pane.wait_text("Dest Path: ____")
        pane.keys("D", "S", "T", "Enter")
        # Row 4 of the window is screen row 5: the DOS path, cut at its start where it is long,
        # and a percentage.
        progress = re.compile(r"│ Copying .*BIG\.DAT \d+% +│")
        pane.wait_for(lambda: progress.fullmatch(pane.rows()[4]), "the progress row", 20.0)
        shown = pane.rows()[4]
        pane.keys("Escape")
        pane.wait_text("Copy Stopped -- Press Any Key", 10.0)
        check(os.listdir(target_dir) == [], f"left in the target: {os.listdir(target_dir)}")
        check(os.path.getsize(source) == SIZE, "the source changed")
        pane.keys("x")
        pane.wait_for(lambda: "Copy Stopped" not in pane.text() and "1 Files" in pane.text(),
                      "the listing again")
        check(pane.rows()[4].strip("│ ") == "", f"row 4 after the stop: {pane.rows()[4]!r}")
        pane.keys("Escape", "Escape")
        pane.wait_for(lambda: os.path.exists(status) and os.path.getsize(status) > 0, "tq's end")
        with open(status) as f:
            check(f.read().strip() == "0", "exit status")
        print(f"seen while copying: {shown.strip('│ ')!r}")
    finally:
        pane.close()
        shutil.rmtree(work, ignore_errors=True)
    return check.result()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
