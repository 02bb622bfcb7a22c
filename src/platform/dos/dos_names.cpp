#include "platform/dos/dos_names.h"

#include <array>
#include <string_view>

namespace platform::dos {

namespace {

// Lower and upper case pairs of code page 437's upper half, as DOS's case map gives them.
constexpr std::pair<uint8_t, uint8_t> kCasePairs[] = {
    {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
    {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
};

// The case maps as tables: every name byte goes through one, in every lookup and listing.
struct CaseTables {
  std::array<uint8_t, 256> upper{};
  std::array<uint8_t, 256> lower{};
};

constexpr CaseTables MakeCaseTables() {
  CaseTables tables;
  for (int c = 0; c < 256; ++c) {
    tables.upper[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
    tables.lower[static_cast<size_t>(c)] = static_cast<uint8_t>(c);
  }
  for (int c = 'a'; c <= 'z'; ++c) {
    tables.upper[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'a' + 'A');
    tables.lower[static_cast<size_t>(c) - 'a' + 'A'] = static_cast<uint8_t>(c);
  }
  for (const auto& [lower, upper] : kCasePairs) {
    tables.upper[lower] = upper;
    tables.lower[upper] = lower;
  }
  return tables;
}

constexpr CaseTables kCase = MakeCaseTables();

char Upper(char c) {
  return DosUpper(c);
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
    } else if (!IsDosNameByte(u)) {
      return false;
    }
    // A part longer than its field is cut, as DOS cuts LONGFILENAME to LONGFILE.
    if (n < width) out[n++] = Upper(c);
  }
  return true;
}

// The upper-case 8.3 characters of host text `text`, at most `limit` of them: blanks and dots
// dropped, anything DOS or the code page cannot hold turned into '_'.
std::string AliasPart(std::string_view text, size_t limit, const NameCharset& charset) {
  std::string out;
  for (size_t pos = 0; pos < text.size() && out.size() < limit;) {
    const uint8_t byte = charset.Next(text, pos);
    if (byte == ' ' || byte == '.') continue;
    out.push_back(byte != 0 && IsDosNameByte(byte) ? Upper(static_cast<char>(byte)) : '_');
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

bool IsDosNameByte(unsigned char c) {
  return IsLetterOrDigit(c) || IsDosNameChar(c) || c >= 0x80;
}

char DosUpper(char c) {
  return static_cast<char>(kCase.upper[static_cast<uint8_t>(c)]);
}

char DosLower(char c) {
  return static_cast<char>(kCase.lower[static_cast<uint8_t>(c)]);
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

std::string PlainDosName(std::string_view host_name, const NameCharset& charset) {
  // Plain ASCII, the common case, byte by byte: a listing asks this of every name.
  bool ascii = true;
  for (const char c : host_name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    if (host_name.size() > 12) return {};
    std::string dos(host_name);
    size_t base = 0;
    size_t ext = 0;
    bool dotted = false;
    for (char& c : dos) {
      if (c == '.') {
        if (dotted) return {};
        dotted = true;
        continue;
      }
      if (!IsDosNameByte(static_cast<unsigned char>(c))) return {};
      if (++(dotted ? ext : base) > (dotted ? 3u : 8u)) return {};
      c = Upper(c);
    }
    if (base == 0 || (dotted && ext == 0)) return {};
    return dos;
  }
  std::string dos;
  size_t base = 0;
  size_t ext = 0;
  bool dotted = false;
  for (size_t pos = 0; pos < host_name.size();) {
    const uint8_t byte = charset.Next(host_name, pos);
    if (byte == '.') {
      if (dotted) return {};
      dotted = true;
      dos.push_back('.');
      continue;
    }
    if (byte == 0 || !IsDosNameByte(byte)) return {};
    if (++(dotted ? ext : base) > (dotted ? 3u : 8u)) return {};
    dos.push_back(Upper(static_cast<char>(byte)));
  }
  // "NAME." is no 8.3 name on the host: DOS would show it as NAME, which is another file.
  if (base == 0 || (dotted && ext == 0)) return {};
  return dos;
}

std::string NewHostName(std::string_view dos_name, const NameCharset& charset) {
  std::string lower(dos_name);
  for (char& c : lower) c = DosLower(c);
  std::string host_name;
  if (!charset.AppendHost(lower, host_name)) return {};
  return host_name;
}

AliasParts AliasPartsOf(std::string_view host_name, const NameCharset& charset) {
  std::string_view name = host_name;
  while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.remove_prefix(1);
  const size_t last_dot = name.rfind('.');
  const std::string_view base_text = name.substr(0, last_dot);
  const std::string_view ext_text =
      last_dot == std::string_view::npos ? std::string_view{} : name.substr(last_dot + 1);
  // Six characters at most: "~1" takes the other two of the eight.
  AliasParts parts{AliasPart(base_text, 6, charset), AliasPart(ext_text, 3, charset)};
  if (parts.base.empty()) parts.base.assign(1, '_');
  return parts;
}

std::string AliasWith(const AliasParts& parts, unsigned n) {
  // Built by appending: g++ 12 warns falsely (-Wrestrict) on "~" + a temporary string.
  std::string tail(1, '~');
  tail += std::to_string(n);
  const size_t room = tail.size() >= 8 ? 1 : 8 - tail.size();
  std::string alias = parts.base.substr(0, room);
  alias += tail;
  if (!parts.ext.empty()) {
    alias += '.';
    alias += parts.ext;
  }
  return alias;
}

std::string MakeAlias(std::string_view host_name, unsigned n, const NameCharset& charset) {
  return AliasWith(AliasPartsOf(host_name, charset), n);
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
    std::string_view part = text.substr(0, end);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    if (!part.empty()) out.parts.emplace_back(part);
    if (end == text.size()) break;
    text.remove_prefix(end + 1);
    if (text.empty()) out.trailing_separator = !out.parts.empty();
  }
  return true;
}

}  // namespace platform::dos
