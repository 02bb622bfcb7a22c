// The viewer's search as the user meets it: / and ? with the field on the status line, n and N,
// the line found at the top of the screen, "Not Found", Esc in the field and during a long
// search, files held whole and windowed, UTF-8 and code page 437, matches past the columns
// shown, and the highlight of every match on the screen.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "viewer/view_text.h"
#include "viewer_machine.h"

namespace {

namespace key = platform::key;
using tq_test::NumberedLine;
using tq_test::Padded;
using tq_test::ViewerMachine;

// `count` numbered lines, CR LF ended; line n goes on with `extra[n]` where there is one.
std::string Lines(int count, const std::map<int, std::string>& extra) {
  std::string text;
  for (int n = 1; n <= count; ++n) {
    const auto it = extra.find(n);
    text += NumberedLine(n) + (it != extra.end() ? it->second : "") + "\r\n";
  }
  return text;
}

// 10 pages; "needle" in lines 1, 30 and 100 (page 5, its 4th line).
const std::string kTenPages = Lines(240, {{1, " needle"}, {30, " a needle"}, {100, " Needle"}});

std::string StatusFor(int page, int total) {
  return "F.TXT  Page: " + std::to_string(page) + " of " + std::to_string(total);
}

// The pool for a viewer over the File Manager's window that holds `capacity` pages before it
// turns to a window of them.
uint32_t PoolForCapacity(int capacity) {
  return 4000 + 4000 + 4096 + 10240 + 2200 * (capacity - 1) + 1100;
}

struct Step {
  std::vector<uint16_t> keys;
  std::string top;     // row 1, without its trailing blanks
  std::string status;  // row 25 up to the legend
};

// "/", the text and Enter (or "?" ...).
std::vector<uint16_t> Ask(char how, const std::string& text, uint16_t last = key::kEnter) {
  std::vector<uint16_t> keys = {key::ForChar(static_cast<uint8_t>(how))};
  for (char c : text) keys.push_back(key::ForChar(static_cast<uint8_t>(c)));
  keys.push_back(last);
  return keys;
}

std::vector<uint16_t> Keys(std::initializer_list<uint16_t> keys) {
  return keys;
}

struct SearchCase {
  const char* name;
  std::string file;
  uint32_t pool;  // 0: the default
  std::vector<Step> steps;
};

void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << c.name;
}

class SearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchTest, TopLineAndStatusAfterEachStep) {
  const SearchCase& c = GetParam();
  tq_test::MachineOptions options;
  if (c.pool != 0) options.heap_size = c.pool;
  ViewerMachine v(std::move(options));
  v.File("f.txt", c.file);
  size_t done = 0;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Step& step = c.steps[i];
    for (uint16_t k : step.keys) v.m().Type(k);
    v.m().Check([&, i] {
      SCOPED_TRACE(testing::Message() << "step " << i + 1);
      std::string top = v.Row(1);
      top.erase(top.find_last_not_of(' ') + 1);
      EXPECT_EQ(top, c.steps[i].top);
      EXPECT_EQ(v.Status(), c.steps[i].status);
      done = i + 1;
    });
  }
  v.m().Type(key::kEsc);
  ASSERT_TRUE(v.View("F.TXT"));
  EXPECT_EQ(done, c.steps.size()) << "the viewer closed early";
}

const std::string kNotFound = "Not Found -- Press Any Key";

INSTANTIATE_TEST_SUITE_P(
    Keys, SearchTest,
    ::testing::Values(
        SearchCase{"/ from the line after the top line; n on, N back",
                   kTenPages,
                   0,
                   {{Ask('/', "needle"), NumberedLine(30) + " a needle", StatusFor(2, 10)},
                    {Keys({key::ForChar('n')}), NumberedLine(100) + " Needle", StatusFor(5, 10)},
                    {Keys({key::ForChar('N')}), NumberedLine(30) + " a needle", StatusFor(2, 10)},
                    {Keys({key::ForChar('N')}), NumberedLine(1) + " needle", StatusFor(1, 10)}}},
        SearchCase{"? from the line before the top line; n goes on back, N forward",
                   kTenPages,
                   0,
                   {{Keys({key::kEnd}), NumberedLine(217), StatusFor(10, 10)},
                    {Ask('?', "NEEDLE"), NumberedLine(100) + " Needle", StatusFor(5, 10)},
                    {Keys({key::ForChar('n')}), NumberedLine(30) + " a needle", StatusFor(2, 10)},
                    {Keys({key::ForChar('N')}), NumberedLine(100) + " Needle", StatusFor(5, 10)}}},
        SearchCase{"Enter with the last text in the field looks for it again",
                   kTenPages,
                   0,
                   {{Ask('/', "needle"), NumberedLine(30) + " a needle", StatusFor(2, 10)},
                    {Ask('/', ""), NumberedLine(100) + " Needle", StatusFor(5, 10)},
                    {Ask('?', ""), NumberedLine(30) + " a needle", StatusFor(2, 10)}}},
        SearchCase{
            "Esc in the field cancels; nothing to look for again",
            kTenPages,
            0,
            {{Keys({key::kPgDn}), NumberedLine(25), StatusFor(2, 10)},
             {Ask('/', "", key::kEsc), NumberedLine(25), StatusFor(2, 10)},
             {Keys({key::ForChar('n'), key::ForChar('N')}), NumberedLine(25), StatusFor(2, 10)},
             // Typed, cleared by the first Esc, cancelled by the second.
             {Ask('/', "needle", key::kEsc), NumberedLine(25), "Search: " + std::string(45, '_')},
             {Keys({key::kEsc}), NumberedLine(25), StatusFor(2, 10)},
             {Keys({key::ForChar('n')}), NumberedLine(25), StatusFor(2, 10)}}},
        SearchCase{"Not Found to the end, and back from the start, the page unchanged",
                   kTenPages,
                   0,
                   {{Keys({key::kPgDn}), NumberedLine(25), StatusFor(2, 10)},
                    {Ask('/', "absent"), NumberedLine(25), kNotFound},
                    {Keys({key::ForChar('x')}), NumberedLine(25), StatusFor(2, 10)},
                    {Keys({key::kHome}), NumberedLine(1) + " needle", StatusFor(1, 10)},
                    {Ask('?', "needle"), NumberedLine(1) + " needle", kNotFound},
                    {Keys({key::kF1}), NumberedLine(1) + " needle", StatusFor(1, 10)},
                    // From line 100, the last match: nothing after it.
                    {Ask('/', "needle"), NumberedLine(30) + " a needle", StatusFor(2, 10)},
                    {Keys({key::ForChar('n')}), NumberedLine(100) + " Needle", StatusFor(5, 10)},
                    {Keys({key::ForChar('n')}), NumberedLine(100) + " Needle", kNotFound},
                    {Keys({key::kEnter}), NumberedLine(100) + " Needle", StatusFor(5, 10)}}},
        SearchCase{
            "a match past column 90: the line found, the view as it was",
            Lines(60, {{50, std::string(120, '.') + "needle"}}),
            0,
            {{Ask('/', "needle"), NumberedLine(50) + std::string(74, '.'), StatusFor(3, 3)}}},
        SearchCase{"a match in columns 81 to 89 shifts the view by 9, one in 1 to 9 back",
                   Lines(60, {{20, std::string(76, '.') + "needle"}, {40, " needle"}}),
                   0,
                   {{Ask('/', "needle"), std::string(73, '.') + "needle", StatusFor(1, 3)},
                    {Keys({key::ForChar('n')}), NumberedLine(40) + " needle", StatusFor(2, 3)}}},
        SearchCase{"UTF-8: the characters as shown, case by the DOS map",
                   "caf\xc3\xa9\r\n" + Lines(50, {{40, " CAF\xc3\x89 au lait"}}),
                   0,
                   {{Ask('/', "caf\x82"), NumberedLine(40) + " CAF\x90 au lait", StatusFor(2, 3)}}},
        SearchCase{"code page 437: the bytes as shown, case by the DOS map",
                   Lines(50, {{10,
                               " \x81"
                               "ber"},
                              {45,
                               " \x9a"
                               "BER"}}),
                   0,
                   {{Ask('/',
                         "\x81"
                         "ber"),
                     NumberedLine(10) + " \x81"
                                        "ber",
                     StatusFor(1, 3)},
                    {Keys({key::ForChar('n')}),
                     NumberedLine(45) + " \x9a"
                                        "BER",
                     StatusFor(2, 3)}}},
        SearchCase{"a tab as blanks",
                   Lines(50, {{33, "\tneedle"}}),
                   0,
                   {{Ask('/', "0033  needle"), NumberedLine(33) + "  needle", StatusFor(2, 3)}}},
        SearchCase{
            "windowed: the window rebuilt where the line is, and again going back",
            Lines(24 * 50, {{24 * 39 + 5, " needle"}, {24 * 2 + 7, " needle"}}),
            PoolForCapacity(10),
            {{Ask('/', "needle"), NumberedLine(24 * 2 + 7) + " needle", StatusFor(3, 50)},
             {Keys({key::ForChar('n')}), NumberedLine(24 * 39 + 5) + " needle", StatusFor(40, 50)},
             // Up shows the page from its first line, Down the next page.
             {Keys({key::kUp}), NumberedLine(24 * 39 + 1), StatusFor(40, 50)},
             {Keys({key::kDown}), NumberedLine(24 * 40 + 1), StatusFor(41, 50)},
             {Keys({key::kEnd, key::ForChar('N')}), NumberedLine(24 * 39 + 5) + " needle",
              StatusFor(40, 50)},
             {Keys({key::ForChar('N')}), NumberedLine(24 * 2 + 7) + " needle", StatusFor(3, 50)}}},
        // 200 pages: the noted pages (65, 129, 193) split a search back into stretches, each
        // read only when the one after it holds no match; forward it reads from the noted page
        // before the line after the top line.
        SearchCase{
            "windowed: back through stretches of 64 pages, forward from a noted page",
            Lines(24 * 200,
                  {{24 * 9 + 2, " needle"}, {24 * 149 + 20, " needle"}, {24 * 199 + 1, " needle"}}),
            PoolForCapacity(10),
            {{Keys({key::kEnd}), NumberedLine(24 * 199 + 1) + " needle", StatusFor(200, 200)},
             {Ask('?', "needle"), NumberedLine(24 * 149 + 20) + " needle", StatusFor(150, 200)},
             {Keys({key::ForChar('n')}), NumberedLine(24 * 9 + 2) + " needle", StatusFor(10, 200)},
             {Keys({key::ForChar('n')}), NumberedLine(24 * 9 + 2) + " needle", kNotFound},
             {Keys({key::kEnter, key::ForChar('N')}), NumberedLine(24 * 149 + 20) + " needle",
              StatusFor(150, 200)},
             {Keys({key::ForChar('N')}), NumberedLine(24 * 199 + 1) + " needle",
              StatusFor(200, 200)}}}),
    tq_test::CaseName<SearchCase>);

// The line found at the top: the rest of its page, then the first lines of the next one, also
// when the next page was not in memory yet (the window's last page) and at the file's last
// page, where nothing follows.
TEST(Search, TheRowsBelowTheLineFound) {
  tq_test::MachineOptions options;
  options.heap_size = PoolForCapacity(2);
  ViewerMachine v(std::move(options));
  v.File("f.txt", Lines(24 * 20 + 5, {{24 * 3 + 10, " needle"}, {24 * 20 + 2, " needle"}}));
  v.m()
      .Check([&] { EXPECT_EQ(viewer::Viewer.BufferCapacity, 2); })
      .Type(Ask('/', "needle"))
      .Check([&] {
        EXPECT_EQ(v.Status(), StatusFor(4, 21));
        for (int r = 1; r <= 24; ++r) {
          const int line = 24 * 3 + 9 + r;
          EXPECT_EQ(v.Row(r), Padded(NumberedLine(line) + (r == 1 ? " needle" : "")));
        }
      })
      .Type(key::ForChar('n'))
      .Check([&] {
        EXPECT_EQ(v.Status(), StatusFor(21, 21));
        for (int r = 1; r <= 24; ++r) {
          const int line = 24 * 20 + 1 + r;
          EXPECT_EQ(
              v.Row(r),
              Padded(line <= 24 * 20 + 5 ? NumberedLine(line) + (r == 1 ? " needle" : "") : ""));
        }
      })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("F.TXT"));
}

// Every match on the screen in 70h, within the columns shown; the rest of the row as it was.
TEST(Search, EveryMatchOnTheScreenIsHighlighted) {
  ViewerMachine v;
  v.File("f.txt", Lines(48, {{26, " ab xab ab"}, {27, std::string(75, ' ') + "abc"}, {30, "ab"}}));
  auto attrs = [&](int row) {
    std::string marks;
    for (int x = 1; x <= 80; ++x) marks += v.m().Attr(x, row) == 0x70 ? '#' : '.';
    marks.erase(marks.find_last_not_of('.') + 1);
    return marks;
  };
  v.m()
      .Type(Ask('/', "ab"))
      .Check([&] {
        EXPECT_EQ(v.Row(1), Padded(NumberedLine(26) + " ab xab ab"));
        EXPECT_EQ(attrs(1), ".......##..##.##");
        EXPECT_EQ(attrs(2), "") << "line 27's match lies in columns 82 and 83";
        EXPECT_EQ(attrs(5), "......##");  // line 30: "L00030ab"
        EXPECT_EQ(v.m().Attr(8, 1), 0x70);
        EXPECT_EQ(v.m().Attr(7, 1), 0x17) << "the normal attribute around a match";
      })
      .Type(key::kRight)
      .Check([&] {
        // Shown from the 10th character: line 27's match at 82 and 83 is on the screen now.
        EXPECT_EQ(attrs(2), std::string(72, '.') + "##");
        EXPECT_EQ(attrs(1), "..##.##");
      })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("F.TXT"));
}

// While idle-time reading still counts the pages up, a search for a line beyond those read
// reads on to it, as moving there would; the count goes on afterwards.
TEST(Search, WhileThePagesAreStillBeingRead) {
  ViewerMachine v;
  v.File("f.txt", Lines(240, {{24 * 7 + 3, " needle"}}));
  bool typed = false;
  v.watch().on_busy_poll = [&] {
    if (!typed && v.Status() == StatusFor(1, 2)) {
      for (uint16_t k : Ask('/', "needle")) platform::PushKey(k);
      typed = true;
    }
  };
  bool checked = false;
  v.m()
      .Check([&] {
        checked = true;
        EXPECT_TRUE(typed);
        EXPECT_FALSE(viewer::Viewer.Windowed);
        EXPECT_EQ(v.Row(1), Padded(NumberedLine(24 * 7 + 3) + " needle"));
        EXPECT_EQ(v.Row(24), Padded(NumberedLine(24 * 8 + 2)));
        EXPECT_EQ(v.Status(), StatusFor(8, 10));
      })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("F.TXT"));
  EXPECT_TRUE(checked);
}

// A match that begins in the last columns a page keeps and goes on past its 90th character:
// the view shifts by 9 to show its start, and what is on the screen of it is highlighted.
TEST(Search, AMatchPastTheCharactersKeptShowsItsStart) {
  ViewerMachine v;
  v.File("f.txt", Lines(60, {{20, std::string(78, '.') + "needle"}, {40, " needle"}}));
  auto attrs = [&](int row) {
    std::string marks;
    for (int x = 1; x <= 80; ++x) marks += v.m().Attr(x, row) == 0x70 ? '#' : '.';
    return marks;
  };
  v.m()
      .Type(Ask('/', "needle"))
      .Check([&] {
        EXPECT_EQ(v.Row(1), Padded(std::string(75, '.') + "needl"));
        EXPECT_EQ(attrs(1), std::string(75, '.') + "#####");
      })
      .Type(key::ForChar('n'))
      .Check([&] {
        EXPECT_EQ(v.Row(1), Padded(NumberedLine(40) + " needle"));
        EXPECT_EQ(attrs(1), std::string(7, '.') + "######" + std::string(67, '.'));
      })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("F.TXT"));
}

// A search while the window is still being filled (keys typed at once after Home's refill) that
// finds its line on the window's last page so far: the next page is read as idle time would
// read it, and idle-time reading goes on from there, every page of the window as in the file.
TEST(Search, WhileTheWindowStillFills) {
  tq_test::MachineOptions options;
  options.heap_size = PoolForCapacity(10);
  ViewerMachine v(std::move(options));
  v.File("f.txt", Lines(24 * 50, {{24 + 10, " needle"}}));
  // Typed when Home's window (1 to 10) holds pages 1 and 2, the second read in idle time.
  bool typed = false;
  v.watch().on_busy_poll = [&] {
    const auto& state = viewer::Viewer;
    if (!typed && state.Windowed && state.FirstBuffered == 1 && !state.FillComplete &&
        state.BufferedCount == 2) {
      for (uint16_t k : Ask('/', "needle")) platform::PushKey(k);
      typed = true;
    }
  };
  v.m().Type(key::kEnd).Locks(0).Type(key::kHome).Locks(0).Check([&] {
    EXPECT_TRUE(typed);
    EXPECT_EQ(v.Status(), StatusFor(2, 50));
    EXPECT_EQ(v.Row(1), Padded(NumberedLine(24 + 10) + " needle"));
    EXPECT_EQ(v.Row(24), Padded(NumberedLine(24 + 33)));
  });
  for (int page = 3; page <= 10; ++page) {
    v.m().Type(key::kDown).Locks(0).Check([&, page] {
      EXPECT_EQ(v.Status(), StatusFor(page, 50));
      EXPECT_EQ(v.Row(1), Padded(NumberedLine(24 * (page - 1) + 1)));
      EXPECT_EQ(v.Row(24), Padded(NumberedLine(24 * page)));
    });
  }
  v.m().Type(key::kDown).Check([&] {
    EXPECT_EQ(v.Status(), StatusFor(11, 50));
    EXPECT_EQ(v.Row(1), Padded(NumberedLine(24 * 10 + 1)));
  });
  v.m().Type(key::kEsc);
  ASSERT_TRUE(v.View("F.TXT"));
}

// Esc typed while a search reads the file stops it: no "Not Found", the page as it was, and the
// viewer takes keys again.
TEST(Search, EscStopsALongSearch) {
  ViewerMachine v;
  std::string text;
  for (int n = 1; n <= 60000; ++n) text += NumberedLine(n) + " some words of a line\r\n";
  v.File("f.txt", text);  // 1.7 MB, no "needle" in it
  bool pressed = false;
  uint64_t stopped_at = 0;
  v.watch().on_busy_poll = [&] {
    const uint64_t at = viewer::Viewer.Text.Offset();
    if (!pressed && v.Row(25).rfind("Search:", 0) == 0 && at > 600000) {
      platform::PushKey(key::kEsc);
      pressed = true;
      stopped_at = at;
    }
  };
  v.m()
      .Check([&] { EXPECT_TRUE(viewer::Viewer.Windowed); })
      .Type(key::kPgDn)
      .Type(Ask('/', "needle"))
      .Check([&] {
        EXPECT_TRUE(pressed);
        EXPECT_EQ(v.Status(), StatusFor(2, 2500));
        EXPECT_EQ(v.Row(1), Padded(NumberedLine(25) + " some words of a line"));
      })
      .Type(key::ForChar('n'))
      .Check([&] { EXPECT_EQ(v.Status(), "Not Found -- Press Any Key"); })
      .Type(key::kEnter)
      .Check([&] { EXPECT_EQ(v.Status(), StatusFor(2, 2500)); })
      .Type(key::kEsc);
  ASSERT_TRUE(v.View("F.TXT"));
  EXPECT_LT(stopped_at, text.size() / 2) << "pressed well before the end";
}

}  // namespace
