#pragma once
// The DOS multiplex interrupt INT 2Fh, AH = 01h: the resident PRINT spooler.

#include <cstdint>
#include <string_view>

namespace platform::print {

inline constexpr int kQueueSlots = 32;
inline constexpr int kSlotBytes = 64;

// 0100h: the installation check. Returns false with CF set; `al` is FFh when installed.
bool InstallationCheck(uint8_t& al);
// 0101h: submits the ASCIIZ file name. True when CF is clear.
bool Submit(std::string_view asciiz_name);
// 0102h: removes the queued files that match the ASCIIZ wildcard spec.
bool Remove(std::string_view asciiz_spec);
// 0103h: cancels every queued file.
bool CancelAll();
// 0104h: freezes the queue and gives its table (32 slots of 64 bytes), or null with CF set.
const uint8_t* FreezeQueue();
// 0105h: lets printing go on.
void ReleaseQueue();

}  // namespace platform::print
