#include "manager/current_dir.h"

#include "platform/dos/dos.h"

namespace manager {

std::string CurDir;
bool CurDirComplete = true;
std::string CurDirShown;
std::string CurDirWhole;

std::string CutFromStart(std::string_view text, size_t cells) {
  if (text.size() <= cells) return std::string(text);
  return kCutStartGlyph + std::string(text.substr(text.size() - (cells - 1)));
}

void UpdateCurDir() {
  namespace dos = platform::dos;
  const uint8_t drive = dos::GetCurrentDrive();  // 19h: 0 = A
  std::string path;
  // 47h, DL = 0: the default drive; no leading backslash, empty at the root.
  if (dos::GetCurrentDirectory(0, path) != dos::kOk) path.clear();
  std::string text;
  text += static_cast<char>(drive + 0x41);
  text += ":\\";
  text += path;
  CurDirComplete = text.size() + (text.back() == '\\' ? 0 : 1) <= kMaxPath;
  CurDir = text.substr(0, kMaxPath);
  if (CurDir.back() != '\\') CurDir = (CurDir + '\\').substr(0, kMaxPath);
  // The end names the directory that is listed; the start is the drive and the way to it.
  if (text.back() != '\\') text += '\\';
  CurDirShown = CutFromStart(text, kCurDirCells);
  CurDirWhole = std::move(text);
}

}  // namespace manager

namespace manager {

std::string ListedFilePath(std::string_view name) {
  if (!CurDirComplete || CurDir.size() + name.size() > kMaxPath) return std::string(name);
  return CurDir + std::string(name);
}

std::string WholeFilePath(std::string_view name) {
  return CurDirWhole + std::string(name);
}

}  // namespace manager
