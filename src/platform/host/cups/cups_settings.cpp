#include "platform/host/cups/cups_settings.h"

#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/host/host_fs.h"

namespace platform::host {

namespace {

// Where Debian's scheduler listens when it runs on this machine.
constexpr const char* kDefaultSocket = "/run/cups/cups.sock";
constexpr int kIppPort = 631;

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

std::string ServerRoot() {
  const char* root = Env("CUPS_SERVERROOT");
  return root ? root : "/etc/cups";
}

std::string UserFile(const char* name) {
  const char* home = Env("HOME");
  return home ? std::string(home) + "/.cups/" + name : std::string();
}

// The lines of a small text file, read with plain reads: a stream of the C++ library would bring
// its locale machinery into memory before the banner for a file of a few lines.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  if (path.empty()) return lines;
  const std::string text = ReadFileUpTo(path, 1u << 20);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool Blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One configuration line as CUPS reads it: a directive, blanks, its value; '#' starts a comment.
bool SplitLine(std::string line, std::string& directive, std::string& value) {
  if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
  size_t start = 0;
  while (start < line.size() && Blank(line[start])) ++start;
  size_t end = start;
  while (end < line.size() && !Blank(line[end])) ++end;
  if (end == start) return false;
  directive = line.substr(start, end - start);
  size_t at = end;
  while (at < line.size() && Blank(line[at])) ++at;
  size_t last = line.size();
  while (last > at && Blank(line[last - 1])) --last;
  value = line.substr(at, last - at);
  return true;
}

bool Same(const std::string& a, const char* b) {
  return ::strcasecmp(a.c_str(), b) == 0;
}

// The ServerName and Encryption lines of one client.conf; a later file overrides an earlier one.
void ReadClientConf(const std::string& path, std::string& server, std::string& encryption) {
  std::string directive;
  std::string value;
  for (const std::string& line : Lines(path)) {
    if (!SplitLine(line, directive, value) || value.empty()) continue;
    if (Same(directive, "ServerName")) server = value;
    if (Same(directive, "Encryption")) encryption = value;
  }
}

// The destination on the first Default line of an lpoptions file.
std::optional<DestName> DefaultLine(const std::string& path) {
  std::string directive;
  std::string value;
  for (const std::string& line : Lines(path)) {
    if (!SplitLine(line, directive, value) || !Same(directive, "Default") || value.empty()) {
      continue;
    }
    size_t end = 0;
    while (end < value.size() && !Blank(value[end])) ++end;
    return SplitDestName(value.substr(0, end));
  }
  return std::nullopt;
}

}  // namespace

DestName SplitDestName(const std::string& text) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return {text, ""};
  return {text.substr(0, slash), text.substr(slash + 1)};
}

CupsServer FindCupsServer() {
  std::string name;
  std::string encryption;
  ReadClientConf(ServerRoot() + "/client.conf", name, encryption);
  ReadClientConf(UserFile("client.conf"), name, encryption);
  // Set, CUPS_SERVER wins over client.conf even when empty: libcups then takes its default.
  if (const char* env = std::getenv("CUPS_SERVER")) name = env;
  if (const char* env = Env("CUPS_ENCRYPTION")) encryption = env;
  if (name.empty()) name = ::access(kDefaultSocket, R_OK) == 0 ? kDefaultSocket : "localhost";

  CupsServer server;
  server.encryption_required = Same(encryption, "Required") || Same(encryption, "Always");
  const char* ipp_port = Env("IPP_PORT");
  server.port = ipp_port && std::atoi(ipp_port) > 0 ? std::atoi(ipp_port) : kIppPort;
  if (name[0] != '/') {
    // "host/version=1.1": what follows the last slash is an option, never part of the host.
    if (const size_t slash = name.rfind('/'); slash != std::string::npos) name.resize(slash);
    // "host:port", "[v6 address]:port"; a colon followed by no digit is part of the name.
    const size_t colon = name.rfind(':');
    if (colon != std::string::npos && name.find(']', colon) == std::string::npos &&
        colon + 1 < name.size() && std::isdigit(static_cast<unsigned char>(name[colon + 1]))) {
      server.port = std::atoi(name.c_str() + colon + 1);
      name.resize(colon);
    }
  }
  server.host = name;
  return server;
}

std::optional<DestName> ChosenDestination() {
  // An LPDEST that is set but empty names a destination too (one that cannot exist).
  if (const char* lpdest = std::getenv("LPDEST")) return SplitDestName(lpdest);
  if (const char* printer = std::getenv("PRINTER"); printer && std::string_view(printer) != "lp") {
    return SplitDestName(printer);
  }
  if (auto user = DefaultLine(UserFile("lpoptions"))) return user;
  return DefaultLine(ServerRoot() + "/lpoptions");
}

}  // namespace platform::host
