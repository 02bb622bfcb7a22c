#include "platform/print/print.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos/dos.h"
#include "platform/machine.h"

namespace platform::print {

namespace {

// PRINT holds at most this many files; a submit beyond it answers 08h (queue full).
constexpr size_t kMaxQueued = kQueueSlots;
constexpr size_t kReadChunk = 32768;

Spooler* TheSpooler() {
  return TheMachine().print.spooler.get();
}

std::string UpToZero(std::string_view s) {
  const auto zero = s.find('\0');
  return std::string(zero == std::string_view::npos ? s : s.substr(0, zero));
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

// One part of a name as a directory entry holds it: `*` fills the rest of the part with `?`
// and what follows it in the part is ignored; the part is cut to `width`.
void WidenPart(std::string_view part, size_t width, std::string& out) {
  size_t n = 0;
  for (char c : part) {
    if (n == width) break;
    if (c == '*') {
      out.append(width - n, '?');
      return;
    }
    out.push_back(c);
    ++n;
  }
}

std::string WidenLastPart(std::string_view spec) {
  size_t start = spec.find_last_of('\\');
  if (start == std::string_view::npos) {
    start = spec.size() >= 2 && spec[1] == ':' ? 2 : 0;
  } else {
    ++start;
  }
  std::string out(spec.substr(0, start));
  const std::string_view last = spec.substr(start);
  const size_t dot = last.find('.');
  WidenPart(last.substr(0, dot), 8, out);
  if (dot != std::string_view::npos) {
    out.push_back('.');
    WidenPart(last.substr(dot + 1), 3, out);
  }
  return out;
}

// A print server holds a job's name in at most 255 bytes of UTF-8 (IPP's name(MAX)); CUPS lists
// a longer one as "Untitled". The title of a deeper path keeps its end, its start cut and
// marked by «, so that the file's name stays in it.
constexpr size_t kMaxTitleBytes = 255;

std::string TitleOf(const std::string& path) {
  if (cp437::TextToUtf8(path).size() <= kMaxTitleBytes) return path;
  // Characters from the end while they fit with the « (2 bytes of UTF-8) before them.
  size_t bytes = cp437::TextToUtf8(std::string(1, kCutStartGlyph)).size();
  size_t keep = 0;
  while (keep < path.size()) {
    const size_t next = cp437::TextToUtf8(path.substr(path.size() - keep - 1, 1)).size();
    if (bytes + next > kMaxTitleBytes) break;
    bytes += next;
    ++keep;
  }
  return kCutStartGlyph + path.substr(path.size() - keep);
}

// A spec against a title whose start was cut (see TitleOf): the spec's directory cut from its
// start to the length of the title's, with the spec's last part as it is.
bool MatchesCutTitle(std::string_view spec, std::string_view title) {
  if (title.empty() || title.front() != kCutStartGlyph) return false;
  const size_t title_slash = title.rfind('\\');
  const size_t spec_slash = spec.rfind('\\');
  if (title_slash == std::string_view::npos || spec_slash == std::string_view::npos) return false;
  const size_t dir_chars = title_slash - 1;  // the title's directory without its «
  if (spec_slash < dir_chars) return false;
  std::string cut(1, kCutStartGlyph);
  cut += spec.substr(spec_slash - dir_chars);
  return QueueSpecMatches(cut, title);
}

// Closes a DOS handle when it goes.
class DosHandleGuard {
 public:
  explicit DosHandleGuard(uint16_t handle) : handle_(handle) {}
  ~DosHandleGuard() { (void)dos::CloseFile(handle_); }
  DosHandleGuard(const DosHandleGuard&) = delete;
  DosHandleGuard& operator=(const DosHandleGuard&) = delete;

 private:
  uint16_t handle_;
};

}  // namespace

std::string SlotText(std::string_view title) {
  if (title.size() < kSlotBytes) return std::string(title);
  return kCutStartGlyph + std::string(title.substr(title.size() - (kSlotBytes - 2)));
}

bool QueueSpecMatches(std::string_view spec, std::string_view queued) {
  const std::string pattern = dos::HasWildcards(spec) ? WidenLastPart(spec) : std::string(spec);
  size_t i = 0;
  for (const char c : queued) {
    if (c == '.') {
      while (i < pattern.size() && pattern[i] == '?') ++i;
      if (i == pattern.size() || pattern[i] != '.') return false;
      ++i;
      continue;
    }
    if (i == pattern.size()) return false;
    if (pattern[i] == '?') {
      // A wildcard stands for a character of a name, never for a directory boundary.
      if (c == '\\') return false;
    } else if (Upper(pattern[i]) != Upper(c)) {
      return false;
    }
    ++i;
  }
  return pattern.find_first_not_of("?.", i) == std::string::npos;
}

bool InstallationCheck(uint8_t& al) {
  NoteActivity();
  Spooler* spooler = TheSpooler();
  al = (spooler && spooler->Installed()) ? 0xFF : 0x00;
  return true;
}

uint16_t Submit(std::string_view asciiz_name) {
  NoteActivity();
  Spooler* spooler = TheSpooler();
  if (!spooler) return dos::kInvalidFunction;
  const std::string name = UpToZero(asciiz_name);
  // PRINT opens the file itself, with DOS's answers for a name that does not lead to one.
  uint16_t handle = 0;
  if (const uint16_t error = dos::OpenFile(name, 0, handle)) return error;
  DosHandleGuard guard(handle);

  std::vector<SpoolJob> jobs;
  if (!spooler->Jobs(jobs)) return dos::kAccessDenied;
  if (jobs.size() >= kMaxQueued) return dos::kNotEnoughMemory;  // 08h: queue full

  const JobData data = [handle](char* buffer, size_t size, size_t& done) {
    done = 0;
    uint16_t got = 0;
    const auto count = static_cast<uint16_t>(std::min(size, kReadChunk));
    if (dos::ReadFile(handle, buffer, count, got) != dos::kOk) return false;
    done = got;
    return true;
  };
  return spooler->Submit(TitleOf(UpperCase(name)), data) ? dos::kOk : dos::kAccessDenied;
}

uint16_t Remove(std::string_view asciiz_spec) {
  NoteActivity();
  Spooler* spooler = TheSpooler();
  if (!spooler) return dos::kInvalidFunction;
  const std::string spec = UpToZero(asciiz_spec);
  std::vector<SpoolJob> jobs;
  if (!spooler->Jobs(jobs)) return dos::kAccessDenied;
  std::vector<int32_t> ids;
  for (const SpoolJob& job : jobs) {
    // The whole title, the title as its slot shows it, or the path a cut title stands for.
    if (QueueSpecMatches(spec, job.title) || QueueSpecMatches(spec, SlotText(job.title)) ||
        MatchesCutTitle(spec, job.title)) {
      ids.push_back(job.id);
    }
  }
  if (ids.empty()) return dos::kFileNotFound;
  return spooler->Cancel(ids) ? dos::kOk : dos::kAccessDenied;
}

uint16_t CancelAll() {
  NoteActivity();
  Spooler* spooler = TheSpooler();
  if (!spooler) return dos::kInvalidFunction;
  std::vector<SpoolJob> jobs;
  if (!spooler->Jobs(jobs)) return dos::kAccessDenied;
  std::vector<int32_t> ids;
  ids.reserve(jobs.size());
  for (const SpoolJob& job : jobs) ids.push_back(job.id);
  return spooler->Cancel(ids) ? dos::kOk : dos::kAccessDenied;
}

const uint8_t* FreezeQueue(uint32_t* queued) {
  NoteActivity();
  PrintState& state = TheMachine().print;
  Spooler* spooler = state.spooler.get();
  std::vector<SpoolJob> jobs;
  if (queued) *queued = 0;
  if (!spooler || !spooler->Jobs(jobs)) return nullptr;
  if (queued) *queued = static_cast<uint32_t>(jobs.size());
  state.queue_table.fill(0);
  for (size_t i = 0; i < jobs.size() && i < kQueueSlots; ++i) {
    // A slot whose first byte is 0 ends the table, so a job without a title (which PRINT
    // never has) is listed as a blank.
    const std::string title = jobs[i].title.empty() ? std::string(" ") : SlotText(jobs[i].title);
    std::memcpy(&state.queue_table[i * kSlotBytes], title.data(), title.size());
  }
  return state.queue_table.data();
}

void ReleaseQueue() {
  // Nothing is held: the table is a copy.
  NoteActivity();
}

}  // namespace platform::print
