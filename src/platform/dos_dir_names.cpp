#include "platform/dos_dir_names.h"

#include <algorithm>
#include <iterator>

namespace platform::dos {

DirNames::Entry::Entry(std::string name) : dos(std::move(name)) {
  if (!ToFcbName(dos, false, fcb)) fcb.fill('\0');
}

std::string DirNames::FreeAlias(const std::string& host_name, unsigned& number) const {
  const std::string stem = MakeAlias(host_name, 1);
  const auto hint = next_number_.find(stem);
  for (number = hint == next_number_.end() ? 1 : hint->second;; ++number) {
    std::string alias = number == 1 ? stem : MakeAlias(host_name, number);
    if (by_dos_.find(alias) == by_dos_.end()) return alias;
  }
}

void DirNames::Insert(const std::string& host_name, std::string dos_name) {
  const auto [at, added] = by_host_.try_emplace(host_name, Entry{std::move(dos_name)});
  if (added) by_dos_.emplace(at->second.dos, &at->first);
  listing_.reset();
}

void DirNames::Add(const std::vector<std::string>& sorted_names) {
  std::vector<std::string> dos(sorted_names.size());
  std::vector<std::string> plain(sorted_names.size());
  // Taken as they are given out, so that a later name of this batch sees an earlier one's.
  auto take = [&](size_t i, std::string name) {
    dos[i] = name;
    const auto [at, added] = by_host_.try_emplace(sorted_names[i], Entry{std::move(name)});
    if (added) by_dos_.emplace(at->second.dos, &at->first);
  };
  // Names that are DOS names as they stand keep them, unless one already shown has it.
  for (size_t i = 0; i < sorted_names.size(); ++i) {
    plain[i] = PlainDosName(sorted_names[i]);
    if (plain[i].empty() || HostText(plain[i]) != sorted_names[i]) continue;
    if (by_dos_.find(plain[i]) == by_dos_.end()) take(i, plain[i]);
  }
  // Then names that differ from theirs only in case, the first in byte order winning.
  for (size_t i = 0; i < sorted_names.size(); ++i) {
    if (!dos[i].empty() || plain[i].empty()) continue;
    if (by_dos_.find(plain[i]) == by_dos_.end()) take(i, plain[i]);
  }
  // Everything else gets BASE~N.EXT with the smallest N free.
  for (size_t i = 0; i < sorted_names.size(); ++i) {
    if (!dos[i].empty()) continue;
    unsigned number = 0;
    std::string alias = FreeAlias(sorted_names[i], number);
    next_number_[MakeAlias(sorted_names[i], 1)] = number + 1;
    take(i, std::move(alias));
  }
  if (!sorted_names.empty()) listing_.reset();
}

std::string DirNames::NameForNew(const std::string& host_name) const {
  const std::string plain = PlainDosName(host_name);
  if (!plain.empty() && by_dos_.find(plain) == by_dos_.end()) return plain;
  unsigned number = 0;
  return FreeAlias(host_name, number);
}

void DirNames::AddAs(const std::string& host_name, const std::string& dos_name) {
  // A host name kept from before is gone on the host, or it could not have been made anew.
  Remove(host_name);
  Insert(host_name, dos_name);
}

void DirNames::Remove(const std::string& host_name) {
  const auto at = by_host_.find(host_name);
  if (at == by_host_.end()) return;
  // A freed number may lie below the first free one of any stem (LONGF~10 is the tenth name
  // of both LONGFILE and LONGFIRE): the hints start over, found again by trying.
  if (at->second.dos.find('~') != std::string::npos) next_number_.clear();
  by_dos_.erase(at->second.dos);
  by_host_.erase(at);
  listing_.reset();
}

void DirNames::Update(std::vector<std::string> host_names) {
  std::sort(host_names.begin(), host_names.end());
  std::vector<std::string> gone;
  std::vector<std::string> fresh;
  // Both in byte order: one walk sets them side by side.
  auto known = by_host_.begin();
  for (std::string& name : host_names) {
    while (known != by_host_.end() && known->first < name) gone.push_back((known++)->first);
    if (known != by_host_.end() && known->first == name) {
      ++known;
    } else {
      fresh.push_back(std::move(name));
    }
  }
  for (; known != by_host_.end(); ++known) gone.push_back(known->first);
  // What went frees its names before anything new takes one.
  for (const std::string& name : gone) Remove(name);
  Add(fresh);
}

const std::string* DirNames::HostOf(const FcbName& name) const {
  const auto at = by_dos_.find(FcbToText(name));
  return at == by_dos_.end() ? nullptr : at->second;
}

const std::string* DirNames::DosOf(const std::string& host_name) const {
  const auto at = by_host_.find(host_name);
  return at == by_host_.end() ? nullptr : &at->second.dos;
}

std::shared_ptr<const DosListing> DirNames::Listing() {
  if (listing_) return listing_;
  auto listing = std::make_shared<DosListing>();
  listing->host.reserve(by_host_.size());
  listing->dos.reserve(by_host_.size());
  listing->fcb.reserve(by_host_.size());
  for (const auto& [host, entry] : by_host_) {
    listing->host.push_back(host);
    listing->dos.push_back(entry.dos);
    listing->fcb.push_back(entry.fcb);
  }
  listing_ = std::move(listing);
  return listing_;
}

std::vector<std::string> AssignDosNames(const std::vector<std::string>& sorted_names) {
  DirNames names;
  names.Add(sorted_names);
  std::vector<std::string> dos;
  dos.reserve(sorted_names.size());
  for (const std::string& name : sorted_names) dos.push_back(*names.DosOf(name));
  return dos;
}

}  // namespace platform::dos
