#include "platform/dos/dos_dir_names.h"

#include <algorithm>

#include "platform/cp437.h"

namespace platform::dos {

namespace {

// True when the DOS name `plain` is the host name `host_name` itself, byte for byte in UTF-8.
bool IsHostNameItself(const std::string& plain, const std::string& host_name) {
  for (char c : plain) {
    if (static_cast<unsigned char>(c) >= 0x80) return cp437::TextToUtf8(plain) == host_name;
  }
  return plain == host_name;
}

FcbName FcbOf(const std::string& dos_name) {
  FcbName fcb;
  if (!ToFcbName(dos_name, false, fcb)) fcb.fill('\0');
  return fcb;
}

}  // namespace

DirNames::DirNames() : listing_(std::make_shared<DosListing>()) {}

bool DirNames::Taken(const std::string& dos_name) const {
  return by_dos_.find(dos_name) != by_dos_.end() || retired_.find(dos_name) != retired_.end();
}

void DirNames::Free(const std::string& host_name, const std::string& dos_name) {
  by_dos_.erase(dos_name);
  if (dos_name != PlainDosName(host_name)) {
    // An alias: never given again in this run, so every number below a stem's hint stays used.
    retired_.insert(dos_name);
  } else if (dos_name.find('~') != std::string::npos) {
    // A host name that looks like an alias frees a number that may lie below the first free
    // one of any stem (LONGF~10 is the tenth name of both LONGFILE and LONGFIRE): the hints
    // start over, found again by trying.
    next_number_.clear();
  }
}

std::string DirNames::FreeAlias(const AliasParts& parts, const std::string& stem,
                                unsigned& number) const {
  const auto hint = next_number_.find(stem);
  for (number = hint == next_number_.end() ? 1 : hint->second;; ++number) {
    std::string alias = number == 1 ? stem : AliasWith(parts, number);
    if (!Taken(alias)) return alias;
  }
}

std::vector<std::string> DirNames::Assign(const std::vector<std::string>& sorted_names) {
  const size_t count = sorted_names.size();
  std::vector<std::string> dos(count);
  std::vector<std::string> plain(count);
  by_dos_.reserve(by_dos_.size() + count);
  // Taken as they are given out, so that a later name of this batch sees an earlier one's.
  auto take = [&](size_t i, const std::string& name) {
    by_dos_.emplace(name, sorted_names[i]);
    dos[i] = name;
  };
  // Names that are DOS names as they stand keep them, unless one already shown has it.
  for (size_t i = 0; i < count; ++i) {
    plain[i] = PlainDosName(sorted_names[i]);
    if (plain[i].empty() || !IsHostNameItself(plain[i], sorted_names[i])) continue;
    if (!Taken(plain[i])) take(i, plain[i]);
  }
  // Then names that differ from theirs only in case, the first in byte order winning.
  for (size_t i = 0; i < count; ++i) {
    if (!dos[i].empty() || plain[i].empty()) continue;
    if (!Taken(plain[i])) take(i, plain[i]);
  }
  // Everything else gets BASE~N.EXT with the smallest N free.
  for (size_t i = 0; i < count; ++i) {
    if (!dos[i].empty()) continue;
    const AliasParts parts = AliasPartsOf(sorted_names[i]);
    std::string stem = AliasWith(parts, 1);
    unsigned number = 0;
    const std::string alias = FreeAlias(parts, stem, number);
    next_number_[std::move(stem)] = number + 1;
    take(i, alias);
  }
  return dos;
}

DosListing& DirNames::Mutable() {
  if (listing_.use_count() > 1) listing_ = std::make_shared<DosListing>(*listing_);
  return *listing_;
}

size_t DirNames::PlaceOf(const std::string& host_name) const {
  const auto& host = listing_->host;
  return static_cast<size_t>(std::lower_bound(host.begin(), host.end(), host_name) - host.begin());
}

void DirNames::Add(std::vector<std::string> sorted_names) {
  if (sorted_names.empty()) return;
  std::vector<std::string> dos = Assign(sorted_names);
  // Merged in byte order into a listing of its own: a search keeps the one it has.
  const DosListing& old = *listing_;
  auto merged = std::make_shared<DosListing>();
  const size_t total = old.host.size() + sorted_names.size();
  merged->host.reserve(total);
  merged->dos.reserve(total);
  merged->fcb.reserve(total);
  size_t o = 0;
  for (size_t i = 0; i < sorted_names.size(); ++i) {
    for (; o < old.host.size() && old.host[o] < sorted_names[i]; ++o) {
      merged->host.push_back(old.host[o]);
      merged->dos.push_back(old.dos[o]);
      merged->fcb.push_back(old.fcb[o]);
    }
    merged->host.push_back(std::move(sorted_names[i]));
    merged->fcb.push_back(FcbOf(dos[i]));
    merged->dos.push_back(std::move(dos[i]));
  }
  for (; o < old.host.size(); ++o) {
    merged->host.push_back(old.host[o]);
    merged->dos.push_back(old.dos[o]);
    merged->fcb.push_back(old.fcb[o]);
  }
  listing_ = std::move(merged);
}

void DirNames::AddAs(const std::string& host_name, const std::string& dos_name) {
  // A host name kept from before is gone on the host, or it could not have been made anew.
  Remove(host_name);
  if (!by_dos_.emplace(dos_name, host_name).second) return;
  retired_.erase(dos_name);
  DosListing& listing = Mutable();
  const auto at = static_cast<std::ptrdiff_t>(PlaceOf(host_name));
  listing.host.insert(listing.host.begin() + at, host_name);
  listing.dos.insert(listing.dos.begin() + at, dos_name);
  listing.fcb.insert(listing.fcb.begin() + at, FcbOf(dos_name));
}

void DirNames::Remove(const std::string& host_name) {
  const size_t place = PlaceOf(host_name);
  if (place == listing_->host.size() || listing_->host[place] != host_name) return;
  DosListing& listing = Mutable();
  Free(host_name, listing.dos[place]);
  const auto at = static_cast<std::ptrdiff_t>(place);
  listing.host.erase(listing.host.begin() + at);
  listing.dos.erase(listing.dos.begin() + at);
  listing.fcb.erase(listing.fcb.begin() + at);
}

void DirNames::Update(std::vector<std::string> host_names) {
  std::sort(host_names.begin(), host_names.end());
  const DosListing& old = *listing_;
  if (old.host.empty()) {
    // The first read: every name is new.
    Add(std::move(host_names));
    return;
  }
  // Both in byte order: one walk sets them side by side.
  std::vector<std::string> fresh;
  std::vector<bool> stays(old.host.size(), false);
  size_t o = 0;
  for (std::string& name : host_names) {
    while (o < old.host.size() && old.host[o] < name) ++o;
    if (o < old.host.size() && old.host[o] == name) {
      stays[o++] = true;
    } else {
      fresh.push_back(std::move(name));
    }
  }
  const bool all_stay = std::find(stays.begin(), stays.end(), false) == stays.end();
  if (!all_stay) {
    // What went frees its names before anything new takes one.
    auto kept = std::make_shared<DosListing>();
    for (size_t i = 0; i < old.host.size(); ++i) {
      if (stays[i]) {
        kept->host.push_back(old.host[i]);
        kept->dos.push_back(old.dos[i]);
        kept->fcb.push_back(old.fcb[i]);
        continue;
      }
      Free(old.host[i], old.dos[i]);
    }
    listing_ = std::move(kept);
  }
  Add(std::move(fresh));
}

const std::string* DirNames::HostOf(const FcbName& name) const {
  const auto at = by_dos_.find(FcbToText(name));
  return at == by_dos_.end() ? nullptr : &at->second;
}

const std::string* DirNames::DosOf(const std::string& host_name) const {
  const size_t place = PlaceOf(host_name);
  if (place == listing_->host.size() || listing_->host[place] != host_name) return nullptr;
  return &listing_->dos[place];
}

std::vector<std::string> AssignDosNames(const std::vector<std::string>& sorted_names) {
  DirNames names;
  names.Add(sorted_names);
  return names.Listing()->dos;
}

}  // namespace platform::dos
