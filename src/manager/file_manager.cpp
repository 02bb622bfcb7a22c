#include "manager/file_manager.h"

#include "screen/console.h"
#include "screen/keys.h"
#include "screen/window_stack.h"

namespace manager {

void RunFileManager() {
  // FIXME: the listing and its commands; for now the window opens empty and Esc closes it.
  screen::PushWindow(screen::ManagerWindow);
  screen::ClrScr();
  while (screen::GetKey(std::string(1, '\x1b'), false) != screen::kc::Esc) {
  }
  screen::PopWindow();
}

}  // namespace manager
