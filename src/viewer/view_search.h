#pragma once
// The viewer's search: / asks for a text on the status line and looks for it from the line
// after the top line shown to the end, ? from the line before it to the start; n looks for the
// last text again in its direction, N in the other. The line found becomes the top line of the
// screen. Esc stops a long search, with the page unchanged.

#include <array>
#include <cstdint>

#include "screen/keys.h"

namespace viewer {

// Acts on '/', '?', 'n' or 'N' and draws what it shows.
void SearchKey(screen::KeyCode key);

// The DOS case map, as a table of the 256 upper cases.
std::array<uint8_t, 256> CaseMap();

}  // namespace viewer
