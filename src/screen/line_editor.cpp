#include "screen/line_editor.h"

#include "platform/dos/dos.h"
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
  // The edit ends with the text left of the cursor, the cursor shown.
  const auto finish = [&] {
    SetCursorVisible(true);
    result = work.substr(0, pos - 1);
  };
  // A character typed at the cursor; nothing at position Width + 1.
  const auto type = [&](uint8_t ch) {
    if (pos > width) return;
    if (InsertMode) {
      work.insert(work.begin() + (pos - 1), static_cast<char>(ch));
      work.resize(width);
      Write(std::string_view(work).substr(pos - 1));
    } else {
      work[pos - 1] = static_cast<char>(ch);
      WriteChar(ch);
    }
    ++pos;
  };
  for (;;) {
    work = FitField(work, kFill, width);
    GotoXY(x + pos - 1, y);
    SetCursorVisible(true);
    FieldKey field;
    const KeyCode key = GetKey("", true, &field);
    SetCursorVisible(false);

    if (!field.paste.empty()) {
      // Pasted text is typed, letters upper-cased as typed ones are; what does not fit is lost.
      for (char c : field.paste) {
        GotoXY(x + pos - 1, y);
        type(platform::dos::UpperCaseChar(static_cast<uint8_t>(c)));
      }
      continue;
    }
    // Beyond ASCII, a character typed (not an extended key's code) is typed too, in upper
    // case as DOS gives it (82h e-acute becomes 90h).
    if ((key >= 32 && key <= 126) || (field.character && key >= 128)) {
      type(key >= 128 ? platform::dos::UpperCaseChar(key) : key);
      continue;
    }
    switch (key) {
      case kc::Enter:
        EditEndKey = key;
        finish();
        return;
      case kc::Esc:
        if (pos == 1) {
          // The field on the screen stays as it is; the result is empty.
          EditEndKey = key;
          work.clear();
          finish();
          return;
        }
        work.assign(width, kFill);
        GotoXY(x, y);
        Write(work);
        pos = 1;
        break;
      case kc::Home:
        pos = 1;
        break;
      case kc::End: {
        const auto last = work.find_last_not_of(kFill);
        pos = last == std::string::npos ? 1 : static_cast<int>(last) + 2;
        break;
      }
      case kc::Left:
        if (pos > 1) --pos;
        break;
      case kc::Right:
        if (pos < width + 1) ++pos;
        break;
      case kc::CtrlLeft:
        while (pos > 1 && left_of(pos) == kFill) --pos;
        while (pos > 1 && left_of(pos) == ' ') --pos;
        while (pos > 1 && left_of(pos) != ' ') --pos;
        break;
      case kc::CtrlRight:
        // At position 1 there is no character to the left; it counts as a non-blank.
        while (pos < width + 1 && pos > 1 && left_of(pos) == ' ') ++pos;
        while (pos < width + 1 && (pos == 1 || left_of(pos) != ' ')) ++pos;
        while (pos > 1 && left_of(pos) == kFill) --pos;
        break;
      case kc::Backspace:
        if (pos > 1) {
          --pos;
          work.erase(pos - 1, 1);
          work.push_back(kFill);
          GotoXY(x + pos - 1, y);
          Write(std::string_view(work).substr(pos - 1));
        }
        break;
      case kc::Del:
        if (pos <= width) {
          work.erase(pos - 1, 1);
          work.push_back(kFill);
          Write(std::string_view(work).substr(pos - 1));
        }
        break;
      case kc::CtrlEnd:
        for (int i = pos - 1; i < width; ++i) work[i] = kFill;
        GotoXY(x, y);
        Write(work);
        break;
      default:
        break;
    }
  }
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
