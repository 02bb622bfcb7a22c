#include "manager/file_manager.h"

#include <algorithm>
#include <optional>

#include "manager/current_dir.h"
#include "manager/dir_commands.h"
#include "manager/dos_shell.h"
#include "manager/file_list.h"
#include "manager/file_ops.h"
#include "platform/dos/dos.h"
#include "screen/command_table.h"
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

// The commands, each a row: its keys, what it does, its word on the bar and its help.
void CursorUp() {
  // Up and Down never turn the page; Left and Right wrap to the row above or below.
  if (CursorRow > 5) SetCursor(Step(CurrentEntry, 5, false));
}
void CursorDown() {
  if (Entry(CurrentEntry)->Position + 5 <= PageLast) SetCursor(Step(CurrentEntry, 5, true));
}
void CursorLeft() {
  if (Entry(CurrentEntry)->Position > PageFirst) SetCursor(Entry(CurrentEntry)->Prev);
}
void CursorRight() {
  if (Entry(CurrentEntry)->Position < PageLast) SetCursor(Entry(CurrentEntry)->Next);
}
void PageUp() {
  if (PageFirst > Entry(ListHead)->Position) TurnPage(PageFirst - kPageSize);
}
void PageDown() {
  if (PageLast < Entry(ListTail)->Position) TurnPage(PageFirst + kPageSize);
}
// Home and End reach the first and the last file of a listing of any length, its page drawn.
void FirstFile() {
  SetCursor(ListHead);
  DrawPage(PageFirst);
}
void LastFile() {
  SetCursor(ListTail);
  DrawPage(PageFirst);
}
void MarkCurrent() {
  Entry(CurrentEntry)->Marked = !Entry(CurrentEntry)->Marked;
}
void EraseCommand() {
  EraseMarked();
  ReloadList();
}
void MoveCommand() {
  MoveMarked();
  ReloadList();
}
void CopyCommand() {
  CopyMarked();
  ReloadList();
}
void RenameCommand() {
  // The file being renamed stays highlighted while the command runs.
  WriteNameDirect(CursorX, CursorRow, NameOf(CurrentEntry), 0x7000);
  RenameCurrent();
  ReloadList();
}
void ViewCommand() {
  viewer::ViewFile(NameOf(CurrentEntry));
}
void SpecCommand() {
  ChangeFileSpec();
  ReloadList();
}
void DirCommand() {
  ChangeDir();
  ReloadList();
}
void DosCommand() {
  // The shell takes the window down; it comes back over the screen the shell left.
  DosShell();
  OpenManager();
}

// The bar's words stand three blanks apart from window column 6 of row 22; the help panel
// lists the commands in the same order.
constexpr int kBarX = 6;
constexpr int kBarY = 22;
constexpr int kBarGap = 3;
constexpr Command kCommands[] = {
    {.action = MarkCurrent,
     .word = "mArk",
     .letter = 'A',
     .help = {"Mark files to Copy, Move or Erase"},
     .needs_files = true},
    {.action = CopyCommand,
     .word = "Copy",
     .letter = 'C',
     .help = {"Copy marked files"},
     .needs_files = true},
    {.action = MoveCommand,
     .word = "Move",
     .letter = 'M',
     .help = {"Move marked files"},
     .needs_files = true},
    {.action = EraseCommand,
     .word = "Erase",
     .letter = 'E',
     .help = {"Erase marked files"},
     .needs_files = true},
    {.action = RenameCommand,
     .word = "Rename",
     .letter = 'R',
     .help = {"Rename current file"},
     .needs_files = true},
    {.action = ViewCommand,
     .word = "View",
     .letter = 'V',
     .help = {"View current file"},
     .needs_files = true},
    {.action = spooler::SpoolControl,
     .word = "Print",
     .letter = 'P',
     .help = {"Use DOS 3.xx print spooler (PRINT", "    must be installed before starting TQ)"},
     .needs_spooler = true},
    {.keys = {kc::AltP},
     .action = SubmitCurrentFile,
     .label = "Alt-P",
     .help = {"Send current file to print spool"},
     .needs_files = true,
     .needs_spooler = true},
    {.action = SpecCommand, .word = "Spec", .letter = 'S', .help = {"Change File Spec"}},
    {.action = DirCommand, .word = "Dir", .letter = 'D', .help = {"Change Directories"}},
    {.action = DosCommand, .word = "dOs", .letter = 'O', .help = {"Exit temporarily to DOS"}},
    // One help line for the two.
    {.keys = {kc::Home},
     .action = FirstFile,
     .label = "Home",
     .help = {"First file, End - Last file"},
     .needs_files = true},
    {.keys = {kc::End}, .action = LastFile, .needs_files = true},
    {.keys = {kc::Esc}, .label = "<Esc>", .help = {"EXIT"}, .closes = true},
    {.keys = {kc::Up}, .action = CursorUp, .needs_files = true},
    {.keys = {kc::Down}, .action = CursorDown, .needs_files = true},
    {.keys = {kc::Left}, .action = CursorLeft, .needs_files = true},
    {.keys = {kc::Right}, .action = CursorRight, .needs_files = true},
    {.keys = {kc::PgUp}, .action = PageUp, .needs_files = true},
    {.keys = {kc::PgDn}, .action = PageDown, .needs_files = true},
    {.keys = {kc::F1}, .action = ShowHelp, .keeps_screen = true},
};
static_assert(WellFormed(kCommands));

// Whether `command` acts now: some need a file under the cursor, some the spooler.
bool Available(const Command& command) {
  return (!command.needs_files || FileCount > 0) &&
         (!command.needs_spooler || spooler::SpoolerInstalled);
}

// The grid's cell of a name is the 12 columns that a name of 8 + 3 characters fills.
constexpr int kNameCells = 12;

// The entry of the page on the screen whose cell holds window cell (x, y), or 0.
ListRef EntryAtCell(int x, int y) {
  if (FileCount == 0 || y < 5 || y > 20) return 0;
  for (int col = 1; col <= 5; ++col) {
    if (x < ColumnX[col] || x >= ColumnX[col] + kNameCells) continue;
    const int32_t position = PageFirst + 5 * (y - 5) + (col - 1);
    if (position > PageLast) return 0;
    const int32_t steps = position - CurrentPos;
    return Step(CurrentEntry, steps < 0 ? -steps : steps, steps > 0);
  }
  return 0;
}

// What a mouse event does: a command to run, and first an entry to put the cursor on.
struct MouseTurn {
  const Command* command = nullptr;
  ListRef point_at = 0;
};

// A left press on a name puts the cursor there, the second press of a double click on it views
// it; a right press puts the cursor there and marks it (or unmarks it, as A does); a left press
// on a word of the command bar runs that command; the wheel moves the cursor a row, as Up and
// Down do. Releases and the middle button do nothing.
MouseTurn OnMouse(const MouseEvent& event, ListRef& last_pressed) {
  using Button = MouseEvent::Button;
  MouseTurn turn;
  if (event.button == Button::WheelUp) {
    turn.command = FindCommand(kCommands, kc::Up);
    return turn;
  }
  if (event.button == Button::WheelDown) {
    turn.command = FindCommand(kCommands, kc::Down);
    return turn;
  }
  if (event.action != MouseEvent::Action::Press) return turn;
  // The window cell (x, y) of the full-screen framed window is screen cell (x + 1, y + 1).
  const int x = event.col - 1;
  const int y = event.row - 1;
  if (event.button == Button::Left && y == kBarY) {
    turn.command = CommandAtBarColumn(kCommands, kBarX, kBarGap, x);
    return turn;
  }
  const ListRef entry = EntryAtCell(x, y);
  if (entry == 0) return turn;
  if (event.button == Button::Left) {
    if (event.clicks == 2 && entry == last_pressed && entry == CurrentEntry) {
      turn.command = FindCommand(kCommands, 'V');
      return turn;
    }
    last_pressed = entry;
    turn.point_at = entry;
  } else if (event.button == Button::Right) {
    turn.point_at = entry;
    turn.command = FindCommand(kCommands, 'A');
  }
  return turn;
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
  GotoXY(kBarX, kBarY);
  Write(BarText(kCommands, kBarGap));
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
  const auto lines = HelpLines(kCommands, {.label_width = 6});
  ShowHelpPanel(ManagerHelpWindow, lines, false);
}

void RunFileManager() {
  FileSpec = "*.*";
  OpenManager();
  const KeySet key_set = KeySetOf(kCommands);
  const auto bar = BarLayout(kCommands, kBarX, kBarGap);
  ListRef last_pressed = 0;  // the entry of the last left press on a name
  for (;;) {
    // Right-aligned in 3 columns, widened to the left for 1000 files or more, so that " Files"
    // always ends where it ends with three digits.
    const int digits = FileCount >= 1000 ? static_cast<int>(std::to_string(FileCount).size()) : 3;
    GotoXY(72 - digits, 1);
    WriteNumber(FileCount, 3);
    Write(" Files");

    HighVideo();
    for (const BarWord& word : bar) {
      if (word.letter_column == 0) continue;
      if (word.command->needs_spooler && !spooler::SpoolerInstalled) continue;
      GotoXY(word.letter_column, kBarY);
      WriteChar(static_cast<uint8_t>(word.command->letter));
    }
    LowVideo();

    if (FileCount > 0) WriteNameDirect(CursorX, CursorRow, NameOf(CurrentEntry), 0x7000);
    ShowHostName();
    GotoXY(CursorX, CursorRow);
    SetCursorVisible(true);

    std::optional<MouseEvent> mouse;
    ManagerKey = GetKey(key_set, true, nullptr, &mouse);
    const Command* command = nullptr;
    ListRef point_at = 0;
    if (mouse) {
      const MouseTurn turn = OnMouse(*mouse, last_pressed);
      if (turn.command == nullptr && turn.point_at == 0) continue;
      command = turn.command;
      point_at = turn.point_at;
    } else {
      command = FindCommand(kCommands, ManagerKey);
    }

    // The highlight comes off the cell before the command runs, but for a panel that gives
    // the screen back as it was.
    const bool keeps_screen = command != nullptr && command->keeps_screen;
    if (FileCount > 0 && !Entry(CurrentEntry)->Marked && !keeps_screen) {
      GotoXY(CursorX, CursorRow);
      Write(NameOf(CurrentEntry));
      GotoXY(CursorX, CursorRow);
    }
    if (point_at != 0) SetCursor(point_at);
    if (command == nullptr) continue;
    // A double click is two presses on one name with no command between them.
    last_pressed = 0;
    if (command->action != nullptr && Available(*command)) command->action();
    if (command->closes) break;
  }
  PopWindow();
}

}  // namespace manager
