#include "platform/host/cups/ipp_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/host/cups/name_lookup.h"

namespace platform::host {

namespace {

// IPP's encoding (RFC 8010): delimiter and value tags, and the operations asked.
constexpr uint8_t kOperationGroup = 0x01;
constexpr uint8_t kEndOfAttributes = 0x03;
constexpr uint8_t kPrinterGroup = 0x04;
constexpr uint8_t kKeyword = 0x44;
constexpr uint8_t kUri = 0x45;
constexpr uint8_t kCharset = 0x47;
constexpr uint8_t kNaturalLanguage = 0x48;
constexpr uint8_t kNameWithLanguage = 0x36;
constexpr uint8_t kNameWithoutLanguage = 0x42;
constexpr uint16_t kGetPrinterAttributes = 0x000B;
constexpr uint16_t kCupsGetDefault = 0x4001;

int Remaining(int64_t deadline) {
  const int64_t left = deadline - MonotonicMs();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Until the socket is ready for `events`; false at the deadline or on an error.
bool Wait(int fd, short events, int64_t deadline) {
  // A signal restarts the poll with the time then left, not the full timeout. A hang-up or socket
  // error also counts as ready here; the send or recv that follows reports it.
  for (;;) {
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, Remaining(deadline));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// High byte first, as IPP wants its integers: 0x4001 goes out as 40 01. The value must fit in 16
// bits.
void Put16(std::string& out, size_t value) {
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
  out.push_back(static_cast<char>(value & 0xFF));
}

// Writes tag, name length, name, value length, value. "requested-attributes" with the value
// "printer-name" takes 1 + 2 + 20 + 2 + 12 = 37 bytes.
void PutAttribute(std::string& out, uint8_t tag, std::string_view name, std::string_view value) {
  out.push_back(static_cast<char>(tag));
  Put16(out, name.size());
  out.append(name);
  Put16(out, value.size());
  out.append(value);
}

// The caller must have checked that both bytes exist. The casts to unsigned keep a byte above 0x7F
// from being sign-extended into the high half.
uint16_t Get16(std::string_view s, size_t at) {
  return static_cast<uint16_t>((static_cast<uint8_t>(s[at]) << 8) |
                               static_cast<uint8_t>(s[at + 1]));
}

// A queue name in a URI's path: everything but the unreserved characters percent-encoded.
std::string UriPathPart(const std::string& name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    // isalnum and the shift below need a non-negative value, and a plain char may be negative. A
    // space becomes %20, and a slash %2F, so the name stays one path segment.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 0x0F]);
    }
  }
  return out;
}

// A socket for one address, its connect started; -1 when it failed at once.
int StartConnect(const sockaddr* address, socklen_t length, bool& connected) {
  const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  for (;;) {
    if (::connect(fd, address, length) == 0) {
      connected = true;
      return fd;
    }
    if (errno == EINTR) continue;
    if (errno == EINPROGRESS) return fd;
    ::close(fd);
    return -1;
  }
}

// The first of the sockets whose connect completes before the deadline; the others closed.
int FirstConnected(std::vector<int> fds, int64_t deadline) {
  // Each round polls the sockets still undecided, drops those that failed and returns at the first
  // success. Running out of sockets or time gives -1.
  while (!fds.empty()) {
    std::vector<pollfd> polls;
    polls.reserve(fds.size());
    for (const int fd : fds) polls.push_back({fd, POLLOUT, 0});
    const int ready = ::poll(polls.data(), polls.size(), Remaining(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    std::vector<int> pending;
    int winner = -1;
    for (const pollfd& p : polls) {
      // Once there is a winner the rest are only gathered, to be closed below.
      if (p.revents == 0 || winner >= 0) {
        pending.push_back(p.fd);
        continue;
      }
      // A socket turns writable when its connect fails too, so only SO_ERROR tells the two apart.
      int error = 0;
      socklen_t size = sizeof error;
      if (::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) {
        winner = p.fd;
      } else {
        ::close(p.fd);
      }
    }
    fds = std::move(pending);
    if (winner >= 0) {
      for (const int fd : fds) ::close(fd);
      return winner;
    }
  }
  for (const int fd : fds) ::close(fd);
  return -1;
}

int ConnectLocal(const std::string& path, int64_t deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as the field is refused as well, since the copy below includes the terminating
  // zero.
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  for (;;) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    const int error = errno;
    ::close(fd);
    // A full backlog: the scheduler is busy, not absent.
    if ((error != EAGAIN && error != EINTR) || Remaining(deadline) == 0) return -1;
    ::usleep(10000);
  }
}

int ConnectTcp(const std::string& host, int port, int64_t deadline) {
  std::vector<int> fds;
  bool connected = false;
  auto start = [&](const sockaddr* address, socklen_t length) {
    const int fd = StartConnect(address, length, connected);
    if (fd >= 0) fds.push_back(fd);
    return connected;
  };
  if (::strcasecmp(host.c_str(), "localhost") == 0) {
    // The loopback addresses, without a name lookup, as libcups takes them for localhost.
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<uint16_t>(port));
    v6.sin6_addr = in6addr_loopback;
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(port));
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!start(reinterpret_cast<const sockaddr*>(&v6), sizeof v6)) {
      start(reinterpret_cast<const sockaddr*>(&v4), sizeof v4);
    }
  } else {
    std::string name = host;
    if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
      name = name.substr(1, name.size() - 2);
    }
    const AddressList found = LookUpHost(name, port, deadline);
    if (!found) return -1;
    for (const addrinfo* a = found.get(); a && !connected; a = a->ai_next)
      start(a->ai_addr, a->ai_addrlen);
  }
  if (connected) {
    const int winner = fds.back();
    fds.pop_back();
    for (const int fd : fds) ::close(fd);
    return winner;
  }
  return FirstConnected(std::move(fds), deadline);
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  return ::strncasecmp(s.c_str(), prefix, std::strlen(prefix)) == 0;
}

// The bytes of a connected socket, on the monotonic clock.
class SocketSource : public AnswerSource {
 public:
  explicit SocketSource(int fd) : fd_(fd) {}
  bool Receive(std::string& buffer, int64_t deadline) override {
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n > 0) {
        buffer.append(chunk, static_cast<size_t>(n));
        return true;
      }
      if (n == 0) return false;
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return false;
      if (!Wait(fd_, POLLIN, deadline)) return false;
    }
  }
  int64_t Now() override { return MonotonicMs(); }

 private:
  int fd_;
};

// A decimal or hexadecimal number that fills `text` (blanks around it aside) and is at most
// `limit`; none for anything else, a larger number included, however many digits it has.
std::optional<size_t> BoundedNumber(std::string_view text, int base, size_t limit) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  size_t value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    }
    if (digit < 0) return std::nullopt;
    // value * base + digit > limit, without overflow.
    if (value > (limit - static_cast<size_t>(digit)) / static_cast<size_t>(base)) {
      return std::nullopt;
    }
    value = value * static_cast<size_t>(base) + static_cast<size_t>(digit);
  }
  return value;
}

// One HTTP/1.1 answer read from a source, within the bounds of ipp_client.h.
class AnswerReader {
 public:
  AnswerReader(AnswerSource& source, int64_t deadline) : source_(source), deadline_(deadline) {}

  IppPost Read(std::string& body) {
    std::string line;
    int status = 100;
    size_t length = 0;
    bool has_length = false;
    bool chunked = false;
    // Interim "100 Continue" answers come before the real one, a few at most.
    for (int interim = 0; status == 100; ++interim) {
      if (interim > kMaxInterimAnswers) return IppPost::kFailed;
      if (!ReadLine(line) || !StartsWithNoCase(line, "HTTP/1.")) return IppPost::kFailed;
      status = line.size() >= 12 ? std::atoi(line.c_str() + 9) : 0;
      has_length = false;
      chunked = false;
      for (size_t headers = 0;; ++headers) {
        if (!ReadLine(line)) return IppPost::kFailed;
        if (line.empty()) break;
        if (headers == kMaxHeaderLines) return IppPost::kFailed;
        if (StartsWithNoCase(line, "Content-Length:")) {
          const std::optional<size_t> value =
              BoundedNumber(std::string_view(line).substr(15), 10, kMaxAnswerBody);
          // A length past the bound, or one that is no number, is no answer to read.
          if (!value) return IppPost::kFailed;
          length = *value;
          has_length = true;
        } else if (StartsWithNoCase(line, "Transfer-Encoding:") &&
                   line.find("chunked") != std::string::npos) {
          chunked = true;
        }
      }
    }
    if (status != 200) return IppPost::kRefused;
    if (chunked) return ReadChunks(body);
    // Without a length the body would end with the connection, which cannot be told from a
    // cut one.
    if (!has_length) return IppPost::kFailed;
    return ReadBytes(length, body) ? IppPost::kAnswered : IppPost::kFailed;
  }

 private:
  IppPost ReadChunks(std::string& body) {
    std::string line;
    for (;;) {
      if (!ReadLine(line)) return IppPost::kFailed;
      // The size, then perhaps ";extension".
      const std::string_view size_text = std::string_view(line).substr(0, line.find(';'));
      const std::optional<size_t> size = BoundedNumber(size_text, 16, kMaxAnswerBody);
      if (!size || *size > kMaxAnswerBody - body.size()) return IppPost::kFailed;
      if (*size == 0) return IppPost::kAnswered;  // trailers, if any, are left unread
      if (!ReadBytes(*size, body) || !ReadLine(line) || !line.empty()) return IppPost::kFailed;
    }
  }

  bool ReadLine(std::string& line) {
    for (;;) {
      if (const size_t end = buffer_.find("\r\n"); end != std::string::npos) {
        if (end > kMaxHeaderLine) return false;
        line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return true;
      }
      // Unended, the buffer is one line so far, perhaps with its CR.
      if (buffer_.size() > kMaxHeaderLine + 1 || !Receive()) return false;
    }
  }

  // `count` is at most kMaxAnswerBody, so the buffer holds at most that and one receive more.
  bool ReadBytes(size_t count, std::string& out) {
    while (buffer_.size() < count) {
      if (!Receive()) return false;
    }
    out.append(buffer_, 0, count);
    buffer_.erase(0, count);
    return true;
  }

  // The deadline is looked at before every receive, not only when a receive would wait: a
  // server that keeps sending is given up on at it too.
  bool Receive() { return source_.Now() < deadline_ && source_.Receive(buffer_, deadline_); }

  AnswerSource& source_;
  int64_t deadline_;
  std::string buffer_;
};

}  // namespace

std::string PrinterRequest(const std::string* name, uint32_t request_id) {
  std::string out;
  out.push_back(2);  // IPP 2.0, as libcups asks
  out.push_back(0);
  Put16(out, name ? kGetPrinterAttributes : kCupsGetDefault);
  // The request id takes four bytes, highest first: 1 is written as 00 00 00 01.
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<char>((request_id >> shift) & 0xFF));
  }
  out.push_back(static_cast<char>(kOperationGroup));
  // IPP requires the charset and then the language to lead the operation group, so these two must
  // stay first.
  PutAttribute(out, kCharset, "attributes-charset", "utf-8");
  PutAttribute(out, kNaturalLanguage, "attributes-natural-language", "en");
  if (name)
    PutAttribute(out, kUri, "printer-uri", "ipp://localhost/printers/" + UriPathPart(*name));
  PutAttribute(out, kKeyword, "requested-attributes", "printer-name");
  out.push_back(static_cast<char>(kEndOfAttributes));
  return out;
}

bool ParseIppAnswer(std::string_view body, IppAnswer& answer) {
  // Cleared first so that nothing from an earlier answer remains. After a false return the fields
  // may be partly filled and are not to be used.
  answer = {};
  // Version, status and request id take eight bytes, and at least the end tag must follow.
  if (body.size() < 9) return false;
  answer.status = Get16(body, 2);
  size_t at = 8;
  uint8_t group = 0;
  std::string current;
  while (at < body.size()) {
    const auto tag = static_cast<uint8_t>(body[at++]);
    if (tag == kEndOfAttributes) return true;
    // Tags below 0x10 are delimiters: they open a group and carry no name or value, so the next
    // byte is a tag again.
    if (tag < 0x10) {
      group = tag;
      continue;
    }
    if (at + 2 > body.size()) return false;
    const size_t name_length = Get16(body, at);
    at += 2;
    // The two extra bytes are the value's length field, read right after the name.
    if (at + name_length + 2 > body.size()) return false;
    // An empty name is a further value of the attribute before.
    if (name_length > 0) current.assign(body.substr(at, name_length));
    at += name_length;
    const size_t value_length = Get16(body, at);
    at += 2;
    if (at + value_length > body.size()) return false;
    std::string_view value = body.substr(at, value_length);
    at += value_length;
    // The first printer-name in the printer group wins; other attributes are stepped over, their
    // lengths already checked.
    if (group != kPrinterGroup || current != "printer-name" || answer.printer_name) continue;
    if (tag == kNameWithoutLanguage) {
      answer.printer_name = std::string(value);
    } else if (tag == kNameWithLanguage && value.size() >= 2) {
      // The language's length and text, then the name's.
      const size_t skip = 2 + Get16(value, 0);
      // For 00 02 "en" 00 02 "lp", skip is 4, the name's length is read there as 2, and the name
      // starts at 6.
      if (skip + 2 > value.size()) return false;
      const size_t length = Get16(value, skip);
      if (skip + 2 + length > value.size()) return false;
      answer.printer_name = std::string(value.substr(skip + 2, length));
    }
  }
  return false;  // no end-of-attributes tag: the answer was cut
}

std::unique_ptr<IppConnection> IppConnection::Open(const CupsServer& server, int timeout_ms) {
  const int64_t deadline = MonotonicMs() + timeout_ms;
  if (server.local()) {
    const int fd = ConnectLocal(server.host, deadline);
    // Over a socket the scheduler takes "localhost" as the host, as libcups sends it.
    return fd < 0 ? nullptr : std::unique_ptr<IppConnection>(new IppConnection(fd, "localhost"));
  }
  const int fd = ConnectTcp(server.host, server.port, deadline);
  if (fd < 0) return nullptr;
  return std::unique_ptr<IppConnection>(
      new IppConnection(fd, server.host + ":" + std::to_string(server.port)));
}

IppConnection::~IppConnection() {
  ::close(fd_);
}

bool IppConnection::SendReady(std::string_view& bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A full socket buffer is no error: the caller finds the rest still in `bytes`. True
      // therefore does not mean that everything was sent.
      return n == 0 || errno == EAGAIN;
    }
  }
  return true;
}

bool IppConnection::SendAll(std::string_view bytes, int64_t deadline) {
  for (;;) {
    if (!SendReady(bytes)) return false;
    if (bytes.empty()) return true;
    if (!Wait(fd_, POLLOUT, deadline)) return false;
  }
}

IppPost IppConnection::Post(const std::string& request, int timeout_ms, std::string& body) {
  Send(request);
  return Answer(timeout_ms, body);
}

void IppConnection::Send(const std::string& request) {
  // Head and body are kept in the object, so the caller's request need not outlive this call.
  unsent_ =
      "POST / HTTP/1.1\r\nHost: " + host_field_ +
      "\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(request.size()) +
      "\r\n\r\n" + request;
  std::string_view rest = unsent_;
  broken_ = !SendReady(rest);
  // `rest` points into unsent_, so its size is taken before the erase. With 300 bytes queued and
  // 100 left, the first 200 go.
  unsent_.erase(0, unsent_.size() - rest.size());
}

IppPost IppConnection::Answer(int timeout_ms, std::string& body) {
  const int64_t deadline = MonotonicMs() + timeout_ms;
  if (broken_ || !SendAll(unsent_, deadline)) return IppPost::kFailed;
  unsent_.clear();
  SocketSource source(fd_);
  return ReadHttpAnswer(source, deadline, body);
}

IppPost ReadHttpAnswer(AnswerSource& source, int64_t deadline, std::string& body) {
  body.clear();
  return AnswerReader(source, deadline).Read(body);
}

}  // namespace platform::host
