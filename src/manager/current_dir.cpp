#include "manager/current_dir.h"

#include "platform/dos/dos.h"

namespace manager {

std::string CurDir;
bool CurDirComplete = true;
std::string CurDirShown;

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
  CurDirShown = text.size() <= kCurDirCells
                    ? text
                    : kCutStartGlyph + text.substr(text.size() - (kCurDirCells - 1));
}

}  // namespace manager

namespace manager {

bool ListedFilePath(std::string_view name, std::string& path) {
  if (!CurDirComplete || CurDir.size() + name.size() > kMaxPath) return false;
  path = CurDir;
  path += name;
  return true;
}

}  // namespace manager
