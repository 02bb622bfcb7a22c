/*
 * Sets up keys, console, screen and file services in that order, then opens the File Manager on
 * each F2 until Esc ends the loop.
 */
#include "startup/program.h"

#include "manager/file_manager.h"
#include "manager/file_services.h"
#include "platform/run_time.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/window_stack.h"

namespace startup {

namespace {
screen::KeyCode PopupKey = 0;
}  // namespace

int RunProgram() {
  PopupKey = 0;
  screen::ResetKeys();
  screen::InitConsole();
  screen::InitScreen();
  manager::InitFileServices();

  screen::Write("Press <F2> to pop up File Manager, <Esc> to Exit ");
  do {
    // Built from a character list, because a literal would end at its leading zero byte.
    PopupKey = screen::GetKey(std::string{'\0', '\x1b'}, false);
    if (PopupKey == screen::kc::F2) manager::RunFileManager();
  } while (PopupKey != screen::kc::Esc);

  platform::Terminate(0);
  return platform::ExitCode();
}

}  // namespace startup
