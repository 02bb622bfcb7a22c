// Long work a user can watch and stop: copies, moves and erases show on row 4 what they are
// doing once they have run about 0.3 s, at most about ten times a second, and stop on Esc after
// the piece in hand, keeping the other keys typed meanwhile. Work takes as long as the test
// says: every DOS call moves the machine's clock on.

#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include "manager/work_progress.h"
#include "manager_screen.h"
#include "platform/machine.h"
#include "tmpfs_mount.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
using namespace tq_test;

constexpr size_t kMiB = size_t{1} << 20;

// Row 4 as the user sees it while the program works: each new text, with the clock then.
struct RowSeen {
  int64_t ms;
  std::string text;
};

class RowWatch {
 public:
  // `ms_per_call`: how long each DOS call takes. `react` sees each new row and may type keys.
  RowWatch(HeadlessMachine& m, int64_t ms_per_call,
           std::function<void(const std::string&)> react = nullptr)
      : m_(m) {
    platform::HeadlessHost& host = m.host();
    host.ms_per_refresh = ms_per_call;
    host.on_refresh = [this, react = std::move(react)] {
      const std::string text = Line(m_, 4);
      if (!seen_.empty() && seen_.back().text == text) return;
      seen_.push_back({m_.host().clock_ms, text});
      if (react) react(text);
    };
  }
  const std::vector<RowSeen>& seen() const { return seen_; }
  // The rows that match `pattern`, in order.
  std::vector<RowSeen> Matching(const std::string& pattern) const {
    const std::regex re(pattern);
    std::vector<RowSeen> rows;
    for (const RowSeen& row : seen_) {
      if (std::regex_match(row.text, re)) rows.push_back(row);
    }
    return rows;
  }
  bool Saw(const std::string& text) const {
    return std::any_of(seen_.begin(), seen_.end(),
                       [&](const RowSeen& r) { return r.text == text; });
  }

 private:
  HeadlessMachine& m_;
  std::vector<RowSeen> seen_;
};

int Percent(const std::string& text) {
  std::smatch match;
  static const std::regex re(" ([0-9]+)%");
  return std::regex_search(text, match, re) ? std::stoi(match[1]) : -1;
}

// ---- Progress ----

// A copy of two files that takes seconds: row 4 names each DOS path with its percentage and
// "k of n", never goes back, is drawn at most every 2 ticks (0.11 s), and is gone once the copy
// is done: the listing comes back as after any copy.
TEST(LongWorkProgress, ACopyShowsItsPathPercentageAndCount) {
  TwoDrives t;
  Touch(t.C() / "big.bin", std::string(6 * kMiB, 'b'));
  Touch(t.C() / "next.bin", std::string(4 * kMiB, 'n'));
  RowWatch watch(t.m, 0);
  t.m.Type(key::kF2);
  t.Mark({1, 2}, 2);
  t.m.Type(key::ForChar('c'));
  t.m.TypeText("a:");
  // The destination is typed; from its Enter on, each call takes 100 ms.
  t.m.Check([&] { t.m.host().ms_per_refresh = 100; });
  t.m.Type(key::kEnter);
  t.m.Check([&] {
    EXPECT_EQ(Line(t.m, 4), "");
    EXPECT_EQ(Listed(t.m), (std::vector<std::string>{"BIG.BIN", "NEXT.BIN"}));
  });
  t.Finish();
  const auto big = watch.Matching(R"(Copying C:\\BIG\.BIN [0-9]+% \(1 of 2\))");
  const auto next = watch.Matching(R"(Copying C:\\NEXT\.BIN [0-9]+% \(2 of 2\))");
  ASSERT_GE(big.size(), 2u);
  ASSERT_GE(next.size(), 2u);
  std::vector<RowSeen> progress = big;
  progress.insert(progress.end(), next.begin(), next.end());
  for (size_t i = 1; i < progress.size(); ++i) {
    EXPECT_GE(progress[i].ms - progress[i - 1].ms, 109) << progress[i].text;
    if (i != big.size()) {
      EXPECT_GE(Percent(progress[i].text), Percent(progress[i - 1].text));
    }
  }
  // Nothing else was shown on the row while the copy ran.
  for (const RowSeen& row : watch.seen()) {
    if (row.text.empty() || row.text == "Reading Directory ...") continue;
    EXPECT_TRUE(row.text.rfind("Copying C:\\", 0) == 0) << row.text;
  }
  EXPECT_EQ(fs::file_size(t.A() / "big.bin"), 6 * kMiB);
  EXPECT_EQ(fs::file_size(t.A() / "next.bin"), 4 * kMiB);
}

// Work shorter than about 0.3 s shows nothing; an erase of many files counts them, a move
// names them.
TEST(LongWorkProgress, ShortWorkShowsNothingAndEachCommandSaysWhatItDoes) {
  struct Case {
    const char* name;
    int files;
    int64_t ms_per_call;
    char command;
    std::string field;  // typed before Enter; empty: the erase question's Enter
    std::string pattern;
  };
  for (const Case& c :
       {Case{"a quick copy", 1, 5, 'c', "a:", "Copying.*"},
        Case{"a slow erase", 60, 40, 'e', "", "Erasing [0-9]+ of 60"},
        Case{"a slow move", 60, 40, 'm', "sub", R"(Moving C:\\F[0-9]+\.TXT \([0-9]+ of 60\))"}}) {
    SCOPED_TRACE(c.name);
    TwoDrives t;
    fs::create_directories(t.C() / "sub");
    for (int i = 0; i < c.files; ++i) {
      Touch(t.C() / ("f" + std::to_string(100 + i) + ".txt"), "data");
    }
    t.m.Type(key::kF2);
    std::vector<int> all(static_cast<size_t>(c.files));
    for (int i = 0; i < c.files; ++i) all[static_cast<size_t>(i)] = i + 1;
    t.Mark(all, c.files);
    RowWatch watch(t.m, 0);
    t.m.Type(key::ForChar(static_cast<uint8_t>(c.command)));
    t.m.TypeText(c.field);
    t.m.Check([&] { t.m.host().ms_per_refresh = c.ms_per_call; });
    t.m.Type(key::kEnter);
    t.m.Check([&] { EXPECT_EQ(Line(t.m, 4), ""); });
    t.Finish();
    const auto rows = watch.Matching(c.pattern);
    if (c.files == 1) {
      EXPECT_TRUE(rows.empty()) << rows.front().text;
      EXPECT_EQ(HostNames(t.A()).size(), 1u);
    } else {
      ASSERT_GE(rows.size(), 3u);
      // Counted up, never down.
      std::regex count_re("([0-9]+) of 60");
      int last = 0;
      for (const RowSeen& row : rows) {
        std::smatch match;
        ASSERT_TRUE(std::regex_search(row.text, match, count_re));
        EXPECT_GT(std::stoi(match[1]), last);
        last = std::stoi(match[1]);
      }
    }
  }
}

// The row holds 77 cells: a long path loses its start, marked «, as the directory line does;
// the percentage and the count always show.
TEST(LongWorkProgress, TheRowTextCutsALongPathAtItsStart) {
  struct Case {
    std::string path;
    uint64_t size, done;
    uint32_t index, count;
    std::string text;
  };
  const std::string deep =
      "C:\\" + std::string(30, 'A') + "\\" + std::string(30, 'B') + "\\BIG.DAT";
  for (const Case& c : {
           Case{"C:\\BIG.DAT", 1000, 370, 1, 1, "Copying C:\\BIG.DAT 37%"},
           Case{"C:\\BIG.DAT", 1000, 999, 1, 1, "Copying C:\\BIG.DAT 99%"},
           Case{"C:\\BIG.DAT", 1000, 1000, 2, 3, "Copying C:\\BIG.DAT 100% (2 of 3)"},
           Case{"C:\\VERSION", 0, 5000, 1, 1, "Copying C:\\VERSION"},
           Case{deep, 1ull << 40, 1ull << 39, 12, 200,
                "Copying \xAE" + deep.substr(deep.size() - 52) + " 50% (12 of 200)"},
       }) {
    SCOPED_TRACE(c.text);
    const std::string text =
        manager::WorkProgress::Text("Copying", c.path, c.size, c.done, c.index, c.count, 77);
    EXPECT_EQ(text, c.text);
    EXPECT_LE(text.size(), 77u);
  }
}

// ---- Esc ----

struct StopCase {
  const char* name;
  char command;
  bool other_disk;  // C:\MNT is a tmpfs: a move there copies
  std::string stopped;
};
void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

class EscStops : public ::testing::TestWithParam<StopCase> {};

// Marked: A.BIN (small), BIG.BIN (8 MiB), C.BIN. Esc comes once BIG.BIN is a quarter done: it
// is dropped, its source untouched; A.BIN is done; C.BIN is not started. The stop's message,
// then the listing again.
TEST_P(EscStops, AfterThePieceInHandLeavingOnlyWhatIsDone) {
  const StopCase& c = GetParam();
  TempDir root;
  std::optional<Tmpfs> mnt;
  fs::path dest = root.path() / "dst";
  fs::create_directories(dest);
  if (c.other_disk) {
    dest = root.path() / "mnt";
    mnt.emplace(dest, "64m");
    if (!mnt->mounted()) GTEST_SKIP() << "no tmpfs mount here (needs root)";
  }
  const std::string big(8 * kMiB, 'b');
  Touch(root.path() / "a.bin", "alpha");
  Touch(root.path() / "big.bin", big);
  Touch(root.path() / "c.bin", "gamma");
  MachineOptions options;
  options.drive_c = root.path();
  TwoDrives t(std::move(options));
  bool typed = false;
  RowWatch watch(t.m, 0, [&](const std::string& row) {
    if (!typed && row.find("BIG.BIN") != std::string::npos && Percent(row) >= 25) {
      typed = true;
      t.m.host().typed_now.push_back(key::kEsc);
    }
  });
  t.m.Type(key::kF2).Check([&] {
    EXPECT_EQ(Listed(t.m), (std::vector<std::string>{"A.BIN", "BIG.BIN", "C.BIN"}));
  });
  t.Mark({1, 2, 3}, 3);
  t.m.Type(key::ForChar(static_cast<uint8_t>(c.command)));
  t.m.TypeText(c.other_disk ? "mnt" : "dst");
  t.m.Check([&] { t.m.host().ms_per_refresh = 100; });
  t.m.Type(key::kEnter);
  t.m.Check([&] { EXPECT_TRUE(typed); });
  t.ExpectMessage(c.stopped);
  t.m.Check([&] { EXPECT_EQ(Line(t.m, 4), ""); });
  t.Finish();
  EXPECT_EQ(HostNames(dest), std::vector<std::string>{"a.bin"});
  EXPECT_EQ(Slurp(dest / "a.bin"), "alpha");
  EXPECT_EQ(Slurp(root.path() / "big.bin"), big);
  EXPECT_EQ(Slurp(root.path() / "c.bin"), "gamma");
  const bool moved = c.command == 'm';
  EXPECT_EQ(fs::exists(root.path() / "a.bin"), !moved);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, EscStops,
    ::testing::Values(StopCase{"copy", 'c', false, "Copy Stopped"},
                      StopCase{"copy to another disk", 'c', true, "Copy Stopped"},
                      StopCase{"move across file systems", 'm', true, "Move Stopped"}));

// Keys typed while the copy runs stay for afterwards, in their order, also those typed before
// Esc: Right, Esc, Right. The first Right answers "Copy Stopped -- Press Any Key" (as type-ahead
// does on the PC), the second moves the cursor in the listing read again.
TEST(EscStopsTypeAhead, KeysTypedAroundEscStayInTheirOrder) {
  TwoDrives t;
  Touch(t.C() / "big.bin", std::string(8 * kMiB, 'b'));
  Touch(t.C() / "c.bin", "gamma");
  bool typed = false;
  RowWatch watch(t.m, 0, [&](const std::string& row) {
    if (!typed && Percent(row) >= 25) {
      typed = true;
      for (uint16_t word : {key::kRight, key::kEsc, key::kRight}) {
        t.m.host().typed_now.push_back(word);
      }
    }
  });
  t.m.Type(key::kF2);
  t.Mark({1, 2}, 2);
  t.m.Type(key::ForChar('c'));
  t.m.TypeText("a:");
  t.m.Check([&] { t.m.host().ms_per_refresh = 100; });
  t.m.Type(key::kEnter);
  t.m.Check([&] {
    EXPECT_TRUE(typed);
    EXPECT_EQ(Line(t.m, 4), "");
    EXPECT_EQ(Listed(t.m), (std::vector<std::string>{"BIG.BIN", "C.BIN"}));
    EXPECT_EQ(t.m.CursorX(), 20);  // on C.BIN
    EXPECT_EQ(t.m.CursorY(), 6);
  });
  t.Finish();
  EXPECT_TRUE(HostNames(t.A()).empty());
}

// 200 marked files; Esc once 50 are gone: the erase ends after the file in hand, the rest stay.
TEST(EscStopsErase, TheFilesErasedSoFarAreGoneTheRestStay) {
  TwoDrives t;
  for (int i = 0; i < 200; ++i) Touch(t.C() / ("f" + std::to_string(1000 + i) + ".txt"), "data");
  int typed_at = 0;  // the k of "Erasing k of 200" when Esc was typed
  RowWatch watch(t.m, 0, [&](const std::string& row) {
    std::smatch match;
    static const std::regex re("Erasing ([0-9]+) of 200");
    if (typed_at == 0 && std::regex_match(row, match, re) && std::stoi(match[1]) >= 50) {
      typed_at = std::stoi(match[1]);
      t.m.host().typed_now.push_back(key::kEsc);
    }
  });
  t.m.Type(key::kF2);
  std::vector<uint16_t> keys;
  for (int page = 0; page < 3; ++page) {
    const int on_page = page < 2 ? 80 : 40;
    for (int i = 0; i < on_page; ++i) keys.insert(keys.end(), {key::ForChar('a'), key::kRight});
    keys.push_back(key::kPgDn);
  }
  t.m.Type(keys);
  t.m.Type(key::ForChar('e'));
  t.m.Check([&] { t.m.host().ms_per_refresh = 20; });
  t.m.Type(key::kEnter);
  t.m.Check([&] { EXPECT_GE(typed_at, 50); });
  t.ExpectMessage("Erase Stopped");
  t.Finish();
  // The row said k while file k was in hand: k - 1 erased then, and at most two more before
  // the next tick's look at the keys.
  const int left = static_cast<int>(HostNames(t.C()).size());
  EXPECT_LE(left, 200 - typed_at);
  EXPECT_GE(left, 200 - typed_at - 2);
}

}  // namespace
