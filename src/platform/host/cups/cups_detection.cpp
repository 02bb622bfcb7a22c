#include "platform/host/cups/cups_detection.h"

#include <strings.h>

#include <utility>

#include "platform/host/cups/cups_connection.h"

namespace platform::host {

namespace {

// The same waits as libcups's connections of ours (cups_connection.cpp): a server that does not
// answer is one libcups would not reach either.
constexpr int kConnectMilliseconds = 1000;
constexpr int kAnswerMilliseconds = 1000;

// libcups's own answer, on this thread.
Detection AskLibcups(const std::string& soname) {
  Detection out;
  out.library = LoadCupsLibrary(soname);
  if (!out.library) return out;
  const CupsLibrary& cups = *out.library;
  PrepareCupsThread(cups);
  CupsConnection http(cups);
  if (!http) return out;
  if (cups_dest_t* dest = cups.cupsGetNamedDest(http.get(), nullptr, nullptr)) {
    out.installed = true;
    out.dest = {dest->name, dest->instance ? dest->instance : ""};
    cups.cupsFreeDests(1, dest);
  }
  return out;
}

}  // namespace

NativeQuestion::NativeQuestion() : server_(FindCupsServer()) {
  // A Unix socket's connect completes or fails at once and costs next to nothing.
  if (server_.local()) Put();
}

void NativeQuestion::PutOnLoopback() {
  // Refused or taken at once, as a Unix socket's; a name elsewhere may take a lookup, which
  // waits until Answer().
  if (!put_ && ::strcasecmp(server_.host.c_str(), "localhost") == 0) Put();
}

NativeQuestion::~NativeQuestion() = default;

void NativeQuestion::Put() {
  put_ = true;
  // TLS is libcups's to speak; over a Unix socket it is never used.
  if (!server_.local() && server_.encryption_required) return;
  http_ = IppConnection::Open(server_, kConnectMilliseconds);
  if (!http_) return;
  chosen_ = ChosenDestination();
  http_->Send(PrinterRequest(chosen_ ? &chosen_->name : nullptr, 1));
}

DefaultDest NativeQuestion::Answer() {
  if (!put_) Put();
  if (!server_.local() && server_.encryption_required) return {DestAnswer::kUnsure, {}};
  if (!http_) return {};
  std::string body;
  const IppPost post = http_->Answer(kAnswerMilliseconds, body);
  http_.reset();
  // A server that accepts and then stays silent or hangs up is one libcups would give up on.
  if (post == IppPost::kFailed) return {};
  IppAnswer answer;
  if (post != IppPost::kAnswered || !ParseIppAnswer(body, answer)) {
    return {DestAnswer::kUnsure, {}};
  }
  // Not found: no default on the server, or the chosen destination is not there (libcups then
  // looks no further, since no name was asked for).
  if (answer.status == kIppNotFound) return {};
  if (answer.status > kIppOkLast || !answer.printer_name) return {DestAnswer::kUnsure, {}};
  return {DestAnswer::kFound, {*answer.printer_name, chosen_ ? chosen_->instance : ""}};
}

DefaultDest NativeDefaultDest() {
  return NativeQuestion().Answer();
}

void StartedDetection::PutOnLoopback() {
  if (!done_) question_.PutOnLoopback();
}

Detection& StartedDetection::Wait() {
  if (done_) return detection_;
  done_ = true;
  // Without libcups nothing can be printed, whatever the server says. Looked for while a server
  // that took the question works on it; not at all when none did.
  const bool asked = question_.Asked();
  bool present = asked && CupsLibraryPresent(soname_);
  DefaultDest native = question_.Answer();
  if (native.answer == DestAnswer::kNone) return detection_;
  if (!asked) present = CupsLibraryPresent(soname_);
  if (!present) return detection_;
  if (native.answer == DestAnswer::kFound) {
    detection_.installed = true;
    detection_.dest = std::move(native.dest);
  } else {
    detection_ = AskLibcups(soname_);
  }
  return detection_;
}

}  // namespace platform::host
