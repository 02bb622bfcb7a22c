// What a user waits on when the File Manager pops up: reading the listing and drawing page 1.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "manager/current_dir.h"
#include "manager/file_list.h"
#include "manager/file_manager.h"
#include "manager/file_services.h"
#include "platform/host/headless_host.h"
#include "platform/machine.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/window_stack.h"

namespace {

namespace fs = std::filesystem;

// Makes a temporary directory of one-byte files, serves it as drive C: of a headless machine, and
// brings up the screen, the file services and the manager window, so that the benchmarks can call
// the manager's functions directly. One benchmark fills the manager's global list from that
// directory; the other builds a list of its own from entries in the machine's heap. The directory
// is named by process id and the machine is installed globally, so only one fixture may live at a
// time.
class ListingFixture {
 public:
  explicit ListingFixture(int files) {
    dir_ = fs::temp_directory_path() / ("tq-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    char name[32];
    for (int i = 0; i < files; ++i) {
      std::snprintf(name, sizeof name, "file%04d.txt", i);
      std::ofstream(dir_ / name) << "x";
    }
    platform::MachineConfig config;
    config.dos.drives = {{'C', dir_.string()}};
    config.dos.current_drive = 'C';
    config.dos.current_host_dir = dir_.string();
    machine_ = std::make_unique<platform::Machine>(std::make_unique<platform::HeadlessHost>(),
                                                   std::move(config));
    platform::InstallMachine(machine_.get());
    screen::ResetKeys();
    screen::InitConsole();
    screen::InitScreen();
    manager::InitFileServices();
    screen::PushWindow(screen::ManagerWindow);
    manager::UpdateCurDir();
  }
  ~ListingFixture() {
    // The members are destroyed after this body, so the global pointer is cleared while the
    // machine still exists.
    platform::InstallMachine(nullptr);
    std::error_code ec;
    // The next fixture in this process uses the same path: files left from a run of 2,000 would be
    // listed in a run of 250. The error code keeps a failed removal from throwing out of the
    // destructor.
    fs::remove_all(dir_, ec);
  }

 private:
  fs::path dir_;
  std::unique_ptr<platform::Machine> machine_;
};

void BM_LoadFileListAndDrawPage(benchmark::State& state) {
  ListingFixture fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    manager::LoadFileList("*.*", manager::ListHead, manager::ListTail, manager::FileCount);
    manager::DrawPage(1);
    benchmark::DoNotOptimize(manager::FileCount);
  }
  // The count the listing gave, not the one asked for, so a shortfall shows in the results.
  state.counters["files"] = manager::FileCount;
}
// Doublings up to what the pool holds: a directory read in name order should cost twice as
// much for twice the files.
BENCHMARK(BM_LoadFileListAndDrawPage)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);

// The sorted insertion alone, on names that come in order as a directory gives them: linear.
void BM_InsertEntryInNameOrder(benchmark::State& state) {
  // No files are needed here, only the installed machine and its heap.
  ListingFixture fixture(0);
  platform::Heap& heap = platform::TheMachine().heap;
  const int files = static_cast<int>(state.range(0));
  char name[16];
  for (auto _ : state) {
    manager::PoolRef head = 0;
    manager::PoolRef tail = 0;
    for (int i = 0; i < files; ++i) {
      // Zero padding makes name order equal number order (FILE0009 before FILE0010), so each new
      // entry belongs at the tail.
      std::snprintf(name, sizeof name, "FILE%04d.TXT", i);
      const manager::PoolRef ref = heap.Alloc(sizeof(manager::FileEntry));
      manager::Entry(ref)->Name.Assign(name);
      manager::Entry(ref)->Marked = 0;
      manager::InsertEntry(head, tail, ref);
    }
    while (head != 0) manager::RemoveEntry(head, tail, manager::Entry(head)->Name.View());
  }
  // Gives Complexity() the N against which it fits the times of the four sizes.
  state.SetComplexityN(files);
}
BENCHMARK(BM_InsertEntryInNameOrder)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

}  // namespace
