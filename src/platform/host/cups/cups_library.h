#pragma once
// libcups, loaded at run time rather than linked: the library and the 28 it brings cost a
// program linked with it most of its start-up, and a machine without libcups2 runs TQ all the
// same, without PRINT. The functions keep the signatures of libcups's own headers.

#include <cups/cups.h>

#include <memory>
#include <string>
#include <thread>

namespace platform::host {

// The functions TQ calls, found in one loaded libcups. The library stays loaded for the rest
// of the run once found (its thread-specific data outlives any one user of it).
struct CupsLibrary {
  decltype(&::cupsServer) cupsServer = nullptr;
  decltype(&::cupsSetServer) cupsSetServer = nullptr;
  decltype(&::cupsEncryption) cupsEncryption = nullptr;
  decltype(&::cupsSetPasswordCB2) cupsSetPasswordCB2 = nullptr;
  decltype(&::cupsLastError) cupsLastError = nullptr;
  decltype(&::ippPort) ippPort = nullptr;
  decltype(&::httpConnect2) httpConnect2 = nullptr;
  decltype(&::httpSetTimeout) httpSetTimeout = nullptr;
  decltype(&::httpClose) httpClose = nullptr;
  decltype(&::cupsGetNamedDest) cupsGetNamedDest = nullptr;
  decltype(&::cupsFreeDests) cupsFreeDests = nullptr;
  decltype(&::cupsCreateJob) cupsCreateJob = nullptr;
  decltype(&::cupsStartDocument) cupsStartDocument = nullptr;
  decltype(&::cupsWriteRequestData) cupsWriteRequestData = nullptr;
  decltype(&::cupsFinishDocument) cupsFinishDocument = nullptr;
  decltype(&::cupsCancelJob2) cupsCancelJob2 = nullptr;
  decltype(&::cupsGetJobs2) cupsGetJobs2 = nullptr;
  decltype(&::cupsFreeJobs) cupsFreeJobs = nullptr;
};

// Loads the library `soname` names and finds every function above in it: null when the
// library is not installed or lacks one of them.
std::unique_ptr<const CupsLibrary> LoadCupsLibrary(const std::string& soname);

// A load of the library in a thread of its own, started at construction, so that the dynamic
// loader's work overlaps whatever the process does meanwhile. The thread blocks every signal
// (they stay the main thread's) and touches nothing but the loader.
class CupsLoad {
 public:
  explicit CupsLoad(std::string soname);
  ~CupsLoad();
  CupsLoad(const CupsLoad&) = delete;
  CupsLoad& operator=(const CupsLoad&) = delete;

  // Waits until the thread has ended; the library, or null. The same answer every time.
  const CupsLibrary* Wait();

 private:
  std::string soname_;
  std::unique_ptr<const CupsLibrary> library_;
  std::thread thread_;
};

}  // namespace platform::host
