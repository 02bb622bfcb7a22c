// PRINT on CUPS: Alt-P, the spool control screen and the multiplex calls, against a private
// print server of the test's own whose queue is disabled, so that jobs stay queued.

#include <arpa/inet.h>
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "machine_fixture.h"
#include "platform/bios/keyboard.h"
#include "platform/host/cups/cups_spooler.h"
#include "platform/print/print.h"
#include "print_server.h"
#include "spooler/print_spooler.h"

namespace {

namespace fs = std::filesystem;
namespace key = platform::key;
using tq_test::HeadlessMachine;
using tq_test::MachineOptions;
using tq_test::PrintServer;
using Titles = std::vector<std::string>;

void Touch(const fs::path& path, const std::string& content = "x\n") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Cells of the full-screen framed windows: window cell (x, y) is screen cell (x + 1, y + 1).
std::string Win(const HeadlessMachine& m, int x, int y, int length) {
  return m.Text(x + 1, y + 1, length);
}
uint8_t WinAttr(const HeadlessMachine& m, int x, int y) {
  return m.Attr(x + 1, y + 1);
}
// The text from column 2 of a window row, without the blanks after it.
std::string Line(const HeadlessMachine& m, int y) {
  std::string text = Win(m, 2, y, 77);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

MachineOptions WithCups(const std::string& start_dir = "work") {
  MachineOptions options;
  options.start_dir = start_dir;
  options.spooler = platform::host::MakeCupsSpooler();
  return options;
}

std::string JobTitle(int n) {
  char title[32];
  std::snprintf(title, sizeof title, "C:\\QUEUE\\JOB%02d.TXT", n);
  return title;
}

TEST(PrintCups, AltPQueuesCurDirAndNameWithTheFilesBytesAndPListsIt) {
  PrintServer server;
  ASSERT_TRUE(server.started());
  HeadlessMachine m(WithCups());
  // Bytes a text filter could change: CR LF, a zero, Ctrl-Z and a byte of the upper half.
  const std::string content = std::string("line 1\r\nline 2\r\n\0\x1a\xe1", 19);
  Touch(m.drive_c() / "work" / "report.txt", content);
  Touch(m.drive_c() / "work" / "second.txt");
  m.Type(key::kF2)
      .Check([&] {
        EXPECT_TRUE(spooler::SpoolerInstalled);
        EXPECT_EQ(WinAttr(m, 51, 22), 0x1F);  // the P of Print lit
      })
      .Type(key::Alt('p'))
      .Check([&] {
        const auto jobs = server.Jobs();
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].title, "C:\\WORK\\REPORT.TXT");
        EXPECT_EQ(server.Document(jobs[0].id), content);
        EXPECT_EQ(Win(m, 1, 4, 78), std::string(78, ' '));  // no message
      })
      .Type({key::kRight, key::Alt('p'), key::ForChar('p')})
      .Check([&] {
        EXPECT_EQ(Line(m, 4), "C:\\WORK\\REPORT.TXT");
        EXPECT_EQ(Line(m, 5), "C:\\WORK\\SECOND.TXT");
        EXPECT_EQ(Line(m, 6), "END OF QUEUE");
        EXPECT_EQ(Win(m, 70, 1, 8), " 2 Files");
      })
      .Type({key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

// Where the host's file names are in ISO-8859-1, Alt-P prints the file behind the DOS name
// CAFÉ.TXT, which is "caf\xE9.txt" on the disk, and the job's title is that DOS path in
// UTF-8, what IPP carries.
TEST(PrintCups, ASingleByteLocalesFileIsPrintedFromItsOwnBytesUnderAUtf8Title) {
  PrintServer server;
  ASSERT_TRUE(server.started());
  MachineOptions options = WithCups();
  options.file_name_charset.emplace();
  for (size_t i = 0; i < options.file_name_charset->size(); ++i) {
    (*options.file_name_charset)[i] = static_cast<char32_t>(0x80 + i);
  }
  HeadlessMachine m(std::move(options));
  Touch(m.drive_c() / "work" / "caf\xE9.txt", "the right file\n");
  Touch(m.drive_c() / "work" / "caf\xC3\xA9.txt", "its name in UTF-8\n");
  m.Type(key::kF2)
      .Check([&] {
        // The name in UTF-8 is no name of the code page here: an alias.
        EXPECT_EQ(Win(m, 4, 5, 12), "CAF__~1.TXT ");
        EXPECT_EQ(Win(m, 19, 5, 12), "CAF\x90.TXT    ");
      })
      .Type({key::kRight, key::Alt('p')})
      .Check([&] {
        const auto jobs = server.Jobs();
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].title, "C:\\WORK\\CAF\xC3\x89.TXT");
        EXPECT_EQ(server.Document(jobs[0].id), "the right file\n");
      })
      .Type({key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

// The queue as the screen lists it: 16 entries to a page, "More" before the 17th.
TEST(PrintCups, TheQueueIsListedSixteenToAPageWithMoreBetween) {
  for (const int n : {0, 16, 17, 32}) {
    SCOPED_TRACE(std::to_string(n) + " jobs queued");
    PrintServer server;
    ASSERT_TRUE(server.started());
    for (int i = 1; i <= n; ++i) server.Lp(JobTitle(i));
    HeadlessMachine m(WithCups());
    const int first_page = std::min(n, 16);
    std::string count(" 0 Files");
    count[1] = static_cast<char>('0' + n % 10);
    if (n >= 10) count[0] = static_cast<char>('0' + n / 10);
    auto check_rest = [&](int first, int last) {
      for (int i = first; i <= last; ++i) {
        EXPECT_EQ(Line(m, 4 + i - first), JobTitle(i)) << "entry " << i;
        EXPECT_EQ(WinAttr(m, 2, 4 + i - first), 0x17);
      }
      const int end_row = 4 + last - first + 1;
      EXPECT_EQ(Line(m, end_row), "END OF QUEUE");
      EXPECT_EQ(WinAttr(m, 2, end_row), 0x1F);
      for (int row = end_row + 1; row <= 21; ++row) EXPECT_EQ(Line(m, row), "") << row;
      EXPECT_EQ(Win(m, 1, 1, 78), std::string(69, ' ') + count + " ");
      EXPECT_EQ(WinAttr(m, 71, 1), 0x17);
      EXPECT_EQ(Line(m, 2), "");
      EXPECT_EQ(Line(m, 3), "QUEUE");
      EXPECT_EQ(WinAttr(m, 2, 3), 0x1F);
      EXPECT_EQ(Win(m, 1, 22, 78),
                std::string(23, ' ') + "Print   Cancel File   Cancel All" + std::string(23, ' '));
      for (int x = 24; x <= 55; ++x) {
        const bool initial = x == 24 || x == 39 || x == 53;
        EXPECT_EQ(WinAttr(m, x, 22), initial ? 0x1F : 0x17) << "column " << x;
      }
      EXPECT_NE(m.Row(1).find(" Spool Control "), std::string::npos);
    };
    m.Type({key::kF2, key::ForChar('p')});
    if (n > 16) {
      m.Check([&] {
        for (int i = 1; i <= 16; ++i) EXPECT_EQ(Line(m, 3 + i), JobTitle(i));
        EXPECT_EQ(Line(m, 20), "More -- Press Any Key");
        EXPECT_EQ(WinAttr(m, 2, 20), 0x1F);
        EXPECT_EQ(Line(m, 1), "");  // the count follows the listing
      });
      m.Type(key::kDown);  // any key, an extended one too
      m.Check([&] { check_rest(17, n); });
    } else {
      m.Check([&] { check_rest(1, first_page); });
    }
    m.Type({key::kEsc, key::kEsc, key::kEsc});
    EXPECT_EQ(m.RunProgram(), 0);
  }
}

TEST(PrintCups, PQueuesABareNameInCurDirAndAPathAsTypedAndReportsARefusal) {
  PrintServer server;
  ASSERT_TRUE(server.started());
  HeadlessMachine m(WithCups());
  Touch(m.drive_c() / "work" / "report.txt");
  Touch(m.drive_c() / "other" / "b.txt");
  m.Type({key::kF2, key::ForChar('p'), key::ForChar('p')})
      .Check([&] {
        EXPECT_EQ(Win(m, 2, 2, 11 + 64), "File Spec: " + std::string(64, '_'));
        EXPECT_EQ(m.CursorX() - 1, 13);
        EXPECT_EQ(m.CursorY() - 1, 2);
      })
      .TypeText("report.txt")
      .Type(key::kEnter)
      .Check([&] {
        EXPECT_EQ(server.Titles(), Titles{"C:\\WORK\\REPORT.TXT"});
        EXPECT_EQ(Line(m, 2), "");
        EXPECT_EQ(Line(m, 4), "C:\\WORK\\REPORT.TXT");
      })
      .Type(key::ForChar('P'))
      .TypeText("\\other\\b.txt")
      .Type(key::kEnter)
      .Check([&] {
        EXPECT_EQ(server.Titles(), (Titles{"C:\\WORK\\REPORT.TXT", "\\OTHER\\B.TXT"}));
        EXPECT_EQ(Line(m, 5), "\\OTHER\\B.TXT");
        EXPECT_EQ(Win(m, 70, 1, 8), " 2 Files");
      })
      // A name that leads to no file.
      .Type(key::ForChar('p'))
      .TypeText("missing.txt")
      .Type(key::kEnter)
      .Check([&] {
        EXPECT_EQ(Line(m, 2), "ERROR Submitting File to Queue -- Press Any Key");
        EXPECT_EQ(WinAttr(m, 2, 2), 0x1F);
      })
      .Type(key::ForChar(' '))
      .Check([&] {
        EXPECT_EQ(Line(m, 2), "");
        EXPECT_EQ(server.Titles().size(), 2u);
      })
      // A spec that matches nothing queued.
      .Type(key::ForChar('f'))
      .TypeText("*.doc")
      .Type(key::kEnter)
      .Check([&] { EXPECT_EQ(Line(m, 2), "Error Deleting File(s) From Queue -- Press Any Key"); })
      .Type({key::kEnter, key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
  EXPECT_EQ(server.Titles().size(), 2u);
}

TEST(PrintCups, FCancelsTheMatchingFilesAndStarAloneOnlyThoseWithoutAnExtension) {
  PrintServer server;
  ASSERT_TRUE(server.started());
  for (const char* title : {"C:\\WORK\\A.TXT", "C:\\WORK\\README", "C:\\WORK\\SUB\\C.TXT",
                            "C:\\OTHER\\D.TXT", "C:\\WORK\\B.TXT", "C:\\WORK\\NOTES.DOC"}) {
    server.Lp(title);
  }
  HeadlessMachine m(WithCups());
  m.Type({key::kF2, key::ForChar('p'), key::ForChar('f'), key::ForChar('*'), key::kEnter})
      .Check([&] {
        EXPECT_EQ(server.Titles(),
                  (Titles{"C:\\WORK\\A.TXT", "C:\\WORK\\SUB\\C.TXT", "C:\\OTHER\\D.TXT",
                          "C:\\WORK\\B.TXT", "C:\\WORK\\NOTES.DOC"}));
        EXPECT_EQ(Line(m, 5), "C:\\WORK\\SUB\\C.TXT");
        EXPECT_EQ(Win(m, 70, 1, 8), " 5 Files");
      })
      .Type(key::ForChar('F'))
      .TypeText("*.txt")
      .Type(key::kEnter)
      .Check([&] {
        EXPECT_EQ(server.Titles(),
                  (Titles{"C:\\WORK\\SUB\\C.TXT", "C:\\OTHER\\D.TXT", "C:\\WORK\\NOTES.DOC"}));
        EXPECT_EQ(Line(m, 4), "C:\\WORK\\SUB\\C.TXT");
        EXPECT_EQ(Line(m, 5), "C:\\OTHER\\D.TXT");
        EXPECT_EQ(Line(m, 6), "C:\\WORK\\NOTES.DOC");
        EXPECT_EQ(Line(m, 7), "END OF QUEUE");
      })
      .Type(key::ForChar('f'))
      .TypeText("c:\\other\\*.*")
      .Type(key::kEnter)
      .Check([&] {
        EXPECT_EQ(server.Titles(), (Titles{"C:\\WORK\\SUB\\C.TXT", "C:\\WORK\\NOTES.DOC"}));
      })
      .Type({key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

TEST(PrintCups, ACancelsEveryJobOfTheUserAtOnce) {
  PrintServer server;
  ASSERT_TRUE(server.started());
  server.Lp("C:\\WORK\\A.TXT");
  server.Lp("letter.odt");  // queued by another program, under a name DOS could not have
  server.Lp("C:\\WORK\\B.TXT");
  HeadlessMachine m(WithCups());
  m.Type({key::kF2, key::ForChar('p')})
      .Check([&] {
        EXPECT_EQ(Line(m, 5), "letter.odt");
        EXPECT_EQ(Win(m, 70, 1, 8), " 3 Files");
      })
      .Type(key::ForChar('a'))
      .Check([&] {
        EXPECT_TRUE(server.Titles().empty());
        EXPECT_EQ(Line(m, 3), "QUEUE");
        EXPECT_EQ(Line(m, 4), "END OF QUEUE");
        EXPECT_EQ(Line(m, 5), "");
        EXPECT_EQ(Win(m, 70, 1, 8), " 0 Files");
      })
      .Type({key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

TEST(PrintCups, F1ShowsTheHelpPanelUntilEscAndGivesTheScreenBack) {
  PrintServer server;
  ASSERT_TRUE(server.started());
  server.Lp("C:\\WORK\\A.TXT");
  HeadlessMachine m(WithCups());
  std::vector<uint8_t> before;
  const std::vector<std::string> help = {
      "",
      " Print - Enter file to spool.",
      "",
      " Cancel File - Delete specific files from",
      "    spool.  DOS wildcard characters can be",
      "    used.",
      "",
      " Cancel All - Cancel all files from spool.",
      "    If printer is not on program may hang",
      "    temporarily before displaying status.",
      "",
      " <Esc> - Exit to File Manager.",
      "",
  };
  auto check_help = [&] {
    // The panel: screen columns 18 to 63, rows 8 to 22, its text from column 19 of row 9.
    EXPECT_EQ(m.Char(18, 8), 218);
    EXPECT_EQ(m.Char(63, 22), 217);
    EXPECT_NE(m.Text(18, 8, 46).find(" Help "), std::string::npos);
    for (size_t i = 0; i < help.size(); ++i) {
      EXPECT_EQ(m.Text(19, 9 + static_cast<int>(i), 44),
                help[i] + std::string(44 - help[i].size(), ' '))
          << "line " << i + 1;
    }
    // Around the panel the spool screen stays.
    for (int y = 1; y <= 25; ++y) {
      for (int x = 1; x <= 80; ++x) {
        if (x >= 18 && x <= 63 && y >= 8 && y <= 22) continue;
        const size_t at = static_cast<size_t>((y - 1) * 80 + (x - 1)) * 2;
        ASSERT_EQ(m.Char(x, y), before[at]) << x << "," << y;
      }
    }
  };
  m.Type({key::kF2, key::ForChar('p')})
      .Check([&] { before = m.Screen(); })
      .Type(key::kF1)
      .Check(check_help)
      .Type({key::ForChar('x'), key::kEnter, key::kF1, key::kDown})  // only Esc closes it
      .Check(check_help)
      .Type(key::kEsc)
      .Check([&] {
        EXPECT_EQ(m.Screen(), before);
        EXPECT_EQ(Line(m, 4), "C:\\WORK\\A.TXT");
      })
      .Type({key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

TEST(PrintCups, TheServerStoppedWhileTheScreenIsOpenGivesErrorReadingQueue) {
  PrintServer server;
  ASSERT_TRUE(server.started());
  server.Lp("C:\\WORK\\A.TXT");
  HeadlessMachine m(WithCups());
  m.Type({key::kF2, key::ForChar('p')})
      .Check([&] {
        EXPECT_EQ(Line(m, 4), "C:\\WORK\\A.TXT");
        server.Stop();
      })
      .Type({key::ForChar('f'), key::kEnter})  // nothing entered: the screen is redrawn
      .Check([&] {
        EXPECT_EQ(Line(m, 3), "ERROR Reading Queue -- Press Any Key");
        EXPECT_EQ(WinAttr(m, 2, 3), 0x1F);
        EXPECT_EQ(Line(m, 4), "");
      })
      .Type(key::ForChar(' '))
      .Check([&] {
        EXPECT_EQ(Line(m, 3), "");
        EXPECT_EQ(Win(m, 70, 1, 8), " 0 Files");
        EXPECT_EQ(Line(m, 22).substr(22), "Print   Cancel File   Cancel All");
      })
      .Type(key::ForChar('a'))
      .Check([&] { EXPECT_EQ(Line(m, 2), "ERROR Clearing Queue -- Press Any Key"); })
      .Type({key::kEnter, key::kEnter, key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

// CUPS keeps printed and cancelled jobs in its history: the screen lists and counts only those
// that have yet to print, after A and after a job has printed.
TEST(PrintCups, JobsThatPrintedOrWereCancelledAreNeitherListedNorCounted) {
  PrintServer server;
  ASSERT_TRUE(server.started());
  server.Lp("C:\\WORK\\PRINTED.TXT");
  server.PrintAll();
  ASSERT_EQ(server.Finished().size(), 1u);  // kept, as CUPS keeps it
  server.Lp("C:\\WORK\\A.TXT");
  server.Lp("C:\\WORK\\B.TXT");
  HeadlessMachine m(WithCups());
  m.Type({key::kF2, key::ForChar('p')})
      .Check([&] {
        EXPECT_EQ(Line(m, 4), "C:\\WORK\\A.TXT");
        EXPECT_EQ(Line(m, 5), "C:\\WORK\\B.TXT");
        EXPECT_EQ(Line(m, 6), "END OF QUEUE");
        EXPECT_EQ(Win(m, 70, 1, 8), " 2 Files");
      })
      .Type(key::ForChar('a'))
      .Check([&] {
        EXPECT_EQ(server.Finished().size(), 3u);
        EXPECT_EQ(Line(m, 4), "END OF QUEUE");
        EXPECT_EQ(Win(m, 70, 1, 8), " 0 Files");
      })
      .Type({key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

int64_t NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A server that stops answering (SIGSTOP: its socket still takes connections) before the first
// print operation or after one: P and Alt-P give their messages within the connections' bounds
// (1 s to connect, 1.5 s for an answer; 5 s here says only that nothing hangs, the exact times
// are bench/spool_bench.cpp's), and work again once the server answers.
TEST(PrintCups, AFrozenServerGivesTheMessagesInTimeBeforeAndAfterTheFirstOperation) {
  if (!tq_test::CupsdInstalled()) GTEST_SKIP() << "cupsd is not installed";
  constexpr int64_t kNoHangMs = 5000;
  for (const bool operated_first : {false, true}) {
    SCOPED_TRACE(operated_first ? "after a first operation" : "before the first operation");
    PrintServer server;
    ASSERT_TRUE(server.started());
    server.Lp("C:\\WORK\\A.TXT");
    HeadlessMachine m(WithCups());
    Touch(m.drive_c() / "work" / "report.txt");
    int64_t start = 0;
    const auto freeze = [&] {
      server.Freeze();
      start = NowMs();
    };
    const auto took = [&](const char* what) {
      const int64_t ms = NowMs() - start;
      RecordProperty(std::string(operated_first ? "after, " : "before, ") + what,
                     std::to_string(ms) + " ms");
      return ms;
    };
    m.Type(key::kF2).Check([&] { EXPECT_TRUE(spooler::SpoolerInstalled); });
    if (operated_first) {
      m.Type(key::ForChar('p'))
          .Check([&] { EXPECT_EQ(Line(m, 4), "C:\\WORK\\A.TXT"); })
          .Type(key::kEsc);
    }
    m.Check(freeze)
        .Type(key::ForChar('p'))
        .Check([&] {
          EXPECT_LT(took("P"), kNoHangMs);
          EXPECT_EQ(Line(m, 3), "ERROR Reading Queue -- Press Any Key");
        })
        .Type({key::kEnter, key::kEsc})
        .Check([&] { start = NowMs(); })
        .Type(key::Alt('p'))
        .Check([&] {
          EXPECT_LT(took("Alt-P"), kNoHangMs);
          EXPECT_EQ(Win(m, 1, 4, 48), " ERROR Submitting File to Spool -- Press Any Key");
          server.Thaw();
        })
        .Type({key::kEnter, key::ForChar('p')})
        .Check([&] {
          EXPECT_EQ(Line(m, 4), "C:\\WORK\\A.TXT");
          EXPECT_EQ(Line(m, 5), "END OF QUEUE");
        })
        .Type({key::kEsc, key::kEsc, key::kEsc});
    EXPECT_EQ(m.RunProgram(), 0);
    EXPECT_EQ(server.Titles(), Titles{"C:\\WORK\\A.TXT"});
  }
}

// A loopback port that was free a moment ago.
int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (fd >= 0) ::close(fd);
  return port;
}

// Where TLS is required (Encryption Required: an upgrade of the plain connection), the
// connection made plain with the short waits and then upgraded prints and lists as any other.
TEST(PrintCups, WhereTlsIsRequiredAltPAndPWorkOverTheUpgradedConnection) {
  if (!tq_test::CupsdInstalled()) GTEST_SKIP() << "cupsd is not installed";
  const int port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  PrintServer server(port);
  ASSERT_TRUE(server.started());
  ::setenv("CUPS_SERVER", ("localhost:" + std::to_string(port)).c_str(), 1);
  // As the settings say it, for TQ's own reading and libcups's on this thread.
  ::setenv("CUPS_ENCRYPTION", "Required", 1);
  struct Restore {
    int before = tq_test::SetLibcupsEncryption(HTTP_ENCRYPTION_REQUIRED);
    ~Restore() {
      ::unsetenv("CUPS_ENCRYPTION");
      tq_test::SetLibcupsEncryption(before);
    }
  } restore;
  HeadlessMachine m(WithCups());
  Touch(m.drive_c() / "work" / "report.txt");
  m.Type(key::kF2)
      .Check([&] {
        EXPECT_TRUE(spooler::SpoolerInstalled);
        // The program's libcups asks for the upgrade (the same setting again gives it back).
        EXPECT_EQ(tq_test::SetLibcupsEncryption(HTTP_ENCRYPTION_REQUIRED),
                  HTTP_ENCRYPTION_REQUIRED);
      })
      .Type(key::Alt('p'))
      .Check([&] {
        EXPECT_EQ(server.Titles(), Titles{"C:\\WORK\\REPORT.TXT"});
        EXPECT_EQ(Win(m, 1, 4, 78), std::string(78, ' '));  // no message
      })
      .Type(key::ForChar('p'))
      .Check([&] {
        EXPECT_EQ(Line(m, 4), "C:\\WORK\\REPORT.TXT");
        EXPECT_EQ(Line(m, 5), "END OF QUEUE");
      })
      .Type({key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

// `lp -t ''`: a job of this user without a title is a blank row, and the queue goes on after it.
TEST(PrintCups, AJobWithAnEmptyTitleIsABlankRowAndTheJobsAfterItAreListed) {
  PrintServer server;
  ASSERT_TRUE(server.started());
  server.Lp("C:\\WORK\\A.TXT");
  server.Lp("");
  server.Lp("C:\\WORK\\B.TXT");
  ASSERT_EQ(server.Titles(), (Titles{"C:\\WORK\\A.TXT", "", "C:\\WORK\\B.TXT"}));
  HeadlessMachine m(WithCups());
  m.Type({key::kF2, key::ForChar('p')})
      .Check([&] {
        EXPECT_EQ(Line(m, 4), "C:\\WORK\\A.TXT");
        EXPECT_EQ(Line(m, 5), "");
        EXPECT_EQ(Line(m, 6), "C:\\WORK\\B.TXT");
        EXPECT_EQ(Line(m, 7), "END OF QUEUE");
        EXPECT_EQ(Win(m, 70, 1, 8), " 3 Files");
      })
      .Type({key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
}

// Options set for the destination with lpoptions go with the job TQ submits, as lp sends them:
// those of the destination, and those of the instance LPDEST names.
TEST(PrintCups, TheDestinationsLpoptionsAreOnTheJobAltPSubmits) {
  struct Case {
    const char* lpoptions;
    const char* lpdest;
    const char* number_up;
    const char* sides;
  };
  for (const Case& c : {
           Case{"lpoptions -p tq -o number-up=2 -o sides=two-sided-long-edge", "tq", "2",
                "two-sided-long-edge"},
           Case{"lpoptions -p tq/four -o number-up=4", "tq/four", "4", nullptr},
       }) {
    SCOPED_TRACE(c.lpoptions);
    PrintServer server;
    ASSERT_TRUE(server.started());
    ASSERT_EQ(server.Run(c.lpoptions), 0);
    ::setenv("LPDEST", c.lpdest, 1);
    HeadlessMachine m(WithCups());
    Touch(m.drive_c() / "work" / "report.txt");
    m.Type({key::kF2, key::Alt('p')})
        .Check([&] {
          const auto jobs = server.Jobs();
          ASSERT_EQ(jobs.size(), 1u);
          EXPECT_EQ(server.JobAttribute(jobs[0].id, "number-up"),
                    std::optional<std::string>(c.number_up));
          EXPECT_EQ(server.JobAttribute(jobs[0].id, "sides"),
                    c.sides ? std::optional<std::string>(c.sides) : std::nullopt);
        })
        .Type({key::kEsc, key::kEsc});
    EXPECT_EQ(m.RunProgram(), 0);
  }
}

// A file that cannot be read to its end is refused, and no job of it is left to print: through
// the CUPS device with a read that fails after two chunks, and through P on a file that opens
// but cannot be read.
TEST(PrintCups, AFileThatCannotBeReadToItsEndIsRefusedAndLeavesNoJob) {
  PrintServer server;
  ASSERT_TRUE(server.started());
  {
    auto cups = platform::host::MakeCupsSpooler();
    ASSERT_TRUE(cups->Installed());
    int chunks = 0;
    const platform::JobData fails = [&](char* buffer, size_t size, size_t& done) {
      if (++chunks > 2) return false;
      std::memset(buffer, 'x', size);
      done = size;
      return true;
    };
    EXPECT_FALSE(cups->Submit("C:\\CUT.TXT", fails));
    EXPECT_EQ(chunks, 3);
    EXPECT_TRUE(server.Titles().empty());
  }
  HeadlessMachine m(WithCups());
  // The kernel's view of this process's memory: it opens, and reading at 0 fails.
  fs::create_directories(m.drive_c() / "work");
  fs::create_symlink("/proc/self/mem", m.drive_c() / "work" / "mem");
  m.Type({key::kF2, key::ForChar('p'), key::ForChar('p')})
      .TypeText("mem")
      .Type(key::kEnter)
      .Check([&] {
        EXPECT_EQ(Line(m, 2), "ERROR Submitting File to Queue -- Press Any Key");
        EXPECT_TRUE(server.Titles().empty());
      })
      .Type({key::kEnter, key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
  EXPECT_TRUE(server.Titles().empty());
}

// A job whose document is cut as the server stops answering: its cancel gets no answer then, and
// is made again before the queue is next read, so that the job neither prints nor stays listed.
TEST(PrintCups, ACutJobWhoseCancelGotNoAnswerIsCancelledBeforeTheQueueIsNextRead) {
  if (!tq_test::CupsdInstalled()) GTEST_SKIP() << "cupsd is not installed";
  PrintServer server;
  ASSERT_TRUE(server.started());
  auto cups = platform::host::MakeCupsSpooler();
  ASSERT_TRUE(cups->Installed());
  int chunks = 0;
  const platform::JobData cut_by_a_freeze = [&](char* buffer, size_t size, size_t& done) {
    if (++chunks > 2) {
      server.Freeze();
      return false;
    }
    std::memset(buffer, 'x', size);
    done = size;
    return true;
  };
  EXPECT_FALSE(cups->Submit("C:\\CUT.TXT", cut_by_a_freeze));
  // While the server does not answer, the queue cannot be read.
  std::vector<platform::SpoolJob> jobs;
  EXPECT_FALSE(cups->Jobs(jobs));
  server.Thaw();
  EXPECT_TRUE(cups->Jobs(jobs));
  EXPECT_TRUE(jobs.empty());
  EXPECT_TRUE(server.Titles().empty());
  ASSERT_EQ(server.Finished().size(), 1u);
  EXPECT_EQ(server.JobAttribute(server.Finished()[0].id, "job-state"), "7");  // canceled
}

// Without a server, on a DOS before 3.0, and where libcups is not installed while a server with
// a destination answers, the program runs without PRINT.
TEST(PrintCups, NoServerDosBeforeThreeOrNoLibcupsLeaveTheSpoolerOut) {
  struct Case {
    const char* name;
    bool server;
    platform::dos::Version dos;
    const char* library;
  };
  for (const Case& c : {
           Case{"no server answers", false, {5, 0}, platform::host::kCupsLibrary},
           Case{"DOS 2.11 with a server", true, {2, 11}, platform::host::kCupsLibrary},
           Case{"libcups not installed", true, {5, 0}, "libcups-not-installed.so.2"},
           Case{"libcups not installed, named by its path",
                true,
                {5, 0},
                "/nonexistent/libcups.so.2"},
       }) {
    SCOPED_TRACE(c.name);
    tq_test::TempDir elsewhere;
    std::unique_ptr<PrintServer> server;
    if (c.server) {
      server = std::make_unique<PrintServer>();
      ASSERT_TRUE(server->started());
    } else {
      tq_test::NoPrintServer(elsewhere);
    }
    MachineOptions options;
    options.spooler = platform::host::MakeCupsSpooler(c.library);
    options.dos_version = c.dos;
    HeadlessMachine m(std::move(options));
    Touch(m.drive_c() / "a.txt");
    std::vector<uint8_t> before;
    m.Type(key::kF2)
        .Check([&] {
          EXPECT_FALSE(spooler::SpoolerInstalled);
          EXPECT_EQ(WinAttr(m, 51, 22), 0x17);
          before = m.Screen();
        })
        .Type({key::Alt('p'), key::ForChar('p')})
        .Check([&] { EXPECT_EQ(m.Screen(), before); })
        .Type({key::kEsc, key::kEsc});
    EXPECT_EQ(m.RunProgram(), 0);
    if (server) {
      EXPECT_TRUE(server->Titles().empty());
    }
  }
}

// libcups is loaded at the first print operation, not to learn that PRINT is there: a library of
// that name that lacks CUPS's functions is found at the first Alt-P, which is refused, as is
// reading the queue, and nothing is queued.
TEST(PrintCups, ALibraryWithoutCupssFunctionsFailsEachPrintOperation) {
  PrintServer server;
  ASSERT_TRUE(server.started());
  MachineOptions options;
  options.start_dir = "work";
  options.spooler = platform::host::MakeCupsSpooler("libm.so.6");
  HeadlessMachine m(std::move(options));
  Touch(m.drive_c() / "work" / "a.txt");
  m.Type({key::kF2, key::Alt('p')})
      .Check([&] {
        EXPECT_TRUE(spooler::SpoolerInstalled);
        EXPECT_EQ(Win(m, 1, 4, 48), " ERROR Submitting File to Spool -- Press Any Key");
      })
      .Type({key::kEnter, key::ForChar('p')})
      .Check([&] { EXPECT_EQ(Line(m, 3), "ERROR Reading Queue -- Press Any Key"); })
      .Type({key::kEnter, key::kEsc, key::kEsc, key::kEsc});
  EXPECT_EQ(m.RunProgram(), 0);
  EXPECT_TRUE(server.Titles().empty());
}

// The multiplex calls themselves: what PRINT answers for files it cannot queue.
TEST(PrintCups, SubmitAnswersWithTheDosErrorAndRefusesAThirtyThirdFile) {
  PrintServer server;
  ASSERT_TRUE(server.started());
  HeadlessMachine m(WithCups(""));
  Touch(m.drive_c() / "a.txt");
  fs::create_directories(m.drive_c() / "subdir");
  ASSERT_EQ(::mkfifo((m.drive_c() / "fifo").c_str(), 0644), 0);
  ASSERT_TRUE(m.Run([&] {
    bool installed = false;
    spooler::DetectSpooler(installed);
    ASSERT_TRUE(installed);
    struct Row {
      const char* path;
      uint16_t error;
    };
    for (const Row& row :
         {Row{"C:\\MISSING.TXT", 0x02}, Row{"C:\\NODIR\\A.TXT", 0x03}, Row{"C:\\SUBDIR", 0x05},
          Row{"C:\\FIFO", 0x05}, Row{"Q:\\A.TXT", 0x03}, Row{"c:\\a.txt", 0x00}}) {
      EXPECT_EQ(platform::print::Submit(std::string(row.path) + '\0'), row.error) << row.path;
    }
    EXPECT_EQ(server.Titles(), Titles{"C:\\A.TXT"});
    for (int i = 2; i <= 32; ++i) server.Lp(JobTitle(i));
    EXPECT_EQ(platform::print::Submit(std::string("C:\\A.TXT") + '\0'), 0x08);
    EXPECT_EQ(server.Titles().size(), 32u);
    EXPECT_EQ(platform::print::Remove(std::string("C:\\*.DOC") + '\0'), 0x02);
    EXPECT_EQ(platform::print::Remove(std::string("C:\\QUEUE\\JOB1?.TXT") + '\0'), 0x00);
    EXPECT_EQ(server.Titles().size(), 22u);
  }));
}

}  // namespace
