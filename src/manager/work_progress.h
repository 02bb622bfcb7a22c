#pragma once
// Long work that a user can watch and stop: a copy, a move or an erase shows on row 4 of the
// File Manager's window what it is doing, once it has run about 0.3 s and then at most about
// ten times a second, and ends after the piece in hand when Esc is typed. The BIOS timer tick
// count (INT 1Ah, 18.2 ticks a second) is the clock; the keys typed meanwhile stay in the key
// buffer for afterwards.

#include <cstdint>
#include <string>
#include <string_view>

namespace manager {

class WorkProgress {
 public:
  // `verb` says what is done ("Copying", "Moving", "Erasing"); `count` is the number of marked
  // files the command walks.
  WorkProgress(std::string_view verb, uint32_t count);
  // Row 4 is cleared when anything was drawn there.
  ~WorkProgress();
  WorkProgress(const WorkProgress&) = delete;
  WorkProgress& operator=(const WorkProgress&) = delete;

  // The next marked file: `path`, the DOS path shown (empty: only "k of n").
  void Next(std::string_view path);
  // Its size in bytes, once known (0: not known, no percentage).
  void Sized(uint64_t size);
  // `done` bytes of the file moved: the row is drawn when it is time.
  void Moved(uint64_t done);
  // True once Esc has been typed: it is taken from the key buffer, the other keys stay. The
  // buffer is looked at once a tick.
  bool StopAsked();
  // Row 4 is blank again (the command ends, or a message takes the row).
  void Clear();

  // The text of the row for the state given, cut to `width` cells: the path loses its start,
  // marked with «, as the directory line does.
  static std::string Text(std::string_view verb, std::string_view path, uint64_t size,
                          uint64_t done, uint32_t index, uint32_t count, size_t width);

 private:
  void Draw();

  std::string verb_;
  uint32_t count_ = 0;
  uint32_t index_ = 0;
  std::string path_;
  uint64_t size_ = 0;
  uint64_t done_ = 0;
  uint32_t start_tick_ = 0;
  uint32_t drawn_tick_ = 0;
  uint32_t looked_tick_ = 0;
  bool drawn_ = false;
  bool stop_ = false;
};

}  // namespace manager
