#pragma once
// DOS names without a disk: the 11-byte padded form of a directory entry, FCB-style wildcard
// matching, the 8.3 names and ~N aliases given to host names, and the split of a DOS path.
// DOS names are bytes of code page 437; host names are in the host's character set (UTF-8,
// or the locale's of one byte a character: see NameCharset).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_name_charset.h"

namespace platform::dos {

// A name as a directory entry holds it: 8 bytes of base and 3 of extension, blank padded,
// upper case; `?` in a search pattern matches any byte, blanks included.
using FcbName = std::array<char, 11>;

// Characters DOS accepts in a name besides letters and digits.
bool IsDosNameChar(unsigned char c);
// A byte DOS accepts in a name: a letter, a digit, one of the characters above, or any byte of
// the upper half of the code page.
bool IsDosNameByte(unsigned char c);
// DOS's upper case of a code page 437 byte: a to z, and the accented letters whose capitals the
// code page holds (82h e-acute to 90h E-acute, 81h u-umlaut to 9Ah ...). Other bytes stay.
char DosUpper(char c);
// The opposite, for host names made from DOS names.
char DosLower(char c);

// Reads one path component the way DOS parses it into a directory entry: lower case is
// upper-cased, a base longer than 8 or an extension longer than 3 is cut, `*` fills the rest
// of its part with `?` and the characters after it in that part are ignored. False for an
// empty base, a second dot, a character DOS refuses, or a wildcard when `wildcards` is false.
bool ToFcbName(std::string_view component, bool wildcards, FcbName& out);
// "README  TXT" -> "README.TXT".
std::string FcbToText(const FcbName& name);
bool HasWildcards(std::string_view text);
// True when the entry `name` matches the search `pattern` byte for byte, `?` matching anything.
bool FcbMatches(const FcbName& pattern, const FcbName& name);

// The DOS name of a host name that already is one once it is read in code page 437 and
// upper-cased: characters of `charset` (valid UTF-8 where that is the host's) that the code
// page all holds, 1 to 8 of them, optionally a dot and 1 to 3 more, all of them accepted by
// DOS. Empty otherwise.
std::string PlainDosName(std::string_view host_name, const NameCharset& charset);
// The host name a wholly new file of DOS name `dos_name` gets: its lower case, in `charset`;
// empty when `charset` lacks one of its characters.
std::string NewHostName(std::string_view dos_name, const NameCharset& charset);
// The alias of `host_name` with number `n`: leading dots and blanks dropped, the base before
// the last dot cut to leave room for ~N, the first three characters of the last extension, in
// code page 437; characters DOS refuses or the code page lacks (and bytes that are no
// character of `charset`) turned into `_`.
std::string MakeAlias(std::string_view host_name, unsigned n, const NameCharset& charset);
// The same, worked out once for a name and then given any number.
struct AliasParts {
  std::string base;  // at most six characters, never empty
  std::string ext;
};
AliasParts AliasPartsOf(std::string_view host_name, const NameCharset& charset);
std::string AliasWith(const AliasParts& parts, unsigned n);

// A DOS path split into its parts: an optional drive letter, whether it starts at the root,
// and the components between separators (backslash or slash). Components are raw text without
// the blanks that end them, which DOS ignores; `.` and `..` stay as they are. An empty
// component (two separators in a row) is skipped, as DOS kernels skip it.
struct DosPath {
  char drive = 0;  // upper case letter, 0 when the path names none
  bool rooted = false;
  bool trailing_separator = false;
  std::vector<std::string> parts;
};
// False for a bad drive letter. The path ends at its first zero byte, as an ASCIIZ string does.
bool ParseDosPath(std::string_view text, DosPath& out);

}  // namespace platform::dos
