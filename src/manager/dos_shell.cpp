// The dOs command.

#include "manager/dos_shell.h"

#include "manager/file_list.h"
#include "platform/dos/dos.h"
#include "screen/console.h"
#include "screen/window_stack.h"

namespace manager {

void DosShell() {
  screen::PopWindow();
  // The interpreter runs in the memory DOS kept; the list goes back to the program's pool.
  while (ListHead != 0) RemoveEntry(ListHead, ListTail, Entry(ListHead)->Name.View());
  screen::WriteLn();
  screen::Write("Type EXIT to return to File Manager...");
  const std::string comspec = GetEnvVar("COMSPEC");
  // An empty tail; the result is not looked at: a COMSPEC that is missing or names nothing
  // runnable simply returns at once.
  (void)platform::dos::Exec(comspec, "");
}

}  // namespace manager
