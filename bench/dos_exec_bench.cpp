// Load and execute (4B00h) of what cannot run: a missing program, a file without the execute
// bit, a directory, a path that does not exist. Each must fail at once, without starting a
// process; beside them, a program that does run (a shell script that exits), for scale.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/dos/dos.h"
#include "platform/machine.h"

namespace {

namespace fs = std::filesystem;

// Drive C: in a directory of its own, removed when the benchmark ends.
struct ExecDrive {
  ExecDrive() {
    path = fs::temp_directory_path() / ("tq-exec-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(path / "dir");
    std::ofstream(path / "notexec") << "#!/bin/sh\n";
    std::ofstream(path / "runs") << "#!/bin/sh\nexit 0\n";
    fs::permissions(path / "runs", fs::perms::owner_exec, fs::perm_options::add);
  }
  ~ExecDrive() {
    std::error_code error;
    fs::remove_all(path, error);
  }
  fs::path path;
};

struct ExecCase {
  const char* path;
  uint16_t error;
};
const ExecCase kCases[] = {
    {"C:\\MISSING.EXE", platform::dos::kFileNotFound},
    {"NOTEXEC", platform::dos::kFileNotFound},
    {"DIR", platform::dos::kFileNotFound},
    {"NODIR\\X", platform::dos::kPathNotFound},
    {"RUNS", platform::dos::kOk},
};

void BM_Exec(benchmark::State& state) {
  const ExecDrive drive;
  platform::MachineConfig config;
  config.dos.drives = {{'C', drive.path.string()}};
  config.dos.current_drive = 'C';
  config.dos.current_host_dir = drive.path.string();
  config.dos.environment = {"PATH=/usr/bin:/bin"};
  config.dos.use_process_environment = false;
  config.dos.child_input = "/dev/null";
  platform::Machine machine(nullptr, std::move(config));
  platform::InstallMachine(&machine);
  const ExecCase& c = kCases[state.range(0)];
  state.SetLabel(c.path);
  for (auto _ : state) {
    if (platform::dos::Exec(c.path, "") != c.error) {
      state.SkipWithError("unexpected result");
      break;
    }
  }
  platform::InstallMachine(nullptr);
}
BENCHMARK(BM_Exec)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
