#pragma once
// Whether PRINT is installed: a CUPS server answers and the destination lp would print on exists
// there. Asked in IPP of our own, so that libcups stays out of the process until printing is
// used; libcups decides only what that cannot (a server that wants TLS or a password, an answer
// that is not plainly yes or no).

#include <memory>
#include <string>
#include <thread>

#include "platform/host/cups/cups_library.h"
#include "platform/host/cups/cups_settings.h"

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

// The outcome of the installation check. `library` is libcups where the check had to load it.
struct Detection {
  bool installed = false;
  DestName dest;
  std::unique_ptr<const CupsLibrary> library;
};

// The check: libcups must be present (`soname`, not loaded for this), then NativeDefaultDest,
// then libcups for an unsure answer.
Detection Detect(const std::string& soname);

// Detect in a thread of its own, started at construction, so that the server's answer arrives
// while the terminal is set up. The thread blocks every signal (they stay the main thread's).
class BackgroundDetection {
 public:
  explicit BackgroundDetection(std::string soname);
  ~BackgroundDetection();
  BackgroundDetection(const BackgroundDetection&) = delete;
  BackgroundDetection& operator=(const BackgroundDetection&) = delete;

  // Waits until the thread has ended; its outcome (the library moved out of it at most once).
  Detection& Wait();

 private:
  std::string soname_;
  Detection detection_;
  std::thread thread_;
  bool done_ = false;
};

}  // namespace platform::host
