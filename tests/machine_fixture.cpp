/*
 * Puts a program on a simulated machine whose drive C: is a host directory, and feeds it a script
 * of keys, pastes, mouse events and checks. A test queues steps with the host, then runs program
 * code, which takes them as it waits for input. A wait with no step left throws ScriptExhausted
 * through the program, and Run turns that into a false result. Leftover steps and unread keys are
 * reported once, after RunProgram or in the destructor. The screen readers look straight into the
 * machine's memory, two bytes a cell.
 */
#include "machine_fixture.h"

#include <fstream>
#include <random>

#include "platform/bios/bios.h"
#include "startup/program.h"

namespace tq_test {

namespace fs = std::filesystem;

TempDir::TempDir(const fs::path& base) {
  std::random_device rd;
  for (;;) {
    path_ = base / ("tq-test-" + std::to_string(rd()));
    std::error_code ec;
    // create_directory returns false for a name that is already there, so the loop ends only on a
    // directory this call made, and two tests cannot share one.
    if (fs::create_directory(path_, ec)) break;
  }
}

TempDir::~TempDir() {
  // The error_code overloads keep file system errors from throwing out of a destructor.
  std::error_code ec;
  // Give back write permission first, so read-only test files do not stay behind.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // The iterator enters a directory only on the next increment, so a directory gets its owner
    // rights back before it is read.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

fs::path TempDir::Write(const std::string& relative, const std::string& content) {
  // `relative` must not be an absolute path: operator/ would then drop path_ and the file would
  // land outside the temporary directory.
  fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  // The stream is a temporary, closed at the end of this statement, so the file is complete when
  // its path is returned.
  std::ofstream(p, std::ios::binary) << content;
  return p;
}

HeadlessMachine::HeadlessMachine(MachineOptions options) {
  if (options.drive_c.empty()) {
    // own_drive_ is declared before machine_, so the directory is removed only after the machine
    // is destroyed.
    own_drive_ = std::make_unique<TempDir>();
    drive_c_ = own_drive_->path();
  } else {
    drive_c_ = options.drive_c;
  }
  platform::MachineConfig config;
  config.heap_size = options.heap_size;
  config.list_store_limit = options.list_store_limit;
  config.video_mode = options.video_mode;
  config.dos.drives = {{'C', drive_c_.string()}};
  config.dos.current_drive = 'C';
  // An empty start_dir leaves a slash at the end ("/tmp/x" becomes "/tmp/x/"), which is taken off
  // below; the size test keeps a lone "/" whole.
  config.dos.current_host_dir = (drive_c_ / options.start_dir).lexically_normal().string();
  if (config.dos.current_host_dir.size() > 1 && config.dos.current_host_dir.back() == '/') {
    config.dos.current_host_dir.pop_back();
  }
  config.dos.version = options.dos_version;
  if (options.configure_dos) options.configure_dos(config.dos);
  config.spooler = std::move(options.spooler);
  config.when_first_waiting = std::move(options.when_first_waiting);
  auto host = std::make_unique<platform::HeadlessHost>();
  // The machine takes ownership of the host below, so this plain pointer is good only as long as
  // machine_ lives.
  host_ = host.get();
  host_->file_name_charset = options.file_name_charset;
  // Only Run catches this, so program code that may wait for a key has to be called through Run or
  // RunProgram.
  host_->on_exhausted = [] { throw ScriptExhausted{}; };
  host_->on_tripwire = [] {
    ADD_FAILURE() << "the program reached a step it should have ended before";
  };
  machine_ = std::make_unique<platform::Machine>(std::move(host), std::move(config));
  platform::InstallMachine(machine_.get());
}

HeadlessMachine::~HeadlessMachine() {
  // Routines run one by one share the script, so theirs is checked once the test is done with
  // the machine. A test already stopped by a fatal failure is told nothing more.
  if (!::testing::Test::HasFatalFailure()) ExpectScriptUsedUp();
  // Runs before the members are destroyed, so the installed pointer is cleared while the machine
  // still exists.
  platform::InstallMachine(nullptr);
}

HeadlessMachine& HeadlessMachine::Type(std::vector<uint16_t> keys) {
  platform::ScriptStep step;
  step.kind = platform::ScriptStep::Kind::Keys;
  step.keys = std::move(keys);
  // One call makes one step, whatever the number of keys: three keys in one vector are typed ahead
  // together, three chained calls are three steps.
  last_step_ = &host_->Add(std::move(step));
  return *this;
}

HeadlessMachine& HeadlessMachine::TypeText(const std::string& text) {
  // A step for each character, so AsTripwire after "ab" marks only the "b". The cast keeps
  // characters from 80h up from turning negative.
  for (char c : text) Type(platform::key::ForChar(static_cast<uint8_t>(c)));
  return *this;
}

HeadlessMachine& HeadlessMachine::Paste(std::string text) {
  platform::ScriptStep step;
  step.kind = platform::ScriptStep::Kind::Paste;
  step.paste = std::move(text);
  last_step_ = &host_->Add(std::move(step));
  return *this;
}

HeadlessMachine& HeadlessMachine::Mouse(std::vector<platform::MouseEvent> events) {
  platform::ScriptStep step;
  step.kind = platform::ScriptStep::Kind::Mouse;
  step.mice = std::move(events);
  last_step_ = &host_->Add(std::move(step));
  return *this;
}

namespace {
platform::MouseEvent MouseAt(int col, int row, platform::MouseEvent::Button button,
                             platform::MouseEvent::Action action, int clicks = 1) {
  platform::MouseEvent event;
  event.button = button;
  event.action = action;
  event.col = static_cast<uint8_t>(col);
  event.row = static_cast<uint8_t>(row);
  event.clicks = static_cast<uint8_t>(clicks);
  return event;
}
}  // namespace

HeadlessMachine& HeadlessMachine::Click(int col, int row, platform::MouseEvent::Button button) {
  using Action = platform::MouseEvent::Action;
  return Mouse(
      {MouseAt(col, row, button, Action::Press), MouseAt(col, row, button, Action::Release)});
}

HeadlessMachine& HeadlessMachine::DoubleClick(int col, int row) {
  using Action = platform::MouseEvent::Action;
  constexpr auto kLeft = platform::MouseEvent::Button::Left;
  return Mouse({MouseAt(col, row, kLeft, Action::Press), MouseAt(col, row, kLeft, Action::Release),
                MouseAt(col, row, kLeft, Action::Press, 2),
                MouseAt(col, row, kLeft, Action::Release)});
}

HeadlessMachine& HeadlessMachine::Wheel(bool down, int col, int row) {
  using Button = platform::MouseEvent::Button;
  return Mouse({MouseAt(col, row, down ? Button::WheelDown : Button::WheelUp,
                        platform::MouseEvent::Action::Press)});
}

HeadlessMachine& HeadlessMachine::Check(std::function<void()> check) {
  platform::ScriptStep step;
  step.kind = platform::ScriptStep::Kind::Check;
  step.check = std::move(check);
  last_step_ = &host_->Add(std::move(step));
  return *this;
}

HeadlessMachine& HeadlessMachine::Locks(uint8_t flags) {
  platform::ScriptStep step;
  step.kind = platform::ScriptStep::Kind::Locks;
  step.locks = flags;
  last_step_ = &host_->Add(std::move(step));
  return *this;
}

HeadlessMachine& HeadlessMachine::AsTripwire() {
  if (last_step_ == nullptr) {
    ADD_FAILURE() << "AsTripwire with no step before it";
  } else {
    last_step_->tripwire = true;
  }
  return *this;
}

bool HeadlessMachine::Run(const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const ScriptExhausted&) {
    // Stays set for the rest of the machine's life, even if a later run finds enough steps.
    ran_out_ = true;
    return false;
  }
}

bool HeadlessMachine::ExpectScriptUsedUp() {
  // A second call answers true even when the first one failed, so RunProgram and the destructor do
  // not report the same leftovers twice.
  if (script_checked_) return true;
  script_checked_ = true;
  bool used_up = true;
  if (const size_t left = host_->StepsLeft(); left > 0) {
    ADD_FAILURE() << "the program ended with " << left
                  << " step(s) of its script not reached: their keys and checks never ran";
    used_up = false;
  }
  if (const size_t unread = machine_->key_buffer.size(); unread > 0) {
    ADD_FAILURE() << "the program ended with " << unread << " typed key(s) not read";
    used_up = false;
  }
  return used_up;
}

int HeadlessMachine::RunProgram() {
  int code = -1;
  if (!Run([&] { code = startup::RunProgram(); })) {
    ADD_FAILURE() << "the key script ran out while the program still waited for a key";
    return -1;
  }
  ExpectScriptUsedUp();
  return code;
}

std::string HeadlessMachine::Row(int y) const {
  return Text(1, y, 80);
}

std::string HeadlessMachine::Text(int x, int y, int length) const {
  std::string s;
  for (int i = 0; i < length; ++i) {
    // Cells are 1-based: (1, 2) gives (80 + 0) * 2 = byte 160. A length that passes column 80 goes
    // on into the next row, and one that passes the end of the screen gives a shorter string.
    const int offset = ((y - 1) * 80 + (x - 1) + i) * 2;
    if (offset >= platform::kScreenBytes) break;
    s += static_cast<char>(machine_->screen[offset]);
  }
  return s;
}

uint8_t HeadlessMachine::Char(int x, int y) const {
  // There is no range check here as in Text, so the cell must be on the screen.
  return machine_->screen[((y - 1) * 80 + (x - 1)) * 2];
}

uint8_t HeadlessMachine::Attr(int x, int y) const {
  return machine_->screen[((y - 1) * 80 + (x - 1)) * 2 + 1];
}

std::vector<uint8_t> HeadlessMachine::Screen() const {
  return {machine_->screen.begin(), machine_->screen.end()};
}

int HeadlessMachine::CursorX() const {
  return machine_->bios.cursor_col + 1;
}
int HeadlessMachine::CursorY() const {
  return machine_->bios.cursor_row + 1;
}
uint16_t HeadlessMachine::CursorShape() const {
  // The start line is the high byte: start 6 and end 7 give 0607h.
  return static_cast<uint16_t>(machine_->bios.cursor_start << 8 | machine_->bios.cursor_end);
}

void FillScreenPattern(platform::Machine& machine) {
  for (int i = 0; i < platform::kScreenBytes; i += 2) {
    // Characters repeat after 26 cells and attributes after 126, so cell 26 is 'A' again but with
    // attribute 1Bh instead of 01h; a row moved by mistake shows up.
    machine.screen[i] = static_cast<uint8_t>('A' + (i / 2) % 26);
    machine.screen[i + 1] = static_cast<uint8_t>(0x01 + (i / 2) % 0x7E);
  }
}

}  // namespace tq_test
