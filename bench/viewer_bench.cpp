// What a user of the viewer waits on: the line reader over a file as DOS gives it in 4096-byte
// reads, beside a plain read() loop over the same file, and End in the windowed viewer on a file
// of 700,000 lines, which reads the file again from its start.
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

#include "platform/dos.h"
#include "platform/host/headless_host.h"
#include "platform/machine.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/window_stack.h"
#include "viewer/line_reader.h"
#include "viewer/view_file.h"
#include "viewer/view_text.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLines = 700000;

// 700,000 lines of 40 to 47 characters and CR LF, about 30 MB, made once and removed at exit.
struct TextFile {
  TextFile() {
    dir = fs::temp_directory_path() / ("tq-view-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    std::ofstream out(dir / "big.txt", std::ios::binary);
    std::string line;
    for (int i = 1; i <= kLines; ++i) {
      line = "line " + std::to_string(i) + " of the text, with some words after it";
      line.resize(40 + i % 8, '.');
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
  static TextFile file;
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

// The viewer open on the file as ViewFile leaves it before its first key, with the pool run
// short, so that it is windowed and the count has finished; then End, each iteration: the
// window rebuilt at the last page, the file read again from its first byte.
void BM_EndInWindowedMode(benchmark::State& state) {
  auto machine = MachineOn(Text().dir);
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
  v.TextBuf = machine->heap.Alloc(v.TextBufSize);
  if (!OpenViewText()) {
    state.SkipWithError("cannot open the file");
    return;
  }
  ReadPage(1);
  v.CurrentPage = v.PageHead;
  ShowPage(1);
  ReadAhead();  // no key comes: reads until the pool runs short, then counts the rest
  if (!v.Windowed || v.PageCount != (kLines + 23) / 24) {
    state.SkipWithError("not windowed, or a wrong page count");
    return;
  }
  for (auto _ : state) {
    FillBuffer(v.PageCount);
    benchmark::DoNotOptimize(v.CurrentPage);
  }
  state.counters["pages"] = v.PageCount;
  state.counters["window"] = v.BufferCapacity;
  state.SetBytesProcessed(state.iterations() * Text().bytes);
  CloseViewText();
  ReleasePages();
  platform::InstallMachine(nullptr);
}
BENCHMARK(BM_EndInWindowedMode)->Unit(benchmark::kMillisecond);

}  // namespace
