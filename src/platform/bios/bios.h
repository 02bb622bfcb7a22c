#pragma once
// BIOS video (INT 10h) and keyboard (INT 16h) services, and the memory the program reaches
// directly (screen memory, the BIOS data area bytes 0040:0049 and 0040:0017).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/bios/bios_data.h"
#include "platform/bios/mouse.h"

namespace platform::bios {

// Text screen memory at offset 0 of the video segment (B000h or B800h).
uint8_t* ScreenMemory();
// 0040:0049, the current video mode.
uint8_t& VideoModeByte();
// 0040:0017, the keyboard shift flags.
uint8_t& KeyboardFlags();

// INT 10h AH=00h: sets a video mode; a text mode clears the screen to blanks in 07h.
void SetVideoMode(uint8_t mode);
// INT 10h AH=01h: CH = start line (bit 5 hides the cursor), CL = end line.
void SetCursorShape(uint8_t start, uint8_t end);
// INT 10h AH=02h, page 0: row and column from 0.
void SetCursorPosition(uint8_t row, uint8_t col);
// INT 10h AH=03h, page 0.
struct CursorInfo {
  uint8_t start, end, row, col;
};
CursorInfo ReadCursor();
// INT 10h AH=06h: scrolls the rectangle (rows and columns from 0, inclusive) up by `lines`,
// filling the freed rows with blanks in `attr`; 0 lines clears the rectangle.
void ScrollUp(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
              uint8_t right);
// INT 10h AH=0Eh with AL=07h: the bell.
void Beep();

// INT 16h AH=00h: waits for a key and takes it: AH = scan code, AL = character.
uint16_t ReadKey();
// INT 16h AH=01h: true when a key waits; `word` gets it without taking it out.
bool KeyWaiting(uint16_t* word = nullptr);
// The text of the paste whose key word (scan code FFh, character 0) was read last; empty
// when there is none. Taken once.
std::string TakePaste();
// The mouse event whose key word (scan code FEh, character 0) was read last; nullopt when there
// is none. Taken once.
std::optional<MouseEvent> TakeMouse();
// INT 16h AH=02h: the shift flags (0040:0017).
uint8_t ShiftFlags();
// The type-ahead buffer as a program reads it in the BIOS data area (0040:001A to 003D), for
// work that must see one key among others typed meanwhile: true when a `word` waits there, and
// the first one is taken out; the keys before and after it stay, in their order. Never waits.
// A machine going down answers Esc.
bool TakeTypedKey(uint16_t word);

// INT 1Ah AH=00h: the timer tick count (18.2065 ticks a second, 1193182 / 65536 Hz). It counts
// from the machine's start and never rolls over at midnight: the program only measures spans.
uint32_t TimerTicks();

}  // namespace platform::bios
