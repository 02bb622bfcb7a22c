// Find first/next over a directory of 20,000 files, against the host's own listing of the same
// directory (`ls -f`, which reads the names and nothing else).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "platform/dos/dos.h"
#include "platform/machine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 20000;

// The directory, made once for all benchmarks of this file and removed at exit.
struct BigDirectory {
  BigDirectory() {
    path = fs::temp_directory_path() / ("tq-find-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(path);
    for (int i = 0; i < kFiles; ++i) {
      // Half plain 8.3 names, half long ones that need aliases.
      const std::string number = std::to_string(i);
      const std::string name =
          i % 2 ? std::string("f").append(number).append(".txt")
                : std::string("a long file name ").append(number).append(".text");
      std::ofstream(path / name) << i;
    }
  }
  ~BigDirectory() {
    std::error_code error;
    fs::remove_all(path, error);
  }
  fs::path path;
};

BigDirectory& Directory() {
  static BigDirectory directory;
  return directory;
}

// A machine whose drive C: is `dir`, current there.
platform::MachineConfig ConfigFor(const fs::path& dir) {
  platform::MachineConfig config;
  config.dos.drives = {{'C', dir.string()}};
  config.dos.current_drive = 'C';
  config.dos.current_host_dir = dir.string();
  config.dos.use_process_environment = false;
  return config;
}

void BM_FindFirstNext(benchmark::State& state) {
  const fs::path& dir = Directory().path;
  platform::Machine machine(nullptr, ConfigFor(dir));
  platform::InstallMachine(&machine);
  const auto attributes = static_cast<uint16_t>(state.range(0));
  int64_t entries = 0;
  for (auto _ : state) {
    platform::dos::SearchRec rec;
    platform::dos::SetDta(&rec);
    int count = 0;
    for (uint16_t error = platform::dos::FindFirst("*.*", attributes); error == 0;
         error = platform::dos::FindNext()) {
      ++count;
    }
    if (count != kFiles) state.SkipWithError("wrong number of entries");
    entries += count;
  }
  platform::InstallMachine(nullptr);
  state.SetItemsProcessed(entries);
}
BENCHMARK(BM_FindFirstNext)->Arg(0x01)->Arg(0x37)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first listing of the directory by a machine that has not looked into it yet: what the
// File Manager's first pop-up on it costs.
void BM_FirstListing(benchmark::State& state) {
  const fs::path& dir = Directory().path;
  int64_t entries = 0;
  for (auto _ : state) {
    platform::Machine machine(nullptr, ConfigFor(dir));
    platform::InstallMachine(&machine);
    platform::dos::SearchRec rec;
    platform::dos::SetDta(&rec);
    int count = 0;
    for (uint16_t error = platform::dos::FindFirst("*.*", 0x01); error == 0;
         error = platform::dos::FindNext()) {
      ++count;
    }
    if (count != kFiles) state.SkipWithError("wrong number of entries");
    entries += count;
    platform::InstallMachine(nullptr);
  }
  state.SetItemsProcessed(entries);
}
BENCHMARK(BM_FirstListing)->Unit(benchmark::kMillisecond)->UseRealTime();

// One open and close of a file in the same directory, by its plain name (0) or by its alias (1),
// and by its plain name where C: is the host's root, as in the program, and the directory the
// current one below it (2): what every open, create or attribute call of a file there costs.
void BM_OpenInBigDirectory(benchmark::State& state) {
  const fs::path& dir = Directory().path;
  platform::MachineConfig config = ConfigFor(dir);
  if (state.range(0) == 2) config.dos.drives.clear();
  platform::Machine machine(nullptr, std::move(config));
  platform::InstallMachine(&machine);
  const char* name = state.range(0) == 1 ? "ALONGF~1.TEX" : "F1.TXT";
  for (auto _ : state) {
    uint16_t handle = 0;
    if (platform::dos::OpenFile(name, 0, handle) != 0) state.SkipWithError("open failed");
    if (platform::dos::CloseFile(handle) != 0) state.SkipWithError("close failed");
  }
  platform::InstallMachine(nullptr);
}
BENCHMARK(BM_OpenInBigDirectory)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// A file made and erased again through DOS in the same directory: the program's own changes,
// and the lookups after them.
void BM_CreateAndDeleteInBigDirectory(benchmark::State& state) {
  const fs::path& dir = Directory().path;
  platform::Machine machine(nullptr, ConfigFor(dir));
  platform::InstallMachine(&machine);
  for (auto _ : state) {
    uint16_t handle = 0;
    if (platform::dos::CreateNewFile("NEWFILE.TMP", 0, handle) != 0) {
      state.SkipWithError("create failed");
      break;
    }
    if (platform::dos::CloseFile(handle) != 0) {
      state.SkipWithError("close failed");
      break;
    }
    if (platform::dos::DeleteFile("NEWFILE.TMP") != 0) {
      state.SkipWithError("delete failed");
      break;
    }
  }
  platform::InstallMachine(nullptr);
}
BENCHMARK(BM_CreateAndDeleteInBigDirectory)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LsF(benchmark::State& state) {
  const std::string command = "ls -f '" + Directory().path.string() + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("ls failed");
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFiles);
}
BENCHMARK(BM_LsF)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
