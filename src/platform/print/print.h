#pragma once
// The DOS multiplex interrupt INT 2Fh, AH = 01h: the resident PRINT spooler. The calls that can
// fail return the DOS error code that PRINT returns in AX with CF set, 0 when CF is clear.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::print {

inline constexpr int kQueueSlots = 32;
inline constexpr int kSlotBytes = 64;
// The mark of a title whose start is cut to fit its slot: code page 437 AEh, «.
inline constexpr char kCutStartGlyph = '\xAE';

// 0100h: the installation check. Returns false with CF set; `al` is FFh when installed.
bool InstallationCheck(uint8_t& al);
// 0101h: queues the file the ASCIIZ DOS path names, of any length, under that path in upper
// case. The file is opened through DOS (02h, 03h, 05h as DOS gives them) and read whole into
// the job; 08h when the queue already holds 32 files.
uint16_t Submit(std::string_view asciiz_name);
// 0102h: cancels the queued files whose titles, whole or as their slots show them, match the
// ASCIIZ spec (see QueueSpecMatches); 02h when none does.
uint16_t Remove(std::string_view asciiz_spec);
// 0103h: cancels every queued file.
uint16_t CancelAll();
// 0104h: freezes the queue and gives its table (32 slots of 64 bytes), or null with CF set.
// `queued`, where given, gets the number of files in the queue, those past the table's 32
// slots included (0 with CF set): CUPS's queue has no such bound, PRINT's table has. A slot
// holds 63 characters and its zero (see SlotText).
const uint8_t* FreezeQueue(uint32_t* queued = nullptr);
// 0105h: lets printing go on.
void ReleaseQueue();

// A title as its slot shows it: whole up to 63 characters; a longer one cut from its start to
// 63, « in its first cell, so that the file's name stays in view, as on the directory line.
std::string SlotText(std::string_view title);

// PRINT's comparison of a cancel spec with a queued name. A spec holding `*` or `?` has its
// last part widened the way a directory entry holds it (`*.TXT` is `????????.TXT`); then `?`
// takes any one character of the name but a backslash, a `.` in the name makes the spec skip
// its `?`s up to its own `.`, and where the name ends the rest of the spec may hold only `?`
// and `.`. Letters compare without regard to case.
bool QueueSpecMatches(std::string_view spec, std::string_view queued);

}  // namespace platform::print
