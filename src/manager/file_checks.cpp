// The checks and the destination prompt that copy and move share.

#include <algorithm>

#include "manager/current_dir.h"
#include "manager/file_ops.h"
#include "platform/bios/bios.h"
#include "platform/dos/dos.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/line_editor.h"
#include "screen/window_stack.h"

namespace manager {

namespace dos = platform::dos;

SavedAttrScope::SavedAttrScope(std::string path) : path_(std::move(path)) {
  have_ = dos::GetFileAttributes(path_, saved_) == dos::kOk;
  if (have_) (void)dos::SetFileAttributes(path_, dos::kAttrArchive);
}

SavedAttrScope::~SavedAttrScope() {
  if (have_) (void)dos::SetFileAttributes(path_, saved_);
}

bool NameExists(std::string_view source_in, std::string_view target_in) {
  const std::string target(target_in.substr(0, kMaxPath));
  if (target.find_first_of("*?") != std::string::npos) return false;
  return dos::NameTaken(source_in.substr(0, kMaxPath), target);
}

FreeSpace::FreeSpace(std::string_view dest) : dest_(dest.substr(0, kMaxPath)) {}

void FreeSpace::Ask() {
  asked_ = true;
  kept_ = false;
  asked_tick_ = platform::bios::TimerTicks();
  // 7303h: the disk the copy goes to, which on C: need not be that of the current directory.
  dos::ExtFreeSpace space;
  answered_ = dos::GetExtendedFreeSpace(dest_, space) == dos::kOk;
  free_ = answered_ ? space.FreeBytes() : 0;
  const uint64_t cluster = uint64_t{space.sectors_per_cluster} * space.bytes_per_sector;
  cluster_ = cluster == 0 ? 1 : cluster;
}

bool FreeSpace::Exceeds(uint64_t need) {
  if (!asked_ || platform::bios::TimerTicks() != asked_tick_) Ask();
  if (kept_ && (!answered_ || free_ < need)) Ask();
  return !answered_ || free_ < need;
}

void FreeSpace::Took(uint64_t bytes) {
  // Whole clusters, as a file takes them; rounded up, a figure kept errs towards asking again.
  const uint64_t clusters = bytes / cluster_ + (bytes % cluster_ != 0 ? 1 : 0);
  const uint64_t taken = clusters > free_ / cluster_ ? free_ : clusters * cluster_;
  free_ -= taken;
  kept_ = true;
}

bool ExceedsFreeSpace(uint16_t handle, FreeSpace& space, uint64_t& size, uint64_t& need) {
  // The size at the open; a file that says 0 (the kernel's own, under /proc) is copied to its
  // end, and a disk that fills meanwhile is told by the short write.
  uint64_t allocated = 0;
  if (dos::GetOpenedSize(handle, size, allocated) != dos::kOk) size = allocated = 0;
  // The holes of a sparse file stay holes in the copy: it takes what the source takes.
  need = std::min(size, allocated);
  return space.Exceeds(need);
}

void AskDestPath(std::string& dest) {
  using namespace screen;
  GotoXY(2, 2);
  Write("Curr Path:");
  ClearLineAt(2, 3);
  Write("Dest Path:");
  dest.clear();
  PromptLine(13, 3, 52, dest);
  SetCursorVisible(false);
  if (!dest.empty() && dest.back() != '\\') dest = (dest + '\\').substr(0, kMaxPath);
}

}  // namespace manager
