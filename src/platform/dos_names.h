#pragma once
// DOS names without a disk: the 11-byte padded form of a directory entry, FCB-style wildcard
// matching, the 8.3 names and ~N aliases given to host names, and the split of a DOS path.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dos {

// A name as a directory entry holds it: 8 bytes of base and 3 of extension, blank padded,
// upper case; `?` in a search pattern matches any byte, blanks included.
using FcbName = std::array<char, 11>;

// Characters DOS accepts in a name besides letters and digits.
bool IsDosNameChar(unsigned char c);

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

// The DOS name of a host name that already is one (after upper-casing): 1 to 8 characters,
// optionally a dot and 1 to 3 more, all of them characters DOS accepts. Empty otherwise.
std::string PlainDosName(std::string_view host_name);

// The DOS names of a directory's host names, in the same order. `sorted_names` must be sorted
// bytewise and unique; the aliases then depend only on the set of names. Names that are plain
// DOS names in upper case keep them; other plain names take their upper-case form when no
// earlier name took it; every other name gets an alias BASE~N.EXT with the smallest free N.
std::vector<std::string> AssignDosNames(const std::vector<std::string>& sorted_names);
// The alias of `host_name` with number `n`: leading dots and blanks dropped, the base before
// the last dot cut to leave room for ~N, the first three characters of the last extension,
// other characters DOS refuses turned into `_`.
std::string MakeAlias(std::string_view host_name, unsigned n);

// A DOS path split into its parts: an optional drive letter, whether it starts at the root,
// and the components between separators (backslash or slash). Components are raw text; `.`
// and `..` stay as they are.
struct DosPath {
  char drive = 0;  // upper case letter, 0 when the path names none
  bool rooted = false;
  bool trailing_separator = false;
  std::vector<std::string> parts;
};
// False for a bad drive letter or an empty component between two separators. The path ends at
// its first zero byte, as an ASCIIZ string does.
bool ParseDosPath(std::string_view text, DosPath& out);

}  // namespace platform::dos
