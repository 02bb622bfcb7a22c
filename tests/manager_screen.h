#pragma once
// What the File Manager's command tests share: fixture files, the window's text and the
// listed names, and a machine with a second drive.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "platform/bios/keyboard.h"

namespace tq_test {

namespace fs = std::filesystem;

inline void Touch(const fs::path& path, const std::string& content = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}
inline std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
inline void MakeReadOnly(const fs::path& path) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}
inline bool IsReadOnly(const fs::path& path) {
  return (fs::status(path).permissions() & fs::perms::owner_write) == fs::perms::none;
}
// The host names in `dir`, sorted.
inline std::vector<std::string> HostNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Window-relative text of the File Manager: window cell (x, y) is screen cell (x+1, y+1).
inline std::string Win(const HeadlessMachine& m, int x, int y, int length) {
  return m.Text(x + 1, y + 1, length);
}
inline uint8_t WinAttr(const HeadlessMachine& m, int x, int y) {
  return m.Attr(x + 1, y + 1);
}
// Row `y` of the window from column 2, blanks at the end taken off.
inline std::string Line(const HeadlessMachine& m, int y) {
  std::string text = Win(m, 2, y, 77);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}
// The names of the page on the screen, in order.
inline std::vector<std::string> Listed(const HeadlessMachine& m) {
  static constexpr int kColumnX[] = {4, 19, 34, 49, 64};
  std::vector<std::string> names;
  for (int row = 5; row <= 20; ++row) {
    for (int col : kColumnX) {
      std::string text = Win(m, col, row, 12);
      text = text.substr(0, text.find(' '));
      if (text.empty() || text == "No") return names;
      names.push_back(text);
    }
  }
  return names;
}

// A machine with drive C: and drive A: on fresh directories; `more` changes the DOS set-up
// further.
struct TwoDrives {
  explicit TwoDrives(MachineOptions options = {},
                     std::function<void(platform::DosConfig&)> more = nullptr)
      : m(With(std::move(options), a.path(), std::move(more))) {}
  static MachineOptions With(MachineOptions options, const fs::path& a,
                             std::function<void(platform::DosConfig&)> more) {
    options.configure_dos = [a, more = std::move(more)](platform::DosConfig& config) {
      config.drives['A'] = a.string();
      if (more) more(config);
    };
    return options;
  }
  fs::path C() const { return m.drive_c(); }
  fs::path A() const { return a.path(); }

  // Marks the listed files at the 1-based `positions` of page 1, then goes back to the first.
  void Mark(const std::vector<int>& positions, int listed) {
    std::vector<uint16_t> keys;
    for (int p = 1; p <= listed; ++p) {
      if (std::find(positions.begin(), positions.end(), p) != positions.end()) {
        keys.push_back(platform::key::ForChar('a'));
      }
      if (p < listed) keys.push_back(platform::key::kRight);
    }
    for (int p = 1; p < listed; ++p) keys.push_back(platform::key::kLeft);
    m.Type(keys);
  }
  // A command letter and a line typed into its field, then Enter.
  void Enter(char command, const std::string& text) {
    m.Type(platform::key::ForChar(static_cast<uint8_t>(command)));
    for (char c : text) m.Type(platform::key::ForChar(static_cast<uint8_t>(c)));
    m.Type(platform::key::kEnter);
  }
  // The message on row 4 of the window, and a key to go on.
  void ExpectMessage(const std::string& text) {
    m.Check([this, text] { EXPECT_EQ(Line(m, 4), text + " -- Press Any Key"); });
    m.Type(platform::key::ForChar('x'));
  }
  // Esc out of the manager and the banner; the program must end normally.
  void Finish() {
    m.Type(platform::key::kEsc).Type(platform::key::kEsc);
    EXPECT_EQ(m.RunProgram(), 0);
  }

  TempDir a;
  HeadlessMachine m;
};

}  // namespace tq_test
