#pragma once
// The two questions the installation check asks a CUPS server, in IPP of our own over HTTP/1.1
// (a POST to "/"), so that libcups need not be loaded to learn whether there is a destination.

#include <cstddef>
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
  kFailed,    // no answer in time, a broken one, one past the bounds below, or the connection ended
};

// The bounds of an answer worth reading: the few attributes asked for fit in a fraction of each.
inline constexpr size_t kMaxAnswerBody = 1 << 20;
inline constexpr size_t kMaxHeaderLine = 8192;  // characters, the CR LF aside
inline constexpr size_t kMaxHeaderLines = 64;   // the status line and the blank line aside
// Interim "100 Continue" answers before the real one.
inline constexpr int kMaxInterimAnswers = 4;

// Where the bytes of an answer come from, and the clock its deadline is kept on: a socket and
// the monotonic clock for a connection, a script for the tests and the fuzzer.
class AnswerSource {
 public:
  virtual ~AnswerSource() = default;
  // Appends some of the bytes that arrive before `deadline` to `buffer`; false at the deadline,
  // on an error or at the end of the stream.
  virtual bool Receive(std::string& buffer, int64_t deadline) = 0;
  // Milliseconds on the clock `deadline` is a time of.
  virtual int64_t Now() = 0;
};

// Reads the answer to a POST from `source` and the body of a "200 OK": Content-Length bytes, or
// the chunks of a chunked one. Every receive is made before `deadline` and each bound above
// holds, so a server that sends without end, or slowly, is given up on at the deadline.
IppPost ReadHttpAnswer(AnswerSource& source, int64_t deadline, std::string& body);

// One connection to a CUPS server, a Unix socket or TCP (every address of the name tried at
// once, as libcups does). Every wait ends at a deadline; nothing raises SIGPIPE.
class IppConnection {
 public:
  // Null when nothing accepts the connection within `timeout_ms`, a host name's lookup
  // included.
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

  int fd_;
  std::string host_field_;
  std::string unsent_;   // of the request Send began
  bool broken_ = false;  // a send failed
};

}  // namespace platform::host
