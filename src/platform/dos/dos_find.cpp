// Find first and find next (4Eh, 4Fh) into the disk transfer area (1Ah).

#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/dos_disk.h"
#include "platform/machine.h"

namespace platform::dos {

namespace {

// The DTA's reserved bytes, as this DOS lays them out: the drive, the search template in
// directory-entry form and the search attribute (as DOS keeps them), then the number of the
// search (its directory listing) and the place in it that find next continues from. A copy of
// the DTA thus continues from where it was taken, as on DOS.
constexpr size_t kReservedDrive = 0;
constexpr size_t kReservedTemplate = 1;
constexpr size_t kReservedAttribute = 12;
constexpr size_t kReservedSearchId = 13;
constexpr size_t kReservedNext = 17;

uint32_t GetWord32(const SearchRec& dta, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | dta.reserved[at + static_cast<size_t>(i)];
  return value;
}

void PutWord32(SearchRec& dta, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) dta.reserved[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

FcbName DotName(int dots) {
  FcbName name;
  name.fill(' ');
  for (int i = 0; i < dots; ++i) name[static_cast<size_t>(i)] = '.';
  return name;
}

void FillRecord(SearchRec& dta, const host::FileInfo& info, uint16_t attributes,
                const std::string& dos_name) {
  dta.attr = static_cast<uint8_t>(attributes);
  PackDosDateTime(info.mtime, dta.date, dta.time);
  dta.size = info.kind == host::FileKind::Directory ? 0 : info.size;
  std::memset(dta.name, 0, sizeof(dta.name));
  std::memcpy(dta.name, dos_name.data(), std::min(dos_name.size(), sizeof(dta.name) - 1));
}

// An entry is found when its hidden, system and directory bits are all in the search
// attribute; read-only and archive never keep an entry out.
bool AttributesPass(uint16_t entry, uint16_t search) {
  return (entry & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~search) == 0;
}

// Moves the search on from entry `next` to its next match and fills the DTA; false at the end.
bool Advance(DosState& state, const DosSearch& search, int& next, SearchRec& dta) {
  const DosListing& listing = *search.listing;
  while (true) {
    const int at = next++;
    if (at < 0) {
      // "." and ".." of a subdirectory.
      const int dots = at == -2 ? 1 : 2;
      if (!FcbMatches(search.pattern, DotName(dots))) continue;
      if ((search.attributes & kAttrDirectory) == 0) continue;
      host::FileInfo info;
      const int error = dots == 1 ? host::StatDirectory(*search.dir, info)
                                  : host::StatAt(*search.dir, "..", info);
      if (error != 0) continue;
      FillRecord(dta, info, kAttrDirectory, dots == 1 ? "." : "..");
      return true;
    }
    if (static_cast<size_t>(at) >= listing.host.size()) return false;
    const size_t i = static_cast<size_t>(at);
    if (listing.gone[i] || !FcbMatches(search.pattern, listing.fcb[i])) continue;
    // Hidden is known from the name alone; the rest needs the entry's inode, or its kind for a
    // reader of names.
    const bool hidden = listing.host[i][0] == '.';
    if ((search.attributes & kAttrHidden) == 0 && hidden) continue;
    if (dta.names_only) {
      uint16_t attributes = hidden ? kAttrHidden : 0;
      switch (listing.kind[i]) {
        case host::EntryKind::Regular:
          attributes |= kAttrArchive;
          break;
        case host::EntryKind::Directory:
          attributes |= kAttrDirectory;
          break;
        case host::EntryKind::Other:
          attributes |= kAttrSystem;
          break;
        case host::EntryKind::Unknown:
        case host::EntryKind::Link:
          attributes = 0xFFFF;  // to be looked at
          break;
      }
      if (attributes != 0xFFFF) {
        if (!AttributesPass(attributes, search.attributes)) continue;
        dta.attr = static_cast<uint8_t>(attributes);
        dta.size = 0;
        dta.date = 0;
        dta.time = 0;
        const std::string& dos_name = listing.dos[i];
        std::memset(dta.name, 0, sizeof(dta.name));
        std::memcpy(dta.name, dos_name.data(), std::min(dos_name.size(), sizeof(dta.name) - 1));
        return true;
      }
    }
    host::FileInfo info;
    if (host::StatAt(*search.dir, listing.host[i], info) != 0) continue;
    const uint16_t attributes = AttributesOf(state, info, listing.host[i]);
    if (!AttributesPass(attributes, search.attributes)) continue;
    FillRecord(dta, info, attributes, listing.dos[i]);
    return true;
  }
}

// Continues the search the DTA names from the place it holds: 12h at its end.
uint16_t Continue(DosState& state, SearchRec& dta) {
  const auto it = state.searches.find(GetWord32(dta, kReservedSearchId));
  if (it == state.searches.end()) return kNoMoreFiles;
  // Stored offset by 2: "." and ".." come before the first entry.
  int next = static_cast<int>(GetWord32(dta, kReservedNext)) - 2;
  const bool found = Advance(state, it->second, next, dta);
  PutWord32(dta, kReservedNext, static_cast<uint32_t>(next + 2));
  return found ? kOk : kNoMoreFiles;
}

}  // namespace

void SetDta(SearchRec* dta) {
  NoteActivity();
  DosState& state = Dos();
  if (state.dta != &state.default_dta) state.dta->dta_of.dos = nullptr;
  state.dta = &state.default_dta;
  if (!dta || dta == &state.default_dta) return;
  // A record is the DTA of one DOS at a time: another machine's DOS that had it takes its own.
  if (DosState* other = dta->dta_of.dos; other && other->dta == dta) {
    other->dta = &other->default_dta;
  }
  dta->dta_of.dos = &state;
  state.dta = dta;
}

SearchRec::~SearchRec() {
  // A record that goes while it is the DTA hands the DTA back to DOS's own, as a program's
  // PSP-default DTA: a later find first without a 1Ah of its own never writes into it.
  if (DosState* state = dta_of.dos; state && state->dta == this) state->dta = &state->default_dta;
}

uint16_t FindFirst(std::string_view spec, uint16_t attributes) {
  NoteActivity();
  if (Ending()) return kGeneralFailure;  // the machine is going down: no new work
  DosState& state = Dos();
  Resolved where;
  if (const uint16_t error = Resolve(state, spec, true, where)) return error;
  // A spec that ends in a directory ("C:\", "SUB\") names no file to find.
  if (where.names_directory) return kNoMoreFiles;
  // The volume label bit without directory, hidden or system asks for the label alone, whatever
  // read-only and archive say (09h and 28h as 08h): this disk has none.
  if ((attributes & (kAttrVolume | kAttrDirectory | kAttrHidden | kAttrSystem)) == kAttrVolume) {
    return kNoMoreFiles;
  }

  DosSearch search;
  search.dir = where.dir_handle;
  if (where.wildcards) {
    search.listing = where.names->Listing();
  } else {
    // One name: the search holds that entry alone, not the directory's listing, which would
    // then be copied at every change the program makes there while the search is kept.
    auto one = std::make_shared<DosListing>();
    if (where.found)
      one->Push(where.host_name, where.dos_name, where.name, host::EntryKind::Unknown);
    search.listing = std::move(one);
  }
  search.pattern = where.name;
  search.attributes = attributes;

  const uint32_t id = state.next_search_id++;
  if (state.next_search_id == 0) state.next_search_id = 1;
  state.searches.emplace(id, std::move(search));
  // DOS never learns that a search was abandoned; the oldest ones go.
  while (state.searches.size() > DosState::kMaxSearches)
    state.searches.erase(state.searches.begin());

  SearchRec& dta = *state.dta;
  std::memset(dta.reserved, 0, sizeof(dta.reserved));
  dta.reserved[kReservedDrive] = static_cast<uint8_t>(where.drive + 1);
  std::memcpy(dta.reserved + kReservedTemplate, where.name.data(), where.name.size());
  dta.reserved[kReservedAttribute] = static_cast<uint8_t>(attributes);
  PutWord32(dta, kReservedSearchId, id);
  PutWord32(dta, kReservedNext, where.dir.empty() ? 2 : 0);  // the root has no "." and ".."
  return Continue(state, dta);
}

uint16_t FindNext() {
  NoteActivity();
  if (Ending()) return kGeneralFailure;  // the machine is going down: no new work
  DosState& state = Dos();
  return Continue(state, *state.dta);
}

}  // namespace platform::dos
