#include "platform/machine.h"

#include <cstring>

namespace platform {

namespace {
Machine* current_machine = nullptr;
}  // namespace

Machine::Machine(std::unique_ptr<Host> host_in, MachineConfig config)
    : heap(config.heap_size), dos(config.dos), host(std::move(host_in)) {
  bios.video_mode = config.video_mode;
  // The shape a PC BIOS leaves after setting the mode.
  if (bios.video_mode == 7) {
    bios.cursor_start = 0x0B;
    bios.cursor_end = 0x0C;
  } else {
    bios.cursor_start = 0x06;
    bios.cursor_end = 0x07;
  }
  for (int i = 0; i < kScreenBytes; i += 2) {
    screen[i] = ' ';
    screen[i + 1] = 0x07;
  }
  print.spooler = std::move(config.spooler);
  if (host) host->Attach(*this);
}

Machine::~Machine() {
  if (current_machine == this) current_machine = nullptr;
}

Machine& TheMachine() {
  return *current_machine;
}

void InstallMachine(Machine* machine) {
  current_machine = machine;
}

void NoteActivity() {
  Machine& m = TheMachine();
  ++m.activity;
  if (m.host) m.host->Refresh(m, false);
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
    auto hook = std::move(m.exit_hooks.back());
    m.exit_hooks.pop_back();
    hook();
  }
  if (m.host) m.host->Shutdown(m);
  m.terminated = true;
  m.exit_code = code;
}

}  // namespace platform
