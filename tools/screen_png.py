#!/usr/bin/env python3
"""Turns 4000 bytes of PC text screen memory (80 x 25 cells of character and attribute) into a
PNG picture, drawn with a VGA console font in code page 437 and the 16 colours of the PC, so
the picture is exactly what the program put on its screen.

    screen_png.py SCREEN.bin OUT.png [--mono]

Nine symbols of the control range (03h, 08h-0Ah, 0Dh, 0Eh, 10h, 11h, 16h) are in none of those
fonts and are drawn as "?".

The font comes from Debian's console-setup-linux (/usr/share/consolefonts); PSF 1 and 2 with
their Unicode tables are read. --mono draws a monochrome adapter: normal, bright, reverse.
"""

import gzip
import struct
import sys
import zlib

FONT_DIR = "/usr/share/consolefonts"
FONTS = ["Uni2-VGA16.psf.gz", "Uni3-Terminus16.psf.gz", "Uni1-VGA16.psf.gz", "Lat15-VGA16.psf.gz"]

# The glyphs of the control codes 00h-1Fh and 7Fh; 20h-7Eh are ASCII, 80h-FFh the code page.
LOW = (" \u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c"
       "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc")

PALETTE = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
           (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
           (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]


def glyph_char(code):
    if code < 0x20:
        return LOW[code]
    if code == 0x7F:
        return "\u2302"
    if code == 0xFF:
        return "\u00a0"
    return bytes([code]).decode("cp437")


def read_psf(path):
    """(height, width, {character: rows of bits})."""
    data = gzip.open(path).read()
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count, width, offset, size = (512 if mode & 1 else 256), 8, 4, height
        has_table = bool(mode & 2)
        table = data[offset + count * size:]
        entries = []
        i = 0
        for _ in range(count):
            chars = []
            while i + 1 < len(table):
                (u,) = struct.unpack_from("<H", table, i)
                i += 2
                if u == 0xFFFF:
                    break
                if u != 0xFFFE:
                    chars.append(chr(u))
            entries.append(chars)
    elif data[:4] == b"\x72\xb5\x4a\x86":
        _, _, offset, flags, count, size, height, width = struct.unpack_from("<8I", data, 0)
        has_table = bool(flags & 1)
        table = data[offset + count * size:].split(b"\xff")
        entries = []
        for k in range(count):
            part = table[k] if k < len(table) else b""
            # Sequences after 0xFE are combinations; only single characters are taken.
            entries.append(list(part.split(b"\xfe")[0].decode("utf-8", "replace")))
    else:
        raise ValueError(f"{path}: not a PSF font")
    row_bytes = (width + 7) // 8
    glyphs = {}
    for k in range(count):
        raw = data[offset + k * size: offset + (k + 1) * size]
        rows = [int.from_bytes(raw[r * row_bytes:(r + 1) * row_bytes], "big") for r in range(height)]
        for ch in (entries[k] if has_table else [chr(k)]):
            glyphs.setdefault(ch, (rows, row_bytes * 8))
    return height, width, glyphs


def load_font():
    height = width = None
    merged = {}
    for name in FONTS:
        try:
            h, w, glyphs = read_psf(f"{FONT_DIR}/{name}")
        except OSError:
            continue
        if height is None:
            height, width = h, w
        if (h, w) == (height, width):
            for ch, g in glyphs.items():
                merged.setdefault(ch, g)
    if height is None:
        sys.exit(f"no console font in {FONT_DIR}: apt-get install console-setup-linux")
    # Block elements the console fonts leave out, drawn as the VGA font draws them.
    full = (1 << width) - 1
    half = height // 2
    blocks = {
        "\u2584": [0] * half + [full] * (height - half),
        "\u2580": [full] * half + [0] * (height - half),
        "\u258c": [full ^ ((1 << (width // 2)) - 1)] * height,
        "\u2590": [(1 << (width // 2)) - 1] * height,
        "\u2593": [(0xDD if r % 2 else 0x77) & full for r in range(height)],
    }
    for ch, rows in blocks.items():
        merged.setdefault(ch, (rows, width))
    return height, width, merged


def colours(attr, mono):
    if not mono:
        return PALETTE[attr & 0x0F], PALETTE[(attr >> 4) & 0x07]
    # The monochrome adapter: 70h reverse, 00h and 08h invisible, bit 3 bright.
    if attr & 0x77 == 0x70:
        return PALETTE[0], PALETTE[7]
    if attr & 0x77 == 0x00:
        return PALETTE[0], PALETTE[0]
    return PALETTE[15 if attr & 0x08 else 7], PALETTE[0]


def render(screen, mono):
    height, width, glyphs = load_font()
    fallback = glyphs.get("?")
    cols, rows = 80, 25
    pixels = [bytearray(cols * width * 3) for _ in range(rows * height)]
    for cell in range(cols * rows):
        code, attr = screen[cell * 2], screen[cell * 2 + 1]
        fg, bg = colours(attr, mono)
        bits, stride = glyphs.get(glyph_char(code), fallback)
        x0, y0 = (cell % cols) * width, (cell // cols) * height
        for r in range(height):
            line = pixels[y0 + r]
            row = bits[r]
            for c in range(width):
                on = (row >> (stride - 1 - c)) & 1
                line[(x0 + c) * 3:(x0 + c) * 3 + 3] = bytes(fg if on else bg)
    return cols * width, rows * height, pixels


def write_png(path, w, h, pixels):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(line) for line in pixels)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    screen = open(argv[1], "rb").read()
    if len(screen) != 4000:
        sys.exit(f"{argv[1]}: {len(screen)} bytes, not 4000")
    w, h, pixels = render(screen, "--mono" in argv[3:])
    write_png(argv[2], w, h, pixels)


if __name__ == "__main__":
    main(sys.argv)
