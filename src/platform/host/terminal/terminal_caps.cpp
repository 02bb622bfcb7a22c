#include "platform/host/terminal/terminal_caps.h"

// term.h defines macros named after every capability (lines, columns, ...); it stays here.
#include <curses.h>
#include <term.h>

#include "platform/bios/keyboard.h"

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
  caps.enacs = StringCap(ena_acs);
  caps.smacs = StringCap(enter_alt_charset_mode);
  caps.rmacs = StringCap(exit_alt_charset_mode);
  caps.acsc = StringCap(acs_chars);
  caps.ech = !StringCap(erase_chars).empty();
  caps.el = !StringCap(clr_eol).empty();
  caps.bce = back_color_erase > 0;
  // The keys the PC has, by their terminfo variables (kcuu1 the up arrow, kf1 F1, kcbt back
  // tab, kent the keypad's Enter, ka1 to kc3 its corners).
  const struct {
    const char* value;
    uint16_t word;
  } key_caps[] = {
      {key_up, key::kUp},       {key_down, key::kDown},  {key_left, key::kLeft},
      {key_right, key::kRight}, {key_home, key::kHome},  {key_end, key::kEnd},
      {key_ppage, key::kPgUp},  {key_npage, key::kPgDn}, {key_ic, key::kIns},
      {key_dc, key::kDel},      {key_f1, key::F(1)},     {key_f2, key::F(2)},
      {key_f3, key::F(3)},      {key_f4, key::F(4)},     {key_f5, key::F(5)},
      {key_f6, key::F(6)},      {key_f7, key::F(7)},     {key_f8, key::F(8)},
      {key_f9, key::F(9)},      {key_f10, key::F(10)},   {key_f11, 0x8500},
      {key_f12, 0x8600},        {key_btab, 0x0F00},      {key_enter, key::kEnter},
      {key_a1, key::kHome},     {key_a3, key::kPgUp},    {key_c1, key::kEnd},
      {key_c3, key::kPgDn},
  };
  for (const auto& cap : key_caps) {
    std::string text = StringCap(cap.value);
    if (text.size() < 2 || text[0] != '\x1b') continue;
    caps.keys.emplace(std::move(text), cap.word);  // the first keeps a string given twice
  }
  // The entry is read; nothing of it stays behind.
  TERMINAL* entry = set_curterm(nullptr);
  if (entry) del_curterm(entry);
  return caps;
}

}  // namespace platform::terminal
