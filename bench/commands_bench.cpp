// What a user waits on in copy, move and erase: one large file copied, and 80 marked files
// handled in a directory of 20,000, each beside the host's own tools doing the same work.
//
// Run with bench/commands_compare.sh, which interleaves the repetitions of each group and
// states medians, spread and ratios.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "manager/current_dir.h"
#include "manager/file_list.h"
#include "manager/file_manager.h"
#include "manager/file_ops.h"
#include "manager/file_services.h"
#include "platform/bios/keyboard.h"
#include "platform/host/headless/headless_host.h"
#include "platform/machine.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/window_stack.h"

namespace {

namespace fs = std::filesystem;

fs::path BenchRoot() {
  static const fs::path root =
      fs::temp_directory_path() / ("tq-bench-commands-" + std::to_string(::getpid()));
  return root;
}

// Asks for the root first, so that the root's path outlives this.
struct RemoveRootAtExit {
  RemoveRootAtExit() { (void)BenchRoot(); }
  ~RemoveRootAtExit() {
    std::error_code ec;
    fs::remove_all(BenchRoot(), ec);
  }
} remove_root_at_exit;

void WriteFile(const fs::path& path, size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(1 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 % 251);
  for (size_t done = 0; done < bytes; done += block.size()) {
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), bytes - done)));
  }
}

void Shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::abort();
  }
}

// The File Manager open on C:, listing `spec`, with drive A: beside it; keys come from the
// script that each command is given.
class CommandMachine {
 public:
  // `cwd`: C:'s current directory, below `c_dir`; empty: its root.
  CommandMachine(const fs::path& c_dir, const fs::path& a_dir, const std::string& spec,
                 const fs::path& cwd = {})
      : spec_(spec) {
    platform::MachineConfig config;
    config.dos.drives = {{'C', c_dir.string()}, {'A', a_dir.string()}};
    config.dos.current_drive = 'C';
    config.dos.current_host_dir = cwd.empty() ? c_dir.string() : cwd.string();
    auto host = std::make_unique<platform::HeadlessHost>();
    host_ = host.get();
    // A command that stops for a message has gone wrong: the figures would mean nothing.
    host_->on_exhausted = [] {
      std::fprintf(stderr, "a command waited for a key the benchmark did not give:\n");
      // The window's message row says why.
      const auto& screen = platform::TheMachine().screen;
      for (int x = 0; x < 80; ++x) std::fputc(screen[(4 * 80 + x) * 2] & 0xFF, stderr);
      std::fputc('\n', stderr);
      std::abort();
    };
    machine_ = std::make_unique<platform::Machine>(std::move(host), std::move(config));
    platform::InstallMachine(machine_.get());
    screen::ResetKeys();
    screen::InitConsole();
    screen::InitScreen();
    manager::InitFileServices();
    screen::PushWindow(screen::ManagerWindow);
    manager::UpdateCurDir();
  }
  ~CommandMachine() { platform::InstallMachine(nullptr); }

  // Reads the listing and marks every listed file.
  void ListAndMarkAll() {
    manager::LoadFileList(spec_, manager::ListHead, manager::ListTail, manager::FileCount);
    for (auto p = manager::ListHead; p != 0; p = manager::Entry(p)->Next) {
      manager::Entry(p)->Marked = 1;
    }
    manager::CurrentEntry = manager::ListHead;
  }
  // The keys the next command reads: `text`, then Enter unless `enter` is false.
  void Keys(const std::string& text, bool enter = true) {
    platform::ScriptStep step;
    for (char c : text) step.keys.push_back(platform::key::ForChar(static_cast<uint8_t>(c)));
    if (enter) step.keys.push_back(platform::key::kEnter);
    step.eager = true;
    host_->Add(std::move(step));
  }
  uint32_t listed() const { return manager::FileCount; }

 private:
  std::string spec_;
  platform::HeadlessHost* host_ = nullptr;
  std::unique_ptr<platform::Machine> machine_;
};

// ---- One large file ----

constexpr size_t kLargeFile = size_t{1} << 30;
constexpr size_t kDdBlock = 65530;

struct LargeFiles {
  LargeFiles() {
    fs::create_directories(src);
    fs::create_directories(dst);
    WriteFile(src / "large.bin", kLargeFile);
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(src / name, 100);
  }
  fs::path src = BenchRoot() / "large-src";
  fs::path dst = BenchRoot() / "large-dst";
  fs::path target() const { return dst / "large.bin"; }
  void Clear() const {
    std::error_code ec;
    fs::remove(target(), ec);
  }
};

LargeFiles& Large() {
  static LargeFiles files;
  return files;
}

void BM_CopyLarge_TQ(benchmark::State& state) {
  LargeFiles& files = Large();
  CommandMachine m(files.src, files.dst, "LARGE.BIN");
  uint32_t buffer = 0;
  for (auto _ : state) {
    state.PauseTiming();
    files.Clear();
    // The target's blocks freed and the source's pages warm for every contender alike.
    ::sync();
    m.ListAndMarkAll();
    buffer = std::min(manager::kCopyBufferSize, platform::TheMachine().heap.MaxAvail());
    m.Keys("A:");
    state.ResumeTiming();
    manager::CopyMarked();
  }
  if (fs::file_size(files.target()) != kLargeFile) std::abort();
  state.counters["buffer"] = buffer;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeFile));
}

// A plain loop of read and write with dd's block: what any copy through a buffer must do.
void BM_CopyLarge_ReadWriteLoop(benchmark::State& state) {
  LargeFiles& files = Large();
  std::vector<char> buffer(kDdBlock);
  for (auto _ : state) {
    state.PauseTiming();
    files.Clear();
    ::sync();
    state.ResumeTiming();
    const int in = ::open((files.src / "large.bin").c_str(), O_RDONLY);
    const int out = ::open(files.target().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ssize_t got = 0;
    while ((got = ::read(in, buffer.data(), buffer.size())) > 0) {
      if (::write(out, buffer.data(), static_cast<size_t>(got)) != got) std::abort();
    }
    ::close(in);
    ::close(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeFile));
}

// `command` (a shell command line) timed each round, after `files` are cleared and a sync.
template <typename Files>
void TimeShell(benchmark::State& state, Files& files, const std::string& command) {
  for (auto _ : state) {
    state.PauseTiming();
    files.Clear();
    ::sync();
    state.ResumeTiming();
    Shell(command);
  }
}

// The large file copied by `command`.
void CopyLargeByShell(benchmark::State& state, const std::string& command) {
  TimeShell(state, Large(), command);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kLargeFile));
}

std::string DdCommand(const char* block_size) {
  LargeFiles& files = Large();
  return "dd if='" + (files.src / "large.bin").string() + "' of='" + files.target().string() +
         "' bs=" + block_size + " status=none";
}

void BM_CopyLarge_Dd(benchmark::State& state) {
  CopyLargeByShell(state, DdCommand("65530"));
}

// dd with the block a copy loop would choose on Linux: the pace of whole pages.
void BM_CopyLarge_Dd64k(benchmark::State& state) {
  CopyLargeByShell(state, DdCommand("64k"));
}

void BM_CopyLarge_Cp(benchmark::State& state) {
  LargeFiles& files = Large();
  CopyLargeByShell(
      state, "cp '" + (files.src / "large.bin").string() + "' '" + files.target().string() + "'");
}

BENCHMARK(BM_CopyLarge_TQ)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyLarge_ReadWriteLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyLarge_Dd)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyLarge_Dd64k)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyLarge_Cp)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- 80 marked files in a directory of 20,000 ----

constexpr int kCrowd = 20000;
constexpr int kMarked = 80;

// C:\ holds 19,920 .TXT files and 80 .DAT files; the spec *.DAT lists the 80, which every
// command marks. A:\ and C:\MOVED are the destinations.
struct Crowd {
  Crowd() {
    fs::create_directories(dir / "moved");
    fs::create_directories(dst);
    char name[32];
    for (int i = 0; i < kCrowd - kMarked; ++i) {
      std::snprintf(name, sizeof name, "f%05d.txt", i);
      std::ofstream(dir / name) << "x";
    }
    for (int i = 0; i < kMarked; ++i) {
      std::snprintf(name, sizeof name, "m%05d.dat", i * 250);
      marked.push_back(name);
    }
    Restore();
  }
  // Puts the 80 files back in C:\ and empties the destinations.
  void Restore() const {
    std::error_code ec;
    for (const std::string& name : marked) {
      if (fs::exists(dir / "moved" / name)) fs::rename(dir / "moved" / name, dir / name);
      if (!fs::exists(dir / name)) WriteFile(dir / name, 4096);
      fs::remove(dst / name, ec);
    }
  }
  // The 80 names, each with `prefix` in front, for a command line.
  std::string Arguments(const fs::path& prefix) const {
    std::string args;
    for (const std::string& name : marked) args += " '" + (prefix / name).string() + "'";
    return args;
  }
  fs::path dir = BenchRoot() / "crowd";
  fs::path dst = BenchRoot() / "crowd-dst";
  std::vector<std::string> marked;
};

Crowd& TheCrowd() {
  static Crowd crowd;
  return crowd;
}

// The whole command: prompt, every marked file's checks and calls.
void RunCrowd(benchmark::State& state, void (*command)(), const char* keys, bool enter) {
  Crowd& crowd = TheCrowd();
  CommandMachine m(crowd.dir, crowd.dst, "*.DAT");
  for (auto _ : state) {
    state.PauseTiming();
    crowd.Restore();
    m.ListAndMarkAll();
    if (m.listed() != kMarked) std::abort();
    m.Keys(keys, enter);
    state.ResumeTiming();
    command();
  }
  crowd.Restore();
}

void BM_Crowd80_Erase_TQ(benchmark::State& state) {
  RunCrowd(state, manager::EraseMarked, "Y", false);
}
void BM_Crowd80_Copy_TQ(benchmark::State& state) {
  RunCrowd(state, manager::CopyMarked, "A:", true);
}
void BM_Crowd80_Move_TQ(benchmark::State& state) {
  RunCrowd(state, manager::MoveMarked, "MOVED", true);
}

void RunPeer(benchmark::State& state, const std::string& command) {
  Crowd& crowd = TheCrowd();
  for (auto _ : state) {
    state.PauseTiming();
    crowd.Restore();
    state.ResumeTiming();
    Shell(command);
  }
  crowd.Restore();
}

void BM_Crowd80_Erase_Rm(benchmark::State& state) {
  RunPeer(state, "rm" + TheCrowd().Arguments(TheCrowd().dir));
}
void BM_Crowd80_Copy_Cp(benchmark::State& state) {
  RunPeer(state,
          "cp" + TheCrowd().Arguments(TheCrowd().dir) + " '" + TheCrowd().dst.string() + "'");
}
void BM_Crowd80_Move_Mv(benchmark::State& state) {
  RunPeer(state, "mv" + TheCrowd().Arguments(TheCrowd().dir) + " '" +
                     (TheCrowd().dir / "moved").string() + "'");
}

BENCHMARK(BM_Crowd80_Erase_TQ)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crowd80_Erase_Rm)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crowd80_Copy_TQ)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crowd80_Copy_Cp)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crowd80_Move_TQ)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Crowd80_Move_Mv)->Iterations(2)->Unit(benchmark::kMillisecond);

// ---- Many small files: the cost of each file must not grow with the files already copied ----

// C:\MANY\<count> holds `count` files of 4 KB, listed by *.DAT and all marked, and is current;
// the destination is its subdirectory DST, typed as a user would, and emptied before each
// copy. From 125 to 1,000 files the time per file should stay flat (a copy that reads the
// destination again after each file grows with the square of the count). Beside it, cp of the
// same files from a shell.
struct ManyFiles {
  explicit ManyFiles(int count)
      : src(BenchRoot() / "many" / std::to_string(count)), dst(src / "dst") {
    fs::create_directories(dst);
    char name[32];
    for (int i = 0; i < count; ++i) {
      std::snprintf(name, sizeof name, "f%04d.dat", i);
      WriteFile(src / name, 4096);
    }
  }
  // Empties the destination in place: TQ may hold it open.
  void Clear() const {
    for (const auto& entry : fs::directory_iterator(dst)) fs::remove(entry.path());
  }
  fs::path src, dst;
};

ManyFiles& Many(int count) {
  static std::map<int, std::unique_ptr<ManyFiles>> sets;
  auto& set = sets[count];
  if (!set) set = std::make_unique<ManyFiles>(count);
  return *set;
}

void BM_CopyMany_TQ(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ManyFiles& files = Many(count);
  CommandMachine m(BenchRoot(), files.dst, "*.DAT", files.src);
  for (auto _ : state) {
    state.PauseTiming();
    files.Clear();
    m.ListAndMarkAll();
    if (m.listed() != count) std::abort();
    m.Keys("DST");
    ::sync();
    state.ResumeTiming();
    manager::CopyMarked();
  }
  if (static_cast<int>(std::distance(fs::directory_iterator(files.dst), {})) != count) {
    std::abort();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_CopyMany_Cp(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ManyFiles& files = Many(count);
  // The names from the shell's glob, as a user would give them.
  TimeShell(state, files, "cd '" + files.src.string() + "' && cp *.dat dst/");
  state.SetItemsProcessed(state.iterations() * count);
}

// Both at the same counts, timed alike.
void ManyCounts(benchmark::internal::Benchmark* b) {
  b->Arg(125)->Arg(250)->Arg(500)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_CopyMany_TQ)->Apply(ManyCounts);
BENCHMARK(BM_CopyMany_Cp)->Apply(ManyCounts);

}  // namespace
