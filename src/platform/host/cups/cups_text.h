#pragma once
// Job titles between the PC's code page 437 and the UTF-8 that CUPS keeps them in.

#include <string>
#include <string_view>

namespace platform::host {

// A title in UTF-8 is cp437::TextToUtf8 of it. The reverse: a character the code page lacks, a
// control character (it would move the cursor when the title is written) and a byte that is not
// valid UTF-8 become `?`.
std::string TitleFromUtf8(std::string_view utf8);

}  // namespace platform::host
