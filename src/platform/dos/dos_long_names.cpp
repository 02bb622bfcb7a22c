// The host name behind a DOS name (7160h CL = 02h).

#include "platform/cp437.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_disk.h"
#include "platform/machine.h"

namespace platform::dos {

namespace {

// `host_name` (UTF-8) as code page 437 text, one byte for each character. Control characters
// are glyphs of the code page too (09h a ring), so a name never moves the text it is shown in.
std::string Cp437Of(std::string_view host_name) {
  std::string text;
  for (size_t pos = 0; pos < host_name.size();) {
    const std::optional<char32_t> code = cp437::NextUtf8(host_name, pos);
    if (code && *code < 0x80) {
      text += static_cast<char>(*code);
    } else if (const std::optional<uint8_t> upper =
                   code ? cp437::UpperFromUnicode(*code) : std::nullopt) {
      text += static_cast<char>(*upper);
    } else {
      text += '?';
    }
  }
  return text;
}

}  // namespace

uint16_t GetLongName(std::string_view path, std::string& long_name) {
  NoteActivity();
  DosState& state = Dos();
  long_name.clear();
  Resolved where;
  if (const uint16_t error = Resolve(state, path, false, where)) return error;
  if (where.names_directory) return kOk;
  if (!where.found) return kFileNotFound;
  if (where.dos_name != PlainDosName(where.host_name)) long_name = Cp437Of(where.host_name);
  return kOk;
}

}  // namespace platform::dos
