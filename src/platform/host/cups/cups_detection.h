#pragma once
// Whether PRINT is installed: a CUPS server answers and the destination lp would print on exists
// there. Asked in IPP of our own, so that libcups stays out of the process until printing is
// used; libcups decides only what that cannot (a server that wants TLS or a password, an answer
// that is not plainly yes or no).

#include <memory>
#include <optional>
#include <string>

#include "platform/host/cups/cups_library.h"
#include "platform/host/cups/cups_settings.h"
#include "platform/host/cups/ipp_client.h"

namespace platform::host {

// What the server said of the destination lp would choose.
enum class DestAnswer {
  kFound,   // it exists: the queue's name as the server spells it, and the instance chosen
  kNone,    // nothing answers where CUPS is set to be, or there is no such destination
  kUnsure,  // an answer libcups must give
};

struct DefaultDest {
  DestAnswer answer = DestAnswer::kNone;
  DestName dest;
};

// The answer cupsGetNamedDest(http, NULL, NULL) gives on a connection to the server CUPS is set
// to use, found without libcups: LPDEST, PRINTER or the lpoptions Default asked with
// Get-Printer-Attributes, else the server's default with CUPS-Get-Default.
DefaultDest NativeDefaultDest();

// NativeDefaultDest in two halves. Where the server is this machine's Unix socket (as CUPS is
// set up by default), construction connects and sends the question, which takes no wait worth
// the name; Answer() reads what the server prepared meanwhile. On the loopback the question
// goes out in PutOnLoopback(): its two connects (IPv6 and IPv4, as libcups tries localhost) are
// refused or taken at once too, but cost a fresh process about a tenth of a millisecond, so
// the caller puts them where they hide a wait. A server elsewhere is asked wholly in Answer(),
// name lookup and all.
class NativeQuestion {
 public:
  NativeQuestion();
  ~NativeQuestion();
  NativeQuestion(const NativeQuestion&) = delete;
  NativeQuestion& operator=(const NativeQuestion&) = delete;

  void PutOnLoopback();
  DefaultDest Answer();
  // A question is out, its answer not read yet: a server took the connection.
  bool Asked() const { return http_ != nullptr; }

 private:
  void Put();

  CupsServer server_;
  std::optional<DestName> chosen_;
  std::unique_ptr<IppConnection> http_;
  bool put_ = false;
};

// The outcome of the installation check. `library` is libcups where the check had to load it.
struct Detection {
  bool installed = false;
  DestName dest;
  std::unique_ptr<const CupsLibrary> library;
};

// The check, begun at construction, on this thread, and finished by Wait(): so the server
// answers while the terminal is set up, and no thread needs making (a first thread costs a
// process about a tenth of a millisecond). After the server's answer, libcups must be present
// (`soname`, not loaded for this); libcups decides an unsure answer.
class StartedDetection {
 public:
  explicit StartedDetection(std::string soname) : soname_(std::move(soname)) {}
  StartedDetection(const StartedDetection&) = delete;
  StartedDetection& operator=(const StartedDetection&) = delete;

  // See NativeQuestion.
  void PutOnLoopback();
  // The outcome (the library moved out of it at most once).
  Detection& Wait();

 private:
  std::string soname_;
  NativeQuestion question_;
  Detection detection_;
  bool done_ = false;
};

}  // namespace platform::host
