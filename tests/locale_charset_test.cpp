// Whether the locale writes UTF-8, from its name where the name tells: the same answer as the
// C library's for every locale installed here, and the name's for one that is not.

#include "platform/host/terminal/locale_charset.h"

#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

using platform::terminal::CharacterLocaleName;
using platform::terminal::Utf8ByName;

TEST(LocaleCharset, TheNameTellsWhereItHasACodeset) {
  struct Case {
    const char* name;
    std::optional<bool> utf8;
  };
  for (const Case& c : {
           Case{"C.UTF-8", true},
           Case{"en_US.UTF-8", true},
           Case{"de_DE.utf8", true},
           Case{"sr_RS.UTF-8@latin", true},
           Case{"ja_JP.Utf-8", true},
           Case{"de_DE.ISO-8859-1", false},
           Case{"de_DE.ISO-8859-15@euro", false},
           Case{"ja_JP.eucJP", false},
           Case{"en_US.UTF-16", false},
           Case{"en_US.", false},
           Case{"C", false},
           Case{"POSIX", false},
           Case{"", false},
           // No codeset: only the locale's files know (en_US is ISO-8859-1 in glibc's list).
           Case{"en_US", std::nullopt},
           Case{"de_DE@euro", std::nullopt},
           Case{"japanese", std::nullopt},
       }) {
    EXPECT_EQ(Utf8ByName(c.name), c.utf8) << c.name;
  }
}

TEST(LocaleCharset, LcAllThenLcCtypeThenLangAndEmptyCountsAsUnset) {
  EXPECT_EQ(CharacterLocaleName("C", "en_US.UTF-8", "de_DE.UTF-8"), "C");
  EXPECT_EQ(CharacterLocaleName("", "en_US.UTF-8", "C"), "en_US.UTF-8");
  EXPECT_EQ(CharacterLocaleName(nullptr, nullptr, "de_DE.UTF-8"), "de_DE.UTF-8");
  EXPECT_EQ(CharacterLocaleName(nullptr, "", ""), "");
  EXPECT_EQ(CharacterLocaleName(nullptr, nullptr, nullptr), "");
}

// Every locale this machine has, by its own name: the name's answer is the C library's.
TEST(LocaleCharset, TheNamesAnswerIsTheLibrarysForEveryInstalledLocale) {
  int compared = 0;
  for (const char* name : {"C", "POSIX", "C.UTF-8", "C.utf8", "en_US.UTF-8", "en_US.utf8",
                           "de_DE.ISO-8859-1", "de_DE.UTF-8"}) {
    locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
    if (!locale) continue;
    const char* codeset = nl_langinfo_l(CODESET, locale);
    const bool library = std::strcmp(codeset, "UTF-8") == 0;
    freelocale(locale);
    ++compared;
    EXPECT_EQ(Utf8ByName(name), std::optional<bool>(library)) << name << ": " << codeset;
  }
  EXPECT_GE(compared, 3);  // C, POSIX and C.UTF-8 come with the C library
}

// The characters of a locale of one byte a character, made here with localedef from the C
// library's own sources, as a distribution's locales package makes it. Read in a child: the C
// library keeps what LOCPATH made it allocate for the rest of the process.
TEST(LocaleCharset, ASingleByteLocaleGivesTheCharactersOfItsBytes) {
  char dir_template[] = "/tmp/tq-locale-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::string dir = dir_template;
  const std::string make =
      "localedef -i fr_FR -f ISO-8859-1 " + dir + "/fr_FR.ISO-8859-1 2>/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0) << "localedef could not make the locale";
  // What the child found: for each name, '-' for none, else the characters of E9h, F0h, A0h.
  int found[2];
  ASSERT_EQ(pipe(found), 0);
  const pid_t child = fork();
  if (child == 0) {
    setenv("LOCPATH", dir.c_str(), 1);
    std::string answer;
    for (const char* name : {"fr_FR.ISO-8859-1", "C.UTF-8", "C", "xx_YY.ISO-8859-1"}) {
      const auto upper = platform::terminal::SingleByteCharsetOf(name);
      if (!upper) {
        answer += "- ";
        continue;
      }
      for (int b : {0xE9, 0xF0, 0xA0}) answer += std::to_string((*upper)[b - 0x80]) + ",";
      answer += " ";
    }
    const bool written =
        write(found[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
    _exit(written ? 0 : 1);
  }
  close(found[1]);
  std::string answer;
  char buffer[256];
  for (ssize_t n; (n = read(found[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, n);
  close(found[0]);
  int status = 0;
  waitpid(child, &status, 0);
  std::system(("rm -rf " + dir).c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // ISO-8859-1 is Unicode's first 256 characters; the others have no such table.
  EXPECT_EQ(answer, "233,240,160, - - - ");
}

}  // namespace
