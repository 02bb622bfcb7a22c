#include "screen/window_stack.h"

#include <cstring>

#include "platform/bios/bios.h"
#include "platform/run_time.h"
#include "screen/console.h"
#include "screen/keys.h"

namespace screen {

ScreenState Screen;

namespace {
// A push's save space when the pool cannot give it (see WindowStackEntry::UsesSpare), one for
// each depth. Apart from the screen state, which start-up resets: 20 KB that are never read
// before a push writes them, and that nothing touches until one does.
std::array<std::array<uint8_t, kScreenBytes>, kMaxDepth + 1> SpareScreens;
}  // namespace

uint8_t NormalAttr() {
  return Screen.VideoSegment == kMonoSegment ? 0x07 : 0x17;
}

void DetectVideo() {
  // 0040:0049 holds 7 for the monochrome adapter's text mode.
  if (platform::bios::VideoModeByte() == 7) {
    Screen.VideoSegment = kMonoSegment;
    TextColor(7);
    TextBackground(0);
  } else {
    Screen.VideoSegment = kColourSegment;
    TextColor(7);
    TextBackground(1);
    Console.CheckSnow = true;
  }
  Screen.ScreenMemory = platform::bios::ScreenMemory();
  // 0040:0017 bit 7: every run starts in overwrite mode.
  platform::bios::KeyboardFlags() &= static_cast<uint8_t>(~platform::kFlagInsert);
}

void DefineWindow(uint8_t id, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, bool framed,
                  std::string_view title) {
  WindowDef& w = Screen.CurrentWindow;
  w.X1 = x1;
  w.Y1 = y1;
  w.X2 = x2;
  w.Y2 = y2;
  w.Framed = framed;
  w.Title = std::string(title.substr(0, 15));
  Screen.WindowDefs[id] = w;
}

void SelectWindow(uint8_t id) {
  if (id == 0 || Screen.WindowDepth == 0) {
    Window(1, 1, 80, 25);
    return;
  }
  Screen.CurrentWindow = Screen.WindowDefs[id];
  const WindowDef& w = Screen.CurrentWindow;
  if (!w.Framed) {
    Window(w.X1, w.Y1, w.X2, w.Y2);
    return;
  }
  Window(1, 1, 80, 25);
  const int inner = std::min(w.X2 - w.X1 - 1, 78);
  const std::string line(inner > 0 ? inner : 0, static_cast<char>(196));
  GotoXY(w.X1, w.Y1);
  WriteChar(218);
  Write(line);
  WriteChar(191);

  HighVideo();
  const int outer_width = w.X2 - w.X1 + 1;
  GotoXY(w.X1 + (outer_width - static_cast<int>(w.Title.size())) / 2, w.Y1);
  Write(w.Title);
  LowVideo();

  for (int row = w.Y1 + 1; row <= w.Y2 - 1; ++row) {
    GotoXY(w.X1, row);
    WriteChar(179);
    GotoXY(w.X2, row);
    WriteChar(179);
  }
  // Through the console the last cell of row 25 would scroll the screen; a direct write
  // never does.
  std::string bottom;
  bottom += static_cast<char>(192);
  bottom += line;
  bottom += static_cast<char>(217);
  WriteDirect(w.X1, w.Y2, w.X2 - w.X1 + 1, 0x0700, bottom);

  Window(w.X1 + 1, w.Y1 + 1, w.X2 - 1, w.Y2 - 1);
}

void PushWindow(uint8_t id) {
  if (Screen.WindowDepth >= kMaxDepth) {
    // The stack has room for four saved screens. A further push is refused as a whole, so the
    // screen and the saved screens stay intact; its pop then does nothing.
    ++Screen.RefusedPushes;
    return;
  }
  const int depth = ++Screen.WindowDepth;
  WindowStackEntry& e = Screen.WindowStack[depth];
  e.Id = id;
  e.SavedX = static_cast<uint8_t>(WhereX());
  e.SavedY = static_cast<uint8_t>(WhereY());
  platform::Heap& heap = platform::TheHeap();
  e.SavedScreen = heap.Alloc(kScreenBytes);
  e.UsesSpare = e.SavedScreen == 0;
  uint8_t* save = e.UsesSpare ? SpareScreens[depth].data() : heap.At(e.SavedScreen);
  std::memcpy(save, Screen.ScreenMemory, kScreenBytes);
  if (depth == 1) platform::SetPresentation(platform::Presentation::FullScreen);
  SelectWindow(id);
}

void PopWindow() {
  if (Screen.RefusedPushes > 0) {
    --Screen.RefusedPushes;
    return;
  }
  if (Screen.WindowDepth == 0) return;  // nothing saved: nothing to put back
  WindowStackEntry& e = Screen.WindowStack[Screen.WindowDepth];
  platform::Heap& heap = platform::TheHeap();
  const uint8_t* save =
      e.UsesSpare ? SpareScreens[Screen.WindowDepth].data() : heap.At(e.SavedScreen);
  std::memcpy(Screen.ScreenMemory, save, kScreenBytes);
  if (!e.UsesSpare) heap.Free(e.SavedScreen, kScreenBytes);
  e.SavedScreen = 0;
  e.UsesSpare = false;
  --Screen.WindowDepth;
  if (Screen.WindowDepth == 0) platform::SetPresentation(platform::Presentation::Line);
  SelectWindow(Screen.WindowStack[Screen.WindowDepth].Id);
  GotoXY(e.SavedX, e.SavedY);
}

void WriteDirect(int x, int y, int count, uint16_t attr, std::string_view text) {
  int offset = (y - 1) * 160 + (x - 1) * 2;
  for (int i = 0; i < count && i < static_cast<int>(text.size()); ++i) {
    // Screen memory ends after 4000 bytes; a run past it is dropped, not stored elsewhere.
    if (offset < 0 || offset + 1 >= kScreenBytes) break;
    const uint16_t cell = static_cast<uint16_t>(static_cast<uint8_t>(text[i]) + attr);
    Screen.ScreenMemory[offset] = cell & 0xFF;
    Screen.ScreenMemory[offset + 1] = cell >> 8;
    offset += 2;
  }
}

void ClearLineAt(uint8_t x, uint8_t y) {
  GotoXY(x, y);
  ClrEol();
}

void RestoreCursorAtExit() {
  SetCursorShape(StartupCursorStart, StartupCursorEnd);
}

void InitScreen() {
  Screen = ScreenState{};
  DetectVideo();
  ReadCursorShape(StartupCursorStart, StartupCursorEnd);
  Console.CheckBreak = false;
  DefineWindow(SpoolWindow, 1, 1, 80, 25, true, " Spool Control ");
  DefineWindow(ManagerWindow, 1, 1, 80, 25, true, " File Manager ");
  DefineWindow(PlainWindow, 1, 1, 80, 25, false, "");
  DefineWindow(HelpWindow, 18, 8, 63, 22, true, " Help ");
  DefineWindow(ManagerHelpWindow, 18, 8, 63, 23, true, " Help ");
  platform::InstallExitHook(RestoreCursorAtExit);
}

}  // namespace screen
