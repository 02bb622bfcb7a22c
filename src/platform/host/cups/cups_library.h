#pragma once
// libcups, loaded at run time rather than linked, and only once printing is used: the library and
// the 28 it brings cost a program linked with it most of its start-up and twice its memory, and a
// machine without libcups2 runs TQ all the same, without PRINT. The functions keep the signatures
// of libcups's own headers.

#include <cups/cups.h>

#include <memory>
#include <string>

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
  decltype(&::httpEncryption) httpEncryption = nullptr;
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

// Whether the dynamic loader would find a library `soname` names for this process (an ELF file
// of its class and machine, where LD_LIBRARY_PATH, the loader's cache and the system's library
// directories hold it), without loading it: loading libcups is what the check is there to save.
bool CupsLibraryPresent(const std::string& soname);

}  // namespace platform::host
