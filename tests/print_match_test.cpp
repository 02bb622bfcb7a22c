// PRINT's comparison of a cancel spec with the queued names, and job titles between code page
// 437 and the UTF-8 CUPS keeps them in.

#include <gtest/gtest.h>

#include <string>

#include "platform/host/cups_text.h"
#include "platform/print.h"

namespace {

using platform::print::QueueSpecMatches;

TEST(QueueSpec, MatchesAsPrintDoes) {
  struct Row {
    const char* spec;
    const char* queued;
    bool matches;
  };
  const Row rows[] = {
      // The last part is widened the way a directory entry holds it: `*.TXT` is `????????.TXT`.
      {"C:\\WORK\\*.TXT", "C:\\WORK\\A.TXT", true},
      {"C:\\WORK\\*.TXT", "C:\\WORK\\LONGNAME.TXT", true},
      {"C:\\WORK\\*.TXT", "C:\\WORK\\README", false},
      {"C:\\WORK\\*.TXT", "C:\\WORK\\A.DOC", false},
      {"C:\\WORK\\*.TXT", "C:\\OTHER\\A.TXT", false},
      {"C:\\WORK\\*.TXT", "C:\\WORKS\\A.TXT", false},
      // A wildcard never stands for a directory boundary: files of a subdirectory stay.
      {"C:\\WORK\\*.TXT", "C:\\WORK\\SUB\\C.TXT", false},
      {"C:\\WORK\\*.*", "C:\\WORK\\SUB\\C.TXT", false},
      // `*` alone leaves every name with an extension; `*.*` takes every name of the directory.
      {"C:\\WORK\\*", "C:\\WORK\\README", true},
      {"C:\\WORK\\*", "C:\\WORK\\A.TXT", false},
      {"C:\\WORK\\*.*", "C:\\WORK\\README", true},
      {"C:\\WORK\\*.*", "C:\\WORK\\A.TXT", true},
      // `?` takes one character, or none where the name's part ends.
      {"C:\\WORK\\?.TXT", "C:\\WORK\\A.TXT", true},
      {"C:\\WORK\\?.TXT", "C:\\WORK\\AB.TXT", false},
      {"C:\\WORK\\A?.TXT", "C:\\WORK\\A.TXT", true},
      {"C:\\WORK\\A?.T?", "C:\\WORK\\AB.T", true},
      {"C:\\QUEUE\\JOB1?.TXT", "C:\\QUEUE\\JOB10.TXT", true},
      {"C:\\QUEUE\\JOB1?.TXT", "C:\\QUEUE\\JOB02.TXT", false},
      {"C:\\WORK\\REPORT*.TXT", "C:\\WORK\\REPORT.TXT", true},
      {"C:\\WORK\\REPORT*.TXT", "C:\\WORK\\REPORT12.TXT", true},
      // What follows a `*` in its part is ignored, as DOS ignores it; a part is cut to 8.3.
      {"C:\\WORK\\*X.TXT", "C:\\WORK\\A.TXT", true},
      {"C:\\WORK\\ABCDEFGHIJ?.TXT", "C:\\WORK\\ABCDEFGH.TXT", true},
      {"C:\\WORK\\A.T*XYZ", "C:\\WORK\\A.TAB", true},
      // Wildcards in a directory part are taken as they stand.
      {"C:\\W?RK\\*.TXT", "C:\\WARK\\A.TXT", true},
      // Without wildcards the whole name must be the same, letters in either case.
      {"c:\\work\\a.txt", "C:\\WORK\\A.TXT", true},
      {"C:\\WORK\\A.TX", "C:\\WORK\\A.TXT", false},
      {"C:\\WORK\\A.TXT", "C:\\WORK\\A.TX", false},
      {"C:\\WORK\\A", "C:\\WORK\\A.TXT", false},
      // Drive-relative and bare specs compare with the names as they were queued.
      {"C:*.TXT", "C:A.TXT", true},
      {"*.TXT", "A.TXT", true},
      {"*.TXT", "C:\\A.TXT", false},
      // A job another program queued under a name DOS could not have.
      {"C:\\WORK\\*.*", "letter.odt", false},
      {"*.*", "letter.odt", true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(QueueSpecMatches(row.spec, row.queued), row.matches)
        << row.spec << " against " << row.queued;
  }
}

TEST(JobTitle, CodePage437AndUtf8) {
  using platform::host::TitleFromUtf8;
  using platform::host::TitleToUtf8;
  struct Row {
    std::string cp437;
    std::string utf8;
  };
  // Both ways.
  const Row both[] = {
      {"C:\\WORK\\A.TXT", "C:\\WORK\\A.TXT"},
      {"C:\\\x81"
       "BER\\\xE1.TXT",
       "C:\\\xC3\xBC"
       "BER\\\xC3\x9F.TXT"},                                     // ü, ß
      {"\xB0\xDB\xFE", "\xE2\x96\x91\xE2\x96\x88\xE2\x96\xA0"},  // ░ █ ■
  };
  for (const Row& row : both) {
    EXPECT_EQ(TitleToUtf8(row.cp437), row.utf8) << row.cp437;
    EXPECT_EQ(TitleFromUtf8(row.utf8), row.cp437) << row.utf8;
  }
  // From titles other programs gave: what the screen cannot show, and bytes that are not
  // UTF-8, become `?`; no control character reaches the screen.
  const Row from[] = {
      {"??.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt"},  // 日本
      {"a?b", "a\tb"},
      {"a?b",
       "a\x1b"
       "b"},
      {"a?", "a\x7F"},
      {"?x", "\xFFx"},
      {"??", "\xC0\xAF"},         // an overlong '/'
      {"???", "\xED\xA0\x80"},    // a surrogate
      {"??", "\xE2\x96"},         // cut short
      {"?", "\xF0\x9F\x96\xA8"},  // a printer emoji
  };
  for (const Row& row : from) EXPECT_EQ(TitleFromUtf8(row.utf8), row.cp437) << row.utf8;
}

}  // namespace
