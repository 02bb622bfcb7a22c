// The viewer's reading side as the user meets it: read-ahead between keys, the switch to a
// window of pages when the pool runs short, refills with their progress texts, type-ahead
// thrown away after a refill, and files of more than 32,767 pages or past 4 GiB.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "viewer/view_file.h"
#include "viewer/view_text.h"
#include "viewer_machine.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
using tq_test::Frame;
using tq_test::NumberedLine;
using tq_test::NumberedLines;
using tq_test::Padded;
using tq_test::ViewerMachine;

// The pool for a viewer over the File Manager's window that holds exactly `capacity` pages
// before the largest free block drops below the 10240-byte reserve: two saved screens (4000
// each), the 4096-byte read buffer, pages of 2200 bytes as the pool rounds them.
uint32_t PoolForCapacity(int capacity) {
  return 4000 + 4000 + 4096 + 10240 + 2200 * (capacity - 1) + 1100;
}

tq_test::MachineOptions Pool(uint32_t bytes) {
  tq_test::MachineOptions options;
  options.heap_size = bytes;
  return options;
}

// Pages of exactly 4096 bytes (23 lines of 170 and one of 186, CR LF included), so that every
// DOS read is one page and the display follows the progress texts page by page.
std::string FourKPages(int pages) {
  std::string text;
  for (int n = 1; n <= 24 * pages; ++n) text += NumberedLine(n, n % 24 == 0 ? 184 : 168) + "\r\n";
  return text;
}

// What the progress frames showed: "Reading Page" with the numbers at column 14, then
// "Filling Buffer, Page " with the numbers at column 22.
struct Progress {
  std::vector<int> reading;  // numbers at column 14, as shown in turn ("Reading Page" alone: 0)
  std::vector<int> filling;  // numbers at column 22
  bool reading_after_filling = false;
  std::vector<std::string> malformed;
};

Progress ProgressOf(const std::vector<Frame>& frames, size_t from = 0) {
  static const std::regex reading("^Reading Page(?: ([0-9]+))? *$");
  static const std::regex filling("^Filling Buffer, Page ([0-9]+) *$");
  Progress p;
  for (size_t i = from; i < frames.size(); ++i) {
    const std::string& s = frames[i].status;
    std::smatch match;
    if (std::regex_match(s, match, reading)) {
      if (!p.filling.empty()) p.reading_after_filling = true;
      p.reading.push_back(match[1].matched ? std::stoi(match[1]) : 0);
      if (match[1].matched && s.find_first_not_of(' ', 12) != 13) p.malformed.push_back(s);
    } else if (std::regex_match(s, match, filling)) {
      p.filling.push_back(std::stoi(match[1]));
    } else if (s.rfind("Reading", 0) == 0 || s.rfind("Filling", 0) == 0) {
      p.malformed.push_back(s);
    }
  }
  return p;
}

bool Refilled(const std::vector<Frame>& frames, size_t from) {
  const Progress p = ProgressOf(frames, from);
  const bool refilled = !p.reading.empty() || !p.filling.empty();
  return refilled;
}

// Types `k`, then gives the viewer one idle moment that types nothing: a pause before the next
// key, as a user makes between two keys.
tq_test::HeadlessMachine& Press(ViewerMachine& v, uint16_t k) {
  return v.m().Type(k).Locks(0);
}

std::string StatusFor(const std::string& name, int page, int total) {
  return name + "  Page: " + std::to_string(page) + " of " + std::to_string(total);
}

TEST(ReadAhead, TheTotalCountsUpWhileReadingAndAKeyWaitsAtMostOnePage) {
  ViewerMachine v;
  v.File("six.txt", NumberedLines(24 * 6));
  std::vector<std::string> seen;  // row 25 at each key poll while busy
  bool pressed = false;
  v.watch().on_busy_poll = [&] {
    const std::string status = v.Status();
    if (seen.empty() || seen.back() != status) seen.push_back(status);
    // End pressed while page 4 is not read yet: it goes to the last page read so far.
    if (!pressed && status == StatusFor("SIX.TXT", 1, 3)) {
      platform::PushKey(key::kEnd);
      pressed = true;
    }
  };
  v.m()
      .Check([&] {
        ASSERT_GE(seen.size(), 4u);
        EXPECT_EQ(seen[0], StatusFor("SIX.TXT", 1, 1));
        EXPECT_EQ(seen[1], StatusFor("SIX.TXT", 1, 2));
        EXPECT_EQ(seen[2], StatusFor("SIX.TXT", 1, 3));
        EXPECT_EQ(seen[3], StatusFor("SIX.TXT", 3, 3)) << "End was handled before page 4";
        EXPECT_EQ(seen.back(), StatusFor("SIX.TXT", 3, 6));
        // Reading went on after the key: page 3 stays, the total reached 6.
        EXPECT_EQ(v.Row(1), Padded(NumberedLine(49)));
        EXPECT_EQ(v.Status(), StatusFor("SIX.TXT", 3, 6));
      })
      .Type(key::kEnd)
      .Check([&] { EXPECT_EQ(v.Status(), StatusFor("SIX.TXT", 6, 6)); })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("SIX.TXT"));
  EXPECT_TRUE(pressed);
}

// The pool runs short only when the file goes on: a file that ends on the very page after which
// the largest free block falls below the reserve is held whole.
TEST(WindowSwitch, OnlyAFileThatGoesOnPastTheLastPageThatFitsIsWindowed) {
  constexpr int kCapacity = 4;
  for (int pages : {kCapacity, kCapacity + 1, kCapacity + 7}) {
    SCOPED_TRACE(testing::Message() << pages << " pages");
    ViewerMachine v(Pool(PoolForCapacity(kCapacity)));
    // Lines of 62 bytes: more than the first 4096-byte buffer, so the count reads the file on.
    v.File("f.txt", NumberedLines(24 * pages, 60));
    const bool windowed = pages > kCapacity;
    v.m()
        .Check([&] {
          EXPECT_EQ(v.Status(), StatusFor("F.TXT", 1, pages));
          EXPECT_EQ(viewer::Viewer.Windowed, windowed);
          if (windowed) {
            EXPECT_EQ(viewer::Viewer.BufferCapacity, kCapacity);
          }
          const Progress p = ProgressOf(v.watch().frames);
          EXPECT_EQ(!p.reading.empty(), windowed) << "\"Reading Page \" counts the rest";
        })
        .Type(key::kEnd)
        .Check([&] {
          EXPECT_EQ(v.Status(), StatusFor("F.TXT", pages, pages));
          EXPECT_EQ(v.Row(1), Padded(NumberedLine(24 * (pages - 1) + 1, 60)));
        })
        .Type(key::kEsc);
    ASSERT_TRUE(v.View("F.TXT"));
  }
}

TEST(WindowSwitch, CountingTheRestShowsReadingPageWithTheNumberAtColumn14) {
  ViewerMachine v(Pool(PoolForCapacity(10)));
  v.File("f.txt", FourKPages(50));
  v.m()
      .Check([&] {
        const Progress p = ProgressOf(v.watch().frames);
        EXPECT_TRUE(p.malformed.empty()) << p.malformed.front();
        EXPECT_TRUE(p.filling.empty());
        ASSERT_GE(p.reading.size(), 30u) << "the count is shown as it goes";
        EXPECT_EQ(p.reading.front(), 11);
        EXPECT_TRUE(std::is_sorted(p.reading.begin(), p.reading.end()));
        EXPECT_LE(p.reading.back(), 50);
        EXPECT_EQ(v.Status(), StatusFor("F.TXT", 1, 50));
      })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("F.TXT"));
}

// BufferCapacity 10, PageCount 50: from page 10 to 11 the window becomes pages 6 to 15. Pages 1 to
// 5 are skipped under "Reading Page", 6 to 11 read under "Filling Buffer, Page ", and 12 to 15
// come in idle time.
TEST(Refill, PageElevenOfFiftyWithTenPagesOfRoom) {
  ViewerMachine v(Pool(PoolForCapacity(10)));
  v.File("f.txt", FourKPages(50));
  auto& frames = v.watch().frames;
  size_t mark = 0;
  auto Expect = [&](int page, bool refilled) {
    return [&, page, refilled] {
      EXPECT_EQ(v.Status(), StatusFor("F.TXT", page, 50));
      EXPECT_EQ(v.Row(1), Padded(NumberedLine(24 * (page - 1) + 1, 168)));
      EXPECT_EQ(Refilled(frames, mark), refilled) << "to page " << page;
      mark = frames.size();
    };
  };
  v.m().Check([&] { mark = frames.size(); });
  for (int i = 0; i < 9; ++i) v.m().Type(key::kPgDn);
  v.m().Check(Expect(10, false));
  Press(v, key::kPgDn).Check([&] {
    const Progress p = ProgressOf(frames, mark);
    EXPECT_TRUE(p.malformed.empty()) << p.malformed.front();
    EXPECT_FALSE(p.reading_after_filling);
    ASSERT_GE(p.reading.size(), 3u);
    EXPECT_EQ(p.reading.front(), 0) << "\"Reading Page\" before the first number";
    EXPECT_TRUE(std::is_sorted(p.reading.begin(), p.reading.end()));
    EXPECT_LE(p.reading.back(), 5);
    ASSERT_GE(p.filling.size(), 3u);
    EXPECT_EQ(p.filling.front(), 6);
    EXPECT_TRUE(std::is_sorted(p.filling.begin(), p.filling.end()));
    EXPECT_LE(p.filling.back(), 11);
    EXPECT_EQ(v.Status(), StatusFor("F.TXT", 11, 50));
    mark = frames.size();
  });
  // The window holds 6 to 15 once idle time has read 12 to 15.
  for (int page : {12, 13, 14, 15}) Press(v, key::kPgDn).Check(Expect(page, false));
  Press(v, key::kPgDn).Check(Expect(16, true));  // window 11 to 20
  for (int page = 15; page >= 11; --page) Press(v, key::kUp).Check(Expect(page, false));
  Press(v, key::kUp).Check(Expect(10, true)).Type(key::kEsc);
  ASSERT_TRUE(v.View("F.TXT"));
}

TEST(Refill, WindowPlacesForTargetsNearBothEnds) {
  // Target 50 and target 48 both give the window 41 to 50; target 1 gives 1 to 10.
  ViewerMachine v(Pool(PoolForCapacity(10)));
  v.File("f.txt", NumberedLines(24 * 50));
  auto& frames = v.watch().frames;
  size_t mark = 0;
  auto At = [&](int page, bool refilled) {
    return [&, page, refilled] {
      EXPECT_EQ(v.Status(), StatusFor("F.TXT", page, 50));
      EXPECT_EQ(v.Row(24), Padded(NumberedLine(24 * page)));
      EXPECT_EQ(Refilled(frames, mark), refilled) << "to page " << page;
      mark = frames.size();
    };
  };
  v.m().Check([&] { mark = frames.size(); });
  Press(v, key::kEnd).Check(At(50, true));
  for (int page = 49; page >= 41; --page) Press(v, key::kUp).Check(At(page, false));
  Press(v, key::kUp).Check(At(40, true));  // window 35 to 44
  Press(v, key::kHome).Check(At(1, true));
  for (int page = 2; page <= 10; ++page) Press(v, key::kDown).Check(At(page, false));
  Press(v, key::kDown).Check(At(11, true));
  Press(v, key::kHome).Check(At(1, true));
  v.m().Type(key::kEsc);
  ASSERT_TRUE(v.View("F.TXT"));
}

// BufferCapacity 2: a refill for 2 <= T < PageCount reads T - 1 and T and is complete; a refill
// for page 1 reads page 1 and idle time adds page 2.
TEST(Refill, TwoPagesOfRoom) {
  ViewerMachine v(Pool(PoolForCapacity(2)));
  v.File("f.txt", NumberedLines(24 * 20));
  auto& frames = v.watch().frames;
  size_t mark = 0;
  auto At = [&](int page, bool refilled) {
    return [&, page, refilled] {
      EXPECT_EQ(v.Status(), StatusFor("F.TXT", page, 20));
      EXPECT_EQ(v.Row(1), Padded(NumberedLine(24 * (page - 1) + 1)));
      EXPECT_EQ(Refilled(frames, mark), refilled) << "to page " << page;
      mark = frames.size();
    };
  };
  v.m().Check([&] {
    EXPECT_EQ(viewer::Viewer.BufferCapacity, 2);
    mark = frames.size();
  });
  Press(v, key::kDown).Check(At(2, false));
  Press(v, key::kDown).Check(At(3, true));  // window 2 to 3
  Press(v, key::kUp).Check(At(2, false));
  Press(v, key::kUp).Check(At(1, true));  // window 1 to 2, page 2 in idle time
  Press(v, key::kDown).Check(At(2, false));
  Press(v, key::kDown).Check(At(3, true));
  Press(v, key::kDown).Check(At(4, true));  // window 3 to 4
  Press(v, key::kEnd).Check(At(20, true));  // window 19 to 20
  Press(v, key::kUp).Check(At(19, false));
  Press(v, key::kHome).Check(At(1, true));
  v.m().Type(key::kEsc);
  ASSERT_TRUE(v.View("F.TXT"));
}

TEST(Refill, HomeAndEndInsideTheWindowNeedNoRefill) {
  ViewerMachine v(Pool(PoolForCapacity(10)));
  v.File("f.txt", NumberedLines(24 * 50));
  auto& frames = v.watch().frames;
  size_t mark = 0;
  auto At = [&](int page, bool refilled) {
    return [&, page, refilled] {
      EXPECT_EQ(v.Status(), StatusFor("F.TXT", page, 50));
      EXPECT_EQ(Refilled(frames, mark), refilled) << "to page " << page;
      mark = frames.size();
    };
  };
  v.m().Check([&] { mark = frames.size(); });
  // Window 1 to 10 after the switch: End goes to the file's last page; from there, End stays
  // and Home goes to page 1 again through a refill.
  Press(v, key::kDown).Check(At(2, false));
  Press(v, key::kHome).Check(At(1, false));
  Press(v, key::kEnd).Check(At(50, true));
  Press(v, key::kEnd).Check(At(50, false));
  Press(v, key::kHome).Check(At(1, true));
  Press(v, key::kHome).Check(At(1, false));
  v.m().Type(key::kEsc);
  ASSERT_TRUE(v.View("F.TXT"));
}

TEST(Refill, EndWhileTheWindowStillFillsGoesToItsLastPageSoFar) {
  ViewerMachine v(Pool(PoolForCapacity(10)));
  v.File("f.txt", NumberedLines(24 * 50));
  auto& frames = v.watch().frames;
  size_t mark = 0;
  bool pressed = false;
  // After Home from the window 41 to 50, the window 1 to 10 holds page 1 and fills in idle
  // time; End is pressed when it holds 4 pages.
  v.watch().on_busy_poll = [&] {
    const auto& s = viewer::Viewer;
    if (!pressed && s.Windowed && s.FirstBuffered == 1 && !s.FillComplete && s.BufferedCount == 4) {
      platform::PushKey(key::kEnd);
      pressed = true;
    }
  };
  v.m()
      .Type(key::kEnd)
      .Check([&] { mark = frames.size(); })
      .Type(key::kHome)
      .Locks(0)  // see Press
      .Check([&] {
        EXPECT_TRUE(pressed);
        EXPECT_EQ(v.Status(), StatusFor("F.TXT", 4, 50));
        EXPECT_EQ(v.Row(1), Padded(NumberedLine(24 * 3 + 1)));
        mark = frames.size();
      })
      .Type(key::kEnd)
      .Check([&] {
        EXPECT_EQ(v.Status(), StatusFor("F.TXT", 50, 50));
        EXPECT_TRUE(Refilled(frames, mark));
      })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("F.TXT"));
}

TEST(Refill, RightThenARefillKeepsTheShiftHomeAndEndDropIt) {
  ViewerMachine v(Pool(PoolForCapacity(2)));
  v.File("f.txt", NumberedLines(24 * 10, 30));
  v.m()
      .Type(key::kRight)
      .Type(key::kDown)
      .Type(key::kDown)  // refill
      .Check([&] {
        EXPECT_EQ(v.Status(), StatusFor("F.TXT", 3, 10));
        EXPECT_EQ(v.Row(1), Padded(NumberedLine(49, 30).substr(9)));
      })
      .Type(key::kEnd)
      .Check([&] { EXPECT_EQ(v.Row(1), Padded(NumberedLine(24 * 9 + 1, 30))); })
      .Type(key::kRight)
      .Type(key::kHome)
      .Check([&] { EXPECT_EQ(v.Row(1), Padded(NumberedLine(1, 30))); })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("F.TXT"));
}

// Keys typed while a refill reads are thrown away; an Esc last among them closes the viewer once
// the target page is on the screen.
struct TypeAheadCase {
  const char* name;
  std::vector<uint16_t> typed;
  bool closes;
};

void PrintTo(const TypeAheadCase& c, std::ostream* os) {
  *os << c.name;
}

class RefillTypeAheadTest : public ::testing::TestWithParam<TypeAheadCase> {};

TEST_P(RefillTypeAheadTest, EscLastClosesOtherwiseTheKeysAreLost) {
  const TypeAheadCase& c = GetParam();
  ViewerMachine v(Pool(PoolForCapacity(10)));
  v.File("f.txt", FourKPages(50));
  bool typed = false;
  v.watch().on_frame = [&] {
    const std::string& status = v.watch().frames.back().status;
    if (!typed && status.rfind("Filling Buffer, Page ", 0) == 0) {
      for (uint16_t k : c.typed) platform::PushKey(k);
      typed = true;
    }
  };
  for (int i = 0; i < 9; ++i) v.m().Type(key::kPgDn);
  v.m().Check([&] { v.watch().frames.clear(); }).Type(key::kPgDn);
  bool stayed = false;  // the viewer asked for a key after the refill
  if (!c.closes) {
    v.m()
        .Check([&] {
          stayed = true;
          EXPECT_TRUE(typed);
          EXPECT_EQ(v.Status(), StatusFor("F.TXT", 11, 50));
        })
        .Type(key::kEsc);
  }
  ASSERT_TRUE(v.View("F.TXT")) << "the viewer waited for a key";
  EXPECT_TRUE(typed);
  EXPECT_EQ(stayed, !c.closes);
  if (c.closes) {
    // Page 11 was drawn before the viewer closed.
    const auto& frames = v.watch().frames;
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const Frame& f) {
      return f.status.rfind(StatusFor("F.TXT", 11, 50), 0) == 0 &&
             f.top.rfind(NumberedLine(24 * 10 + 1).substr(0, 80), 0) == 0;
    }));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RefillTypeAheadTest,
    ::testing::Values(
        TypeAheadCase{"Esc alone closes", {key::kEsc}, true},
        TypeAheadCase{"Esc last closes", {key::kPgDn, key::ForChar('x'), key::kEsc}, true},
        TypeAheadCase{"Esc then a letter stays", {key::kEsc, key::ForChar('x')}, false},
        TypeAheadCase{"Esc then PgDn stays on the target page", {key::kEsc, key::kPgDn}, false},
        TypeAheadCase{"PgDn is lost", {key::kPgDn, key::kPgDn}, false},
        // Alt-] comes as 00h and its scan code 1Bh: one extended key, no Esc.
        TypeAheadCase{"Alt-] alone stays", {key::Alt(']')}, false},
        TypeAheadCase{"Esc then Alt-] stays", {key::kEsc, key::Alt(']')}, false},
        TypeAheadCase{"Alt-] then Esc closes", {key::Alt(']'), key::kEsc}, true}),
    tq_test::CaseName<TypeAheadCase>);

// End in a file of 125 pages and Alt-] while its window is read: the last page stays on the
// screen, and the viewer takes keys again.
TEST(Refill, AltRightBracketDuringEndIsNoEsc) {
  ViewerMachine v;
  v.File("f.txt", FourKPages(125));
  bool typed = false;
  v.watch().on_frame = [&] {
    if (!typed && v.watch().frames.back().status.rfind("Filling Buffer, Page ", 0) == 0) {
      platform::PushKey(key::Alt(']'));
      typed = true;
    }
  };
  bool stayed = false;
  v.m()
      .Check([&] { EXPECT_TRUE(viewer::Viewer.Windowed); })
      .Type(key::kEnd)
      .Check([&] {
        stayed = true;
        EXPECT_TRUE(typed);
        EXPECT_EQ(v.Status(), StatusFor("F.TXT", 125, 125));
        EXPECT_EQ(v.Row(1), Padded(NumberedLine(24 * 124 + 1, 168)));
      })
      .Type(key::kUp)
      .Check([&] { EXPECT_EQ(v.Status(), StatusFor("F.TXT", 124, 125)); })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("F.TXT"));
  EXPECT_TRUE(stayed) << "the viewer closed at the end of the refill";
}

// A read error after the open ends the text where it happens, as the end of the file would.
TEST(ReadError, EndsTheTextWhereItHappens) {
  ViewerMachine v;
  v.File("f.txt", NumberedLines(24 * 5));             // lines of 8 bytes
  v.m().machine().dos.faults.read_room = 8 * 30 + 3;  // 30 lines and "L00", then 1Fh
  v.m()
      .Check([&] { EXPECT_EQ(v.Status(), StatusFor("F.TXT", 1, 2)); })
      .Type(key::kEnd)
      .Check([&] {
        EXPECT_EQ(v.Status(), StatusFor("F.TXT", 2, 2));
        EXPECT_EQ(v.Row(6), Padded(NumberedLine(30)));
        EXPECT_EQ(v.Row(7), Padded("L00"));
        EXPECT_EQ(v.Row(8), Padded(""));
      })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("F.TXT"));
}

TEST(ReadError, ARefillThatCannotReadShowsEmptyPagesAndNeverHangs) {
  ViewerMachine v(Pool(PoolForCapacity(10)));
  v.File("f.txt", NumberedLines(24 * 50));
  v.m()
      .Check([&] {
        EXPECT_EQ(v.Status(), StatusFor("F.TXT", 1, 50));
        v.m().machine().dos.faults.read_room = 0;  // every read from now on fails
      })
      .Type(key::kEnd)
      .Check([&] {
        EXPECT_EQ(v.Status(), StatusFor("F.TXT", 50, 50));
        EXPECT_EQ(v.Row(1), Padded(""));
      })
      .Type(key::kHome)
      .Check([&] {
        // Read again from its start, the text ends at once: one empty page is all there is.
        EXPECT_EQ(v.Status(), StatusFor("F.TXT", 1, 1));
        EXPECT_EQ(v.Row(1), Padded(""));
      })
      .Type(key::kDown)
      .Type(key::kEnd)
      .Check([&] { EXPECT_EQ(v.Status(), StatusFor("F.TXT", 1, 1)); })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("F.TXT"));
}

// Files of Linux size, generated: more than 32,767 pages (page numbers are 32-bit, and the count
// and the status line go past it), and one past 4 GiB, sparse (its offsets are 64-bit, and
// End reads from the noted page before its window there, not from the file's first byte).
struct LargeFileCase {
  const char* name;
  std::function<void(const fs::path&)> make;
  int pages;
  std::function<std::string(int page)> first_line;  // row 1 of page `page`
  int end_skips_from_at_least;                      // where End's refill begins to skip
};

void PrintTo(const LargeFileCase& c, std::ostream* os) {
  *os << c.name;
}

class LargeFileTest : public ::testing::TestWithParam<LargeFileCase> {};

// Where the files go: memory (tmpfs) where there is one, since a hole read from a disk's file
// system takes page cache for every one of its 4 GiB; else the temporary directory.
fs::path InMemoryBase() {
  std::error_code error;
  return fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0
             ? fs::path("/dev/shm")
             : fs::temp_directory_path();
}

TEST_P(LargeFileTest, EveryPageIsReachedAndEndReadsFromNearTheEnd) {
  const LargeFileCase& c = GetParam();
  tq_test::TempDir dir(InMemoryBase());
  tq_test::MachineOptions options;
  options.drive_c = dir.path();
  ViewerMachine v(std::move(options));
  c.make(v.m().drive_c() / "f.txt");
  auto& frames = v.watch().frames;
  size_t mark = 0;
  auto at = [&](int page) {
    return [&, page] {
      EXPECT_EQ(v.Status(), StatusFor("F.TXT", page, c.pages));
      EXPECT_EQ(v.Row(1), Padded(c.first_line(page)));
      EXPECT_EQ(v.m().Text(54, 25, 23), "\x1a\x18\x19\x1b <Home> <End> <Esc>");
    };
  };
  v.m().Check([&] {
    at(1)();
    const Progress p = ProgressOf(frames);
    ASSERT_FALSE(p.reading.empty());
    EXPECT_GT(p.reading.back(), c.pages - 100) << "the count is shown to its end";
    mark = frames.size();
  });
  Press(v, key::kEnd).Check(at(c.pages)).Check([&] {
    // A refill ("Reading Page" shown), and no page number it showed on its way lies before
    // the noted page it could begin at: nothing before was read again.
    const Progress p = ProgressOf(frames, mark);
    ASSERT_FALSE(p.reading.empty());
    for (size_t i = 1; i < p.reading.size(); ++i) {
      EXPECT_GE(p.reading[i], c.end_skips_from_at_least);
    }
  });
  Press(v, key::kUp).Check(at(c.pages - 1));
  // Up past the window's first page: a refill from a noted page near the end again.
  for (int i = 0; i < 24; ++i) Press(v, key::kUp);
  v.m().Check(at(c.pages - 25)).Type(key::kEsc);
  ASSERT_TRUE(v.View("F.TXT"));
}

// 50,001 pages of empty lines, each page's first line numbered: 1.6 MB.
void FiftyThousandPages(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  const std::string rest(23, '\n');
  for (int p = 1; p <= 50001; ++p) out << NumberedLine(24 * (p - 1) + 1) << '\n' << rest;
}

// 300 pages of numbered lines, whose 11th line goes on as a hole of 4 GiB: a few KB on disk.
void PastFourGiB(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << NumberedLines(10) << NumberedLine(11);
  out.seekp((int64_t{1} << 32) + 100);
  out << "\r\n";
  for (int n = 12; n <= 24 * 300; ++n) out << NumberedLine(n) << "\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Files, LargeFileTest,
    ::testing::Values(LargeFileCase{"50,001 pages", FiftyThousandPages, 50001,
                                    [](int page) { return NumberedLine(24 * (page - 1) + 1); },
                                    49000},
                      // Page 1 holds the hole; every page noted after it lies past 4 GiB.
                      LargeFileCase{"past 4 GiB", PastFourGiB, 300,
                                    [](int page) { return NumberedLine(24 * (page - 1) + 1); },
                                    257}),
    tq_test::CaseName<LargeFileCase>);

}  // namespace

// End and Home in turn, in a file held whole and in one too long for the pool (2,000 lines, 84
// pages, a window of about 20). With a pause the viewer has an idle moment before each key; without
// one each key comes as soon as the viewer asks, which after a refill is its read-ahead's first
// ask. Either way the window is read on between keys, so every End reaches the last page.
struct EndHomeCase {
  const char* name;
  int lines;
  bool windowed;
  bool pause;
  std::vector<uint16_t> keys;
};

void PrintTo(const EndHomeCase& c, std::ostream* os) {
  *os << c.name;
}

class EndHomeTest : public ::testing::TestWithParam<EndHomeCase> {};

TEST_P(EndHomeTest, EveryEndReachesTheLastPageAndEveryHomeTheFirst) {
  const EndHomeCase& c = GetParam();
  ViewerMachine v;
  v.File("f.txt", NumberedLines(c.lines));
  const int pages = (c.lines + 23) / 24;
  v.m().Check([&] {
    EXPECT_EQ(viewer::Viewer.Windowed, c.windowed);
    EXPECT_EQ(v.Status(), StatusFor("F.TXT", 1, pages));
  });
  int turn = 0;
  for (uint16_t k : c.keys) {
    ++turn;
    if (c.pause) {
      Press(v, k);
    } else {
      v.m().Type(k);
    }
    const int page = k == key::kEnd ? pages : 1;
    v.m().Check([&, page, turn] {
      SCOPED_TRACE(testing::Message() << "key " << turn);
      EXPECT_EQ(v.Status(), StatusFor("F.TXT", page, pages));
      EXPECT_EQ(v.Row(1), Padded(NumberedLine(24 * (page - 1) + 1)));
    });
  }
  v.m().Type(key::kEsc);
  ASSERT_TRUE(v.View("F.TXT"));
}

constexpr uint16_t kE = key::kEnd;
constexpr uint16_t kH = key::kHome;

INSTANTIATE_TEST_SUITE_P(
    Keys, EndHomeTest,
    ::testing::Values(
        EndHomeCase{"in memory, End Home End, no pause", 24 * 10, false, false, {kE, kH, kE}},
        EndHomeCase{"in memory, Home End Home, no pause", 24 * 10, false, false, {kH, kE, kH}},
        EndHomeCase{"in memory, End Home End, pause", 24 * 10, false, true, {kE, kH, kE}},
        EndHomeCase{"in memory, Home End Home, pause", 24 * 10, false, true, {kH, kE, kH}},
        EndHomeCase{"windowed, End Home End, no pause", 2000, true, false, {kE, kH, kE, kH, kE}},
        EndHomeCase{"windowed, Home End Home, no pause", 2000, true, false, {kH, kE, kH, kE, kH}},
        EndHomeCase{"windowed, End Home End, pause", 2000, true, true, {kE, kH, kE, kH, kE}},
        EndHomeCase{"windowed, Home End Home, pause", 2000, true, true, {kH, kE, kH, kE, kH}}),
    tq_test::CaseName<EndHomeCase>);

// Where every 64th page begins is noted while the pages are counted, and a refill reads from
// the nearest noted page before its window. The screens are the same with every offset noted,
// with a few, with every other one given up for room, and with none (a pool too short for
// them); only the refill's skipping is shorter.
TEST(PageOffsets, TheSameScreensWithAllSomeAndNoneOfThem) {
  // A byte-order mark, UTF-8 characters, tabs, and CR LF, LF and CR line ends: offsets fall
  // after every kind of line end, and a refill from one reads the file as it was decided.
  auto line = [](int n) { return NumberedLine(n) + " \xc3\xa9\t|"; };
  std::string text = "\xef\xbb\xbf";
  for (int n = 1; n <= 24 * 300; ++n) text += line(n) + (n % 3 == 0 ? "\n" : n % 3 ? "\r\n" : "\r");
  struct Run {
    const char* name;
    uint32_t spare;      // the pool's largest free block after the first two pages
    int offsets;         // noted while counting
    int end_reads_from;  // where a refill for the last page begins to skip
    std::vector<std::vector<uint8_t>> screens;
  };
  // With room for two, page 193 finds both taken: the one of page 65 is given up, and from
  // then on every 128th page is noted (129, 257).
  std::vector<Run> runs = {{"no room", 0, 0, 1, {}},
                           {"room for one", 8, 1, 65, {}},
                           {"room for two, thinned", 16, 2, 257, {}},
                           {"room for all", 4000, 4, 257, {}}};
  std::vector<uint16_t> keys = {key::kEnd, key::kHome};
  // To page 66: its window is 65 and 66, read from the offset of page 65, which Up then shows.
  for (int i = 0; i < 65; ++i) keys.push_back(key::kPgDn);
  keys.push_back(key::kUp);
  for (int i = 0; i < 6; ++i) keys.push_back(key::kPgDn);
  for (uint16_t k : {key::kUp, key::kUp, key::kUp, key::kEnd, key::kPgUp, key::kHome}) {
    keys.push_back(k);
  }
  for (Run& run : runs) {
    SCOPED_TRACE(run.name);
    // Two saved screens, the read buffer and two pages, then `spare`: the viewer turns to a
    // window of two pages at once.
    ViewerMachine v(Pool(4000 + 4000 + 4096 + 2200 * 2 + run.spare));
    v.File("f.txt", text);
    auto& frames = v.watch().frames;
    size_t mark = 0;
    v.m().Check([&] {
      EXPECT_EQ(viewer::Viewer.BufferCapacity, 2);
      EXPECT_EQ(viewer::Viewer.OffsetCount, run.offsets);
      EXPECT_EQ(v.Status(), StatusFor("F.TXT", 1, 300));
      mark = frames.size();
    });
    for (size_t i = 0; i < keys.size(); ++i) {
      Press(v, keys[i]).Check([&, i] {
        run.screens.push_back(v.m().Screen());
        if (i == 0) {
          const Progress p = ProgressOf(frames, mark);
          // The display catches a number now and then (after each 4096-byte read): the first
          // one it shows is within the 64 pages after where the skipping began.
          ASSERT_GE(p.reading.size(), 2u);
          EXPECT_GE(p.reading[1], run.end_reads_from);
          EXPECT_LT(p.reading[1], run.end_reads_from + 64);
          EXPECT_EQ(v.Row(24), Padded(NumberedLine(24 * 300) + " \x82        |"));
        }
      });
    }
    v.m().Type(key::kEsc);
    uint32_t free_before = 0;
    ASSERT_TRUE(v.m().Run([&] {
      tq_test::OpenManagerWindow();
      free_before = v.m().machine().heap.MemAvail();
      viewer::ViewFile("F.TXT");
    }));
    EXPECT_EQ(v.m().machine().heap.MemAvail(), free_before) << "the offsets went back too";
  }
  ASSERT_EQ(runs[0].screens.size(), keys.size());
  for (size_t r = 1; r < runs.size(); ++r) {
    for (size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(runs[r].screens[i], runs[0].screens[i]) << runs[r].name << ", key " << i + 1;
    }
  }
}
