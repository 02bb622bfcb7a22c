// Fuzzes the DOS path parser, the name parser and the wildcard matcher, and the aliases given
// to host names: none may crash, and what they return must hold together.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/dos_names.h"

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
  const std::vector<std::string> dos = AssignDosNames(names);
  std::unordered_set<std::string> seen;
  for (const std::string& name : dos) {
    FcbName fcb;
    // Every DOS name given out is a valid 8.3 name, and no two are the same.
    if (!ToFcbName(name, false, fcb) || FcbToText(fcb) != name) std::abort();
    if (!seen.insert(name).second) std::abort();
  }
  return 0;
}
