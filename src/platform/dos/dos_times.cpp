// DOS packed dates and times: the date bits 15-9 years since 1980, 8-5 month, 4-0 day; the time
// bits 15-11 hours, 10-5 minutes, 4-0 seconds halved.

#include "platform/dos/dos_disk.h"

namespace platform::dos {

void PackDosDateTime(int64_t seconds, uint16_t& date, uint16_t& time) {
  host::LocalTime t = host::ToLocalTime(seconds);
  // A DOS date runs from 1980 to 2107; anything outside is held at the nearest end.
  if (t.year < 1980) t = {1980, 1, 1, 0, 0, 0};
  if (t.year > 2107) t = {2107, 12, 31, 23, 59, 58};
  date = static_cast<uint16_t>(((t.year - 1980) << 9) | (t.month << 5) | t.day);
  time = static_cast<uint16_t>((t.hour << 11) | (t.minute << 5) | (t.second / 2));
}

int64_t UnpackDosDateTime(uint16_t date, uint16_t time) {
  const host::LocalTime t{1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F,
                          time >> 11,         (time >> 5) & 0x3F, (time & 0x1F) * 2};
  return host::FromLocalTime(t);
}

}  // namespace platform::dos
