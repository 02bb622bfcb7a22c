// What a user waits on around PRINT: P opening the spool screen over a queue of 32 jobs on a
// private print server, start-up's spooler check with no server at all (against a machine
// without CUPS) and with a server that has stopped answering, and a redraw and a cancel in that
// case.

#include <benchmark/benchmark.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "manager/file_services.h"
#include "platform/bios/keyboard.h"
#include "platform/host/cups/cups_spooler.h"
#include "platform/host/headless/headless_host.h"
#include "platform/machine.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/window_stack.h"
#include "spooler/print_spooler.h"
#include "spooler/spool_control.h"

namespace {

namespace fs = std::filesystem;

fs::path ScriptPath() {
  return fs::path(__FILE__).parent_path().parent_path() / "scripts" / "print-server.sh";
}

// scripts/print-server.sh in a directory of its own, its queue disabled so that jobs stay.
class PrintServer {
 public:
  PrintServer() {
    dir_ = fs::temp_directory_path() / ("tq-spool-bench-" + std::to_string(std::random_device{}()));
    socket_ = (dir_ / "cups.sock").string();
    ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    ::setenv("LPDEST", "tq", 1);
    ok_ = Run("bash '" + ScriptPath().string() + "' start") && Run("cupsdisable tq");
  }
  ~PrintServer() { Run("bash '" + ScriptPath().string() + "' stop"); }
  bool ok() const { return ok_; }
  bool Lp(int n) {
    char title[32];
    std::snprintf(title, sizeof title, "C:\\QUEUE\\JOB%02d.TXT", n);
    const fs::path file = dir_ / "job.txt";
    std::ofstream(file) << "page\n";
    return Run("lp -t '" + std::string(title) + "' '" + file.string() + "'");
  }
  // SIGSTOP and SIGCONT: the server is there but does not answer.
  void Pause(bool paused) {
    std::ifstream pid_file(dir_ / "cupsd.pid");
    int pid = 0;
    if (pid_file >> pid && pid > 0) ::kill(pid, paused ? SIGSTOP : SIGCONT);
  }

 private:
  bool Run(const std::string& command) {
    const std::string line =
        "TQ_PRINT_DIR='" + dir_.string() + "' CUPS_SERVER='" + socket_ + "' " + command;
    return std::system((line + " >/dev/null 2>&1").c_str()) == 0;
  }
  fs::path dir_;
  std::string socket_;
  bool ok_ = false;
};

// A headless machine with the program's screen and file services up, as at start-up.
class ProgramMachine {
 public:
  explicit ProgramMachine(std::unique_ptr<platform::Spooler> spooler) {
    platform::MachineConfig config;
    config.dos.drives = {{'C', fs::temp_directory_path().string()}};
    config.dos.current_drive = 'C';
    config.dos.current_host_dir = fs::temp_directory_path().string();
    config.dos.use_process_environment = false;
    config.spooler = std::move(spooler);
    machine_ = std::make_unique<platform::Machine>(std::make_unique<platform::HeadlessHost>(),
                                                   std::move(config));
    platform::InstallMachine(machine_.get());
    screen::ResetKeys();
    screen::InitConsole();
    screen::InitScreen();
  }
  ~ProgramMachine() { platform::InstallMachine(nullptr); }

 private:
  std::unique_ptr<platform::Machine> machine_;
};

// P to Esc: the window, a fresh read of the queue, both pages of it (any key at "More"), the
// command bar, the count, and the window popped again.
void BM_SpoolScreenWith32Jobs(benchmark::State& state) {
  PrintServer server;
  if (!server.ok()) return state.SkipWithError("the private print server did not start");
  for (int i = 1; i <= 32; ++i) {
    if (!server.Lp(i)) return state.SkipWithError("lp failed");
  }
  ProgramMachine machine(platform::host::MakeCupsSpooler());
  manager::InitFileServices();
  if (!spooler::SpoolerInstalled) return state.SkipWithError("no spooler detected");
  screen::PushWindow(screen::ManagerWindow);
  for (auto _ : state) {
    platform::PushKey(platform::key::ForChar(' '));
    platform::PushKey(platform::key::kEsc);
    spooler::SpoolControl();
    if (spooler::QueueCount != 32) return state.SkipWithError("the queue did not list 32 jobs");
  }
}
BENCHMARK(BM_SpoolScreenWith32Jobs)->Unit(benchmark::kMillisecond)->UseRealTime();

// Start-up's installation check: a machine whose PRINT is CUPS with no server anywhere, and
// one with no PRINT at all.
void BM_DetectSpooler(benchmark::State& state) {
  const bool cups = state.range(0) != 0;
  const fs::path nowhere = fs::temp_directory_path() / "tq-no-print-server" / "cups.sock";
  ::setenv("CUPS_SERVER", nowhere.c_str(), 1);
  for (auto _ : state) {
    ProgramMachine machine(cups ? platform::host::MakeCupsSpooler() : nullptr);
    manager::InitFileServices();
    if (spooler::SpoolerInstalled) return state.SkipWithError("a spooler where none is");
  }
  state.SetLabel(cups ? "CUPS, no server" : "no PRINT");
}
BENCHMARK(BM_DetectSpooler)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same check on a server that has stopped answering: what start-up then waits.
void BM_DetectSpoolerOnAStalledServer(benchmark::State& state) {
  PrintServer server;
  if (!server.ok()) return state.SkipWithError("the private print server did not start");
  server.Pause(true);
  for (auto _ : state) {
    ProgramMachine machine(platform::host::MakeCupsSpooler());
    manager::InitFileServices();
    if (spooler::SpoolerInstalled) return state.SkipWithError("a stalled server answered");
  }
  server.Pause(false);
}
BENCHMARK(BM_DetectSpoolerOnAStalledServer)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// A redraw of the spool screen while the server has stopped answering: the time until
// "ERROR Reading Queue" is on the screen.
void BM_ReadQueueFromAStalledServer(benchmark::State& state) {
  PrintServer server;
  if (!server.ok()) return state.SkipWithError("the private print server did not start");
  ProgramMachine machine(platform::host::MakeCupsSpooler());
  manager::InitFileServices();
  if (!spooler::SpoolerInstalled) return state.SkipWithError("no spooler detected");
  screen::PushWindow(screen::SpoolWindow);
  server.Pause(true);
  for (auto _ : state) {
    platform::PushKey(platform::key::ForChar(' '));  // for the message
    uint8_t count = 1;
    spooler::DrawSpoolQueue(count);
    if (count != 0) return state.SkipWithError("the queue was read");
  }
  server.Pause(false);
}
BENCHMARK(BM_ReadQueueFromAStalledServer)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// Alt-P's submit, the first print operation of the run, while the server has stopped answering:
// the destination's lookup and the queue's read each get no answer.
void BM_SubmitToAStalledServer(benchmark::State& state) {
  PrintServer server;
  if (!server.ok()) return state.SkipWithError("the private print server did not start");
  // C: is the temporary directory; a DOS name, so that the file opens before PRINT asks CUPS.
  const fs::path file = fs::temp_directory_path() / "tqbench.txt";
  std::ofstream(file) << "page\n";
  ProgramMachine machine(platform::host::MakeCupsSpooler());
  manager::InitFileServices();
  if (!spooler::SpoolerInstalled) return state.SkipWithError("no spooler detected");
  server.Pause(true);
  for (auto _ : state) {
    bool ok = true;
    spooler::SubmitToSpool("C:\\TQBENCH.TXT", ok);
    if (ok) return state.SkipWithError("a stalled server took the file");
  }
  server.Pause(false);
  fs::remove(file);
}
BENCHMARK(BM_SubmitToAStalledServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Cancelling 32 jobs when the server stops answering after the queue was read: the round ends
// at the first job that gets no answer.
void BM_CancelOnAStalledServer(benchmark::State& state) {
  PrintServer server;
  if (!server.ok()) return state.SkipWithError("the private print server did not start");
  for (int i = 1; i <= 32; ++i) {
    if (!server.Lp(i)) return state.SkipWithError("lp failed");
  }
  auto cups = platform::host::MakeCupsSpooler();
  std::vector<platform::SpoolJob> jobs;
  if (!cups->Installed() || !cups->Jobs(jobs) || jobs.size() != 32) {
    return state.SkipWithError("the queue did not list 32 jobs");
  }
  std::vector<int32_t> ids;
  for (const platform::SpoolJob& job : jobs) ids.push_back(job.id);
  server.Pause(true);
  for (auto _ : state) {
    if (cups->Cancel(ids)) return state.SkipWithError("a stalled server cancelled");
  }
  server.Pause(false);
}
BENCHMARK(BM_CancelOnAStalledServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
