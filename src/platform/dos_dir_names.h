#pragma once
// The DOS names of one host directory, kept for as long as the program runs. A host name keeps
// the DOS name it was first given for as long as it is there, whatever else comes and goes: a
// command that walks listed names one by one must reach exactly the listed files.

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dos_names.h"

namespace platform::dos {

// A directory's host names in byte order and the DOS names they have there: what one find
// first/next walks, unchanged while it does.
struct DosListing {
  std::vector<std::string> host;
  std::vector<std::string> dos;
  std::vector<FcbName> fcb;
};

class DirNames {
 public:
  // Brings the names up to date with the directory's host names now (any order, unique):
  // names that are gone free their DOS names, new ones get theirs as `Add` gives them, every
  // other name keeps its own.
  void Update(std::vector<std::string> host_names);
  // Names first seen now (bytewise sorted, unique, none of them known). Names that are plain
  // DOS names in upper case take them; then other plain names take their upper-case form, in
  // byte order; every other name, or one whose name is taken, gets BASE~N.EXT with the
  // smallest N free.
  void Add(const std::vector<std::string>& sorted_names);
  // What `host_name`, not known yet, would be shown as if it came now.
  std::string NameForNew(const std::string& host_name) const;
  // A name the program itself gave the entry `host_name` (free, checked by the caller).
  void AddAs(const std::string& host_name, const std::string& dos_name);
  void Remove(const std::string& host_name);

  // The host name shown as `name`, or null.
  const std::string* HostOf(const FcbName& name) const;
  // The DOS name of `host_name`, or null.
  const std::string* DosOf(const std::string& host_name) const;
  size_t size() const { return by_host_.size(); }
  // All entries in byte order of their host names; the same object until the names change.
  std::shared_ptr<const DosListing> Listing();

 private:
  struct Entry {
    explicit Entry(std::string name);
    std::string dos;
    FcbName fcb;
  };
  // The alias number `host_name` gets now; `hint` the first number that may be free.
  std::string FreeAlias(const std::string& host_name, unsigned& number) const;
  void Insert(const std::string& host_name, std::string dos_name);

  std::map<std::string, Entry> by_host_;
  std::unordered_map<std::string, const std::string*> by_dos_;  // DOS name -> key of by_host_
  // By the alias with ~1 of a name: every number below this one is taken.
  std::unordered_map<std::string, unsigned> next_number_;
  std::shared_ptr<const DosListing> listing_;
};

// The DOS names of one directory's host names seen for the first time, in the same order
// (`sorted_names` bytewise sorted and unique).
std::vector<std::string> AssignDosNames(const std::vector<std::string>& sorted_names);

}  // namespace platform::dos
