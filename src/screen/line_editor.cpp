#include "screen/line_editor.h"

#include "screen/console.h"
#include "screen/keys.h"
#include "screen/window_stack.h"

namespace screen {

namespace {

constexpr char kFill = '_';
constexpr size_t kMaxValue = 80;

}  // namespace

std::string FitField(std::string_view text, char fill, int width) {
  if (width <= 0) return {};
  const auto w = static_cast<size_t>(width);
  if (text.size() >= w) return std::string(text.substr(0, w));
  std::string fitted(text);
  fitted.append(w - text.size(), fill);
  return fitted;
}

void EditLine(int x, int y, int width, std::string_view text, std::string& result) {
  std::string work(text.substr(0, kMaxValue));
  int pos = 1;
  GotoXY(x, y);
  Write(work);
  const auto left_of = [&](int p) { return work[p - 2]; };  // the character left of position p
  for (;;) {
    work = FitField(work, kFill, width);
    GotoXY(x + pos - 1, y);
    SetCursorVisible(true);
    const KeyCode key = GetKey("", true);
    SetCursorVisible(false);

    if (key >= 32 && key <= 126) {
      if (pos <= width) {
        if (InsertMode) {
          work.insert(work.begin() + (pos - 1), static_cast<char>(key));
          work.resize(width);
          Write(std::string_view(work).substr(pos - 1));
        } else {
          work[pos - 1] = static_cast<char>(key);
          WriteChar(key);
        }
        ++pos;
      }
      continue;
    }
    switch (key) {
      case kc::Enter:
        break;
      case kc::Esc:
        if (pos == 1) {
          work.clear();
          break;
        }
        work.assign(width, kFill);
        GotoXY(x, y);
        Write(work);
        pos = 1;
        continue;
      case kc::Home:
        pos = 1;
        continue;
      case kc::End: {
        const auto last = work.find_last_not_of(kFill);
        pos = last == std::string::npos ? 1 : static_cast<int>(last) + 2;
        continue;
      }
      case kc::Left:
        if (pos > 1) --pos;
        continue;
      case kc::Right:
        if (pos < width + 1) ++pos;
        continue;
      case kc::CtrlLeft:
        while (pos > 1 && left_of(pos) == kFill) --pos;
        while (pos > 1 && left_of(pos) == ' ') --pos;
        while (pos > 1 && left_of(pos) != ' ') --pos;
        continue;
      case kc::CtrlRight:
        // At position 1 there is no character to the left; it counts as a non-blank.
        while (pos < width + 1 && pos > 1 && left_of(pos) == ' ') ++pos;
        while (pos < width + 1 && (pos == 1 || left_of(pos) != ' ')) ++pos;
        while (pos > 1 && left_of(pos) == kFill) --pos;
        continue;
      case kc::Backspace:
        if (pos > 1) {
          --pos;
          work.erase(pos - 1, 1);
          work.push_back(kFill);
          GotoXY(x + pos - 1, y);
          Write(std::string_view(work).substr(pos - 1));
        }
        continue;
      case kc::Del:
        if (pos <= width) {
          work.erase(pos - 1, 1);
          work.push_back(kFill);
          Write(std::string_view(work).substr(pos - 1));
        }
        continue;
      case kc::CtrlEnd:
        for (int i = pos - 1; i < width; ++i) work[i] = kFill;
        GotoXY(x, y);
        Write(work);
        continue;
      default:
        continue;
    }
    break;  // Enter, or Esc at position 1
  }
  SetCursorVisible(true);
  result = work.substr(0, pos - 1);
}

void PromptLine(int x, int y, int width, std::string& value) {
  std::string result;
  EditLine(x, y, width, FitField(value, kFill, width), result);
  if (!result.empty()) value = result.substr(0, kMaxValue);
  GotoXY(x, y);
  Write(FitField(value, ' ', width));
}

void ShowMessage(int x, int y, std::string_view msg) {
  HighVideo();
  ClearLineAt(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
  Write(msg.substr(0, kMaxValue));
  Write(" -- Press Any Key");
  LowVideo();
  GetKey("", false);
  ClearLineAt(static_cast<uint8_t>(x), static_cast<uint8_t>(y));
}

}  // namespace screen
