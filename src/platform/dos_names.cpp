#include "platform/dos_names.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace platform::dos {

namespace {

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsLetterOrDigit(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Fills one part (base or extension) of an FCB name from `text`; false on a refused character.
bool FillPart(std::string_view text, bool wildcards, char* out, size_t width) {
  size_t n = 0;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '*') {
      if (!wildcards) return false;
      // '*': the rest of the part is '?'; what follows it in this part is ignored.
      while (n < width) out[n++] = '?';
      return true;
    }
    if (c == '?') {
      if (!wildcards) return false;
    } else if (!IsLetterOrDigit(u) && !IsDosNameChar(u)) {
      return false;
    }
    // A part longer than its field is cut, as DOS cuts LONGFILENAME to LONGFILE.
    if (n < width) out[n++] = Upper(c);
  }
  return true;
}

// The byte a host name character becomes in an alias; 0 drops it.
char AliasChar(unsigned char c) {
  if (c == ' ' || c == '.') return 0;
  if (c >= 0x80 && c < 0xC0) return 0;  // UTF-8 continuation byte: its lead byte gave the '_'
  if (IsLetterOrDigit(c) || IsDosNameChar(c)) return Upper(static_cast<char>(c));
  return '_';
}

std::string AliasPart(std::string_view text, size_t limit) {
  std::string out;
  for (char c : text) {
    if (out.size() >= limit) break;
    const char a = AliasChar(static_cast<unsigned char>(c));
    if (a != 0) out.push_back(a);
  }
  return out;
}

}  // namespace

bool IsDosNameChar(unsigned char c) {
  switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '-':
    case '@':
    case '^':
    case '_':
    case '`':
    case '{':
    case '}':
    case '~':
      return true;
    default:
      return false;
  }
}

bool ToFcbName(std::string_view component, bool wildcards, FcbName& out) {
  out.fill(' ');
  const size_t dot = component.find('.');
  const std::string_view base = component.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view{} : component.substr(dot + 1);
  if (base.empty()) return false;
  if (ext.find('.') != std::string_view::npos) return false;
  return FillPart(base, wildcards, out.data(), 8) && FillPart(ext, wildcards, out.data() + 8, 3);
}

std::string FcbToText(const FcbName& name) {
  std::string text;
  for (int i = 0; i < 8 && name[i] != ' '; ++i) text.push_back(name[i]);
  if (name[8] != ' ') {
    text.push_back('.');
    for (int i = 8; i < 11 && name[i] != ' '; ++i) text.push_back(name[i]);
  }
  return text;
}

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool FcbMatches(const FcbName& pattern, const FcbName& name) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

std::string PlainDosName(std::string_view host_name) {
  const size_t dot = host_name.find('.');
  const std::string_view base = host_name.substr(0, dot);
  if (base.empty() || base.size() > 8) return {};
  if (dot != std::string_view::npos) {
    const std::string_view ext = host_name.substr(dot + 1);
    // "NAME." is no 8.3 name on the host: DOS would show it as NAME, which is another file.
    if (ext.empty() || ext.size() > 3 || ext.find('.') != std::string_view::npos) return {};
  }
  std::string dos;
  for (char c : host_name) {
    const auto u = static_cast<unsigned char>(c);
    if (c != '.' && !IsLetterOrDigit(u) && !IsDosNameChar(u)) return {};
    dos.push_back(Upper(c));
  }
  return dos;
}

std::string MakeAlias(std::string_view host_name, unsigned n) {
  std::string_view name = host_name;
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.remove_prefix(1);
  const size_t last_dot = name.rfind('.');
  const std::string_view base_text = name.substr(0, last_dot);
  const std::string_view ext_text =
      last_dot == std::string_view::npos ? std::string_view{} : name.substr(last_dot + 1);
  const std::string tail = "~" + std::to_string(n);
  const size_t room = tail.size() >= 8 ? 1 : 8 - tail.size();
  std::string base = AliasPart(base_text, room);
  if (base.empty()) base = "_";
  std::string alias = base + tail;
  const std::string ext = AliasPart(ext_text, 3);
  if (!ext.empty()) alias += "." + ext;
  return alias;
}

std::vector<std::string> AssignDosNames(const std::vector<std::string>& sorted_names) {
  std::vector<std::string> dos(sorted_names.size());
  std::vector<std::string> plain(sorted_names.size());
  std::unordered_set<std::string> taken;
  taken.reserve(sorted_names.size() * 2);
  // Names that are DOS names as they stand keep them, whatever else the directory holds.
  for (size_t i = 0; i < sorted_names.size(); ++i) {
    plain[i] = PlainDosName(sorted_names[i]);
    if (!plain[i].empty() && plain[i] == sorted_names[i]) {
      dos[i] = plain[i];
      taken.insert(plain[i]);
    }
  }
  // Then names that differ from theirs only in case, the first in byte order winning.
  for (size_t i = 0; i < sorted_names.size(); ++i) {
    if (!dos[i].empty() || plain[i].empty()) continue;
    if (taken.insert(plain[i]).second) dos[i] = plain[i];
  }
  // Everything else gets BASE~N.EXT with the smallest N free. N only grows for a given stem,
  // so a counter per stem finds it without trying every number again.
  std::unordered_map<std::string, unsigned> next_number;
  for (size_t i = 0; i < sorted_names.size(); ++i) {
    if (!dos[i].empty()) continue;
    const std::string stem = MakeAlias(sorted_names[i], 1);
    unsigned& n = next_number.try_emplace(stem, 1).first->second;
    for (;; ++n) {
      std::string alias = MakeAlias(sorted_names[i], n);
      if (taken.insert(alias).second) {
        dos[i] = std::move(alias);
        ++n;
        break;
      }
    }
  }
  return dos;
}

bool ParseDosPath(std::string_view text, DosPath& out) {
  out = DosPath{};
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  if (text.size() >= 2 && text[1] == ':') {
    const char letter = Upper(text[0]);
    if (letter < 'A' || letter > 'Z') return false;
    out.drive = letter;
    text.remove_prefix(2);
  }
  auto is_separator = [](char c) { return c == '\\' || c == '/'; };
  if (!text.empty() && is_separator(text.front())) {
    out.rooted = true;
    text.remove_prefix(1);
  }
  while (!text.empty()) {
    size_t end = 0;
    while (end < text.size() && !is_separator(text[end])) ++end;
    if (end == 0) return false;  // two separators in a row
    out.parts.emplace_back(text.substr(0, end));
    if (end == text.size()) break;
    text.remove_prefix(end + 1);
    if (text.empty()) out.trailing_separator = true;
  }
  return true;
}

}  // namespace platform::dos
