/*
 * Works out from the locale environment how the terminal's bytes stand for characters: as UTF-8,
 * or through a table for bytes 80h-FFh. Both environment lookups choose the name the same way and
 * let its text settle what it can. Only then is a locale loaded, and it is freed before returning.
 */
#include "platform/host/terminal/locale_charset.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace platform::terminal {

std::string_view CharacterLocaleName(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* name : {lc_all, lc_ctype, lang}) {
    if (name && *name) return name;
  }
  return {};
}

std::optional<bool> Utf8ByName(std::string_view name) {
  if (name.empty() || name == "C" || name == "POSIX") return false;
  // language[_territory][.codeset][@modifier]
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view codeset = name.substr(dot + 1);
  // "de_DE.UTF-8@euro" leaves "UTF-8@euro" after the dot and "UTF-8" here; with no '@', find gives
  // npos and the whole rest stays.
  codeset = codeset.substr(0, codeset.find('@'));
  const auto is = [&](std::string_view text) {
    return codeset.size() == text.size() &&
           ::strncasecmp(codeset.data(), text.data(), text.size()) == 0;
  };
  return is("UTF-8") || is("utf8");
}

bool LocaleIsUtf8() {
  const std::string_view name =
      CharacterLocaleName(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  // This tests whether there is an answer, not its value: a known false also returns without
  // loading.
  if (const std::optional<bool> by_name = Utf8ByName(name)) return *by_name;
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (!locale) return false;
  const char* codeset = nl_langinfo_l(CODESET, locale);
  const bool utf8 =
      codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  freelocale(locale);
  return utf8;
}

std::optional<UpperHalf> SingleByteCharsetOf(const char* locale_name) {
  const std::string_view name = locale_name ? locale_name : "";
  // A name without a codeset passes here; if its locale proves to be UTF-8, the MB_CUR_MAX test
  // turns it down.
  if (name.empty() || name == "C" || name == "POSIX" || Utf8ByName(name).value_or(false)) {
    return std::nullopt;
  }
  locale_t locale = newlocale(LC_CTYPE_MASK, locale_name, static_cast<locale_t>(nullptr));
  if (!locale) return std::nullopt;
  // Switches this thread only; the old locale must be back in use before this one is freed.
  const locale_t before = uselocale(locale);
  std::optional<UpperHalf> upper;
  // MB_CUR_MAX is the locale in use's: one byte a character, or the bytes are no characters
  // of their own.
  if (MB_CUR_MAX == 1) {
    UpperHalf table{};
    bool any = false;
    for (int b = 0x80; b <= 0xFF; ++b) {
      const char byte = static_cast<char>(b);
      wchar_t wide = 0;
      std::mbstate_t state{};
      // glibc's wchar_t is the character's Unicode code point.
      if (std::mbrtowc(&wide, &byte, 1, &state) == 1 && wide > 0x7F) {
        // In ISO-8859-1, byte E9h fills entry 69h with U+00E9; bytes that fail to convert keep 0.
        table[b - 0x80] = static_cast<char32_t>(wide);
        any = true;
      }
    }
    if (any) upper = table;
  }
  uselocale(before);
  freelocale(locale);
  return upper;
}

std::optional<UpperHalf> LocaleSingleByteCharset() {
  const std::string_view name =
      CharacterLocaleName(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  if (name.empty()) return std::nullopt;
  // The temporary string supplies the terminating null and lives until the call returns.
  return SingleByteCharsetOf(std::string(name).c_str());
}

}  // namespace platform::terminal
