#include "platform/dos/dos_dir_names.h"

#include <algorithm>

namespace platform::dos {

namespace {

// True when the DOS name `plain` is the host name `host_name` itself, byte for byte in the
// host's character set.
bool IsHostNameItself(const std::string& plain, const std::string& host_name,
                      const NameCharset& charset) {
  for (char c : plain) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      std::string in_host;
      return charset.AppendHost(plain, in_host) && in_host == host_name;
    }
  }
  return plain == host_name;
}

FcbName FcbOf(const std::string& dos_name) {
  FcbName fcb;
  if (!ToFcbName(dos_name, false, fcb)) fcb.fill('\0');
  return fcb;
}

}  // namespace

void FcbIndex::Reserve(size_t count) {
  // Of an empty table: growing one that holds places is Insert's, which has their names.
  size_t size = 16;
  while (size < 2 * count) size *= 2;
  slots_.assign(size, 0);
  used_ = 0;
}

size_t FcbIndex::Hash(const FcbName& key) {
  // FNV-1a over the 11 bytes.
  uint64_t hash = 14695981039346656037ull;
  for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return static_cast<size_t>(hash ^ (hash >> 32));
}

void FcbIndex::Put(uint32_t place, const FcbName& key) {
  const size_t mask = slots_.size() - 1;
  size_t at = Hash(key) & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = place + 1;
  ++used_;
}

void FcbIndex::Rebuild(const std::vector<FcbName>& fcbs) {
  slots_.clear();
  used_ = 0;
  Reserve(fcbs.size());
  for (uint32_t place = 0; place < fcbs.size(); ++place) Put(place, fcbs[place]);
}

void FcbIndex::Insert(uint32_t place, const std::vector<FcbName>& fcbs) {
  if (2 * (used_ + 1) > slots_.size()) {
    std::vector<uint32_t> old = std::move(slots_);
    size_t size = 16;
    while (size < 4 * (used_ + 1)) size *= 2;
    slots_.assign(size, 0);
    used_ = 0;
    for (const uint32_t slot : old) {
      if (slot != 0) Put(slot - 1, fcbs[slot - 1]);
    }
  }
  Put(place, fcbs[place]);
}

void FcbIndex::ShiftFrom(uint32_t place) {
  for (uint32_t& slot : slots_) {
    if (slot > place) ++slot;
  }
}

DirNames::DirNames(const NameCharset& charset)
    : charset_(&charset), listing_(std::make_shared<DosListing>()) {}

size_t DirNames::PlaceOfDos(const FcbName& fcb) const {
  const DosListing& listing = *listing_;
  return index_.Find(fcb, listing.fcb, [&](size_t place) { return !listing.gone[place]; });
}

bool DirNames::Taken(const std::string& dos_name, const FcbName& fcb, const FcbIndex* batch,
                     const std::vector<FcbName>* batch_fcbs) const {
  if (PlaceOfDos(fcb) != std::string::npos) return true;
  if (batch && batch->Find(fcb, *batch_fcbs, [](size_t) { return true; }) != std::string::npos) {
    return true;
  }
  return retired_.find(dos_name) != retired_.end();
}

void DirNames::Free(const std::string& host_name, const std::string& dos_name) {
  if (dos_name != PlainDosName(host_name, *charset_)) {
    // An alias: never given again in this run, so every number below a stem's hint stays used.
    retired_.insert(dos_name);
  } else if (dos_name.find('~') != std::string::npos) {
    // A host name that looks like an alias frees a number that may lie below the first free
    // one of any stem (LONGF~10 is the tenth name of both LONGFILE and LONGFIRE): the hints
    // start over, found again by trying.
    next_number_.clear();
  }
}

std::string DirNames::FreeAlias(const AliasParts& parts, const std::string& stem, unsigned& number,
                                const FcbIndex& batch,
                                const std::vector<FcbName>& batch_fcbs) const {
  const auto hint = next_number_.find(stem);
  for (number = hint == next_number_.end() ? 1 : hint->second;; ++number) {
    std::string alias = number == 1 ? stem : AliasWith(parts, number);
    if (!Taken(alias, FcbOf(alias), &batch, &batch_fcbs)) return alias;
  }
}

void DirNames::Assign(const std::vector<std::string>& sorted_names, std::vector<std::string>& dos,
                      std::vector<FcbName>& fcbs) {
  const size_t count = sorted_names.size();
  // dos[i] holds the name's plain DOS name, if it has one, until it is given or refused:
  // `given` tells which.
  dos.assign(count, std::string());
  fcbs.assign(count, FcbName{});
  std::vector<bool> given(count, false);
  // Taken as they are given out, so that a later name of this batch sees an earlier one's.
  FcbIndex batch;
  batch.Reserve(count);
  auto take = [&](size_t i, std::string name, const FcbName& fcb) {
    dos[i] = std::move(name);
    fcbs[i] = fcb;
    batch.Insert(static_cast<uint32_t>(i), fcbs);
    given[i] = true;
  };
  // Names that are DOS names as they stand keep them, unless one already shown has it.
  for (size_t i = 0; i < count; ++i) {
    dos[i] = PlainDosName(sorted_names[i], *charset_);
    if (dos[i].empty() || !IsHostNameItself(dos[i], sorted_names[i], *charset_)) continue;
    const FcbName fcb = FcbOf(dos[i]);
    if (!Taken(dos[i], fcb, &batch, &fcbs)) take(i, std::move(dos[i]), fcb);
  }
  // Then names that differ from theirs only in case, the first in byte order winning.
  for (size_t i = 0; i < count; ++i) {
    if (given[i] || dos[i].empty()) continue;
    const FcbName fcb = FcbOf(dos[i]);
    if (!Taken(dos[i], fcb, &batch, &fcbs)) take(i, std::move(dos[i]), fcb);
  }
  // Everything else gets BASE~N.EXT with the smallest N free.
  for (size_t i = 0; i < count; ++i) {
    if (given[i]) continue;
    const AliasParts parts = AliasPartsOf(sorted_names[i], *charset_);
    std::string stem = AliasWith(parts, 1);
    unsigned number = 0;
    std::string alias = FreeAlias(parts, stem, number, batch, fcbs);
    next_number_[std::move(stem)] = number + 1;
    const FcbName fcb = FcbOf(alias);
    take(i, std::move(alias), fcb);
  }
}

DosListing& DirNames::Mutable() {
  if (listing_.use_count() > 1) listing_ = std::make_shared<DosListing>(*listing_);
  return *listing_;
}

size_t DirNames::PlaceOf(const std::string& host_name) const {
  const auto& host = listing_->host;
  return static_cast<size_t>(std::lower_bound(host.begin(), host.end(), host_name) - host.begin());
}

size_t DirNames::FindLive(const std::string& host_name) const {
  const size_t place = PlaceOf(host_name);
  const DosListing& listing = *listing_;
  if (place == listing.host.size() || listing.host[place] != host_name || listing.gone[place]) {
    return std::string::npos;
  }
  return place;
}

void DirNames::Add(std::vector<std::string> sorted_names) {
  std::vector<host::EntryKind> kinds(sorted_names.size(), host::EntryKind::Unknown);
  Add(std::move(sorted_names), std::move(kinds));
}

void DirNames::Add(std::vector<std::string> sorted_names, std::vector<host::EntryKind> kinds) {
  const DosListing& old = *listing_;
  if (sorted_names.empty() && old.gone_count == 0) return;
  std::vector<std::string> dos;
  std::vector<FcbName> fcbs;
  Assign(sorted_names, dos, fcbs);
  auto merged = std::make_shared<DosListing>();
  if (old.host.empty()) {
    // The first read: the names are the listing as they stand.
    merged->gone.assign(sorted_names.size(), false);
    merged->host = std::move(sorted_names);
    merged->dos = std::move(dos);
    merged->fcb = std::move(fcbs);
    merged->kind = std::move(kinds);
    listing_ = std::move(merged);
    index_.Rebuild(listing_->fcb);
    return;
  }
  // Merged in byte order into a listing of its own, without the entries gone: a search keeps
  // the one it has.
  merged->Reserve(old.host.size() - old.gone_count + sorted_names.size());
  size_t o = 0;
  auto keep_old_below = [&](const std::string* limit) {
    for (; o < old.host.size() && (!limit || old.host[o] < *limit); ++o) {
      if (!old.gone[o]) merged->Push(old.host[o], old.dos[o], old.fcb[o], old.kind[o]);
    }
  };
  for (size_t i = 0; i < sorted_names.size(); ++i) {
    keep_old_below(&sorted_names[i]);
    merged->Push(std::move(sorted_names[i]), std::move(dos[i]), fcbs[i], kinds[i]);
  }
  keep_old_below(nullptr);
  listing_ = std::move(merged);
  index_.Rebuild(listing_->fcb);
}

void DirNames::AddAs(const std::string& host_name, const std::string& dos_name) {
  // A host name kept from before is gone on the host, or it could not have been made anew.
  Remove(host_name);
  const FcbName fcb = FcbOf(dos_name);
  if (PlaceOfDos(fcb) != std::string::npos) return;
  retired_.erase(dos_name);
  DosListing& listing = Mutable();
  const size_t place = PlaceOf(host_name);
  // What the program makes has no kind from a listing: a search looks at it.
  if (place < listing.host.size() && listing.host[place] == host_name) {
    // Its own entry, gone since: taken up again where it stands.
    listing.dos[place] = dos_name;
    listing.fcb[place] = fcb;
    listing.kind[place] = host::EntryKind::Unknown;
    listing.gone[place] = false;
    --listing.gone_count;
    index_.Insert(static_cast<uint32_t>(place), listing.fcb);
    return;
  }
  const auto at = static_cast<std::ptrdiff_t>(place);
  // Put in before other entries, it moves their places on; after the last (a copy of names
  // in order), nothing moves.
  if (place < listing.host.size()) index_.ShiftFrom(static_cast<uint32_t>(place));
  listing.host.insert(listing.host.begin() + at, host_name);
  listing.dos.insert(listing.dos.begin() + at, dos_name);
  listing.fcb.insert(listing.fcb.begin() + at, fcb);
  listing.kind.insert(listing.kind.begin() + at, host::EntryKind::Unknown);
  listing.gone.insert(listing.gone.begin() + at, false);
  index_.Insert(static_cast<uint32_t>(place), listing.fcb);
}

void DirNames::Remove(const std::string& host_name) {
  const size_t place = FindLive(host_name);
  if (place == std::string::npos) return;
  DosListing& listing = Mutable();
  Free(host_name, listing.dos[place]);
  // Marked, not erased: the many removals of one command cost one rebuild, when the names are
  // next brought up to date, or here once half the listing is gone.
  listing.gone[place] = true;
  ++listing.gone_count;
  if (listing.gone_count * 2 > listing.host.size()) Add({});
}

void DirNames::Update(std::vector<std::string> host_names) {
  std::vector<host::EntryKind> kinds(host_names.size(), host::EntryKind::Unknown);
  Update(std::move(host_names), std::move(kinds));
}

void DirNames::Update(std::vector<std::string> host_names, std::vector<host::EntryKind> kinds) {
  // Sorted with their kinds, by name: by the first eight bytes as one number (which orders as
  // the bytes do), the rest compared only where those are the same.
  struct Key {
    uint64_t prefix;
    uint32_t index;
  };
  std::vector<Key> order(host_names.size());
  for (uint32_t i = 0; i < order.size(); ++i) {
    uint64_t prefix = 0;
    const std::string& name = host_names[i];
    for (size_t b = 0; b < 8; ++b) {
      prefix = (prefix << 8) | (b < name.size() ? static_cast<unsigned char>(name[b]) : 0u);
    }
    order[i] = {prefix, i};
  }
  std::sort(order.begin(), order.end(), [&](const Key& a, const Key& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return host_names[a.index] < host_names[b.index];
  });
  std::vector<std::string> names;
  std::vector<host::EntryKind> sorted_kinds;
  names.reserve(order.size());
  sorted_kinds.reserve(order.size());
  for (const Key& key : order) {
    names.push_back(std::move(host_names[key.index]));
    sorted_kinds.push_back(kinds[key.index]);
  }
  host_names.clear();
  host_names.shrink_to_fit();
  const DosListing& old = *listing_;
  if (old.host.size() == old.gone_count) {
    // The first read, or nothing left of the last: every name is new.
    Add(std::move(names), std::move(sorted_kinds));
    return;
  }
  // Both in byte order: one walk sets them side by side.
  std::vector<std::string> fresh;
  std::vector<host::EntryKind> fresh_kinds;
  std::vector<host::EntryKind> now(old.host.size(), host::EntryKind::Unknown);
  std::vector<bool> stays(old.host.size(), false);
  size_t o = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    while (o < old.host.size() && old.host[o] < names[i]) ++o;
    if (o < old.host.size() && old.host[o] == names[i] && !old.gone[o]) {
      now[o] = sorted_kinds[i];
      stays[o++] = true;
    } else {
      fresh.push_back(std::move(names[i]));
      fresh_kinds.push_back(sorted_kinds[i]);
    }
  }
  const bool all_stay =
      old.gone_count == 0 && std::find(stays.begin(), stays.end(), false) == stays.end();
  if (all_stay) {
    if (now != old.kind) Mutable().kind = std::move(now);
    Add(std::move(fresh), std::move(fresh_kinds));
    return;
  }
  // What went frees its names before anything new takes one.
  auto kept = std::make_shared<DosListing>();
  kept->Reserve(old.host.size());
  for (size_t i = 0; i < old.host.size(); ++i) {
    if (stays[i]) {
      kept->Push(old.host[i], old.dos[i], old.fcb[i], now[i]);
    } else if (!old.gone[i]) {
      Free(old.host[i], old.dos[i]);
    }
  }
  listing_ = std::move(kept);
  index_.Rebuild(listing_->fcb);
  Add(std::move(fresh), std::move(fresh_kinds));
}

const std::string* DirNames::HostOf(const FcbName& name) const {
  const size_t place = PlaceOfDos(name);
  return place == std::string::npos ? nullptr : &listing_->host[place];
}

const std::string* DirNames::DosOf(const std::string& host_name) const {
  const size_t place = FindLive(host_name);
  return place == std::string::npos ? nullptr : &listing_->dos[place];
}

std::vector<std::string> AssignDosNames(const std::vector<std::string>& sorted_names,
                                        const NameCharset& charset) {
  DirNames names(charset);
  names.Add(sorted_names);
  return names.Listing()->dos;
}

}  // namespace platform::dos
