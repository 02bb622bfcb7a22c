/*
 * Puts a recording wrapper around the headless machine's host, so a refresh or key poll made while
 * the viewer is busy passes through the test's callbacks before it reaches the real host. View
 * runs the queued script over a freshly opened manager window, so files and script steps must be
 * added before it. The remaining functions build numbered text and the padded rows expected on
 * screen.
 */
#include "viewer_machine.h"

#include <cctype>
#include <cstdio>
#include <fstream>

#include "screen/console.h"
#include "screen/keys.h"
#include "screen/window_stack.h"
#include "viewer/view_file.h"

namespace tq_test {

void WatchingHost::PollKeys(platform::Machine& m, bool idle) {
  if (!idle && on_busy_poll) on_busy_poll();
  inner_->PollKeys(m, idle);
}

void WatchingHost::Refresh(platform::Machine& m, bool now) {
  if (!now) {
    Frame frame;
    for (int x = 0; x < 80; ++x) {
      // Screen cells are two bytes, character first; row 25 starts at cell 1920, byte 3840.
      frame.top += static_cast<char>(m.screen[x * 2]);
      frame.status += static_cast<char>(m.screen[(24 * 80 + x) * 2]);
    }
    if (frames.empty() || frames.back().top != frame.top || frames.back().status != frame.status) {
      frames.push_back(std::move(frame));
    }
    // Runs even when the frame equals the last one and was not recorded.
    if (on_frame) on_frame();
  }
  inner_->Refresh(m, now);
}

ViewerMachine::ViewerMachine(MachineOptions options) : m_(std::move(options)) {
  auto& slot = m_.machine().host;
  auto watch = std::make_unique<WatchingHost>(std::move(slot));
  // The plain pointer is taken before ownership moves back into the machine's slot.
  watch_ = watch.get();
  slot = std::move(watch);
}

void ViewerMachine::File(const std::string& name, const std::string& content) {
  std::ofstream(m_.drive_c() / name, std::ios::binary) << content;
}

bool ViewerMachine::View(const std::string& name) {
  return m_.Run([&] {
    OpenManagerWindow();
    viewer::ViewFile(name);
  });
}

std::string ViewerMachine::Status() const {
  std::string s = m_.Text(1, 25, 53);
  // On a blank row npos + 1 wraps to 0, giving an empty string.
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

void OpenManagerWindow() {
  screen::ResetKeys();
  screen::InitConsole();
  screen::InitScreen();
  screen::PushWindow(screen::ManagerWindow);
}

std::string NumberedLine(int n, int width) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "L%05d", n);
  std::string line = digits;
  if (static_cast<int>(line.size()) < width) line.append(width - line.size(), '.');
  return line;
}

std::string NumberedLines(int count, int width) {
  std::string text;
  for (int n = 1; n <= count; ++n) text += NumberedLine(n, width) + "\r\n";
  return text;
}

std::string Padded(const std::string& text) {
  // Cutting first keeps 80 - size from wrapping below zero.
  std::string s = text.substr(0, 80);
  s.append(80 - s.size(), ' ');
  return s;
}

std::string NameOfCase(const char* name) {
  std::string s;
  for (const char* c = name; *c; ++c) {
    s += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  }
  return s;
}

}  // namespace tq_test
