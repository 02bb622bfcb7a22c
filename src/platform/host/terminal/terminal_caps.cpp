#include "platform/host/terminal/terminal_caps.h"

// term.h defines macros named after every capability (lines, columns, ...); it stays here.
#include <curses.h>
#include <term.h>

namespace platform::terminal {

namespace {

// A string capability of the entry read, by its terminfo variable: these index the entry
// directly, where tigetstr looks the name up among all of them (tens of microseconds for the
// dozen here, at every start).
std::string StringCap(const char* value) {
  // Absent is null, cancelled in the entry is (char*)-1.
  // NOLINTNEXTLINE(performance-no-int-to-ptr): terminfo's own marker value
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  // Padding ($<5>, $<3/>) is for the delays of real serial terminals; it is not sent.
  std::string text;
  for (const char* p = value; *p; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end && *end != '>') ++end;
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    text += *p;
  }
  return text;
}

}  // namespace

Capabilities LoadCapabilities(const char* term, int fd) {
  Capabilities caps;
  int error = 0;
  if (setupterm(term, fd, &error) != OK) return caps;
  caps.found = true;
  caps.colors = max_colors;
  if (caps.colors < 0) caps.colors = -1;
  caps.smcup = StringCap(enter_ca_mode);
  caps.rmcup = StringCap(exit_ca_mode);
  caps.cnorm = StringCap(cursor_normal);
  caps.sgr0 = StringCap(exit_attribute_mode);
  caps.smkx = StringCap(keypad_xmit);
  caps.rmkx = StringCap(keypad_local);
  caps.smacs = StringCap(enter_alt_charset_mode);
  caps.rmacs = StringCap(exit_alt_charset_mode);
  caps.acsc = StringCap(acs_chars);
  caps.ech = !StringCap(erase_chars).empty();
  caps.el = !StringCap(clr_eol).empty();
  caps.bce = back_color_erase > 0;
  // The entry is read; nothing of it stays behind.
  TERMINAL* entry = set_curterm(nullptr);
  if (entry) del_curterm(entry);
  return caps;
}

}  // namespace platform::terminal
