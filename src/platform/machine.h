#pragma once
// The one PC the program runs on: screen memory and BIOS data, the key buffer, the memory
// pool, DOS and the PRINT spooler, over a host. Production builds it on the terminal; every test
// builds a fresh one on headless devices.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bios/bios_data.h"
#include "platform/bios/mouse.h"
#include "platform/dos/dos_state.h"
#include "platform/heap.h"
#include "platform/host/host.h"
#include "platform/list_store.h"
#include "platform/print/print_state.h"
#include "platform/run_time.h"

namespace platform {

struct MachineConfig {
  uint32_t heap_size = Heap::kDefaultSize;
  // The most the FileList's store may hold, in bytes; 0: as much as the host gives.
  uint64_t list_store_limit = 0;
  uint8_t video_mode = 3;  // the BIOS mode found at start
  DosConfig dos;
  std::unique_ptr<Spooler> spooler;  // null: no PRINT resident
  // Start-up work of the host's that need not hold up the first screen: run once, when the
  // program first waits for a key, after the screen has been shown.
  std::function<void()> when_first_waiting;
};

struct Machine {
  Machine(std::unique_ptr<Host> host, MachineConfig config);
  ~Machine();

  Heap heap;
  ListStore list_store;
  BiosData bios;
  ScreenMemory screen{};
  std::deque<uint16_t> key_buffer;  // the BIOS type-ahead buffer, one word a key
  // The texts of the pastes whose words wait in key_buffer, oldest first, and the text of the
  // paste whose word was taken last.
  std::deque<std::string> pastes;
  std::string paste;
  // The same for the mouse events whose words wait there, and the one whose word was taken last.
  std::deque<MouseEvent> mice;
  std::optional<MouseEvent> mouse;
  DosState dos;
  PrintState print;
  std::unique_ptr<Host> host;

  Presentation presentation = Presentation::Line;
  // Counts calls other than key polls, shift-flag reads and cursor calls; a key poll that sees
  // it and the pool's operations unchanged since the previous poll is a quiet one, and a quiet
  // poll right after another quiet one is an idle one.
  uint64_t activity = 0;
  uint64_t activity_at_last_poll = ~uint64_t{0};
  bool last_poll_quiet = false;

  std::function<void()> when_first_waiting;  // MachineConfig's, until it has run

  // Exit hooks, run in reverse order of installation by Terminate.
  std::vector<std::function<void()>> exit_hooks;
  bool terminated = false;
  int exit_code = 0;
};

// The machine the program runs on; there is exactly one at a time.
Machine& TheMachine();
// Installs `machine` as the current one (null to remove it).
void InstallMachine(Machine* machine);

// Something other than waiting happened: a key poll after it is not idle, and the display may
// follow screen memory if its frame has passed.
void NoteActivity();

// The machine goes down in order: a terminating signal came or the terminal went away. Every
// key read then answers Esc, and the DOS calls that start new work or move data fail, so the
// program leaves through its own paths; closes, deletes and attribute restores still work.
bool Ending();

}  // namespace platform
