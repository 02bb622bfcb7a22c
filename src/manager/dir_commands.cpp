// S and D: the file spec and the current drive and directory.

#include "manager/dir_commands.h"

#include "manager/current_dir.h"
#include "manager/file_manager.h"
#include "platform/dos/dos.h"
#include "screen/console.h"
#include "screen/line_editor.h"

namespace manager {

namespace dos = platform::dos;
using namespace screen;

void ChangeFileSpec() {
  std::string work = FileSpec;
  PromptLine(13, 3, 12, work);
  // The commands act on the listed names in the current directory, so the listing must come
  // from there: a drive or directory part would list one place while they act in another.
  // DOS takes "/" as a separator as well as "\".
  if (work.find_first_of(":\\/") != std::string::npos) {
    ShowMessage(2, 4, "ERROR: File Spec May Not Name a Path");
  } else {
    FileSpec = work.substr(0, 12);
  }
  GotoXY(13, 3);
  Write(FitField(FileSpec, ' ', 12));
}

void ChangeDir() {
  bool error = false;
  do {
    error = false;
    std::string new_dir;
    PromptLine(13, 2, 64, new_dir);
    if (new_dir.empty()) break;
    const uint8_t old_drive = dos::GetCurrentDrive();
    const bool names_drive = new_dir.size() >= 2 && new_dir[1] == ':';
    if (names_drive) {
      char letter = new_dir[0];
      if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
      // 0Eh reports nothing: an invalid letter leaves the current drive as it was.
      (void)dos::SelectDisk(static_cast<uint8_t>(letter - 'A'));
    }
    uint16_t result = dos::kOk;
    if (!(names_drive && new_dir.size() == 2)) result = dos::ChangeDirectory(new_dir);
    if (result == dos::kOk) {
      UpdateCurDir();
    } else {
      // CurDir must keep naming the listed directory: the drive goes back too.
      (void)dos::SelectDisk(old_drive);
      error = true;
      ShowMessage(13, 2, "ERROR: Directory Not Found");
    }
  } while (error);
  GotoXY(13, 2);
  Write(CurDirShown);
}

}  // namespace manager
