#pragma once
// The two questions the installation check asks a CUPS server, in IPP of our own over HTTP/1.1
// (a POST to "/"), so that libcups need not be loaded to learn whether there is a destination.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/host/cups/cups_settings.h"

namespace platform::host {

// IPP status codes the check tells apart.
inline constexpr uint16_t kIppOk = 0x0000;
inline constexpr uint16_t kIppOkLast = 0x00FF;  // the successful-ok-... range ends here
inline constexpr uint16_t kIppNotFound = 0x0406;

// An IPP answer: its status, and the printer-name in its printer group.
struct IppAnswer {
  uint16_t status = 0;
  std::optional<std::string> printer_name;
};

// The request's body: CUPS-Get-Default without a name, else Get-Printer-Attributes of the queue
// `name` (ipp://localhost/printers/NAME, the name percent-encoded); printer-name asked for.
std::string PrinterRequest(const std::string* name, uint32_t request_id);

// Reads an IPP answer's body; false when it is not one.
bool ParseIppAnswer(std::string_view body, IppAnswer& answer);

enum class IppPost {
  kAnswered,  // "200 OK" and its body
  kRefused,   // another HTTP status: a password or TLS wanted, a redirection, an error
  kFailed,    // no answer in time, a broken one, or the connection ended
};

// One connection to a CUPS server, a Unix socket or TCP (every address of the name tried at
// once, as libcups does). Every wait ends at a deadline; nothing raises SIGPIPE.
class IppConnection {
 public:
  // Null when nothing accepts the connection within `timeout_ms`.
  static std::unique_ptr<IppConnection> Open(const CupsServer& server, int timeout_ms);
  ~IppConnection();
  IppConnection(const IppConnection&) = delete;
  IppConnection& operator=(const IppConnection&) = delete;

  // Posts `request` and reads the body of a "200 OK" answer within `timeout_ms`.
  IppPost Post(const std::string& request, int timeout_ms, std::string& body);
  // The same in two halves: Send puts out what the socket takes at once, Answer the rest, then
  // reads the answer within `timeout_ms`. Between them the server is at work.
  void Send(const std::string& request);
  IppPost Answer(int timeout_ms, std::string& body);

 private:
  IppConnection(int fd, std::string host_field) : fd_(fd), host_field_(std::move(host_field)) {}
  // What of `bytes` the socket takes now, `bytes` left at the rest; false on an error.
  bool SendReady(std::string_view& bytes);
  bool SendAll(std::string_view bytes, int64_t deadline);
  // More bytes into buffer_; false at the deadline, an error or the end of the stream.
  bool Receive(int64_t deadline);
  bool ReadLine(std::string& line, int64_t deadline);
  bool ReadBytes(size_t count, std::string& out, int64_t deadline);

  int fd_;
  std::string host_field_;
  std::string buffer_;
  std::string unsent_;   // of the request Send began
  bool broken_ = false;  // a send failed
};

}  // namespace platform::host
