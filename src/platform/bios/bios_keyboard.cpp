#include <algorithm>
#include <utility>

#include "platform/bios/bios.h"
#include "platform/bios/keyboard.h"
#include "platform/machine.h"

namespace platform {

void PushKey(uint16_t word) {
  Machine& m = TheMachine();
  // The BIOS flips 0040:0017 bit 7 itself when Ins is pressed.
  if ((word >> 8) == 0x52 && (word & 0xFF) == 0) m.bios.keyboard_flags ^= kFlagInsert;
  m.key_buffer.push_back(word);
}

void PushPaste(std::string text) {
  Machine& m = TheMachine();
  // Each paste keeps its own text until its word is taken. A paste beyond those the queue
  // holds is thrown away whole, as a key is when a PC's type-ahead buffer is full.
  if (m.pastes.size() >= kMaxPastesWaiting) return;
  m.pastes.push_back(std::move(text));
  m.key_buffer.push_back(key::kPaste);
}

void PushMouse(const MouseEvent& event) {
  Machine& m = TheMachine();
  // A turned wheel can send events faster than a screen takes them; those beyond the queue
  // are lost, as keys are when the type-ahead buffer is full.
  if (m.mice.size() >= kMaxMiceWaiting) return;
  m.mice.push_back(event);
  m.key_buffer.push_back(key::kMouse);
}

}  // namespace platform

namespace platform::bios {

bool KeyWaiting(uint16_t* word) {
  Machine& m = TheMachine();
  // A machine going down answers every key read with Esc, which backs out of every screen
  // without changing a file; what was typed is not acted on any more.
  const auto answer_esc = [&] {
    m.key_buffer.assign(1, key::kEsc);
    m.pastes.clear();
    m.paste.clear();
    m.mice.clear();
    m.mouse.reset();
    if (word) *word = key::kEsc;
    return true;
  };
  if (Ending()) return answer_esc();
  // Taking or giving back pool blocks is work too: the viewer reads pages out of its buffer
  // between two asks without any other call.
  const uint64_t activity = m.activity + m.heap.Operations() + m.list_store.Operations();
  // Waiting is asking again and again with nothing done in between. One quiet ask right after
  // another is not yet a wait: a program may ask twice and then go on working (the viewer
  // throws type-ahead away after a refill, then asks again before it reads ahead), and INT 16h
  // never holds it there. Only the ask after two quiet ones may block.
  const bool quiet = activity == m.activity_at_last_poll;
  const bool idle = quiet && m.last_poll_quiet;
  m.last_poll_quiet = quiet;
  if (m.key_buffer.empty()) {
    if (m.host) {
      m.host->Refresh(m, idle);
      if (idle && m.when_first_waiting) std::exchange(m.when_first_waiting, nullptr)();
      m.host->PollKeys(m, idle);
    }
  }
  m.activity_at_last_poll = activity;
  if (Ending()) return answer_esc();
  if (m.key_buffer.empty()) return false;
  if (word) *word = m.key_buffer.front();
  return true;
}

uint16_t ReadKey() {
  Machine& m = TheMachine();
  while (!KeyWaiting(nullptr)) {
  }
  const uint16_t word = m.key_buffer.front();
  m.key_buffer.pop_front();
  if (word == key::kPaste) {
    // The paste's text goes with its word: whoever takes the word takes that text, or drops
    // it, and the next paste's stays its own.
    m.paste.clear();
    if (!m.pastes.empty()) {
      m.paste = std::move(m.pastes.front());
      m.pastes.pop_front();
    }
  } else if (word == key::kMouse) {
    m.mouse.reset();
    if (!m.mice.empty()) {
      m.mouse = m.mice.front();
      m.mice.pop_front();
    }
  }
  // Taking a key is not waiting: the program acts on it before it next waits.
  ++m.activity;
  return word;
}

std::string TakePaste() {
  return std::exchange(TheMachine().paste, std::string());
}

std::optional<MouseEvent> TakeMouse() {
  return std::exchange(TheMachine().mouse, std::nullopt);
}

bool TakeTypedKey(uint16_t word) {
  Machine& m = TheMachine();
  if (Ending()) return word == key::kEsc;
  // What the terminal has sent meanwhile joins the buffer, also behind keys already there.
  if (m.host) {
    m.host->Refresh(m, false);
    m.host->PollKeys(m, false);
  }
  if (Ending()) return word == key::kEsc;
  // Paste and mouse words keep their texts and events in order: only a plain key is taken.
  if (word == key::kPaste || word == key::kMouse) return false;
  const auto it = std::find(m.key_buffer.begin(), m.key_buffer.end(), word);
  if (it == m.key_buffer.end()) return false;
  m.key_buffer.erase(it);
  ++m.activity;
  return true;
}

uint32_t TimerTicks() {
  Machine& m = TheMachine();
  const int64_t ms = m.host ? m.host->NowMs() : 0;
  return static_cast<uint32_t>(ms * 1193182 / 65536000);
}

uint8_t ShiftFlags() {
  Machine& m = TheMachine();
  if (m.host) {
    if (auto locks = m.host->LockFlags()) {
      m.bios.keyboard_flags =
          static_cast<uint8_t>((m.bios.keyboard_flags & ~(kFlagCapsLock | kFlagNumLock)) |
                               (*locks & (kFlagCapsLock | kFlagNumLock)));
    }
  }
  return m.bios.keyboard_flags;
}

}  // namespace platform::bios
