// GetEnvVar over the environment block of the program segment prefix.

#include "manager/dos_shell.h"
#include "platform/dos.h"

namespace manager {

namespace {

constexpr size_t kMaxName = 80;
constexpr size_t kMaxEnvText = 128;

}  // namespace

std::string GetEnvVar(std::string_view name_in) {
  const std::string_view name = name_in.substr(0, kMaxName);
  const std::string_view block = platform::dos::EnvironmentBlock();
  // NAME=VALUE entries, each ended by a zero byte; an empty entry ends the block.
  for (size_t pos = 0; pos < block.size() && block[pos] != '\0';) {
    size_t end = block.find('\0', pos);
    if (end == std::string_view::npos) end = block.size();
    const std::string_view entry = block.substr(pos, end - pos);
    const size_t equals = entry.find('=');
    // DOS stores names in upper case; the comparison folds no case.
    const std::string_view entry_name = entry.substr(0, std::min(equals, kMaxEnvText));
    if (entry_name == name) {
      if (equals == std::string_view::npos) return {};
      return std::string(entry.substr(equals + 1, kMaxEnvText));
    }
    pos = end + 1;
  }
  return {};
}

}  // namespace manager
