// What the terminal is sent for screen memory: only the cells that changed, code page 437 as
// Unicode, the PC attributes as SGR, the shell's text left alone in line mode.

#include "platform/host/presenter.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/host/cp437.h"

namespace {

using platform::CursorDialect;
using platform::CursorState;
using platform::Presenter;
using platform::ScreenMemory;

ScreenMemory Blank(uint8_t attr = 0x07) {
  ScreenMemory s{};
  for (int i = 0; i < 2000; ++i) {
    s[2 * i] = ' ';
    s[2 * i + 1] = attr;
  }
  return s;
}

void Put(ScreenMemory& s, int row, int col, std::string_view text, uint8_t attr) {
  for (char c : text) {
    s[(row * 80 + col) * 2] = static_cast<uint8_t>(c);
    s[(row * 80 + col) * 2 + 1] = attr;
    ++col;
  }
}

CursorState HiddenCursor() {
  CursorState c;
  c.visible = false;
  return c;
}

// How many times `needle` occurs in `hay`.
int Count(const std::string& hay, std::string_view needle) {
  int n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

TEST(Cp437, GlyphsOfTheControlCodesBoxesAndLetters) {
  struct Glyph {
    uint8_t ch;
    char32_t unicode;
  };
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
  for (int ch = 1; ch < 256; ++ch) {
    const char32_t u = platform::cp437::ToUnicode(static_cast<uint8_t>(ch));
    EXPECT_TRUE(seen.insert(u).second) << "code " << ch << " repeats a glyph";
    if (ch >= 0x80) {
      EXPECT_EQ(platform::cp437::UpperFromUnicode(u), ch) << "code " << ch;
    }
  }
  EXPECT_FALSE(platform::cp437::UpperFromUnicode(U'A').has_value());
  EXPECT_FALSE(platform::cp437::UpperFromUnicode(U'\u20AC').has_value());  // euro
}

TEST(Cp437, Utf8Encoding) {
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

TEST(Presenter, FullScreenDrawsEveryCellOnceThenNothing) {
  Presenter p(true, CursorDialect::Decscusr);
  ScreenMemory s = Blank(0x17);
  Put(s, 0, 0, "\xc9\xcd", 0x17);
  p.BeginFullScreen();
  std::string out;
  p.Frame(s, HiddenCursor(), out);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << "starts from a cleared screen";
  EXPECT_NE(out.find("\xe2\x95\x94\xe2\x95\x90"), std::string::npos) << "box corner and line";
  EXPECT_EQ(Count(out, " "), 1998);
  EXPECT_EQ(Count(out, "\x1b[37;44m"), 1) << "one colour change for one attribute";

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
  EXPECT_EQ(out, "\x1b[11;6H\x1b[97;44mX\x1b[1;1H");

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
  EXPECT_EQ(out, "\x1b[3;1Hab\x1b[3Cc\x1b[Cd");
}

TEST(Presenter, LineModeDrawsOnlyWhatTheProgramWrote) {
  Presenter p(true, CursorDialect::Decscusr);
  ScreenMemory s = Blank(0x07);
  p.SetTerminalSize(25, 80);
  p.BeginLine(s, 0);
  std::string out;
  p.Frame(s, HiddenCursor(), out);
  EXPECT_EQ(out, "\x1b[?25l") << "nothing of the untouched screen is painted";

  Put(s, 9, 0, "Press", 0x17);
  // Blanks written over blanks do not change screen memory and are not sent either.
  Put(s, 9, 5, " ", 0x07);
  out.clear();
  p.Frame(s, HiddenCursor(), out);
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
  EXPECT_EQ(out, "\x1b[24;3H\x1b[0m\x1b[37;40mx\x1b[4 q\x1b[?25h");
}

TEST(Presenter, LineModeOnASmallTerminalShowsTheBottomRowsOnly) {
  Presenter p(true, CursorDialect::Decscusr);
  ScreenMemory s = Blank();
  p.SetTerminalSize(20, 60);
  p.BeginLine(s, -5);  // screen rows 5-24 on terminal rows 0-19
  Put(s, 2, 0, "hidden", 0x07);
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
  for (int col = 0; col < 80; ++col) Put(s, 24, col, " ", 0x07);
  out.clear();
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
    EXPECT_EQ(Count(out, shape.style), 1) << shape.style;
    out.clear();
    p.Frame(s, cursor, out);
    EXPECT_EQ(out, "") << "the style is sent when it changes only";
  }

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
  std::string out;
  p.Frame(s, HiddenCursor(), out);
  EXPECT_EQ(out, "\x1b[1;1H\x1b[0m \x1b[0;7mB\x1b[?25l");
}

}  // namespace
