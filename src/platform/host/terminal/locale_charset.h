#pragma once
// Whether the user's locale writes UTF-8, read from its name where the name says so: loading
// the locale (newlocale) maps its 350 KB character table and reads the alias file, a tenth of
// a millisecond of every start-up, for one yes or no.

#include <array>
#include <optional>
#include <string_view>

#include "platform/host/host_charset.h"

namespace platform::terminal {

// The locale that decides LC_CTYPE: the first of LC_ALL, LC_CTYPE and LANG that is set and not
// empty, as the C library chooses it; empty when none is.
std::string_view CharacterLocaleName(const char* lc_all, const char* lc_ctype, const char* lang);

// What the name alone tells: true for a codeset of UTF-8 ("xx_YY.UTF-8", ".utf8", any case, a
// modifier after '@' allowed), false for another codeset and for "C" and "POSIX" (the C
// library's own locale, ASCII) and an empty name; nothing for a name without a codeset, whose
// character set only the locale's files know.
std::optional<bool> Utf8ByName(std::string_view name);

// LC_ALL, LC_CTYPE, LANG: by the name where it tells, else by loading the locale.
bool LocaleIsUtf8();

// The characters of bytes 80h-FFh (0 where a byte is none) of a locale whose character set
// has one byte a character and characters beyond ASCII (ISO-8859-1, KOI8-R, CP1252); nullopt
// for UTF-8, for ASCII ("C", "POSIX") and for character sets of several bytes a character.
using UpperHalf = host::UpperHalf;
std::optional<UpperHalf> SingleByteCharsetOf(const char* locale_name);
// The same for LC_ALL, LC_CTYPE, LANG.
std::optional<UpperHalf> LocaleSingleByteCharset();

}  // namespace platform::terminal
