"""The viewer in a real terminal: tq in tmux at 80 x 25, V on a text file and on a binary one, the
paging keys, and the File Manager's screen back cell for cell after Esc."""

import os
import random
import shutil
import sys
import tempfile

from tmux_pane import Checks, Pane

GREY, BLUE, WHITE = 7, 4, 15
check = Checks("viewer e2e")


def line(n):
    return f"L{n:05d} " + "".join(chr(ord("a") + (n + i) % 26) for i in range(60))


def snapshot(pane):
    return [[(c.ch, c.fg, c.bg, c.bold) for c in row] for row in pane.cells()]


# Code page 437 glyphs of some bytes, as the PC's character generator draws them.
GLYPHS = {0x01: "\u263a", 0x03: "\u2665", 0x09: "\u25cb", 0x1b: "\u2190", 0x7f: "\u2302",
          0x80: "\u00c7", 0xb0: "\u2591", 0xc4: "\u2500", 0xdb: "\u2588", 0xe1: "\u00df",
          0xfb: "\u221a"}


def main(tq):
    work = tempfile.mkdtemp(prefix="tq-e2e-view-")
    files = os.path.join(work, "files")  # what the File Manager lists
    os.mkdir(files)
    with open(os.path.join(files, "notes.txt"), "wb") as f:
        f.write("".join(line(n) + "\r\n" for n in range(1, 61)).encode())
    first = bytes(GLYPHS) + b"\x07end"
    noise = bytes(b for b in random.Random(7).randbytes(3000) if b != 0x1A)
    with open(os.path.join(files, "binary.bin"), "wb") as f:
        f.write(first + b"\r\nsecond\r\n" + noise + b"\r\n\x1ahidden after Ctrl-Z\r\n")
    with open(os.path.join(files, "utf8.txt"), "wb") as f:
        f.write("\ufeffCaf\u00e9 cr\u00e8me \u2554\u2550\u2557 \u20ac\nname\tsize\n".encode())
    status = os.path.join(work, "status")
    stty_before, stty_after = os.path.join(work, "before"), os.path.join(work, "after")
    pane = Pane(f"stty -a > '{stty_before}'; {tq}; echo $? > '{status}'; "
                f"stty -a > '{stty_after}'; exec sleep 600", files)
    try:
        pane.wait_text("Press <F2> to pop up File Manager, <Esc> to Exit")
        pane.keys("F2")
        pane.wait_text("3 Files")
        pane.keys("Right")  # BINARY.BIN, then NOTES.TXT
        pane.wait_for(lambda: pane.cursor()[:2] == (20, 6), "the cursor on NOTES.TXT")
        manager = snapshot(pane)
        manager_cursor = pane.cursor()

        pane.keys("v")
        pane.wait_text("NOTES.TXT  Page: 1 of 3")
        rows = pane.rows()
        check(rows[0] == line(1), f"row 1: {rows[0]!r}")
        check(rows[23] == line(24), f"row 24: {rows[23]!r}")
        check(rows[24][53:76] == "\u2192\u2191\u2193\u2190 <Home> <End> <Esc>",
              f"legend: {rows[24][53:]!r}")
        cells = pane.cells()
        c = cells[24][0]
        check((c.fg, c.bg) == (WHITE, BLUE), f"status cell {c}: bright white on blue")
        c = cells[0][0]
        check((c.fg, c.bg) == (GREY, BLUE), f"text cell {c}: grey on blue")
        check(not pane.cursor()[2], "the cursor is hidden while viewing")

        pane.keys("PageDown")
        pane.wait_text("NOTES.TXT  Page: 2 of 3")
        check(pane.rows()[0] == line(25), f"page 2 row 1: {pane.rows()[0]!r}")
        pane.keys("PageUp")
        pane.wait_text("NOTES.TXT  Page: 1 of 3")
        pane.keys("Right")
        pane.wait_for(lambda: pane.rows()[0] == line(1)[9:], "the view from the 10th character")
        pane.keys("End")
        pane.wait_text("NOTES.TXT  Page: 3 of 3")
        check(pane.rows()[0] == line(49), f"End shows page 3 from column 1: {pane.rows()[0]!r}")
        check(pane.rows()[11] == line(60) and pane.rows()[12].strip() == "",
              f"the last line on row 12, blank rows after it: {pane.rows()[11:13]!r}")

        # Search back from the top line: the line found on row 1, its match black on grey.
        pane.keys("?")
        pane.wait_text("Search: ____")
        pane.keys("l00030", "Enter")
        pane.wait_text("NOTES.TXT  Page: 2 of 3")
        check(pane.rows()[0] == line(30), f"the line found on row 1: {pane.rows()[0]!r}")
        cells = pane.cells()
        check(all((c.fg, c.bg) == (0, GREY) for c in cells[0][:6]),
              f"the match black on grey: {cells[0][:6]}")
        check((cells[0][6].fg, cells[0][6].bg) == (GREY, BLUE), f"after it: {cells[0][6]}")
        pane.keys("n")
        pane.wait_text("Not Found -- Press Any Key")
        pane.keys("x")
        pane.wait_text("NOTES.TXT  Page: 2 of 3")
        check(pane.rows()[0] == line(30), f"the page unchanged: {pane.rows()[0]!r}")
        pane.keys("Escape")
        pane.wait_for(lambda: snapshot(pane) == manager, "the File Manager's screen, cell for cell")
        check(pane.cursor() == manager_cursor, f"cursor {pane.cursor()}, was {manager_cursor}")

        pane.keys("Left")
        pane.wait_for(lambda: pane.cursor()[:2] == (5, 6), "the cursor on BINARY.BIN")
        manager = snapshot(pane)
        pane.keys("v")
        pane.wait_text("BINARY.BIN  Page: 1 of")
        rows = pane.rows()
        # The tab (09h) goes on to column 9; the glyphs before it take one column each.
        expected = "".join(" " * (8 - i) if b == 0x09 else g
                           for i, (b, g) in enumerate(GLYPHS.items())) + "end"
        check(rows[0].startswith(expected), f"glyphs: {rows[0]!r}, expected {expected!r}")
        check(rows[1].startswith("second"), f"row 2: {rows[1]!r}")
        check(all("hidden after" not in r for r in rows), "nothing after the Ctrl-Z")
        pane.keys("End", "Home")
        pane.wait_for(lambda: pane.rows()[0].startswith(expected), "page 1 again")
        pane.keys("Escape")
        pane.wait_for(lambda: snapshot(pane) == manager, "the File Manager's screen again")

        # Linux text: UTF-8 characters as their glyphs (the euro sign has none), LF line ends,
        # the byte-order mark skipped, tabs to column 9.
        pane.keys("Right", "Right")
        pane.wait_for(lambda: pane.cursor()[:2] == (35, 6), "the cursor on UTF8.TXT")
        pane.keys("v")
        pane.wait_text("UTF8.TXT  Page: 1 of 1")
        rows = pane.rows()
        check(rows[0] == "Caf\u00e9 cr\u00e8me \u2554\u2550\u2557 \u25a0",
              f"UTF-8 row 1: {rows[0]!r}")
        check(rows[1] == "name    size", f"UTF-8 row 2: {rows[1]!r}")
        pane.keys("Escape")
        pane.wait_for(lambda: pane.cursor()[:2] == (35, 6), "the File Manager again")
        pane.keys("Left", "Left")
        pane.wait_for(lambda: pane.cursor()[:2] == (5, 6), "the cursor on BINARY.BIN again")
        pane.keys("Escape")
        pane.wait_for(lambda: not pane.cursor()[3], "the normal screen")
        pane.keys("Escape")
        pane.wait_for(lambda: os.path.exists(stty_after) and os.path.getsize(stty_after) > 0,
                      "tq to end")
        check(open(status).read().strip() == "0", f"exit status {open(status).read()!r}")
        check(open(stty_before).read() == open(stty_after).read(),
              "the terminal's settings are as they were")
    finally:
        pane.close()
        shutil.rmtree(work, ignore_errors=True)
    return check.result()


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1])))
