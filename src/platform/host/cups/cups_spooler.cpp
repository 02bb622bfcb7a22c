// Every call opens its own connection with short timeouts (cups_connection.h). Nothing here
// prompts for a password or writes anything; CUPS's error texts are never passed up. Whether
// there is a destination is asked at launch, without libcups (cups_detection.h), and the answer
// read when Installed() is asked; libcups itself is loaded at the first print operation, once.

#include "platform/host/cups/cups_spooler.h"

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/host/cups/cups_connection.h"
#include "platform/host/cups/cups_detection.h"
#include "platform/host/cups/cups_library.h"
#include "platform/host/cups/cups_text.h"

namespace platform::host {

namespace {

constexpr size_t kChunk = 32768;

// A CUPS request that ends with a status at or below this one succeeded.
bool Succeeded(ipp_status_t status) {
  return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

// A cancel's answer that leaves the job out of the queue: cancelled, or completed or gone
// meanwhile.
bool Cancelled(ipp_status_t status) {
  return Succeeded(status) || status == IPP_STATUS_ERROR_NOT_FOUND ||
         status == IPP_STATUS_ERROR_NOT_POSSIBLE;
}

class CupsSpooler : public Spooler {
 public:
  explicit CupsSpooler(const std::string& library) : library_name_(library), detection_(library) {}
  ~CupsSpooler() override {
    if (dest_) cups_->cupsFreeDests(1, dest_);
  }
  CupsSpooler(const CupsSpooler&) = delete;
  CupsSpooler& operator=(const CupsSpooler&) = delete;

  void PutOnLoopback() { detection_.PutOnLoopback(); }

  bool Installed() override {
    Detection& detection = detection_.Wait();
    installed_ = detection.installed;
    if (detection.library) cups_ = std::move(detection.library);
    return installed_;
  }

  bool Submit(const std::string& title, const JobData& data) override {
    if (!Dest()) return false;
    return SubmitTo(title, data);
  }

  bool Jobs(std::vector<SpoolJob>& jobs) override {
    jobs.clear();
    if (!Dest()) return false;
    CupsConnection http(*cups_);
    if (!http) return false;
    if (!CancelCutJobs(http.get())) return false;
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
    if (!Dest()) return false;
    CupsConnection http(*cups_);
    if (!http) return false;
    bool all = true;
    for (const int32_t id : ids) {
      const ipp_status_t status = cups_->cupsCancelJob2(http.get(), dest_->name, id, 0);
      if (Cancelled(status)) continue;
      all = false;
      // A server error (libcups gives one for a server that stopped answering too) ends the
      // round: each further job would wait as long again.
      if (status >= IPP_STATUS_ERROR_INTERNAL) break;
    }
    return all;
  }

 private:
  // libcups, loaded at the first print operation (never again after a failed load), and the
  // destination with its options (lpoptions) from libcups, looked up until the server gives it.
  // Null when there is no PRINT or no answer.
  const cups_dest_t* Dest() {
    if (!installed_) return nullptr;
    if (!cups_) {
      if (load_tried_) return nullptr;
      load_tried_ = true;
      cups_ = LoadCupsLibrary(library_name_);
      if (!cups_) return nullptr;
    }
    if (!dest_) {
      PrepareCupsThread(*cups_);
      CupsConnection http(*cups_);
      if (!http) return nullptr;
      // Asked as lp asks it, with no name: libcups chooses as the installation check chose
      // (LPDEST, PRINTER, lpoptions, the server's default) and asks on this connection alone. A
      // name given would, when the server does not answer, make libcups look for it again on
      // connections of its own that wait a minute each.
      dest_ = cups_->cupsGetNamedDest(http.get(), nullptr, nullptr);
    }
    return dest_;
  }

  bool SubmitTo(const std::string& title, const JobData& data) {
    const std::string name = cp437::TextToUtf8(title);
    int job_id = 0;
    {
      CupsConnection http(*cups_);
      if (!http) return false;
      // The destination's own options (lpoptions) go with the job, as lp sends them.
      job_id = cups_->cupsCreateJob(http.get(), dest_->name, name.c_str(), dest_->num_options,
                                    dest_->options);
      if (job_id <= 0) return false;
      if (SendDocument(http.get(), name, job_id, data)) return true;
    }
    // The job exists but its document is missing or cut: it must not print, nor stay listed.
    // A server that does not answer the cancel now is asked again before the queue is next
    // read.
    CupsConnection http(*cups_);
    if (!http || !Cancelled(cups_->cupsCancelJob2(http.get(), dest_->name, job_id, 0))) {
      cut_jobs_.push_back(job_id);
    }
    return false;
  }

  // The cancels of cut jobs that got no answer, made again. False when the server does not
  // answer again (a server error, as libcups gives it for no answer): the job is kept for the
  // next time, and the queue would not be read either. A cancel the server refuses is not
  // asked again.
  bool CancelCutJobs(http_t* http) {
    while (!cut_jobs_.empty()) {
      const ipp_status_t status = cups_->cupsCancelJob2(http, dest_->name, cut_jobs_.back(), 0);
      if (!Cancelled(status) && status >= IPP_STATUS_ERROR_INTERNAL) return false;
      cut_jobs_.pop_back();
    }
    return true;
  }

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

  std::string library_name_;
  StartedDetection detection_;
  bool installed_ = false;
  std::unique_ptr<const CupsLibrary> cups_;
  bool load_tried_ = false;
  cups_dest_t* dest_ = nullptr;
  std::vector<int32_t> cut_jobs_;
};

}  // namespace

std::unique_ptr<Spooler> MakeCupsSpooler(const std::string& library) {
  return std::make_unique<CupsSpooler>(library);
}

void PutLoopbackQuestion(Spooler& spooler) {
  if (auto* cups = dynamic_cast<CupsSpooler*>(&spooler)) cups->PutOnLoopback();
}

}  // namespace platform::host
