#pragma once
// The console text layer: a text window on the 80 x 25 screen, a cursor inside it, a current
// text attribute, text output with wrap and scroll, clearing, and the one-byte key read.

#include <cstdint>
#include <string_view>

namespace screen {

struct ConsoleState {
  // The text window, absolute and 0-based, inclusive.
  uint8_t WindMinX = 0, WindMinY = 0, WindMaxX = 79, WindMaxY = 24;
  uint8_t TextAttr = 0x07;
  bool CheckBreak = true;  // turned off at start-up, so Ctrl-Break arrives as a key
  bool CheckSnow = false;  // wait for the retrace before storing into screen memory
  uint8_t HeldScan = 0;    // the scan code of an extended key whose 0 has been read
  bool ScanHeld = false;
};

extern ConsoleState Console;

// Start-up: a graphics mode becomes 80 x 25 colour text (mode 3); the attribute under the
// cursor becomes the current attribute; the whole screen is the text window.
void InitConsole();

// Absolute corners, 1-based; the cursor goes to the window's top-left cell.
void Window(int x1, int y1, int x2, int y2);
// Column and row within the text window, from 1; a position outside it is ignored.
void GotoXY(int x, int y);
int WhereX();
int WhereY();

void TextColor(uint8_t colour);
void TextBackground(uint8_t colour);
void HighVideo();  // sets bit 3 of the current attribute
void LowVideo();   // clears it

// Writes at the cursor in the current attribute; wraps at the right edge and scrolls the
// window past its bottom row. 07h beeps, 08h moves left (not past the edge), 0Ah moves down,
// 0Dh goes to the left edge; every other byte is a glyph.
void Write(std::string_view text);
void WriteChar(uint8_t ch);
// Characters 13 and 10.
void WriteLn(std::string_view text = {});
// A signed decimal number right-aligned in `width` columns, wider when it needs more digits.
void WriteNumber(int64_t value, int width = 0);

// Blanks in the current attribute; the cursor to (1, 1).
void ClrScr();
// From the cursor to the window's right edge; the cursor stays.
void ClrEol();

// True when a key waits in the BIOS buffer or the scan code of an extended key is held.
bool KeyPressed();
// An ordinary key as its character; an extended key as 0, then its scan code; Ctrl-Break as 3.
uint8_t ReadKey();

}  // namespace screen
