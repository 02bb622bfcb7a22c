/*
 * Writes text straight into screen memory inside a window and keeps the cursor in the BIOS.
 * Console holds the window edges, the attribute and a held scan code, but no cursor position: each
 * routine that needs it reads it back from the BIOS. Window edges are 0-based, while callers count
 * from 1 within the window. InitConsole comes first, as it takes the starting attribute from the
 * screen.
 */
#include "screen/console.h"

#include <string>

#include "platform/bios/bios.h"

namespace screen {

ConsoleState Console;

namespace {

void SyncCursor(int abs_x, int abs_y) {
  platform::bios::SetCursorPosition(static_cast<uint8_t>(abs_y), static_cast<uint8_t>(abs_x));
}

void ScrollWindow() {
  platform::bios::ScrollUp(1, Console.TextAttr, Console.WindMinY, Console.WindMinX,
                           Console.WindMaxY, Console.WindMaxX);
}

}  // namespace

void InitConsole() {
  Console = ConsoleState{};
  uint8_t& mode = platform::bios::VideoModeByte();
  // Modes 0 to 3 and 7 are kept. The switch precedes the reads below, which take screen memory as
  // 80-column text cells.
  if (mode != 7 && mode > 3) platform::bios::SetVideoMode(3);
  const auto cursor = platform::bios::ReadCursor();
  const uint8_t* screen = platform::bios::ScreenMemory();
  // A cell is a character byte and then its attribute: row 2, column 5 has its attribute at (2 *
  // 80 + 5) * 2 + 1 = 331.
  Console.TextAttr = screen[(cursor.row * 80 + cursor.col) * 2 + 1];
}

void Window(int x1, int y1, int x2, int y2) {
  // A bad rectangle leaves the old window and the cursor as they were.
  if (x1 < 1 || y1 < 1 || x2 > 80 || y2 > 25 || x1 > x2 || y1 > y2) return;
  Console.WindMinX = static_cast<uint8_t>(x1 - 1);
  Console.WindMinY = static_cast<uint8_t>(y1 - 1);
  Console.WindMaxX = static_cast<uint8_t>(x2 - 1);
  Console.WindMaxY = static_cast<uint8_t>(y2 - 1);
  GotoXY(1, 1);
}

void GotoXY(int x, int y) {
  const int abs_x = Console.WindMinX + x - 1;
  const int abs_y = Console.WindMinY + y - 1;
  if (x < 1 || y < 1 || abs_x > Console.WindMaxX || abs_y > Console.WindMaxY) return;
  SyncCursor(abs_x, abs_y);
}

int WhereX() {
  return platform::bios::ReadCursor().col - Console.WindMinX + 1;
}
int WhereY() {
  return platform::bios::ReadCursor().row - Console.WindMinY + 1;
}

void TextColor(uint8_t colour) {
  // Bits 4 to 6, the background, stay; bit 7 and the foreground come from colour. Colour 8Eh on
  // attribute 17h gives 9Eh.
  Console.TextAttr = static_cast<uint8_t>((Console.TextAttr & 0x70) | (colour & 0x8F));
}
void TextBackground(uint8_t colour) {
  // Bit 7 and the foreground stay: background 4 on attribute 07h gives 47h.
  Console.TextAttr = static_cast<uint8_t>((Console.TextAttr & 0x8F) | ((colour & 0x07) << 4));
}
void HighVideo() {
  Console.TextAttr |= 0x08;
}
void LowVideo() {
  Console.TextAttr &= 0xF7;
}

void WriteChar(uint8_t ch) {
  const auto cursor = platform::bios::ReadCursor();
  int x = cursor.col;
  int y = cursor.row;
  switch (ch) {
    case 7:
      platform::bios::Beep();
      return;
    case 8:
      if (x > Console.WindMinX) --x;
      break;
    case 10:
      ++y;
      break;
    case 13:
      x = Console.WindMinX;
      break;
    default: {
      uint8_t* cell = platform::bios::ScreenMemory() + (y * 80 + x) * 2;
      cell[0] = ch;
      cell[1] = Console.TextAttr;
      // The wrap happens as soon as the last column is filled, so a character in the window's
      // bottom right cell scrolls the window at once.
      if (++x > Console.WindMaxX) {
        x = Console.WindMinX;
        ++y;
      }
      break;
    }
  }
  if (y > Console.WindMaxY) {
    ScrollWindow();
    y = Console.WindMaxY;
  }
  SyncCursor(x, y);
}

void Write(std::string_view text) {
  for (char c : text) WriteChar(static_cast<uint8_t>(c));
}

void WriteLn(std::string_view text) {
  Write(text);
  WriteChar(13);
  WriteChar(10);
}

void WriteNumber(int64_t value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), ' ');
  Write(digits);
}

void ClrScr() {
  // A count of 0 makes the BIOS blank the whole rectangle instead of moving it.
  platform::bios::ScrollUp(0, Console.TextAttr, Console.WindMinY, Console.WindMinX,
                           Console.WindMaxY, Console.WindMaxX);
  GotoXY(1, 1);
}

void ClrEol() {
  const auto cursor = platform::bios::ReadCursor();
  uint8_t* screen = platform::bios::ScreenMemory();
  for (int x = cursor.col; x <= Console.WindMaxX; ++x) {
    screen[(cursor.row * 80 + x) * 2] = ' ';
    screen[(cursor.row * 80 + x) * 2 + 1] = Console.TextAttr;
  }
}

bool KeyPressed() {
  return Console.ScanHeld || platform::bios::KeyWaiting();
}

uint8_t ReadKey() {
  if (Console.ScanHeld) {
    Console.ScanHeld = false;
    return Console.HeldScan;
  }
  const uint16_t word = platform::bios::ReadKey();
  const uint8_t ch = word & 0xFF;
  const uint8_t scan = word >> 8;
  // This test precedes the one for a zero character, which word 0 would also pass, leaving a scan
  // code of 0 held.
  if (word == 0) return 3;  // Ctrl-Break
  // The up arrow, word 4800h, gives 0 now and 48h on the next call, which reads nothing from the
  // BIOS.
  if (ch == 0) {
    Console.HeldScan = scan;
    Console.ScanHeld = true;
  }
  return ch;
}

}  // namespace screen
