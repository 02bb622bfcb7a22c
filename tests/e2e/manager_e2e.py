"""The File Manager in a real terminal: tq in tmux at 80 x 25, keys as a user presses them."""

import os
import shutil
import sys
import tempfile

from tmux_pane import Checks, Pane

GREY, BLUE, WHITE, BLACK = 7, 4, 15, 0
check = Checks("manager e2e")


def cell_is(cells, x, y, ch, fg, bg):
    c = cells[y - 1][x - 1]
    check(c.ch == ch and c.fg == fg and c.bg == bg,
          f"cell ({x},{y}) is {c}, expected {ch!r} fg={fg} bg={bg}")


def name_at(cells, x, y, name, fg, bg):
    for i, ch in enumerate(name):
        cell_is(cells, x + i, y, ch, fg, bg)


def big_directory(tq):
    """5,000 files: all counted, End reaches the last on its page, Home the first."""
    work = tempfile.mkdtemp(prefix="tq-e2e-big-")
    for i in range(5000, 0, -1):
        open(os.path.join(work, f"f{i:04d}.txt"), "w").close()
    pane = Pane(tq, work)
    try:
        pane.wait_text("Press <F2> to pop up File Manager, <Esc> to Exit")
        pane.keys("F2")
        pane.wait_text("5000 Files")
        row = pane.rows()[1]
        # " Files" ends in screen column 78, where it ends with three digits.
        check(row[67:79] == " 5000 Files ", f"count on row 2: {row!r}")
        pane.keys("End")
        pane.wait_for(lambda: "F5000.TXT" in pane.rows()[12], "the last page")
        check(pane.rows()[5][1:-1].split()[0] == "F4961.TXT", f"last page: {pane.rows()[5]!r}")
        check(pane.cursor()[:2] == (65, 13), f"cursor after End at {pane.cursor()}")
        name_at(pane.cells(), 65, 13, "F5000.TXT", BLACK, GREY)
        pane.keys("Home")
        pane.wait_for(lambda: "F0001.TXT" in pane.rows()[5], "the first page")
        check(pane.cursor()[:2] == (5, 6), f"cursor after Home at {pane.cursor()}")
        pane.keys("Escape", "Escape")
    finally:
        pane.close()
        shutil.rmtree(work, ignore_errors=True)


def deep_directory(tq):
    """A directory whose DOS path is 130 characters: rename and copy act on its file."""
    work = tempfile.mkdtemp(prefix="tq-e2e-deep-")
    deep = os.path.join(work, *(["dddddddd"] * 13), "x123456", "z")
    os.makedirs(os.path.join(deep, "out"))
    with open(os.path.join(deep, "file.txt"), "w") as f:
        f.write("kept\n")
    pane = Pane(tq, deep)
    try:
        pane.wait_text("Press <F2> to pop up File Manager, <Esc> to Exit")
        pane.keys("F2")
        pane.wait_text("FILE.TXT")
        pane.keys("r")
        pane.wait_text("New Spec:")
        old = pane.rows()[3]
        check(old[1:14] == " Old Spec:  \u00ab" and old.rstrip().endswith("\\Z\\FILE.TXT\u2502"),
              f"old spec row: {old!r}")
        pane.keys("N", "E", "W", ".", "T", "X", "T", "Enter")
        pane.wait_text("NEW.TXT")
        pane.keys("a", "c")
        pane.wait_text("Dest Path:")
        pane.keys("O", "U", "T", "Enter")
        pane.wait_for(lambda: os.path.exists(os.path.join(deep, "out", "new.txt")), "the copy")
        check(open(os.path.join(deep, "out", "new.txt")).read() == "kept\n", "the copy's bytes")
        check(not os.path.exists(os.path.join(deep, "file.txt")), "the renamed file's old name")
        pane.keys("Escape", "Escape")
    finally:
        pane.close()
        shutil.rmtree(work, ignore_errors=True)


def click(pane, button, col, row, release=True):
    """An SGR mouse report for the 1-based terminal cell, as a terminal sends one."""
    report = f"\x1b[<{button};{col};{row}M"
    if release:
        report += f"\x1b[<{button};{col};{row}m"
    pane.keys("-l", report)


def mouse(tq):
    """The mouse in a real terminal: a click puts the cursor on a name, a right click marks it,
    the wheel moves a row, a double click views, the wheel scrolls the viewer by three lines, a
    click on a word of the bar runs it."""
    work = tempfile.mkdtemp(prefix="tq-e2e-mouse-")
    for name in ("alpha", "beta", "gamma", "delta", "epsilon", "zeta"):
        with open(os.path.join(work, f"{name}.txt"), "w") as f:
            f.write(f"file {name}\n")
    with open(os.path.join(work, "long.txt"), "w") as f:
        f.write("".join(f"line {n}\n" for n in range(1, 201)))
    pane = Pane(tq, work)
    try:
        pane.wait_text("Press <F2> to pop up File Manager, <Esc> to Exit")
        pane.keys("F2")
        pane.wait_text("7 Files")
        # ALPHA BETA DELTA EPSILON GAMMA on row 6, LONG ZETA on row 7.
        click(pane, 0, 50, 6)
        pane.wait_for(lambda: pane.cursor()[:2] == (50, 6), "the cursor on EPSILON.TXT")
        name_at(pane.cells(), 50, 6, "EPSILON.TXT", BLACK, GREY)
        name_at(pane.cells(), 5, 6, "ALPHA.TXT", GREY, BLUE)
        click(pane, 2, 20, 7)
        pane.wait_for(lambda: pane.cursor()[:2] == (20, 7), "the cursor on ZETA.TXT")
        click(pane, 64, 40, 12, release=False)
        pane.wait_for(lambda: pane.cursor()[:2] == (20, 6), "the wheel a row up")
        name_at(pane.cells(), 20, 7, "ZETA.TXT", BLACK, GREY)  # marked
        click(pane, 0, 5, 7)
        click(pane, 0, 5, 7)
        pane.wait_text("LONG.TXT  Page: 1 of ")
        for _ in range(2):
            click(pane, 65, 40, 12, release=False)
        pane.wait_for(lambda: pane.rows()[0].rstrip() == "line 7", "two notches down")
        check(pane.rows()[23].rstrip() == "line 30", f"row 24: {pane.rows()[23]!r}")
        pane.keys("Escape")
        pane.wait_text("7 Files")
        # "Spec" from column 59 of the window's row 22: screen column 60, row 23.
        click(pane, 0, 61, 23)
        pane.wait_text("File Spec: *.*_________")
        pane.keys("Escape", "Escape", "Escape")
    finally:
        pane.close()
        shutil.rmtree(work, ignore_errors=True)


def main(tq):
    mouse(tq)
    big_directory(tq)
    deep_directory(tq)
    work = tempfile.mkdtemp(prefix="tq-e2e-")
    files = ["readme.txt", "notes.txt", "A long file name.txt", "Makefile", "letter.doc"]
    files += [f"f{i:03d}.txt" for i in range(90)]
    for name in files:
        with open(os.path.join(work, name), "w") as f:
            f.write("text\n")
    os.mkdir(os.path.join(work, "subdir"))
    with open(os.path.join(work, ".hidden"), "w") as f:
        f.write("x")
    status = os.path.join(work, "status")
    pane = Pane(f"{tq}; echo $? > '{status}'", work)
    try:
        pane.wait_text("Press <F2> to pop up File Manager, <Esc> to Exit")
        before = pane.rows()
        pane.keys("F2")
        pane.wait_text("95 Files")
        cells = pane.cells()
        rows = pane.rows()
        # Names in byte order, five to a row from screen column 5 on row 6.
        expected = sorted(["ALONGF~1.TXT", "LETTER.DOC", "MAKEFILE", "NOTES.TXT", "README.TXT"]
                          + [f"F{i:03d}.TXT" for i in range(90)])
        for k, name in enumerate(expected[:80]):
            x, y = [5, 20, 35, 50, 65][k % 5], 6 + k // 5
            check(rows[y - 1][x - 1:x - 1 + len(name)] == name,
                  f"{name} not at ({x},{y}): {rows[y - 1]!r}")
        name_at(cells, 5, 6, expected[0], BLACK, GREY)  # the cursor cell, black on grey
        name_at(cells, 20, 6, expected[1], GREY, BLACK)  # unmarked: grey on black
        cell_is(cells, 1, 1, "┌", GREY, BLUE)
        name_at(cells, 34, 1, " File Manager ", WHITE, BLUE)
        cell_is(cells, 1, 25, "└", GREY, BLACK)
        check("Directory: C:\\" in rows[2], f"directory line: {rows[2]!r}")
        check(rows[3][1:16] == " File Spec: *.*", f"spec line: {rows[3]!r}")
        x, y, visible, alternate = pane.cursor()
        check((x, y) == (5, 6) and visible and alternate, f"cursor at {(x, y, visible, alternate)}")

        # Right, A marks, Right again: the marked name stays black on grey.
        pane.keys("Right", "a", "Right")
        pane.wait_for(lambda: pane.cursor()[:2] == (35, 6), "cursor on the third name")
        cells = pane.cells()
        name_at(cells, 20, 6, expected[1], BLACK, GREY)
        name_at(cells, 5, 6, expected[0], GREY, BLUE)  # left by the cursor: normal text
        # Down moves a row; PgDn turns to page 2 with the cursor on its first file.
        pane.keys("Down")
        pane.wait_for(lambda: pane.cursor()[:2] == (35, 7), "cursor one row down")
        pane.keys("PageDown")
        pane.wait_for(lambda: expected[80] in pane.rows()[5], "page 2")
        check(pane.cursor()[:2] == (5, 6), f"cursor after PgDn at {pane.cursor()}")
        check(pane.rows()[5][1:-1].split() == expected[80:85], f"page 2 row: {pane.rows()[5]!r}")
        check(pane.rows()[8][1:-1].strip() == "", f"page 2 has three rows: {pane.rows()[8]!r}")
        pane.keys("PageUp")
        pane.wait_for(lambda: expected[0] in pane.rows()[5], "page 1 again")
        name_at(pane.cells(), 20, 6, expected[1], BLACK, GREY)  # the mark survived
        # F1 shows the help panel; Esc takes it away again.
        screen_before_help = pane.rows()
        pane.keys("F1")
        pane.wait_text(" mArk   - Mark files to Copy, Move or Erase")
        check(" Help " in pane.rows()[7], f"help title row: {pane.rows()[7]!r}")
        pane.keys("Escape")
        pane.wait_for(lambda: pane.rows() == screen_before_help, "the screen from before F1")
        # Esc closes the File Manager: the shell screen is back as it was.
        pane.keys("Escape")
        pane.wait_for(lambda: not pane.cursor()[3], "the normal screen")
        pane.wait_for(lambda: pane.rows() == before, "the screen from before F2")
        pane.keys("Escape")
        pane.wait_for(lambda: os.path.exists(status) and open(status).read().strip() != "",
                      "tq to end")
        check(open(status).read().strip() == "0", f"exit status {open(status).read()!r}")
    finally:
        pane.close()
        shutil.rmtree(work, ignore_errors=True)
    return check.result()


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1])))
