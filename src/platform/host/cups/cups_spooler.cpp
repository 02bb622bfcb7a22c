// Every call opens its own connection with a short connect timeout and a short wait for each
// answer, and passes it to libcups: the library's implicit default connection waits 30 s and
// more for a server that does not answer, which would freeze the screen. Nothing here prompts
// for a password or writes anything; CUPS's error texts are never passed up. libcups is loaded
// in the background from the moment the spooler is made (MakeCupsSpooler, first thing at
// launch) and waited for by Installed(); without it there is no destination.

#include "platform/host/cups/cups_spooler.h"

#include <string>

#include "platform/cp437.h"
#include "platform/host/cups/cups_library.h"
#include "platform/host/cups/cups_text.h"

namespace platform::host {

namespace {

constexpr int kConnectMilliseconds = 1000;
// libcups first waits up to 1 s for a "100 Continue" of its own, then this long for the answer:
// a server that has stopped answering costs 1.5 s a call.
constexpr double kAnswerSeconds = 0.5;
constexpr size_t kChunk = 32768;

// A CUPS request that ends with a status at or below this one succeeded.
bool Succeeded(ipp_status_t status) {
  return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

// Called when an answer is late: give up at once rather than wait again.
int GiveUp(http_t*, void*) {
  return 0;
}

// No terminal prompt, ever: a server that wants a password gets none.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) {
  return nullptr;
}

class Connection {
 public:
  explicit Connection(const CupsLibrary& cups) : cups_(cups) {
    http_ = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                              cups.cupsEncryption(), 1, kConnectMilliseconds, nullptr);
    if (http_) cups.httpSetTimeout(http_, kAnswerSeconds, GiveUp, nullptr);
  }
  ~Connection() {
    if (http_) cups_.httpClose(http_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  explicit operator bool() const { return http_ != nullptr; }
  http_t* get() const { return http_; }

 private:
  const CupsLibrary& cups_;
  http_t* http_ = nullptr;
};

class CupsSpooler : public Spooler {
 public:
  explicit CupsSpooler(const std::string& library) : load_(library) {}
  ~CupsSpooler() override {
    if (dest_) cups_->cupsFreeDests(1, dest_);
  }
  CupsSpooler(const CupsSpooler&) = delete;
  CupsSpooler& operator=(const CupsSpooler&) = delete;

  bool Installed() override {
    // The loader thread has ended when this returns.
    cups_ = load_.Wait();
    if (!cups_) return false;
    // libcups keeps the server it found first, and its settings are the calling thread's: look
    // again (CUPS_SERVER, client.conf) for this machine, and never ask for a password.
    cups_->cupsSetServer(nullptr);
    cups_->cupsSetPasswordCB2(NoPassword, nullptr);
    Connection http(*cups_);
    if (!http) return false;
    cups_dest_t* dest = cups_->cupsGetNamedDest(http.get(), nullptr, nullptr);
    if (!dest) return false;
    if (dest_) cups_->cupsFreeDests(1, dest_);
    dest_ = dest;
    return true;
  }

  bool Submit(const std::string& title, const JobData& data) override {
    if (!dest_) return false;
    const std::string name = cp437::TextToUtf8(title);
    int job_id = 0;
    {
      Connection http(*cups_);
      if (!http) return false;
      // The destination's own options (lpoptions) go with the job, as lp sends them.
      job_id = cups_->cupsCreateJob(http.get(), dest_->name, name.c_str(), dest_->num_options,
                                    dest_->options);
      if (job_id <= 0) return false;
      if (SendDocument(http.get(), name, job_id, data)) return true;
    }
    // The job exists but its document is missing or cut: it must not print.
    Connection http(*cups_);
    if (http) cups_->cupsCancelJob2(http.get(), dest_->name, job_id, 0);
    return false;
  }

  bool Jobs(std::vector<SpoolJob>& jobs) override {
    jobs.clear();
    if (!dest_) return false;
    Connection http(*cups_);
    if (!http) return false;
    cups_job_t* list = nullptr;
    const int count = cups_->cupsGetJobs2(http.get(), &list, dest_->name, 1, CUPS_WHICHJOBS_ACTIVE);
    const bool ok = count >= 0 && Succeeded(cups_->cupsLastError());
    for (int i = 0; ok && i < count; ++i) {
      jobs.push_back({list[i].id, TitleFromUtf8(list[i].title ? list[i].title : "")});
    }
    cups_->cupsFreeJobs(count > 0 ? count : 0, list);
    return ok;
  }

  bool Cancel(const std::vector<int32_t>& ids) override {
    if (ids.empty()) return true;
    if (!dest_) return false;
    Connection http(*cups_);
    if (!http) return false;
    bool all = true;
    for (const int32_t id : ids) {
      const ipp_status_t status = cups_->cupsCancelJob2(http.get(), dest_->name, id, 0);
      // A job that has completed or gone meanwhile is no longer in the queue either.
      if (Succeeded(status) || status == IPP_STATUS_ERROR_NOT_FOUND ||
          status == IPP_STATUS_ERROR_NOT_POSSIBLE) {
        continue;
      }
      all = false;
      // A server error (libcups gives one for a server that stopped answering too) ends the
      // round: each further job would wait as long again.
      if (status >= IPP_STATUS_ERROR_INTERNAL) break;
    }
    return all;
  }

 private:
  // The file's bytes as the job's one document, its format left to CUPS to find, as lp does.
  bool SendDocument(http_t* http, const std::string& name, int job_id, const JobData& data) {
    if (cups_->cupsStartDocument(http, dest_->name, job_id, name.c_str(), CUPS_FORMAT_AUTO, 1) !=
        HTTP_STATUS_CONTINUE) {
      return false;
    }
    std::string buffer(kChunk, '\0');
    for (;;) {
      size_t done = 0;
      if (!data(buffer.data(), buffer.size(), done)) return false;
      if (done == 0) break;
      if (cups_->cupsWriteRequestData(http, buffer.data(), done) != HTTP_STATUS_CONTINUE) {
        return false;
      }
    }
    return Succeeded(cups_->cupsFinishDocument(http, dest_->name));
  }

  CupsLoad load_;
  const CupsLibrary* cups_ = nullptr;
  cups_dest_t* dest_ = nullptr;
};

}  // namespace

std::unique_ptr<Spooler> MakeCupsSpooler(const std::string& library) {
  return std::make_unique<CupsSpooler>(library);
}

}  // namespace platform::host
