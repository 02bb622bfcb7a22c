#pragma once
// The host environment: the process's own, and lists of NAME=VALUE strings as a child gets them.
// The process's is read in posix/posix_drive.cpp.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::host {

// The process environment as NAME=VALUE strings.
std::vector<std::string> ProcessEnvironment();
// The value of the process's variable `name`; empty when it has none.
std::string EnvironmentValue(const std::string& name);

// Whether `entry` (NAME=VALUE) is the entry of `name`: the name matched exactly, case included,
// as the host matches it.
inline bool IsEntryOf(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry.substr(0, name.size()) == name &&
         entry[name.size()] == '=';
}

// The value of `name` in `entries`; nullopt when no entry names it.
inline std::optional<std::string> FindVariable(const std::vector<std::string>& entries,
                                               std::string_view name) {
  for (const std::string& entry : entries) {
    if (IsEntryOf(entry, name)) return entry.substr(name.size() + 1);
  }
  return std::nullopt;
}

// Gives `name` the value `value` in `entries`: its entry is replaced, or one added at the end.
inline void SetVariable(std::vector<std::string>& entries, std::string_view name,
                        std::string_view value) {
  std::string entry = std::string(name) + "=" + std::string(value);
  for (std::string& existing : entries) {
    if (IsEntryOf(existing, name)) {
      existing = std::move(entry);
      return;
    }
  }
  entries.push_back(std::move(entry));
}

}  // namespace platform::host
