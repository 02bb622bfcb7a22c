/*
 * Feeds the program scripted input: a step that gives input ends the poll, so the program can take
 * it before the next step is looked at, while a check lets the loop run on.
 */
#include "platform/host/headless/headless_host.h"

#include "platform/bios/keyboard.h"
#include "platform/machine.h"

namespace platform {

void HeadlessHost::PollKeys(Machine&, bool idle) {
  if (!typed_now.empty()) {
    for (uint16_t word : typed_now) PushKey(word);
    typed_now.clear();
    return;
  }
  while (!steps_.empty()) {
    ScriptStep& step = steps_.front();
    if (step.tripwire && (idle || step.eager) && on_tripwire) {
      // Cleared before the call, so the tripwire fires once; StepsLeft counts the step from then
      // on.
      step.tripwire = false;
      on_tripwire();
    }
    if (step.kind == ScriptStep::Kind::Keys && (idle || step.eager)) {
      std::vector<uint16_t> keys = std::move(step.keys);
      steps_.pop_front();
      for (uint16_t word : keys) PushKey(word);
      return;
    }
    // A step that must wait for idle also holds back eager ones behind it, which keeps script
    // order.
    if (!idle) return;
    if (step.kind == ScriptStep::Kind::Paste) {
      std::string text = std::move(step.paste);
      steps_.pop_front();
      PushPaste(std::move(text));
      return;
    }
    if (step.kind == ScriptStep::Kind::Mouse) {
      std::vector<MouseEvent> mice = std::move(step.mice);
      steps_.pop_front();
      for (const MouseEvent& event : mice) PushMouse(event);
      return;
    }
    if (step.kind == ScriptStep::Kind::Locks) {
      locks_ = step.locks;
      steps_.pop_front();
      return;  // the program reads the new flags on its next pass
    }
    // Moved out first, since the pop leaves `step` dangling.
    auto check = std::move(step.check);
    steps_.pop_front();
    if (check) check();
  }
  // A machine going down needs no more keys: it answers Esc itself.
  if (idle && on_exhausted && !Ending()) on_exhausted();
}

size_t HeadlessHost::StepsLeft() const {
  size_t left = 0;
  for (const ScriptStep& step : steps_) left += step.tripwire ? 0 : 1;
  return left;
}

}  // namespace platform
