#pragma once
// The DOS names of one host directory, kept for as long as the program runs. A host name keeps
// the DOS name it was first given for as long as it is there, whatever else comes and goes: a
// command that walks listed names one by one must reach exactly the listed files. An alias
// freed is retired for the rest of the run: a name still on the screen, or in a command the user
// is typing, then finds no file instead of one the user was never shown.

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/dos/dos_names.h"
#include "platform/host/host_fs.h"

namespace platform::dos {

// A directory's host names in byte order and the DOS names they have there: what one find
// first/next walks, unchanged while it does. An entry removed by the program stays in place,
// `gone`, until the names are next rebuilt, so that a removal does not move every entry after
// it; `kind` is what the directory's own listing said the entry is.
struct DosListing {
  std::vector<std::string> host;
  std::vector<std::string> dos;
  std::vector<FcbName> fcb;
  std::vector<host::EntryKind> kind;
  std::vector<bool> gone;
  size_t gone_count = 0;

  void Push(std::string host_name, std::string dos_name, const FcbName& fcb_name,
            host::EntryKind entry_kind) {
    host.push_back(std::move(host_name));
    dos.push_back(std::move(dos_name));
    fcb.push_back(fcb_name);
    kind.push_back(entry_kind);
    gone.push_back(false);
  }
  void Reserve(size_t count) {
    host.reserve(count);
    dos.reserve(count);
    fcb.reserve(count);
    kind.reserve(count);
    gone.reserve(count);
  }
};

// Places of a listing by the FCB name at each: open addressing over 4-byte slots (the place
// plus one, 0 for a free slot), at most half full. A place may stand in more than one slot
// once its name changed; a lookup compares the name at the place it finds.
class FcbIndex {
 public:
  // Room for `count` places without growing.
  void Reserve(size_t count);
  // Every place of `fcbs`.
  void Rebuild(const std::vector<FcbName>& fcbs);
  // The first place whose name in `fcbs` is `key` and that `live` accepts, or npos.
  template <class Live>
  size_t Find(const FcbName& key, const std::vector<FcbName>& fcbs, Live live) const {
    if (slots_.empty()) return std::string::npos;
    const size_t mask = slots_.size() - 1;
    for (size_t at = Hash(key) & mask;; at = (at + 1) & mask) {
      const uint32_t slot = slots_[at];
      if (slot == 0) return std::string::npos;
      if (fcbs[slot - 1] == key && live(slot - 1)) return slot - 1;
    }
  }
  // Adds `place`, named in `fcbs`; grows (from `fcbs`) when half full.
  void Insert(uint32_t place, const std::vector<FcbName>& fcbs);
  // Every place at or after `place` moves on by one, for an entry put in before it.
  void ShiftFrom(uint32_t place);

 private:
  static size_t Hash(const FcbName& key);
  void Put(uint32_t place, const FcbName& key);
  std::vector<uint32_t> slots_;
  size_t used_ = 0;
};

class DirNames {
 public:
  // Host names read in `charset`, which must outlive the names.
  explicit DirNames(const NameCharset& charset = kUtf8Names);

  // Brings the names up to date with the directory's host names now (any order, unique):
  // names that are gone free their DOS names, new ones get theirs as `Add` gives them, every
  // other name keeps its own.
  void Update(std::vector<std::string> host_names);
  // The same, with the kind the directory's listing gave each name (refreshed for names that
  // stay: an entry may have been replaced by another of the same name).
  void Update(std::vector<std::string> host_names, std::vector<host::EntryKind> kinds);
  // Names first seen now (bytewise sorted, unique, none of them known). Names that are plain
  // DOS names in upper case take them; then other plain names take their upper-case form, in
  // byte order; every other name, or one whose name is taken or retired, gets BASE~N.EXT with
  // the smallest N this directory has not given out in the run.
  void Add(std::vector<std::string> sorted_names);
  void Add(std::vector<std::string> sorted_names, std::vector<host::EntryKind> kinds);
  // A name the program itself gave the entry `host_name` (free, checked by the caller; a
  // retired alias the program is asked to make is its again).
  void AddAs(const std::string& host_name, const std::string& dos_name);
  void Remove(const std::string& host_name);

  // The host name shown as `name`, or null. Good until the names next change.
  const std::string* HostOf(const FcbName& name) const;
  // The place in Entries() of the entry shown as `name`, or npos. Good until the names next
  // change.
  size_t Find(const FcbName& name) const { return PlaceOfDos(name); }
  const DosListing& Entries() const { return *listing_; }
  // The DOS name of `host_name`, or null. Good until the names next change.
  const std::string* DosOf(const std::string& host_name) const;
  size_t size() const { return listing_->host.size() - listing_->gone_count; }
  // All entries in byte order of their host names. A search keeps what it was given while the
  // names change under it.
  std::shared_ptr<const DosListing> Listing() const { return listing_; }

 private:
  // True when `dos_name` (its FCB form `fcb`) names an entry now, one given out of the batch
  // `batch` names (`batch_fcbs` their FCB names), or is an alias retired.
  bool Taken(const std::string& dos_name, const FcbName& fcb, const FcbIndex* batch = nullptr,
             const std::vector<FcbName>* batch_fcbs = nullptr) const;
  // The place of the live entry shown as `fcb`, or npos.
  size_t PlaceOfDos(const FcbName& fcb) const;
  // `host_name` is gone: its DOS name is free again, or retired when it was an alias.
  void Free(const std::string& host_name, const std::string& dos_name);
  // The free alias a name of alias parts `parts` gets now (`stem` its alias with ~1) and its
  // number.
  std::string FreeAlias(const AliasParts& parts, const std::string& stem, unsigned& number,
                        const FcbIndex& batch, const std::vector<FcbName>& batch_fcbs) const;
  // The DOS names of names first seen now, in the same order, and their FCB forms.
  void Assign(const std::vector<std::string>& sorted_names, std::vector<std::string>& dos,
              std::vector<FcbName>& fcbs);
  // The listing, to be changed in place: a copy first while a search still holds it.
  DosListing& Mutable();
  // The place of `host_name` in the listing, or of the first name after it.
  size_t PlaceOf(const std::string& host_name) const;
  // The place of the entry `host_name` that is there (not gone), or npos.
  size_t FindLive(const std::string& host_name) const;

  const NameCharset* charset_;
  std::shared_ptr<DosListing> listing_;
  FcbIndex index_;                           // the listing's places by DOS name
  std::unordered_set<std::string> retired_;  // aliases freed in this run
  // By the alias with ~1 of a name: every number below this one is taken.
  std::unordered_map<std::string, unsigned> next_number_;
};

// The DOS names of one directory's host names seen for the first time, in the same order
// (`sorted_names` bytewise sorted and unique), read in `charset`.
std::vector<std::string> AssignDosNames(const std::vector<std::string>& sorted_names,
                                        const NameCharset& charset = kUtf8Names);

}  // namespace platform::dos
