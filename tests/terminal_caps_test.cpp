// The key strings read from the terminfo entries installed with ncurses: each is the key the
// entry says, whatever the xterm forms would make of it.

#include "platform/host/terminal/terminal_caps.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

using platform::terminal::LoadCapabilities;

TEST(TerminalCaps, TheEntrysKeyStringsAreItsKeys) {
  struct KeyCase {
    const char* term;
    std::string bytes;
    uint16_t word;  // 0: the entry gives the string to no key of the PC's
  };
  const KeyCase cases[] = {
      {"vt52",
       "\x1b"
       "A",
       0x4800},                      // Up, not Alt-A
      {"vt52", "\x1bQ", 0x3C00},     // F2, not Alt-Q
      {"vt52", "\x1b?t", 0x3F00},    // F5
      {"linux", "\x1b[[B", 0x3C00},  // F2
      {"linux", "\x1b[1~", 0x4700},  // Home
      {"xterm-256color", "\x1bOQ", 0x3C00},
      {"xterm-256color", "\x1bOA", 0x4800},
      {"xterm-256color", "\x1b[3~", 0x5300},
      {"xterm-256color", "\x1b[Z", 0x0F00},
      {"xterm-256color", "\x1b[[B", 0},
  };
  const int fd = open("/dev/null", O_RDWR);
  ASSERT_GE(fd, 0);
  for (const KeyCase& c : cases) {
    const platform::terminal::Capabilities caps = LoadCapabilities(c.term, fd);
    ASSERT_TRUE(caps.found) << c.term << " has no terminfo entry here";
    const auto found = caps.keys.find(c.bytes);
    const uint16_t word = found == caps.keys.end() ? 0 : found->second;
    EXPECT_EQ(word, c.word) << c.term << " " << c.bytes.substr(1);
  }
  // Strings without ESC (a Backspace of ^H) are the plain keys'.
  for (const auto& [bytes, word] : LoadCapabilities("vt52", fd).keys) {
    EXPECT_EQ(bytes[0], '\x1b') << std::hex << word;
  }
  close(fd);
}

}  // namespace
