/*
 * Takes the deciding locale name from the environment, judges it by its codeset, and loads the
 * locale only if the name leaves the question open.
 */
#include "platform/host/terminal/locale_charset.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

namespace platform::terminal {

std::string_view CharacterLocaleName(const char* lc_all, const char* lc_ctype, const char* lang) {
  for (const char* name : {lc_all, lc_ctype, lang}) {
    // The view points into the caller's string, so it must not outlive it.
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
  // Without '@', find gives npos and substr keeps everything; "UTF-8@euro" becomes "UTF-8".
  codeset = codeset.substr(0, codeset.find('@'));
  const auto is = [&](std::string_view text) {
    // Sizes must match first: strncasecmp alone would accept "UTF-8x".
    return codeset.size() == text.size() &&
           ::strncasecmp(codeset.data(), text.data(), text.size()) == 0;
  };
  return is("UTF-8") || is("utf8");
}

bool LocaleIsUtf8() {
  const std::string_view name =
      CharacterLocaleName(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  // This tests whether there is an answer, so a known false returns here too.
  if (const std::optional<bool> by_name = Utf8ByName(name)) return *by_name;
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (!locale) return false;
  const char* codeset = nl_langinfo_l(CODESET, locale);
  const bool utf8 =
      codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  // The codeset string belongs to the locale, so it is compared before the free.
  freelocale(locale);
  return utf8;
}

}  // namespace platform::terminal
