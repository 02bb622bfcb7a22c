// What the terminal is sent for screen memory: only the cells that changed, code page 437 as
// Unicode, the PC attributes as SGR, the shell's text left alone in line mode.

#include "platform/host/terminal/presenter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/host/terminal/console_screen.h"

namespace {

using platform::CursorDialect;
using platform::CursorState;
using platform::Presenter;
using platform::ScreenMemory;

// Screen memory is 25 rows of 80 cells, 2000 in all, at two bytes each: the character first, then
// its attribute. The default 07h is light grey on black in colour and normal text in monochrome.
ScreenMemory Blank(uint8_t attr = 0x07) {
  ScreenMemory s{};
  for (int i = 0; i < 2000; ++i) {
    s[2 * i] = ' ';
    s[2 * i + 1] = attr;
  }
  return s;
}

// Rows and columns are 0-based here, while the escape sequences the tests expect are 1-based.
// There is no clipping: text that passes column 79 runs on into the next row, so callers keep it
// within the row.
void Put(ScreenMemory& s, int row, int col, std::string_view text, uint8_t attr) {
  for (char c : text) {
    // Characters of code page 437 above 7Fh may be negative as plain char; the cast stores the
    // intended byte.
    s[(row * 80 + col) * 2] = static_cast<uint8_t>(c);
    s[(row * 80 + col) * 2 + 1] = attr;
    ++col;
  }
}

// A hidden cursor needs no final move back to its place, so tests that use it can expect the
// drawing output alone. The first frame may still carry the sequence that hides it.
CursorState HiddenCursor() {
  CursorState c;
  c.visible = false;
  return c;
}

// How many times `needle` occurs in `hay`.
int Count(const std::string& hay, std::string_view needle) {
  int n = 0;
  // The search goes on one byte after each hit, so overlapping occurrences would count separately.
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

TEST(Cp437, GlyphsOfTheControlCodesBoxesAndLetters) {
  struct Glyph {
    uint8_t ch;
    char32_t unicode;
  };
  // Code 00h shows as a space, just like 20h, while FFh gives the no-break space, a different
  // character. The next test depends on both facts.
  const Glyph glyphs[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'}, {0x0F, U'\u263C'},
      {0x10, U'\u25BA'}, {0x1F, U'\u25BC'}, {'A', U'A'},       {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
      {0x82, U'\u00E9'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xC4, U'\u2500'},
      {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'},
      {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Glyph& g : glyphs) {
    EXPECT_EQ(static_cast<uint32_t>(platform::cp437::ToUnicode(g.ch)),
              static_cast<uint32_t>(g.unicode))
        << "code " << int{g.ch};
  }
}

TEST(Cp437, EveryCodeHasItsOwnGlyphAndTheUpperHalfMapsBack) {
  std::set<char32_t> seen;
  // Code 0 is left out because its glyph is the space that 20h also has, which would count as a
  // repeat.
  for (int ch = 1; ch < 256; ++ch) {
    const char32_t u = platform::cp437::ToUnicode(static_cast<uint8_t>(ch));
    // insert() reports false in `second` when the character was already in the set, so two codes
    // with one glyph fail here at the later code.
    EXPECT_TRUE(seen.insert(u).second) << "code " << ch << " repeats a glyph";
    if (ch >= 0x80) {
      EXPECT_EQ(platform::cp437::UpperFromUnicode(u), ch) << "code " << ch;
    }
  }
  // The reverse lookup covers codes 80h to FFh. An ASCII letter has no value there although the
  // code page contains it, and neither has a character the code page lacks.
  EXPECT_FALSE(platform::cp437::UpperFromUnicode(U'A').has_value());
  EXPECT_FALSE(platform::cp437::UpperFromUnicode(U'\u20AC').has_value());  // euro
}

TEST(Cp437, Utf8Encoding) {
  // One string collects all four results, which also shows that AppendUtf8 adds to what is there
  // instead of replacing it.
  std::string out;
  platform::cp437::AppendUtf8('A', out);
  platform::cp437::AppendUtf8(0x82, out);  // é: two bytes
  platform::cp437::AppendUtf8(0xC4, out);  // ─: three bytes
  platform::cp437::AppendUtf8(0x01, out);  // ☺
  EXPECT_EQ(out, "A\xc3\xa9\xe2\x94\x80\xe2\x98\xba");
}

TEST(Presenter, AttributesAsSgr) {
  struct Sgr {
    uint8_t attr;
    bool colour;
    const char* sgr;
  };
  // Bits 0-2 are the foreground, bit 3 makes it bright, bits 4-6 are the background and bit 7 is
  // blink. For 4Eh the background is 4, PC red, ANSI 1, so 41; the foreground is 6 plus bright, PC
  // brown, ANSI 3, so 93. Colour strings name both colours and need no reset; monochrome ones
  // start with 0, because bright, underline and reverse would otherwise stay on.
  const Sgr cases[] = {
      // colour: PC order black blue green cyan red magenta brown grey, ANSI 0 4 2 6 1 5 3 7
      {0x07, true, "\x1b[37;40m"},  // light grey on black
      {0x17, true, "\x1b[37;44m"},  // the colour adapter's normal text
      {0x1F, true, "\x1b[97;44m"},  // bright white on blue: bright foregrounds are 90-97
      {0x70, true, "\x1b[30;47m"},  // black on light grey
      {0x01, true, "\x1b[34;40m"},
      {0x02, true, "\x1b[32;40m"},
      {0x03, true, "\x1b[36;40m"},
      {0x04, true, "\x1b[31;40m"},
      {0x05, true, "\x1b[35;40m"},
      {0x06, true, "\x1b[33;40m"},  // brown
      {0x4E, true, "\x1b[93;41m"},  // yellow on red
      {0x08, true, "\x1b[90;40m"},  // dark grey
      {0x8F, true, "\x1b[97;40m"},  // blink bit: not shown
      // monochrome: normal, bright, reverse, underline
      {0x07, false, "\x1b[0m"},
      {0x0F, false, "\x1b[0;1m"},
      {0x70, false, "\x1b[0;7m"},
      {0x78, false, "\x1b[0;1;7m"},
      {0x01, false, "\x1b[0;4m"},
      {0x09, false, "\x1b[0;1;4m"},
  };
  for (const Sgr& c : cases) {
    EXPECT_EQ(platform::SgrFor(c.attr, c.colour), c.sgr)
        << "attr " << std::hex << int{c.attr} << (c.colour ? " colour" : " mono");
  }
}

TEST(Presenter, APenChangeSendsOnlyWhatChanges) {
  struct PenCase {
    uint8_t from, to;
    const char* between;
  };
  // `between` is the sequence expected when the pen goes from one attribute to the other. From 17h
  // to 1Fh the background stays blue, so 97 alone is enough; from 17h to 97h nothing visible
  // changes, so it is empty.
  const PenCase cases[] = {
      {0x17, 0x1F, "\x1b[97m"},                       // the title: bright white, still on blue
      {0x17, 0x70, "\x1b[30;47m"},                    // the cursor bar: both
      {0x17, 0x07, "\x1b[40m"},                       // a plain cell: the background only
      {0x07, 0x0E, "\x1b[93m"},    {0x17, 0x97, ""},  // the blink bit is not shown
  };
  for (const PenCase& c : cases) {
    Presenter p(true, CursorDialect::Decscusr);
    ScreenMemory s = Blank(c.from);
    // Column 0 keeps the `from` attribute, so the pen is set to it before the B in column 1 asks
    // for `to`.
    Put(s, 0, 1, "B", c.to);
    p.BeginFullScreen();
    std::string out;
    p.Frame(s, HiddenCursor(), out);
    // The expected start of row 0: the whole colour string for `from`, the blank in column 0, the
    // partial change, then B. An unneeded sequence between the blank and the B would break the
    // match.
    const std::string expected = platform::SgrFor(c.from, true) + " " + c.between + "B";
    EXPECT_NE(out.find(expected), std::string::npos)
        << std::hex << int{c.from} << " to " << int{c.to} << ": " << out.substr(0, 40);
  }
}

TEST(Presenter, FullScreenDrawsEveryCellOnceThenNothing) {
  Presenter p(true, CursorDialect::Decscusr);
  ScreenMemory s = Blank(0x17);
  Put(s, 0, 0, "\xc9\xcd", 0x17);
  p.BeginFullScreen();
  std::string out;
  p.Frame(s, HiddenCursor(), out);
  // rfind with position 0 can match at the very start alone, so this is a "starts with" test. The
  // attributes are reset before the clear because many terminals erase in the current background
  // colour.
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << "starts from a cleared screen";
  EXPECT_NE(out.find("\xe2\x95\x94\xe2\x95\x90"), std::string::npos) << "box corner and line";
  // 2000 cells less the two box characters. The blanks are blue, so the clear does not stand in
  // for them, and with the default traits they are written as spaces.
  EXPECT_EQ(Count(out, " "), 1998);
  EXPECT_EQ(Count(out, "\x1b[37;44m"), 1) << "one colour change for one attribute";

  // The presenter remembers what it has sent, so the same screen again has no differing cell, and
  // the hidden cursor asks for nothing.
  std::string again;
  p.Frame(s, HiddenCursor(), again);
  EXPECT_EQ(again, "") << "an unchanged screen sends nothing";
}

TEST(Presenter, OneChangedCellSendsOnlyThatCell) {
  Presenter p(true, CursorDialect::Decscusr);
  ScreenMemory s = Blank(0x17);
  CursorState cursor;  // visible at 0,0
  p.BeginFullScreen();
  std::string out;
  p.Frame(s, cursor, out);

  Put(s, 10, 5, "X", 0x1F);
  out.clear();
  p.Frame(s, cursor, out);
  // Cell (10, 5) is 11;6 on the terminal. The pen carries over from the first frame as 37;44, so
  // 97 is enough. Drawing X moved the terminal's cursor, so the frame ends by putting it back at
  // 1;1.
  EXPECT_EQ(out, "\x1b[11;6H\x1b[97mX\x1b[1;1H") << "only the foreground changes";

  // The cursor alone moves: one position.
  cursor.row = 3;
  cursor.col = 7;
  out.clear();
  p.Frame(s, cursor, out);
  EXPECT_EQ(out, "\x1b[4;8H");
}

TEST(Presenter, NearbyChangesOnARowUseShortMoves) {
  Presenter p(true, CursorDialect::Decscusr);
  ScreenMemory s = Blank(0x17);
  p.BeginFullScreen();
  std::string out;
  p.Frame(s, HiddenCursor(), out);
  Put(s, 2, 0, "ab", 0x17);
  Put(s, 2, 5, "c", 0x17);
  Put(s, 2, 7, "d", 0x17);
  out.clear();
  p.Frame(s, HiddenCursor(), out);
  // After "ab" the terminal stands at column 2 and "c" belongs at 5, hence three forward; after
  // "c" it stands at 6 and "d" belongs at 7, hence one forward with the count left out. The
  // skipped blanks are not sent again, and the pen is still right from the first frame.
  EXPECT_EQ(out, "\x1b[3;1Hab\x1b[3Cc\x1b[Cd");
}

TEST(Presenter, LineModeDrawsOnlyWhatTheProgramWrote) {
  Presenter p(true, CursorDialect::Decscusr);
  ScreenMemory s = Blank(0x07);
  p.SetTerminalSize(25, 80);
  // BeginLine takes the given screen as what the terminal already shows. Later frames send the
  // differences from it, so text must be put in after this call to be drawn.
  p.BeginLine(s, 0);
  std::string out;
  p.Frame(s, HiddenCursor(), out);
  EXPECT_EQ(out, "\x1b[?25l") << "nothing of the untouched screen is painted";

  Put(s, 9, 0, "Press", 0x17);
  // Blanks written over blanks do not change screen memory and are not sent either.
  Put(s, 9, 5, " ", 0x07);
  out.clear();
  p.Frame(s, HiddenCursor(), out);
  // Line mode starts with no known pen, so the first coloured cell brings a reset and then both
  // colours. The cursor was hidden by the frame before, and that is not sent again.
  EXPECT_EQ(out, "\x1b[10;1H\x1b[0m\x1b[37;44mPress");
}

TEST(Presenter, LineModeRowsFollowTheOffset) {
  Presenter p(true, CursorDialect::Decscusr);
  ScreenMemory s = Blank();
  p.SetTerminalSize(50, 100);
  p.BeginLine(s, 20);  // screen row 0 on terminal row 20
  Put(s, 3, 2, "x", 0x07);
  CursorState cursor;
  cursor.row = 3;
  cursor.col = 3;
  std::string out;
  p.Frame(s, cursor, out);
  // Screen row 3 plus offset 20 is terminal row 23, written 24. After the x the terminal's cursor
  // already stands at column 3, where the program wants it, so no move follows: just the shape and
  // the sequence that shows it.
  EXPECT_EQ(out, "\x1b[24;3H\x1b[0m\x1b[37;40mx\x1b[4 q\x1b[?25h");
}

TEST(Presenter, LineModeOnASmallTerminalShowsTheBottomRowsOnly) {
  Presenter p(true, CursorDialect::Decscusr);
  ScreenMemory s = Blank();
  p.SetTerminalSize(20, 60);
  p.BeginLine(s, -5);  // screen rows 5-24 on terminal rows 0-19
  Put(s, 2, 0, "hidden", 0x07);
  // Row 24 less 5 is terminal row 19, the last one. Columns 55 to 59 fit on the 60-column
  // terminal, so five characters of the word are sent. Row 2 would be row -3 and is dropped.
  Put(s, 24, 55, "cut-off", 0x07);
  std::string out;
  p.Frame(s, HiddenCursor(), out);
  EXPECT_EQ(out, "\x1b[20;56H\x1b[0m\x1b[37;40mcut-o\x1b[?25l");
}

TEST(Presenter, LineModeScrollMovesTheTerminalAndTheShadow) {
  Presenter p(true, CursorDialect::Decscusr);
  ScreenMemory s = Blank();
  p.SetTerminalSize(25, 80);
  p.BeginLine(s, 0);
  Put(s, 24, 0, "last", 0x07);
  std::string out;
  p.Frame(s, HiddenCursor(), out);

  // Screen memory scrolls up one row, as text running off the bottom row makes it.
  std::move(s.begin() + 160, s.end(), s.begin());
  // The move copies rows 1-24 up but leaves the old bytes in row 24. Without these blanks "last"
  // would be on both rows 23 and 24.
  for (int col = 0; col < 80; ++col) Put(s, 24, col, " ", 0x07);
  out.clear();
  // Screen memory is already shifted at this point. ScrollUp makes the terminal follow and shifts
  // the presenter's record of it, which is why the next frame finds no difference.
  p.ScrollUp(1, s, out);
  EXPECT_EQ(out, "\x1b[0m\x1b[25;1H\n") << "a line feed on the terminal's last row";
  out.clear();
  p.Frame(s, HiddenCursor(), out);
  EXPECT_EQ(out, "") << "the terminal scrolled \"last\" up itself; nothing is redrawn";
}

TEST(Presenter, LineModeSlidesDownATallTerminalBeforeScrollingIt) {
  Presenter p(true, CursorDialect::Decscusr);
  ScreenMemory s = Blank();
  p.SetTerminalSize(30, 80);
  // Screen row 24 sits on terminal row 27 of 0-29, leaving rows 28 and 29 free. Scrolling by two
  // uses them up by raising the offset from 3 to 5; after that a scroll needs a real line feed on
  // row 30, and the offset stays.
  p.BeginLine(s, 3);  // room for two rows below screen row 24
  std::string out;
  p.ScrollUp(2, s, out);
  EXPECT_EQ(out, "") << "the rows below were free: nothing scrolls";
  EXPECT_EQ(p.row_offset(), 5);
  p.ScrollUp(1, s, out);
  EXPECT_EQ(out, "\x1b[0m\x1b[30;1H\n");
  EXPECT_EQ(p.row_offset(), 5);
}

TEST(Presenter, FullScreenOnATooSmallTerminalShowsANoticeUntilItGrows) {
  Presenter p(true, CursorDialect::Decscusr);
  ScreenMemory s = Blank(0x17);
  Put(s, 0, 0, "Frame", 0x17);
  // The size is given as rows, then columns, while the notice names columns first: "70 x 20".
  p.SetTerminalSize(20, 70);
  p.BeginFullScreen();
  std::string out;
  p.Frame(s, CursorState{}, out);
  EXPECT_NE(out.find("TQ needs a terminal of at least 80 x 25."), std::string::npos);
  EXPECT_NE(out.find("This one is 70 x 20."), std::string::npos);
  EXPECT_NE(out.find("Esc goes back."), std::string::npos);
  EXPECT_EQ(out.find("Frame"), std::string::npos);
  out.clear();
  p.Frame(s, CursorState{}, out);
  EXPECT_EQ(out, "") << "the notice is drawn once";

  // Once the terminal is large enough the screen is cleared, which removes the notice, and all of
  // it is drawn again, although screen memory did not change.
  p.SetTerminalSize(25, 80);
  out.clear();
  p.Frame(s, HiddenCursor(), out);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_NE(out.find("Frame"), std::string::npos);
  EXPECT_EQ(out.find("needs a terminal"), std::string::npos);
}

TEST(Presenter, CursorShapes) {
  struct Shape {
    CursorDialect dialect;
    bool insert;
    const char* style;
  };
  // The program's insert state selects the shape and the dialect selects the sequence for it.
  const Shape shapes[] = {
      {CursorDialect::Decscusr, false, "\x1b[4 q"},      // steady underline
      {CursorDialect::Decscusr, true, "\x1b[2 q"},       // steady block
      {CursorDialect::LinuxConsole, false, "\x1b[?2c"},  // underline
      {CursorDialect::LinuxConsole, true, "\x1b[?4c"},   // lower half
  };
  for (const Shape& shape : shapes) {
    Presenter p(true, shape.dialect);
    ScreenMemory s = Blank();
    p.BeginFullScreen();
    CursorState cursor;
    cursor.insert = shape.insert;
    std::string out;
    p.Frame(s, cursor, out);
    // Each frame gets a visible cursor, since the shape goes out together with a shown cursor; the
    // second frame repeats neither.
    EXPECT_EQ(Count(out, shape.style), 1) << shape.style;
    out.clear();
    p.Frame(s, cursor, out);
    EXPECT_EQ(out, "") << "the style is sent when it changes only";
  }

  // Hiding and showing the cursor without moving it sends just the visibility sequence. The shape
  // was set in the first frame and is not sent again.
  Presenter p(true, CursorDialect::Decscusr);
  ScreenMemory s = Blank();
  p.BeginFullScreen();
  std::string out;
  p.Frame(s, CursorState{}, out);
  out.clear();
  p.Frame(s, HiddenCursor(), out);
  EXPECT_EQ(out, "\x1b[?25l");
  out.clear();
  p.Frame(s, CursorState{}, out);
  EXPECT_EQ(out, "\x1b[?25h");
}

TEST(Presenter, MonochromeShowsBlackOnBlackAsBlank) {
  Presenter p(false, CursorDialect::Decscusr);
  ScreenMemory s = Blank();
  p.SetTerminalSize(25, 80);
  p.BeginLine(s, 0);
  Put(s, 0, 0, "A", 0x00);
  Put(s, 0, 1, "B", 0x70);
  // The monochrome adapter shows 08h and 88h (bright or blinking black on black) as nothing too.
  Put(s, 0, 2, "C", 0x08);
  Put(s, 0, 3, "D", 0x88);
  std::string out;
  p.Frame(s, HiddenCursor(), out);
  // A with 00h becomes a blank in the normal pen and B with 70h is reversed. C and D both turn
  // into blanks under one bright pen, because the blink bit that tells 88h from 08h is not shown.
  EXPECT_EQ(out, "\x1b[1;1H\x1b[0m \x1b[0;7mB\x1b[0;1m  \x1b[?25l");
}

using platform::TerminalTraits;

// The three capabilities are erasing a number of characters, erasing to the line's end, and
// whether erased cells take the current background colour. The other traits keep their defaults.
TerminalTraits Erasing(bool ech, bool el, bool bce) {
  TerminalTraits t;
  t.erase_chars = ech;
  t.erase_line = el;
  t.back_colour_erase = bce;
  return t;
}

// A blank screen in `attr` with a word at the start of row 3 and one at column 60.
ScreenMemory Sparse(uint8_t attr) {
  // Row 2 gets a run of 56 blanks between the words and one of 16 up to the line's end, so there
  // is a gap inside a row and one at its end.
  ScreenMemory s = Blank(attr);
  Put(s, 2, 0, "word", attr);
  Put(s, 2, 60, "word", attr);
  return s;
}

TEST(Presenter, RunsOfBlanksAreErasedWhereTheTerminalErasesInTheirColour) {
  struct EraseCase {
    const char* what;
    bool colour;
    TerminalTraits traits;
    uint8_t attr;
    bool erases;
  };
  const EraseCase cases[] = {
      {"colour, bce, ech and el", true, Erasing(true, true, true), 0x17, true},
      {"colour, bce, el only", true, Erasing(false, true, true), 0x17, true},
      {"colour without bce: erased cells would lose the blue", true, Erasing(true, true, false),
       0x17, false},
      {"monochrome normal blanks, no bce needed", false, Erasing(true, true, false), 0x07, true},
      {"monochrome reverse blanks need their background", false, Erasing(true, true, false), 0x70,
       false},
      {"no erase capabilities", true, Erasing(false, false, true), 0x17, false},
  };
  for (const EraseCase& c : cases) {
    Presenter p(c.colour, CursorDialect::Decscusr, c.traits);
    p.BeginFullScreen();
    std::string out;
    p.Frame(Sparse(c.attr), HiddenCursor(), out);
    const int blanks = Count(out, " ");
    if (c.erases) {
      EXPECT_LT(blanks, 100) << c.what;
      EXPECT_TRUE(out.find("\x1b[K") != std::string::npos || out.find('X') != std::string::npos)
          << c.what;
    } else {
      EXPECT_EQ(blanks, 1992) << c.what;
      EXPECT_EQ(out.find("\x1b[K"), std::string::npos) << c.what;
    }
    // What was erased is known: an unchanged screen sends nothing after.
    std::string again;
    p.Frame(Sparse(c.attr), HiddenCursor(), again);
    EXPECT_EQ(again, "") << c.what;
  }
}

TEST(Presenter, EraseToLineEndOnlyWhereTheLineEndsWithTheScreen) {
  // Line mode on a wider terminal: the shell's text right of column 80 is not erased.
  Presenter p(true, CursorDialect::Decscusr, Erasing(false, true, true));
  ScreenMemory s = Blank(0x07);
  p.SetTerminalSize(25, 120);
  p.BeginLine(s, 0);
  // A full row of blue blanks is the best case for erasing to the line's end. On 120 columns that
  // would also wipe columns 80 to 119, and this terminal cannot erase a counted run, so all 80 are
  // written as spaces.
  for (int col = 0; col < 80; ++col) Put(s, 5, col, " ", 0x17);
  std::string out;
  p.Frame(s, HiddenCursor(), out);
  EXPECT_EQ(out.find("\x1b[K"), std::string::npos);
  EXPECT_EQ(Count(out, " "), 80);
}

TEST(Presenter, AsciiTerminalsGetLineDrawingOrStandInsAndNoByteOver7F) {
  TerminalTraits vt100;
  vt100.utf8 = false;
  vt100.enter_line_drawing = "\x0e";
  vt100.leave_line_drawing = "\x0f";
  // The map is a list of pairs: the VT100 name of a line-drawing character, then the byte this
  // terminal wants for it. Here each name stands for itself.
  vt100.line_drawing_map = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  TerminalTraits plain;
  plain.utf8 = false;

  ScreenMemory s = Blank(0x07);
  // All 256 codes go on rows 0 to 3, so the check for bytes over 7Fh covers the whole code page,
  // control codes included.
  for (int ch = 0; ch < 256; ++ch)
    Put(s, ch / 80, ch % 80, std::string(1, static_cast<char>(ch)), 0x07);
  // A frame corner, a line and a letter with an accent.
  Put(s, 10, 0, "\xda\xc4\xbf\x82", 0x07);
  for (const TerminalTraits& traits : {vt100, plain}) {
    Presenter p(true, CursorDialect::Decscusr, traits);
    p.BeginFullScreen();
    std::string out;
    p.Frame(s, HiddenCursor(), out);
    for (unsigned char b : out) ASSERT_LT(b, 0x80) << "a byte over 7Fh";
    const size_t row = out.find("\x1b[11;1H");
    ASSERT_NE(row, std::string::npos);
    // The position sequence is seven bytes long, so the text of row 10 starts right after it.
    const std::string frame = out.substr(row + 7, 12);
    if (!traits.enter_line_drawing.empty()) {
      // The switch to line drawing comes once before the three line characters and is undone
      // before the letter, which would otherwise be drawn as a symbol. The literal is split
      // because e is a hex digit and would be read as part of \x0f.
      EXPECT_EQ(frame.substr(0, 6),
                "\x0elqk\x0f"
                "e")
          << "corner, line, corner, then e";
    } else {
      EXPECT_EQ(frame.substr(0, 4), "+-+e");
    }
  }
}

// screen and tmux: smacs is SO, which shifts to G1, and G1 is the DEC graphics only once enacs
// has said so. It goes out before the first line drawing, not again while the terminal stays
// TQ's, and again after it was another program's (which may have reset it).
TEST(Presenter, TheLineDrawingSetIsEnabledBeforeItsFirstUseAndAgainAfterAGiveBack) {
  TerminalTraits tmux;
  tmux.utf8 = false;
  tmux.enable_line_drawing = "\x1b(B\x1b)0";
  tmux.enter_line_drawing = "\x0e";
  tmux.leave_line_drawing = "\x0f";
  tmux.line_drawing_map = "jjkkllmmqqxx";
  Presenter p(true, CursorDialect::Decscusr, tmux);
  ScreenMemory s = Blank(0x07);
  Put(s, 2, 0, "A\xda\xc4\xbf", 0x07);
  p.BeginFullScreen();
  std::string out;
  p.Frame(s, HiddenCursor(), out);
  const size_t enable = out.find("\x1b(B\x1b)0");
  ASSERT_NE(enable, std::string::npos) << "no enacs before the frame";
  EXPECT_LT(enable, out.find('\x0e'));
  EXPECT_EQ(Count(out, "\x1b)0"), 1);

  Put(s, 3, 0, "\xc0\xc4\xd9", 0x07);
  out.clear();
  p.Frame(s, HiddenCursor(), out);
  EXPECT_NE(out.find("\x0emqj"), std::string::npos) << out;
  EXPECT_EQ(Count(out, "\x1b)0"), 0) << "sent again while the terminal stayed TQ's";

  p.ForgetTerminalState();
  p.ForgetContents();
  out.clear();
  p.Frame(s, HiddenCursor(), out);
  EXPECT_EQ(Count(out, "\x1b)0"), 1) << "not sent after the terminal was given back";
  EXPECT_LT(out.find("\x1b)0"), out.find('\x0e'));
}

// A locale of one byte a character (ISO-8859-1 here): the code page's letters that it has go
// out as its bytes, the frames as line drawing, the rest as ASCII stand-ins; no UTF-8.
TEST(Presenter, ASingleByteLocaleGetsItsOwnBytesForTheLettersItHas) {
  TerminalTraits latin1;
  latin1.utf8 = false;
  latin1.upper_bytes[0x82 - 0x80] = 0xE9;  // e acute
  latin1.upper_bytes[0x81 - 0x80] = 0xFC;  // u diaeresis
  latin1.upper_bytes[0xA4 - 0x80] = 0xF1;  // n tilde
  Presenter p(true, CursorDialect::Decscusr, latin1);
  ScreenMemory s = Blank(0x07);
  Put(s, 3, 0, "\x82 \x81 \xa4 \xc4 \xe1", 0x07);
  p.BeginFullScreen();
  std::string out;
  p.Frame(s, HiddenCursor(), out);
  // The box line has no Latin-1 byte and no line-drawing set here: '-'; beta (E1h, which
  // Latin-1 has not) its stand-in.
  EXPECT_NE(out.find("\xe9 \xfc \xf1 - B"), std::string::npos) << out;
  for (unsigned char b : out) {
    if (b >= 0x80) {
      EXPECT_TRUE(b == 0xE9 || b == 0xFC || b == 0xF1) << "byte " << int(b);
    }
  }
}

TEST(Presenter, RelativeLineModeNeverPositionsTheCursorOutright) {
  // The terminal did not say where its cursor is: screen row 24 is where it stands.
  Presenter p(true, CursorDialect::Decscusr);
  ScreenMemory s = Blank(0x07);
  p.SetTerminalSize(25, 80);
  p.SetRelative(true);
  p.BeginLine(s, 0);
  // In relative mode the presenter has to be told where output stands, since its moves are counted
  // from there.
  p.SetOutputPosition(24, 0);
  Put(s, 24, 0, "Press", 0x17);
  Put(s, 24, 76, "#", 0x70);  // an indicator on the same row
  CursorState cursor;
  cursor.row = 24;
  cursor.col = 5;
  std::string out;
  p.Frame(s, cursor, out);
  // An absolute position ends in H, and neither text on the screen contains that letter.
  EXPECT_EQ(out.find('H'), std::string::npos) << "no absolute position: " << out;
  EXPECT_NE(out.find("Press"), std::string::npos);
  // "Press" ends at column 5 and the indicator is at 76: 71 forward. After the # the terminal
  // stands at 77 and the cursor belongs at 5: 72 back.
  EXPECT_NE(out.find("\x1b[71C"), std::string::npos) << "forward to the indicator";
  EXPECT_NE(out.find("\x1b[72D"), std::string::npos) << "back to the cursor";
}

TEST(Presenter, WithoutAnAlternateScreenTheWindowOpensBelowAndTheBannerComesBackUnderIt) {
  Presenter p(true, CursorDialect::Decscusr);
  ScreenMemory line = Blank(0x07);
  Put(line, 2, 0, "Press <F2>", 0x17);
  p.SetTerminalSize(25, 80);
  p.BeginLine(line, 0);
  std::string out;
  p.Frame(line, HiddenCursor(), out);

  // The banner is on row 2: three rows scroll up, and the window has rows 0-24 to itself.
  out.clear();
  // The window would start on row 3, under the banner, and needs 25 rows, which makes 28 on a
  // terminal of 25. Three line feeds on the last row make the room.
  p.BeginFullScreenBelow(2, out);
  EXPECT_EQ(out, "\x1b[0m\x1b[25;1H\n\n\n");
  ScreenMemory window = Blank(0x17);
  Put(window, 0, 0, "top", 0x17);
  out.clear();
  p.Frame(window, HiddenCursor(), out);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << "nothing of the shell's is erased";
  EXPECT_NE(out.find("\x1b[1;1H"), std::string::npos);

  // Esc: a fresh line under the window, and the banner on it.
  out.clear();
  // The output is not cleared between this call and the frame, so the checks below see the line
  // feed first and the banner after it.
  p.BeginLineBelow(line, 2, out);
  p.Frame(line, HiddenCursor(), out);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[25;1H\n", 0), 0u) << out;
  EXPECT_NE(out.find("Press <F2>"), std::string::npos);
  // The window's text is already on the terminal and scrolls with it; it is not sent a second
  // time.
  EXPECT_EQ(Count(out, "top"), 0);
}

TEST(Presenter, AWindowBelowTheShellsTextNeverErasesIt) {
  // A tall terminal: the shell's text above the window stays on the screen.
  Presenter p(true, CursorDialect::Decscusr);
  ScreenMemory line = Blank(0x07);
  p.SetTerminalSize(40, 80);
  p.BeginLine(line, 0);
  std::string out;
  p.BeginFullScreenBelow(2, out);
  ScreenMemory window = Blank(0x17);
  out.clear();
  p.Frame(window, HiddenCursor(), out);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  // The window takes the bottom 25 of the 40 rows, so 15 rows stay above it and it starts at row
  // 16.
  EXPECT_NE(out.find("\x1b[16;1H"), std::string::npos) << "the window on rows 16-40";
  EXPECT_EQ(out.find("\x1b[15;"), std::string::npos) << "nothing above it";

  // A resize and the notice that the terminal is too narrow: still from the window's row.
  p.SetTerminalSize(40, 70);
  out.clear();
  p.Frame(window, HiddenCursor(), out);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
  // Erasing from the cursor down, after moving to the window's first row, leaves the rows above
  // alone, which clearing the whole screen would not.
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[16;1H\x1b[J", 0), 0u) << out;
  EXPECT_NE(out.find("This one is 70 x 40."), std::string::npos);
  p.SetTerminalSize(40, 80);
  out.clear();
  p.Frame(window, HiddenCursor(), out);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[16;1H\x1b[J", 0), 0u) << out;
}

// A mouse report's terminal cell as the screen cell the window shows there: on the alternate
// screen from the top, below the shell's text from the window's first row, nothing outside
// the 80 x 25 cells, in line mode or while the notice is up.
TEST(Presenter, TheMouseFindsTheScreenCellWhereverTheWindowStands) {
  struct Probe {
    int term_row, term_col;
    bool inside;
    int row, col;
  };
  const auto expect = [](const Presenter& p, const char* what, const std::vector<Probe>& probes) {
    for (const Probe& probe : probes) {
      int row = -1;
      int col = -1;
      const bool inside = p.ScreenCellAt(probe.term_row, probe.term_col, row, col);
      EXPECT_EQ(inside, probe.inside) << what << " at " << probe.term_row << "," << probe.term_col;
      if (inside && probe.inside) {
        EXPECT_EQ(row, probe.row) << what << " at " << probe.term_row << "," << probe.term_col;
        EXPECT_EQ(col, probe.col) << what << " at " << probe.term_row << "," << probe.term_col;
      }
    }
  };
  ScreenMemory line = Blank(0x07);
  std::string out;

  Presenter alternate(true, CursorDialect::Decscusr);
  alternate.SetTerminalSize(40, 100);
  alternate.BeginLine(line, 10);
  expect(alternate, "line mode", {{10, 0, false, 0, 0}});
  alternate.BeginFullScreen();
  expect(alternate, "alternate screen",
         {{0, 0, true, 0, 0}, {24, 79, true, 24, 79}, {25, 0, false, 0, 0}, {3, 80, false, 0, 0}});

  Presenter below(true, CursorDialect::Decscusr);
  below.SetTerminalSize(40, 80);
  below.BeginLine(line, 0);
  below.BeginFullScreenBelow(2, out);
  expect(below, "below the shell's text on 40 rows",
         {{15, 0, true, 0, 0}, {39, 79, true, 24, 79}, {14, 5, false, 0, 0}, {20, 7, true, 5, 7}});
  below.SetTerminalSize(40, 70);
  expect(below, "the notice up", {{15, 0, false, 0, 0}});
}

TEST(Presenter, OverTheConsolesOwnScreenTheCellsUnderTheWindowComeBack) {
  Presenter p(true, CursorDialect::LinuxConsole, Erasing(true, true, true));
  ScreenMemory console = Blank(0x07);
  Put(console, 3, 0, "user@host:~$ ls", 0x07);
  Put(console, 4, 0, "notes.txt", 0x0E);
  p.SetTerminalSize(25, 80);
  p.BeginLine(console, 0);
  std::string out;
  p.Frame(console, HiddenCursor(), out);
  EXPECT_EQ(out, "\x1b[?25l") << "the console shows screen memory already";

  // From here the window is drawn over the console's cells, without a clear and without scrolling.
  p.BeginFullScreenOver();
  ScreenMemory window = Blank(0x17);
  out.clear();
  p.Frame(window, HiddenCursor(), out);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);

  // No screen is passed: the next frame is compared with the window still showing, so the covered
  // cells are sent again from `console`.
  p.BeginLineOver();
  out.clear();
  p.Frame(console, HiddenCursor(), out);
  EXPECT_NE(out.find("user@host:~$ ls"), std::string::npos);
  // The blanks before it leave the pen at 37;40, so the yellow of 0Eh needs 93 alone.
  EXPECT_NE(out.find("\x1b[93mnotes.txt"), std::string::npos) << "in its own colour";
  std::string again;
  p.Frame(console, HiddenCursor(), again);
  EXPECT_EQ(again, "");
}

// A vcsa device's bytes: rows, columns, cursor column, cursor row, then character and
// attribute for every cell; each cell here shows its own row and column.
std::vector<uint8_t> FakeVcsa(int rows, int cols, int x, int y) {
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(rows), static_cast<uint8_t>(cols),
                                static_cast<uint8_t>(x), static_cast<uint8_t>(y)};
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      // Letters repeat after 26 rows, and the attribute holds the column, so a cell read from the
      // wrong place shows up in one byte or the other.
      bytes.push_back(static_cast<uint8_t>('A' + row % 26));
      bytes.push_back(static_cast<uint8_t>(col));  // the attribute: the column
    }
  }
  return bytes;
}

TEST(ConsoleScreen, TheConsolesScreenIsReadIntoScreenMemory) {
  struct VcsaCase {
    const char* what;
    int rows, cols, x, y;
    int offset, cursor_row;
  };
  // `offset` is the console row that lands on screen row 0, negative when the console has fewer
  // than 25 rows. In each case `cursor_row` is y less the offset: 29 - 5 = 24 at the bottom of 30
  // rows, 19 + 5 = 24 on the console of 20.
  const VcsaCase cases[] = {
      {"80 x 25, cursor on row 10", 25, 80, 7, 10, 0, 10},
      {"100 x 30, cursor at the bottom: the bottom 25 rows", 30, 100, 3, 29, 5, 24},
      {"a tall console, cursor high up: from the cursor's row down", 50, 80, 0, 4, 4, 0},
      {"60 x 20: the top rows of screen memory are off the console", 20, 60, 0, 19, -5, 24},
  };
  const std::string path = ::testing::TempDir() + "/tq_fake_vcsa";
  for (const VcsaCase& c : cases) {
    const std::vector<uint8_t> bytes = FakeVcsa(c.rows, c.cols, c.x, c.y);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);

    // The screen starts out blue so that cells with no console cell behind them must really be
    // overwritten with 07h blanks to pass.
    ScreenMemory s = Blank(0x17);
    platform::ConsoleScreen found;
    ASSERT_TRUE(platform::ReadConsoleScreen(path, s, found)) << c.what;
    EXPECT_EQ(found.row_offset, c.offset) << c.what;
    EXPECT_EQ(found.cursor_row, c.cursor_row) << c.what;
    EXPECT_EQ(found.cursor_col, c.x) << c.what;
    for (int row = 0; row < 25; ++row) {
      const int console_row = row + c.offset;
      // Steps of 13 sample columns 0 to 78; on the 60-column console 65 and 78 fall outside and
      // must be blank.
      for (int col = 0; col < 80; col += 13) {
        const bool there = console_row >= 0 && console_row < c.rows && col < c.cols;
        const uint8_t ch = s[(row * 80 + col) * 2];
        const uint8_t attr = s[(row * 80 + col) * 2 + 1];
        EXPECT_EQ(ch, there ? 'A' + console_row % 26 : ' ') << c.what << " row " << row;
        EXPECT_EQ(attr, there ? col : 0x07) << c.what << " col " << col;
      }
    }
  }
  // A font that is not the PC's: the characters come from the Unicode read-back.
  {
    const std::vector<uint8_t> bytes = FakeVcsa(25, 80, 0, 0);
    // The read-back holds four bytes for each cell, in the machine's own byte order, and has no
    // header.
    std::vector<uint8_t> unicode(25 * 80 * 4, 0);
    auto set = [&unicode](int row, int col, char32_t code) {
      std::memcpy(&unicode[(row * 80 + col) * 4], &code, 4);
    };
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) set(row, col, U'x');
    }
    set(0, 0, U'\u2554');  // a double frame corner: C9h
    set(0, 1, U'\u00e9');  // e acute: 82h
    set(0, 2, U'\u20ac');  // the euro sign, not in the code page: the font's byte stays
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const std::string unicode_path = path + ".u";
    f = std::fopen(unicode_path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(unicode.data(), 1, unicode.size(), f);
    std::fclose(f);
    ScreenMemory s = Blank(0x17);
    platform::ConsoleScreen found;
    ASSERT_TRUE(platform::ReadConsoleScreen(path, s, found, unicode_path));
    // Even indexes are characters and odd ones attributes, so 0, 2, 4 and 6 are the first four
    // cells of row 0.
    EXPECT_EQ(s[0], 0xC9);
    EXPECT_EQ(s[2], 0x82);
    EXPECT_EQ(s[4], 'A') << "the vcsa byte where the code page lacks the character";
    EXPECT_EQ(s[6], 'x');
    EXPECT_EQ(s[1], 0) << "attributes still from vcsa";
    std::remove(unicode_path.c_str());
  }

  // Not a screen: screen memory stays as it was.
  std::vector<uint8_t> cut = FakeVcsa(25, 80, 0, 0);
  // The header still promises 25 x 80, which takes 4 + 4000 bytes. The data ends early, so parsing
  // must fail before it changes a cell.
  cut.resize(1000);
  ScreenMemory s = Blank(0x17);
  platform::ConsoleScreen found;
  EXPECT_FALSE(platform::ParseConsoleScreen(cut, s, found));
  EXPECT_EQ(s, Blank(0x17));
  EXPECT_FALSE(platform::ReadConsoleScreen(path + ".missing", s, found));
  std::remove(path.c_str());
}

}  // namespace
