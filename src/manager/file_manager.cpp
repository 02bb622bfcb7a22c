#include "manager/file_manager.h"

#include <algorithm>

#include "manager/current_dir.h"
#include "manager/dir_commands.h"
#include "manager/dos_shell.h"
#include "manager/file_list.h"
#include "manager/file_ops.h"
#include "platform/dos/dos.h"
#include "screen/console.h"
#include "screen/line_editor.h"
#include "screen/window_stack.h"
#include "spooler/print_spooler.h"
#include "spooler/spool_control.h"
#include "viewer/view_file.h"

namespace manager {

using namespace screen;

std::string FileSpec = "*.*";
int32_t PageFirst = 1;
int32_t PageLast = 0;
int32_t CurrentPos = 1;
uint8_t CursorCol = 1;
uint8_t CursorRow = 5;
uint8_t CursorX = 4;
KeyCode ManagerKey = 0;

namespace {

constexpr char kCommandBar[] =
    "mArk   Copy   Move   Erase   Rename   View   Print   Spec   Dir   dOs";
struct CommandLetter {
  uint8_t column;
  char letter;
};
constexpr CommandLetter kCommandLetters[] = {{7, 'A'},  {13, 'C'}, {20, 'M'}, {27, 'E'}, {35, 'R'},
                                             {44, 'V'}, {51, 'P'}, {59, 'S'}, {66, 'D'}, {73, 'O'}};
constexpr int kPageSize = 80;
// Row 21, empty in the layout, holds the host name behind an alias: from column 2 to the frame.
constexpr int kHostNameRow = 21;
constexpr size_t kHostNameCells = 77;
// The last cell of a host name cut at the frame: code page 437 AFh, a terminal's », stands
// in for the … the code page lacks.
constexpr char kCutEndGlyph = '\xAF';

// The window cell (x, y) of the full-screen framed window is screen cell (x + 1, y + 1).
void WriteNameDirect(int x, int y, std::string_view name, uint16_t attr) {
  WriteDirect(x + 1, y + 1, static_cast<int>(name.size()), attr, name);
}

std::string_view NameOf(ListRef ref) {
  return Entry(ref)->Name.View();
}

ListRef Step(ListRef ref, int count, bool forward) {
  for (int i = 0; i < count && ref != 0; ++i) ref = forward ? Entry(ref)->Next : Entry(ref)->Prev;
  return ref;
}

// The host name of the file under the cursor when its listed name is an alias of it, so that
// the user sees which file a command will act on; blank for a name that is its own DOS name.
// Written straight into screen memory, glyph for glyph: a host name may hold control codes.
void ShowHostName() {
  std::string text;
  if (FileCount > 0 &&
      platform::dos::GetLongName(NameOf(CurrentEntry), text) != platform::dos::kOk) {
    text.clear();
  }
  if (text.size() > kHostNameCells) {
    text.resize(kHostNameCells - 1);
    text += kCutEndGlyph;
  }
  text.resize(kHostNameCells, ' ');
  WriteNameDirect(2, kHostNameRow, text, static_cast<uint16_t>(Console.TextAttr << 8));
}

// The entry at `position`, or 0; walked to from the nearer end of the list.
ListRef EntryAt(int32_t position) {
  if (ListTail != 0 && position > Entry(ListTail)->Position / 2) {
    ListRef e = ListTail;
    if (Entry(e)->Position < position) return 0;
    while (Entry(e)->Prev != 0 && Entry(Entry(e)->Prev)->Position >= position) e = Entry(e)->Prev;
    return e;
  }
  ListRef e = ListHead;
  while (e != 0 && Entry(e)->Position < position) e = Entry(e)->Next;
  return e;
}

// The cursor lands on the first entry of the page that starts at `first`.
void TurnPage(int32_t first) {
  SetCursor(EntryAt(first));
  DrawPage(PageFirst);
}

void SubmitCurrentFile() {
  // The whole path, of any length: the job is titled by it.
  bool ok = false;
  spooler::SubmitToSpool(WholeFilePath(NameOf(CurrentEntry)), ok);
  if (!ok) ShowMessage(2, 4, "ERROR Submitting File to Spool");
}

void ActOnListKey() {
  FileEntry* current = Entry(CurrentEntry);
  switch (ManagerKey) {
    // Up and Down never turn the page; Left and Right wrap to the row above or below.
    case kc::Up:
      if (CursorRow > 5) SetCursor(Step(CurrentEntry, 5, false));
      break;
    case kc::Down:
      if (current->Position + 5 <= PageLast) SetCursor(Step(CurrentEntry, 5, true));
      break;
    case kc::Left:
      if (current->Position > PageFirst) SetCursor(current->Prev);
      break;
    case kc::Right:
      if (current->Position < PageLast) SetCursor(current->Next);
      break;
    case kc::PgUp:
      if (PageFirst > Entry(ListHead)->Position) TurnPage(PageFirst - kPageSize);
      break;
    case kc::PgDn:
      if (PageLast < Entry(ListTail)->Position) TurnPage(PageFirst + kPageSize);
      break;
    // Home and End reach the first and the last file of a listing of any length, its page
    // drawn.
    case kc::Home:
      SetCursor(ListHead);
      DrawPage(PageFirst);
      break;
    case kc::End:
      SetCursor(ListTail);
      DrawPage(PageFirst);
      break;
    case 'A':
      current->Marked = !current->Marked;
      break;
    case 'E':
      EraseMarked();
      ReloadList();
      break;
    case 'M':
      MoveMarked();
      ReloadList();
      break;
    case 'C':
      CopyMarked();
      ReloadList();
      break;
    case 'R':
      // The file being renamed stays highlighted while the command runs.
      WriteNameDirect(CursorX, CursorRow, NameOf(CurrentEntry), 0x7000);
      RenameCurrent();
      ReloadList();
      break;
    case 'V':
      viewer::ViewFile(NameOf(CurrentEntry));
      break;
    case kc::AltP:
      if (spooler::SpoolerInstalled) SubmitCurrentFile();
      break;
    default:
      break;
  }
}

void ActOnGeneralKey() {
  switch (ManagerKey) {
    case 'S':
      ChangeFileSpec();
      ReloadList();
      break;
    case 'D':
      ChangeDir();
      ReloadList();
      break;
    case 'P':
      if (spooler::SpoolerInstalled) spooler::SpoolControl();
      break;
    case 'O':
      // The shell takes the window down; it comes back over the screen the shell left.
      DosShell();
      OpenManager();
      break;
    case kc::F1:
      ShowHelp();
      break;
    default:
      break;
  }
}

}  // namespace

void SetCursor(ListRef entry) {
  CurrentEntry = entry;
  CurrentPos = entry != 0 ? Entry(entry)->Position : int32_t{1};
  const int32_t offset_in_list = CurrentPos - 1;
  PageFirst = offset_in_list / kPageSize * kPageSize + 1;
  if (entry != 0)
    PageLast = std::min<int32_t>(PageFirst + kPageSize - 1, Entry(ListTail)->Position);
  const int offset = CurrentPos - PageFirst;
  CursorCol = static_cast<uint8_t>(offset % 5 + 1);
  CursorRow = static_cast<uint8_t>(5 + offset / 5);
  CursorX = ColumnX[CursorCol];
}

void DrawPage(int32_t first_pos) {
  ClrScr();
  GotoXY(2, 1);
  WriteNumber(platform::dos::GetFreeSpace(0));
  Write(" Bytes Free");
  GotoXY(2, 2);
  Write("Directory: ");
  Write(CurDirShown);
  GotoXY(2, 3);
  Write("File Spec: ");
  Write(FileSpec);
  GotoXY(6, 22);
  Write(kCommandBar);
  if (FileCount == 0) {
    GotoXY(4, 5);
    Write("No Matching Files");
    return;
  }
  ListRef e = EntryAt(first_pos);
  for (int k = 1; k <= kPageSize && e != 0; ++k, e = Entry(e)->Next) {
    const FileEntry* entry = Entry(e);
    WriteNameDirect(ColumnX[(k - 1) % 5 + 1], 5 + (k - 1) / 5, entry->Name.View(),
                    entry->Marked ? 0x7000 : 0x0700);
  }
}

void ReloadList() {
  GotoXY(2, 4);
  Write("Reading Directory ...");
  LoadFileList(FileSpec, ListHead, ListTail, FileCount);
  SetCursor(ListHead);
  DrawPage(1);
  if (ListingIncomplete) ShowMessage(2, 4, "Not Enough Memory - Listing Incomplete");
}

void OpenManager() {
  PushWindow(ManagerWindow);
  ClrScr();
  UpdateCurDir();
  ReloadList();
}

void ShowHelp() {
  static constexpr const char* kLines[] = {
      " mArk   - Mark files to Copy, Move or Erase",
      " Copy   - Copy marked files",
      " Move   - Move marked files",
      " Erase  - Erase marked files",
      " Rename - Rename current file",
      " View   - View current file",
      " Print  - Use DOS 3.xx print spooler (PRINT",
      "    must be installed before starting TQ)",
      " Alt-P  - Send current file to print spool",
      " Spec   - Change File Spec",
      " Dir    - Change Directories",
      " dOs    - Exit temporarily to DOS",
      " Home   - First file, End - Last file",
      " <Esc>  - EXIT",
  };
  PushWindow(ManagerHelpWindow);
  ClrScr();
  SetCursorVisible(false);
  for (size_t i = 0; i < std::size(kLines); ++i) {
    Write(kLines[i]);
    if (i + 1 < std::size(kLines)) WriteLn();
  }
  GetKey(std::string(1, '\x1b'), false);
  PopWindow();
}

void RunFileManager() {
  FileSpec = "*.*";
  OpenManager();
  const KeySet key_set = std::string(1, '\0') +
                         "\x1b"
                         "ACMERVPSDO";
  for (;;) {
    // Right-aligned in 3 columns, widened to the left for 1000 files or more, so that " Files"
    // always ends where it ends with three digits.
    const int digits = FileCount >= 1000 ? static_cast<int>(std::to_string(FileCount).size()) : 3;
    GotoXY(72 - digits, 1);
    WriteNumber(FileCount, 3);
    Write(" Files");

    HighVideo();
    for (const auto& c : kCommandLetters) {
      if (c.letter == 'P' && !spooler::SpoolerInstalled) continue;
      GotoXY(c.column, 22);
      WriteChar(static_cast<uint8_t>(c.letter));
    }
    LowVideo();

    if (FileCount > 0) WriteNameDirect(CursorX, CursorRow, NameOf(CurrentEntry), 0x7000);
    ShowHostName();
    GotoXY(CursorX, CursorRow);
    SetCursorVisible(true);

    ManagerKey = GetKey(key_set, true);

    if (FileCount > 0 && !Entry(CurrentEntry)->Marked && ManagerKey != kc::F1) {
      GotoXY(CursorX, CursorRow);
      Write(NameOf(CurrentEntry));
      GotoXY(CursorX, CursorRow);
    }
    if (FileCount > 0) ActOnListKey();
    ActOnGeneralKey();
    if (ManagerKey == kc::Esc) break;
  }
  PopWindow();
}

}  // namespace manager
