// Fuzzes PRINT's comparison of a cancel spec with a queued name: the input is a spec and a name
// split at the first NUL. Nothing may crash, and what it answers must hold together.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/dos_names.h"
#include "platform/print.h"

namespace {

using platform::print::QueueSpecMatches;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A plain 8.3 name: one to eight characters, then an optional dot and up to three, none of
// them a wildcard, a dot or a backslash.
bool IsPlainName(std::string_view name) {
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (std::string_view part : {base, ext}) {
    if (part.find_first_of("*?.\\:") != std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  const std::string_view spec = input.substr(0, split);
  const std::string_view queued = split == std::string_view::npos ? "" : input.substr(split + 1);

  const bool matches = QueueSpecMatches(spec, queued);
  // Letters compare without regard to case.
  if (QueueSpecMatches(Lower(spec), Lower(queued)) != matches) std::abort();
  // A name without wildcards is its own spec.
  if (!platform::dos::HasWildcards(queued) && !QueueSpecMatches(queued, queued)) std::abort();
  // DIR\*.* takes every plain name queued from DIR, and no name of another directory.
  const size_t slash = queued.find_last_of('\\');
  if (slash != std::string_view::npos && !platform::dos::HasWildcards(queued)) {
    const std::string_view dir = queued.substr(0, slash + 1);
    const std::string every = std::string(dir) + "*.*";
    if (IsPlainName(queued.substr(slash + 1)) && !QueueSpecMatches(every, queued)) std::abort();
    if (QueueSpecMatches(every, std::string(dir) + "SUB\\A.TXT")) std::abort();
  }
  return 0;
}
