// The host name behind a DOS name (7160h CL = 02h).

#include "platform/dos/dos.h"
#include "platform/dos/dos_disk.h"
#include "platform/machine.h"

namespace platform::dos {

namespace {

// `host_name` as code page 437 text, one byte for each character. Control characters are
// glyphs of the code page too (09h a ring), so a name never moves the text it is shown in.
std::string Cp437Of(std::string_view host_name, const NameCharset& charset) {
  std::string text;
  for (size_t pos = 0; pos < host_name.size();) {
    const uint8_t byte = charset.Next(host_name, pos);
    text += byte != 0 ? static_cast<char>(byte) : '?';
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
  if (where.dos_name != PlainDosName(where.host_name, state.name_charset)) {
    long_name = Cp437Of(where.host_name, state.name_charset);
  }
  return kOk;
}

}  // namespace platform::dos
