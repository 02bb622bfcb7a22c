/*
 * Answers the PRINT calls by passing each one to the current machine's spooler. The calls that
 * need the spooler fail when there is none, while the installation check still succeeds and
 * reports 00h. Names are cut at their first zero byte before the spooler sees them.
 */
#include "platform/print.h"

#include <cstring>
#include <string>

#include "platform/machine.h"

namespace platform::print {

namespace {
Spooler* TheSpooler() {
  return TheMachine().print.spooler.get();
}
// Without a zero the whole view is taken, so an unterminated name is accepted too.
std::string UpToZero(std::string_view s) {
  const auto zero = s.find('\0');
  return std::string(zero == std::string_view::npos ? s : s.substr(0, zero));
}
}  // namespace

bool InstallationCheck(uint8_t& al) {
  NoteActivity();
  Spooler* spooler = TheSpooler();
  al = (spooler && spooler->Installed()) ? 0xFF : 0x00;
  return true;
}

bool Submit(std::string_view asciiz_name) {
  NoteActivity();
  Spooler* spooler = TheSpooler();
  return spooler && spooler->Submit(UpToZero(asciiz_name));
}

bool Remove(std::string_view asciiz_spec) {
  NoteActivity();
  Spooler* spooler = TheSpooler();
  return spooler && spooler->Remove(UpToZero(asciiz_spec));
}

bool CancelAll() {
  NoteActivity();
  Spooler* spooler = TheSpooler();
  return spooler && spooler->CancelAll();
}

const uint8_t* FreezeQueue() {
  NoteActivity();
  PrintState& state = TheMachine().print;
  Spooler* spooler = state.spooler.get();
  std::vector<std::string> names;
  if (!spooler || !spooler->Queue(names)) return nullptr;
  state.queue_table.fill(0);
  // Slot i starts at byte i * 64, so the third name lies at 128. Names past the 32nd are left out,
  // and one of 64 bytes or more fills its slot with no zero after it.
  for (size_t i = 0; i < names.size() && i < kQueueSlots; ++i) {
    std::memcpy(&state.queue_table[i * kSlotBytes], names[i].data(),
                std::min<size_t>(names[i].size(), kSlotBytes));
  }
  state.frozen = true;
  return state.queue_table.data();
}

void ReleaseQueue() {
  TheMachine().print.frozen = false;
}

}  // namespace platform::print
