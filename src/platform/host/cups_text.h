#pragma once
// Job titles between the PC's code page 437 and the UTF-8 that CUPS keeps them in.

#include <string>
#include <string_view>

namespace platform::host {

// Letters, digits and punctuation as themselves, the upper half as its Unicode glyphs.
std::string TitleToUtf8(std::string_view cp437);
// The reverse. A character the code page lacks, a control character (it would move the
// cursor when the title is written) and a byte that is not valid UTF-8 become `?`.
std::string TitleFromUtf8(std::string_view utf8);

}  // namespace platform::host
