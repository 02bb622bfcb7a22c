#pragma once
// The headless machine the behaviour tests run the program on: a fresh machine for every test,
// keys from a script, checks of screen memory at the moments the program waits for a key.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/host/headless/headless_host.h"
#include "platform/machine.h"

namespace tq_test {

// Thrown through the program when its script runs out, to end the run.
struct ScriptExhausted {};

struct MachineOptions {
  uint8_t video_mode = 3;
  uint32_t heap_size = platform::Heap::kDefaultSize;
  uint64_t list_store_limit = 0;  // bytes; 0: the host's
  platform::dos::Version dos_version{5, 0};
  // Drive C: is a fresh temporary directory, current at start, unless `drive_c` names one.
  std::filesystem::path drive_c;
  // The current directory at start, relative to drive C:'s root.
  std::filesystem::path start_dir;
  std::unique_ptr<platform::Spooler> spooler;
  // The host's file names in a character set of one byte a character (nullopt: UTF-8).
  std::optional<platform::host::UpperHalf> file_name_charset;
  // Changes the DOS configuration last: more drives, the environment, a child's input.
  std::function<void(platform::DosConfig&)> configure_dos;
  std::function<void()> when_first_waiting;
};

// A temporary directory that is removed with everything in it.
class TempDir {
 public:
  // Under `base`, the system's temporary directory unless given.
  explicit TempDir(const std::filesystem::path& base = std::filesystem::temp_directory_path());
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes a file (creating parent directories) and returns its path.
  std::filesystem::path Write(const std::string& relative, const std::string& content = "");

 private:
  std::filesystem::path path_;
};

class HeadlessMachine {
 public:
  explicit HeadlessMachine(MachineOptions options = {});
  ~HeadlessMachine();

  platform::Machine& machine() { return *machine_; }
  platform::HeadlessHost& host() { return *host_; }
  const std::filesystem::path& drive_c() const { return drive_c_; }

  // Script steps.
  HeadlessMachine& Type(std::vector<uint16_t> keys);
  HeadlessMachine& Type(uint16_t key) { return Type(std::vector<uint16_t>{key}); }
  // Each character of `text` as the PC key that gives it.
  HeadlessMachine& TypeText(const std::string& text);
  // A paste of code page 437 text, as the terminal host gives one.
  HeadlessMachine& Paste(std::string text);
  // Mouse events at absolute 1-based screen cells, all waiting at once, as the terminal host
  // gives them (a double click's second press with clicks 2).
  HeadlessMachine& Mouse(std::vector<platform::MouseEvent> events);
  // The left button (or `button`) pressed and let go at (col, row).
  HeadlessMachine& Click(int col, int row,
                         platform::MouseEvent::Button button = platform::MouseEvent::Button::Left);
  // Two clicks of the left button at (col, row) within the double-click time.
  HeadlessMachine& DoubleClick(int col, int row);
  // One notch of the wheel over (col, row).
  HeadlessMachine& Wheel(bool down, int col, int row);
  HeadlessMachine& Check(std::function<void()> check);
  HeadlessMachine& Locks(uint8_t flags);
  // Marks the step just added as one the program must end before: reaching it is a failure,
  // and it is the one kind of step that may be left over.
  HeadlessMachine& AsTripwire();

  // Runs the program from its entry; returns its return code, or -1 when the script ran out.
  // A script with steps left, or typed keys not read, when the program ends fails the test:
  // the checks in those steps never ran.
  int RunProgram();
  // Runs `body` (program routines called directly) with the same script handling; false when
  // the script ran out. The script of such runs is checked when the machine goes away.
  bool Run(const std::function<void()>& body);
  // Fails the test, once, when steps other than tripwires are left or typed keys unread.
  bool ExpectScriptUsedUp();
  bool script_ran_out() const { return ran_out_; }

  // Screen memory, absolute 1-based cells.
  std::string Row(int y) const;  // the 80 characters of row y
  std::string Text(int x, int y, int length) const;
  uint8_t Char(int x, int y) const;
  uint8_t Attr(int x, int y) const;
  std::vector<uint8_t> Screen() const;
  // The cursor, absolute and 1-based, and its shape.
  int CursorX() const;
  int CursorY() const;
  uint16_t CursorShape() const;

 private:
  std::unique_ptr<TempDir> own_drive_;
  std::filesystem::path drive_c_;
  platform::HeadlessHost* host_ = nullptr;
  std::unique_ptr<platform::Machine> machine_;
  platform::ScriptStep* last_step_ = nullptr;  // deque elements stay put as steps are added
  bool ran_out_ = false;
  bool script_checked_ = false;
};

// Fills screen memory with a recognisable pattern, as a DOS screen full of text would be.
void FillScreenPattern(platform::Machine& machine);

}  // namespace tq_test
