"""The File Manager's commands in a real terminal: tq in tmux at 80 x 25, keys as a user presses
them, the disk checked after each command. Copy, erase, rename, spec, dir, and a trip to bash."""

import os
import random
import shutil
import sys
import tempfile

from tmux_pane import Checks, Pane

check = Checks("commands e2e")


def names_on_row(pane, row):
    """The names shown on screen row `row`, left to right."""
    return pane.rows()[row - 1][1:-1].split()


def short_temp_dir():
    """A new directory in the temporary directory under a valid 8.3 name, so that its DOS
    name is its own and no alias that the directory's neighbours could affect."""
    base = tempfile.gettempdir()
    alphabet = "abcdefghijklmnopqrstuvwxyz0123456789"
    while True:
        path = os.path.join(base, "tq" + "".join(random.choice(alphabet) for _ in range(6)))
        try:
            os.mkdir(path, 0o700)
            return path
        except FileExistsError:
            continue


def main(tq):
    work = short_temp_dir()
    home = tempfile.mkdtemp(prefix="tq-e2e-home-")
    for name in ["a.txt", "b.txt", "c.txt", "keep.doc"]:
        with open(os.path.join(work, name), "w") as f:
            f.write(name + "\n")
    os.mkdir(os.path.join(work, "dest"))
    os.mkdir(os.path.join(work, "inner"))
    with open(os.path.join(work, "inner", "inner.txt"), "w") as f:
        f.write("inner\n")
    # The user's shell start-up file is read; it sets the prompt the test waits for.
    with open(os.path.join(home, ".bashrc"), "w") as f:
        f.write("PS1='e2e> '\n")
    status = os.path.join(work, "status")
    pane = Pane(f"{tq}; echo $? > '{status}'", work,
                env={"HOME": home, "SHELL": "/bin/bash"})
    on_disk = lambda *parts: sorted(os.listdir(os.path.join(work, *parts)))
    try:
        pane.wait_text("Press <F2> to pop up File Manager, <Esc> to Exit")
        pane.keys("F2")
        pane.wait_text("4 Files")
        check(names_on_row(pane, 6) == ["A.TXT", "B.TXT", "C.TXT", "KEEP.DOC"],
              f"first row: {pane.rows()[5]!r}")

        # Copy A.TXT and B.TXT into DEST.
        pane.keys("a", "Right", "a", "c")
        pane.wait_text("Dest Path: ____")
        check(pane.rows()[2].startswith("│ Curr Path: C:\\"), f"row 3: {pane.rows()[2]!r}")
        pane.keys("dest", "Enter")
        pane.wait_text("File Spec: *.*")
        check(on_disk("dest") == ["a.txt", "b.txt"], f"dest holds {on_disk('dest')}")
        with open(os.path.join(work, "dest", "b.txt")) as f:
            check(f.read() == "b.txt\n", "the copy of b.txt has its data")

        # Erase C.TXT, with confirmation; the question's cursor stands on its final Y.
        pane.keys("Right", "Right", "a", "e")
        pane.wait_text("Erase Marked File(s) From Disk (Y/N)? Y")
        check(pane.cursor()[:2] == (41, 5), f"cursor at the question: {pane.cursor()}")
        pane.keys("y")
        pane.wait_text("3 Files")
        check(names_on_row(pane, 6) == ["A.TXT", "B.TXT", "KEEP.DOC"], f"{pane.rows()[5]!r}")
        check("c.txt" not in on_disk(), f"c.txt erased: {on_disk()}")

        # Rename the current file, A.TXT.
        pane.keys("r")
        pane.wait_text("New Spec:  ____")
        check("Old Spec:  C:\\" in pane.rows()[3] and "\\A.TXT" in pane.rows()[3],
              f"old spec row: {pane.rows()[3]!r}")
        pane.keys("renamed.txt", "Enter")
        pane.wait_text("RENAMED.TXT")
        check(on_disk() == ["b.txt", "dest", "inner", "keep.doc", "renamed.txt"],
              f"after rename: {on_disk()}")

        # S: *.TXT lists only the .TXT files.
        pane.keys("s")
        pane.wait_text("File Spec: *.*_________")
        pane.keys("*.txt", "Enter")
        pane.wait_text("File Spec: *.TXT")
        pane.wait_text("2 Files")
        check(names_on_row(pane, 6) == ["B.TXT", "RENAMED.TXT"], f"{pane.rows()[5]!r}")

        # D into a subdirectory and back with ..
        directory = pane.rows()[2]
        pane.keys("d")
        pane.wait_text("Directory: " + "_" * 64)
        pane.keys("inner", "Enter")
        pane.wait_text("INNER\\")
        check(names_on_row(pane, 6) == ["INNER.TXT"], f"{pane.rows()[5]!r}")
        pane.keys("d")
        pane.wait_text("Directory: " + "_" * 64)
        pane.keys("..", "Enter")
        pane.wait_for(lambda: pane.rows()[2] == directory, "the first directory again")

        # O: bash on the normal screen, below the banner; Ctrl-C ends the shell's job, not tq.
        pane.keys("o")
        pane.wait_text("e2e>")
        rows = pane.rows()
        check(not pane.cursor()[3], "the shell runs on the normal screen")
        check(rows[0].startswith("Press <F2> to pop up File Manager"), f"row 1: {rows[0]!r}")
        check(rows[1] == "Type EXIT to return to File Manager...", f"row 2: {rows[1]!r}")
        check(rows[2].startswith("e2e>"), f"the prompt on its own line: {rows[2]!r}")
        pane.keys("sleep 30", "Enter")
        pane.wait_text("sleep 30")
        pane.keys("C-c")
        pane.keys("echo alive-$?", "Enter")
        pane.wait_text("alive-130")
        # Ctrl-Z stops the shell's job, not tq; fg and Ctrl-C end the job.
        pane.keys("sleep 31", "Enter")
        pane.wait_text("sleep 31")
        pane.keys("C-z")
        pane.wait_text("Stopped")
        pane.keys("fg", "Enter")
        pane.wait_for(lambda: pane.text().count("sleep 31") == 3, "the job back in front")
        pane.keys("C-c")
        pane.keys("echo back-$?", "Enter")
        pane.wait_text("back-130")
        pane.keys("cd /tmp", "Enter", "exit", "Enter")
        pane.wait_text("Directory: C:\\TMP\\")
        check(pane.cursor()[3], "the File Manager is back on the alternate screen")
        check("File Spec: *.TXT" in pane.rows()[3], f"the spec is kept: {pane.rows()[3]!r}")

        # Esc gives back the shell's last screen; Esc again ends tq normally.
        pane.keys("Escape")
        pane.wait_for(lambda: not pane.cursor()[3], "the normal screen")
        pane.wait_text("alive-130")
        pane.keys("Escape")
        pane.wait_for(lambda: os.path.exists(status) and open(status).read().strip() != "",
                      "tq to end")
        check(open(status).read().strip() == "0", f"exit status {open(status).read()!r}")
    finally:
        pane.close()
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(home, ignore_errors=True)
    return check.result()


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1])))
