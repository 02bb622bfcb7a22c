#include "platform/host/terminal/terminal_caps.h"

// term.h defines macros named after every capability (lines, columns, ...); it stays here.
#include <curses.h>
#include <term.h>

namespace platform::terminal {

namespace {

std::string StringCap(const char* name) {
  char* value = tigetstr(name);
  // tigetstr gives (char*)-1 for a name that is not a string capability and null when absent.
  // NOLINTNEXTLINE(performance-no-int-to-ptr): terminfo's own marker value
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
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
  caps.colors = tigetnum("colors");
  if (caps.colors < 0) caps.colors = -1;
  caps.smcup = StringCap("smcup");
  caps.rmcup = StringCap("rmcup");
  caps.cnorm = StringCap("cnorm");
  caps.sgr0 = StringCap("sgr0");
  caps.smkx = StringCap("smkx");
  caps.rmkx = StringCap("rmkx");
  caps.smacs = StringCap("smacs");
  caps.rmacs = StringCap("rmacs");
  caps.acsc = StringCap("acsc");
  caps.ech = !StringCap("ech").empty();
  caps.el = !StringCap("el").empty();
  caps.bce = tigetflag("bce") > 0;
  // The entry is read; nothing of it stays behind.
  TERMINAL* entry = set_curterm(nullptr);
  if (entry) del_curterm(entry);
  return caps;
}

}  // namespace platform::terminal
