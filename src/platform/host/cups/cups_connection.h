#pragma once
// A connection of libcups's to the server CUPS is set to use, with a short connect timeout and a
// short wait for each answer: the library's implicit default connection waits 30 s and more for
// a server that does not answer, which would freeze the screen.

#include "platform/host/cups/cups_library.h"

namespace platform::host {

// libcups keeps the server it found first, and its settings are the calling thread's: it looks
// again (CUPS_SERVER, client.conf) for this thread, and never asks for a password.
void PrepareCupsThread(const CupsLibrary& cups);

class CupsConnection {
 public:
  explicit CupsConnection(const CupsLibrary& cups);
  ~CupsConnection();
  CupsConnection(const CupsConnection&) = delete;
  CupsConnection& operator=(const CupsConnection&) = delete;

  explicit operator bool() const { return http_ != nullptr; }
  http_t* get() const { return http_; }

 private:
  const CupsLibrary& cups_;
  http_t* http_ = nullptr;
};

}  // namespace platform::host
