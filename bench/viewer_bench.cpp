// What a user of the viewer waits on: the line reader over a file as DOS gives it in 4096-byte
// reads, beside a plain read() loop over the same file; End in the windowed viewer once every
// page is counted, on a file of 700,000 lines of 30 MB and on one of 240 MB; End pressed at
// once after V, which waits for the count; and the search's scan to the middle of the file.
//
// Figures and the side-by-side run against less: bench/viewer_results.md.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "platform/dos/dos.h"
#include "platform/host/headless/headless_host.h"
#include "platform/machine.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/window_stack.h"
#include "viewer/line_reader.h"
#include "viewer/text_search.h"
#include "viewer/view_file.h"
#include "viewer/view_search.h"
#include "viewer/view_text.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLines = 700000;
constexpr int kPages = (kLines + 23) / 24;

// 700,000 lines and CR LF, made once and removed at exit: lines of 40 to 47 characters, about
// 30 MB; or each `stretch` times as long, the same 29,167 pages in `stretch` times the bytes.
struct TextFile {
  explicit TextFile(int stretch) {
    dir = fs::temp_directory_path() / ("tq-view-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    std::ofstream out(dir / "big.txt", std::ios::binary);
    std::string line;
    for (int i = 1; i <= kLines; ++i) {
      line = "line " + std::to_string(i) + " of the text, with some words after it";
      line.resize(static_cast<size_t>((40 + i % 8) * stretch), '.');
      out << line << "\r\n";
    }
    out.close();
    bytes = static_cast<int64_t>(fs::file_size(dir / "big.txt"));
  }
  ~TextFile() {
    std::error_code error;
    fs::remove_all(dir, error);
  }
  fs::path dir;
  int64_t bytes = 0;
};

TextFile& Text() {
  static TextFile file(1);
  return file;
}
TextFile& LongText() {
  static TextFile file(8);
  return file;
}

std::unique_ptr<platform::Machine> MachineOn(const fs::path& dir) {
  platform::MachineConfig config;
  config.dos.drives = {{'C', dir.string()}};
  config.dos.current_drive = 'C';
  config.dos.current_host_dir = dir.string();
  config.dos.use_process_environment = false;
  auto machine = std::make_unique<platform::Machine>(std::make_unique<platform::HeadlessHost>(),
                                                     std::move(config));
  platform::InstallMachine(machine.get());
  return machine;
}

// The host's own reading of the file: read() of 4096 bytes until the end.
void BM_PlainRead4096(benchmark::State& state) {
  const std::string path = (Text().dir / "big.txt").string();
  char buffer[4096];
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    int64_t total = 0;
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) total += n;
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * Text().bytes);
}
BENCHMARK(BM_PlainRead4096)->Unit(benchmark::kMillisecond);

// Every line read into a 90-character string, as ReadPage does; or every line skipped, as the
// count and a refill do. The bytes come through DOS 3Fh reads of 4096 bytes into TextBuf.
template <bool kSkip>
void BM_LineReader(benchmark::State& state) {
  auto machine = MachineOn(Text().dir);
  uint8_t text_buf[4096];
  uint8_t line[90];
  for (auto _ : state) {
    viewer::ViewTextSource source;
    source.open = platform::dos::OpenFile("BIG.TXT", 0, source.handle) == platform::dos::kOk;
    viewer::LineReader reader;
    reader.Reset(text_buf, sizeof text_buf, &source);
    uint32_t lines = 0;
    if (kSkip) {
      while (!reader.Eof()) lines += reader.SkipLines(24);
    } else {
      while (!reader.Eof()) {
        benchmark::DoNotOptimize(reader.ReadLine(line));
        ++lines;
      }
    }
    (void)platform::dos::CloseFile(source.handle);
    if (lines != kLines) state.SkipWithError("wrong line count");
  }
  state.SetBytesProcessed(state.iterations() * Text().bytes);
  platform::InstallMachine(nullptr);
}
BENCHMARK(BM_LineReader<false>)->Name("BM_LineReaderReadLines")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineReader<true>)->Name("BM_LineReaderSkipLines")->Unit(benchmark::kMillisecond);

// The search's scan from the file's first line to line 350,000 of 700,000 (the middle), through
// DOS 3Fh reads of 4096 bytes into TextBuf, as / from page 1 reads: a text without a blank,
// found in the bytes themselves ("350000"), and one with blanks, whose lines are found through
// one character and then matched as shown ("LINE 350000 OF").
template <bool kBlanks>
void BM_SearchToTheMiddle(benchmark::State& state) {
  auto machine = MachineOn(Text().dir);
  uint8_t text_buf[4096];
  const std::string text = kBlanks ? "LINE 350000 OF" : "350000";
  uint64_t bytes = 0;
  for (auto _ : state) {
    viewer::ViewTextSource source;
    source.open = platform::dos::OpenFile("BIG.TXT", 0, source.handle) == platform::dos::kOk;
    viewer::LineReader reader;
    reader.Reset(text_buf, sizeof text_buf, &source);
    (void)reader.Eof();
    const viewer::SearchPattern pattern(text, viewer::CaseMap(), reader.Encoding());
    uint64_t passed = 0;
    reader.BeginFind();
    viewer::FindStop stop;
    while ((stop = reader.FindForward(pattern, passed)) == viewer::FindStop::Piece) {
    }
    bytes = reader.Offset();
    (void)platform::dos::CloseFile(source.handle);
    if (stop != viewer::FindStop::Found || passed + 1 != 350000) {
      state.SkipWithError("not found on line 350,000");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  platform::InstallMachine(nullptr);
}
BENCHMARK(BM_SearchToTheMiddle<false>)->Name("BM_SearchToTheMiddle")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchToTheMiddle<true>)
    ->Name("BM_SearchToTheMiddleWithBlanks")
    ->Unit(benchmark::kMillisecond);

// The viewer as ViewFile has it just before its first key read: the file open, page 1 read and
// shown, idle-time reading done, which with the pool run short means windowed and every page
// counted. False, with the benchmark told why, when that is not what came of it.
bool OpenCounted(benchmark::State& state, platform::Machine& machine) {
  using namespace viewer;
  screen::ResetKeys();
  screen::InitConsole();
  screen::InitScreen();
  screen::PushWindow(screen::ManagerWindow);
  screen::PushWindow(screen::PlainWindow);
  ViewerState& v = Viewer;
  v = ViewerState{};
  v.ViewName = "BIG.TXT";
  v.TextBufSize = kTextBufSize;
  v.TextBuf = machine.heap.Alloc(v.TextBufSize);
  if (!OpenViewText()) {
    state.SkipWithError("cannot open the file");
    return false;
  }
  ReadPage(1);
  v.CurrentPage = v.PageHead;
  ShowPage(1);
  ReadAhead();  // no key comes: reads until the pool runs short, then counts the rest
  if (!v.Windowed || v.PageCount != kPages) {
    state.SkipWithError("not windowed, or a wrong page count");
    return false;
  }
  return true;
}

void CloseCounted(platform::Machine& machine) {
  using namespace viewer;
  CloseViewText();
  ReleasePages();
  ReleasePageOffsets();
  machine.heap.Free(Viewer.TextBuf, Viewer.TextBufSize);
  Viewer.TextBuf = 0;
  screen::PopWindow();
  screen::PopWindow();
}

// End with the count done, each iteration: the window rebuilt at the last page, read from the
// noted page before it. Argument: how many times as long the lines are (1: 30 MB, 8: 240 MB).
void BM_EndWithTheCountDone(benchmark::State& state) {
  TextFile& text = state.range(0) == 1 ? Text() : LongText();
  auto machine = MachineOn(text.dir);
  if (OpenCounted(state, *machine)) {
    viewer::ViewerState& v = viewer::Viewer;
    for (auto _ : state) {
      viewer::FillBuffer(v.PageCount);
      benchmark::DoNotOptimize(v.CurrentPage);
    }
    state.counters["pages"] = v.PageCount;
    state.counters["window"] = v.BufferCapacity;
    state.counters["offsets"] = v.OffsetCount;
    state.counters["MB"] = static_cast<double>(text.bytes) / 1e6;
    CloseCounted(*machine);
  }
  platform::InstallMachine(nullptr);
}
BENCHMARK(BM_EndWithTheCountDone)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

// End pressed at once after V on the 30 MB file, each iteration: the first page, idle-time
// reading to the switch, the count of all 29,167 pages, then the window at the last page.
void BM_EndAtOnceAfterV(benchmark::State& state) {
  auto machine = MachineOn(Text().dir);
  for (auto _ : state) {
    if (!OpenCounted(state, *machine)) break;
    viewer::FillBuffer(viewer::Viewer.PageCount);
    benchmark::DoNotOptimize(viewer::Viewer.CurrentPage);
    CloseCounted(*machine);
  }
  state.SetBytesProcessed(state.iterations() * Text().bytes);
  platform::InstallMachine(nullptr);
}
BENCHMARK(BM_EndAtOnceAfterV)->Unit(benchmark::kMillisecond);

}  // namespace
