/*
 * Builds the machine and lets free functions reach the current one through a single pointer.
 * InstallMachine must set it before they are called, since TheMachine dereferences it. A machine
 * without a host works too: host calls are skipped.
 */
#include "platform/machine.h"

namespace platform {

namespace {
Machine* current_machine = nullptr;
}  // namespace

// dos is declared before host, so host_in still holds the host when its charset is read; the move
// comes after.
Machine::Machine(std::unique_ptr<Host> host_in, MachineConfig config)
    : heap(config.heap_size),
      list_store(config.list_store_limit),
      dos(config.dos, host_in ? host_in->FileNameCharset() : std::nullopt),
      host(std::move(host_in)) {
  // The machine starts as the BIOS leaves it after setting the mode.
  ResetTextMode(config.video_mode, bios, screen);
  print.spooler = std::move(config.spooler);
  when_first_waiting = std::move(config.when_first_waiting);
  if (host) host->Attach(*this);
}

Machine::~Machine() {
  // Another machine may be installed by now, and its pointer must stay.
  if (current_machine == this) current_machine = nullptr;
}

Machine& TheMachine() {
  return *current_machine;
}

void InstallMachine(Machine* machine) {
  current_machine = machine;
}

Heap& TheHeap() {
  return TheMachine().heap;
}

ListStore& TheListStore() {
  return TheMachine().list_store;
}

int ExitCode() {
  return TheMachine().exit_code;
}

void NoteActivity() {
  Machine& m = TheMachine();
  ++m.activity;
  if (m.host) m.host->Refresh(m, false);
}

bool Ending() {
  Machine& m = TheMachine();
  return m.host && m.host->Ending();
}

void SetPresentation(Presentation presentation) {
  Machine& m = TheMachine();
  if (m.presentation == presentation) return;
  m.presentation = presentation;
  if (m.host) m.host->SetPresentation(m, presentation);
}

void InstallExitHook(std::function<void()> hook) {
  TheMachine().exit_hooks.push_back(std::move(hook));
}

void Terminate(int code) {
  Machine& m = TheMachine();
  while (!m.exit_hooks.empty()) {
    // Taken off the list before it runs, so no hook runs twice and one installed by a hook runs
    // next.
    auto hook = std::move(m.exit_hooks.back());
    m.exit_hooks.pop_back();
    hook();
  }
  if (m.host) m.host->Shutdown(m);
  m.terminated = true;
  m.exit_code = code;
}

}  // namespace platform
