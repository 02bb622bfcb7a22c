// Fuzzes the DOS path parser, the name parser and the wildcard matcher, and the names kept for
// a directory whose host names come and go: none may crash, and what they return must hold
// together.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/dos/dos_dir_names.h"
#include "platform/dos/dos_names.h"

using namespace platform::dos;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  DosPath path;
  if (ParseDosPath(input, path)) {
    for (const std::string& part : path.parts) {
      if (part.empty() || part.find_first_of("\\/") != std::string::npos) std::abort();
      FcbName pattern, name;
      if (ToFcbName(part, true, pattern)) {
        // A name without wildcards matches itself as a pattern.
        if (ToFcbName(part, false, name) && !FcbMatches(name, name)) std::abort();
        if (ToFcbName(FcbToText(pattern), true, name) && !FcbMatches(pattern, name)) {
          std::abort();
        }
      }
    }
  }

  // The input split at '/' and NUL as the names of one host directory.
  std::vector<std::string> names;
  size_t start = 0;
  for (size_t i = 0; i <= input.size(); ++i) {
    if (i == input.size() || input[i] == '/' || input[i] == '\0') {
      if (i > start) names.emplace_back(input.substr(start, i - start));
      start = i + 1;
    }
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  names.erase(std::remove(names.begin(), names.end(), "."), names.end());
  names.erase(std::remove(names.begin(), names.end(), ".."), names.end());
  // Read as UTF-8 and as ISO-8859-1 (where every byte is a character, most of them none of the
  // code page's).
  platform::host::UpperHalf latin1{};
  for (size_t i = 0; i < latin1.size(); ++i) latin1[i] = static_cast<char32_t>(0x80 + i);
  const NameCharset latin1_names(latin1);
  for (const NameCharset* charset : {&kUtf8Names, &latin1_names}) {
    const std::vector<std::string> dos = AssignDosNames(names, *charset);
    std::unordered_set<std::string> seen;
    for (const std::string& name : dos) {
      FcbName fcb;
      // Every DOS name given out is a valid 8.3 name, and no two are the same.
      if (!ToFcbName(name, false, fcb) || FcbToText(fcb) != name) std::abort();
      if (!seen.insert(name).second) std::abort();
    }
    // A plain name the host can write is that host name again, case aside.
    for (const std::string& name : names) {
      const std::string plain = PlainDosName(name, *charset);
      if (plain.empty()) continue;
      const std::string host_name = NewHostName(plain, *charset);
      if (host_name.empty() || PlainDosName(host_name, *charset) != plain) std::abort();
    }
  }

  // The directory then changes: each input byte takes one name away or brings it back (with its
  // high bit, one that is there is removed by the program itself), and every few bytes the kept
  // names are brought up to date with what is there. A name that stays keeps its DOS name;
  // every DOS name leads back to its host name; none is given twice.
  if (names.empty()) return 0;
  DirNames kept;
  std::vector<bool> present(names.size(), true);
  kept.Update(names);
  std::map<std::string, std::string> before;
  for (const std::string& name : names) before[name] = *kept.DosOf(name);
  for (size_t i = 0; i < size && i < 256; ++i) {
    const size_t which = (data[i] & 0x7F) % names.size();
    // Only a name the kept names know and that is there can be removed by the program.
    if ((data[i] & 0x80) && present[which] && kept.DosOf(names[which])) {
      const std::string dos_name = *kept.DosOf(names[which]);
      kept.Remove(names[which]);
      FcbName fcb;
      if (kept.DosOf(names[which]) || !ToFcbName(dos_name, false, fcb) || kept.HostOf(fcb)) {
        std::abort();
      }
      before.erase(names[which]);  // it went: made again, it may be named anew
    }
    present[which] = !present[which];
    if (i % 4 != 3) continue;
    std::vector<std::string> now;
    for (size_t n = 0; n < names.size(); ++n) {
      if (present[n]) now.push_back(names[n]);
    }
    kept.Update(now);
    if (kept.size() != now.size()) std::abort();
    std::map<std::string, std::string> after;
    std::unordered_set<std::string> given;
    for (const std::string& name : now) {
      const std::string* dos_name = kept.DosOf(name);
      if (!dos_name || !given.insert(*dos_name).second) std::abort();
      FcbName fcb;
      if (!ToFcbName(*dos_name, false, fcb)) std::abort();
      const std::string* host = kept.HostOf(fcb);
      if (!host || *host != name) std::abort();
      const auto old = before.find(name);
      if (old != before.end() && old->second != *dos_name) std::abort();
      after[name] = *dos_name;
    }
    before = std::move(after);
  }
  return 0;
}
