#include "platform/host/cups/cups_detection.h"

#include <signal.h>

#include <system_error>
#include <utility>

#include "platform/host/cups/cups_connection.h"
#include "platform/host/cups/ipp_client.h"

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

DefaultDest NativeDefaultDest() {
  const CupsServer server = FindCupsServer();
  // TLS is libcups's to speak; over a Unix socket it is never used.
  if (!server.local() && server.encryption_required) return {DestAnswer::kUnsure, {}};
  const auto http = IppConnection::Open(server, kConnectMilliseconds);
  if (!http) return {};
  const std::optional<DestName> chosen = ChosenDestination();
  std::string body;
  const IppPost post =
      http->Post(PrinterRequest(chosen ? &chosen->name : nullptr, 1), kAnswerMilliseconds, body);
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
  return {DestAnswer::kFound, {*answer.printer_name, chosen ? chosen->instance : ""}};
}

Detection Detect(const std::string& soname) {
  if (!CupsLibraryPresent(soname)) return {};
  DefaultDest native = NativeDefaultDest();
  switch (native.answer) {
    case DestAnswer::kFound: {
      Detection out;
      out.installed = true;
      out.dest = std::move(native.dest);
      return out;
    }
    case DestAnswer::kNone:
      return {};
    case DestAnswer::kUnsure:
      break;
  }
  return AskLibcups(soname);
}

BackgroundDetection::BackgroundDetection(std::string soname) : soname_(std::move(soname)) {
  // The new thread inherits the signal mask it is created with: every signal blocked, so that
  // none is ever handled on it.
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    thread_ = std::thread([this] { detection_ = Detect(soname_); });
  } catch (const std::system_error&) {
    // No thread to be had: Wait() asks itself.
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

BackgroundDetection::~BackgroundDetection() {
  if (thread_.joinable()) thread_.join();
}

Detection& BackgroundDetection::Wait() {
  if (thread_.joinable()) {
    thread_.join();
  } else if (!done_) {
    detection_ = Detect(soname_);
  }
  done_ = true;
  return detection_;
}

}  // namespace platform::host
