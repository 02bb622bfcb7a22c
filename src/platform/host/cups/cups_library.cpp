#include "platform/host/cups/cups_library.h"

#include <dlfcn.h>
#include <signal.h>

#include <system_error>
#include <utility>

namespace platform::host {

namespace {

template <typename Function>
bool Find(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  return function != nullptr;
}

}  // namespace

std::unique_ptr<const CupsLibrary> LoadCupsLibrary(const std::string& soname) {
  // Every symbol bound now, in the loading thread; local, so that nothing else in the process
  // binds to libcups by chance; never unloaded, as libcups keeps per-thread data whose
  // destructors are its own code.
  void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) return nullptr;
  auto library = std::make_unique<CupsLibrary>();
  CupsLibrary& l = *library;
  const bool found =
      Find(handle, "cupsServer", l.cupsServer) && Find(handle, "cupsSetServer", l.cupsSetServer) &&
      Find(handle, "cupsEncryption", l.cupsEncryption) &&
      Find(handle, "cupsSetPasswordCB2", l.cupsSetPasswordCB2) &&
      Find(handle, "cupsLastError", l.cupsLastError) && Find(handle, "ippPort", l.ippPort) &&
      Find(handle, "httpConnect2", l.httpConnect2) &&
      Find(handle, "httpSetTimeout", l.httpSetTimeout) && Find(handle, "httpClose", l.httpClose) &&
      Find(handle, "cupsGetNamedDest", l.cupsGetNamedDest) &&
      Find(handle, "cupsFreeDests", l.cupsFreeDests) &&
      Find(handle, "cupsCreateJob", l.cupsCreateJob) &&
      Find(handle, "cupsStartDocument", l.cupsStartDocument) &&
      Find(handle, "cupsWriteRequestData", l.cupsWriteRequestData) &&
      Find(handle, "cupsFinishDocument", l.cupsFinishDocument) &&
      Find(handle, "cupsCancelJob2", l.cupsCancelJob2) &&
      Find(handle, "cupsGetJobs2", l.cupsGetJobs2) && Find(handle, "cupsFreeJobs", l.cupsFreeJobs);
  // RTLD_NODELETE keeps the code mapped; this only drops the reference.
  if (!found) {
    ::dlclose(handle);
    return nullptr;
  }
  return library;
}

CupsLoad::CupsLoad(std::string soname) : soname_(std::move(soname)) {
  // The new thread inherits the signal mask it is created with: every signal blocked, so that
  // none is ever handled on it.
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    thread_ = std::thread([this] { library_ = LoadCupsLibrary(soname_); });
  } catch (const std::system_error&) {
    // No thread to be had: Wait() loads it itself.
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

CupsLoad::~CupsLoad() {
  if (thread_.joinable()) thread_.join();
}

const CupsLibrary* CupsLoad::Wait() {
  if (thread_.joinable()) {
    thread_.join();
  } else if (!library_ && !soname_.empty()) {
    library_ = LoadCupsLibrary(soname_);
  }
  // Asked once: a failed load is not tried again.
  soname_.clear();
  return library_.get();
}

}  // namespace platform::host
