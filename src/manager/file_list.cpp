#include "manager/file_list.h"

#include <algorithm>
#include <vector>

#include "platform/dos/dos.h"

namespace manager {

ListRef ListHead = 0;
ListRef ListTail = 0;
ListRef CurrentEntry = 0;
uint32_t FileCount = 0;
bool ListingIncomplete = false;

int CompareNames(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<uint8_t>(a[i]);
    const auto y = static_cast<uint8_t>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

namespace {

// One entry to sort: its first eight bytes as a number that orders as the bytes do (a name
// ends in zeros, below every byte of a DOS name, so a shorter name stays first), its reference
// and the order it was read in.
struct SortKey {
  uint64_t prefix;
  ListRef ref;
  uint32_t read;
};

uint64_t PrefixOf(std::string_view name) {
  uint64_t prefix = 0;
  for (size_t i = 0; i < 8; ++i) {
    prefix = (prefix << 8) | (i < name.size() ? static_cast<uint8_t>(name[i]) : 0u);
  }
  return prefix;
}

// Puts the list from `head` in name order, in the order InsertEntry would have made while
// the entries came in list order: an equal name read later stands before the earlier one.
void SortList(ListRef& head, ListRef& tail, uint32_t entries) {
  std::vector<SortKey> keys;
  keys.reserve(entries);
  uint32_t read = 0;
  for (ListRef p = head; p != 0; p = Entry(p)->Next) {
    keys.push_back({PrefixOf(Entry(p)->Name.View()), p, read++});
  }
  std::sort(keys.begin(), keys.end(), [](const SortKey& a, const SortKey& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    const int order = CompareNames(Entry(a.ref)->Name.View(), Entry(b.ref)->Name.View());
    return order != 0 ? order < 0 : a.read > b.read;
  });
  ListRef prev = 0;
  for (const SortKey& key : keys) {
    FileEntry* entry = Entry(key.ref);
    entry->Prev = prev;
    entry->Next = 0;
    if (prev != 0) Entry(prev)->Next = key.ref;
    prev = key.ref;
  }
  head = keys.empty() ? 0 : keys.front().ref;
  tail = prev;
}

}  // namespace

void LoadFileList(std::string_view spec_in, ListRef& head, ListRef& tail, uint32_t& count) {
  const std::string spec(spec_in.substr(0, 12));
  while (head != 0) RemoveEntry(head, tail, Entry(head)->Name.View());
  count = 0;
  ListingIncomplete = false;

  platform::ListStore& store = platform::TheListStore();
  platform::dos::SearchRec search;
  // Only the names are read: no entry of a directory of any size need be looked at apart.
  search.names_only = true;
  platform::dos::SetDta(&search);
  // Read in the directory's order and appended; one sort afterwards, only when that order is
  // not already the list's.
  bool in_order = true;
  uint32_t entries = 0;
  // Attribute 0001h: ordinary, read-only and archive files; no directories, hidden or system
  // files, no volume label.
  uint16_t error = platform::dos::FindFirst(spec, platform::dos::kAttrReadOnly);
  while (error == 0) {
    const ListRef ref = store.Alloc(sizeof(FileEntry));
    if (ref == 0) {
      ListingIncomplete = true;
      break;
    }
    FileEntry* e = Entry(ref);
    e->Name.Assign(std::string_view(search.name, strnlen(search.name, sizeof(search.name))));
    e->Marked = 0;
    e->Position = 0;
    e->Next = 0;
    e->Prev = tail;
    if (tail == 0) {
      head = ref;
    } else {
      // Equal names too: the later one goes first.
      if (CompareNames(Entry(tail)->Name.View(), e->Name.View()) >= 0) in_order = false;
      Entry(tail)->Next = ref;
    }
    tail = ref;
    ++entries;
    error = platform::dos::FindNext();
  }
  // The search record dies with this frame: give DOS its default record back, so that a later
  // find first without a SetDta of its own does not write into a dead stack frame.
  platform::dos::SetDta(nullptr);
  if (!in_order) SortList(head, tail, entries);

  for (ListRef p = head; p != 0; p = Entry(p)->Next) {
    ++count;
    Entry(p)->Position = static_cast<int32_t>(count);
  }
}

void InsertEntry(ListRef& head, ListRef& tail, ListRef entry_ref) {
  FileEntry* entry = Entry(entry_ref);
  entry->Next = 0;
  entry->Prev = 0;
  if (head == 0) {
    head = entry_ref;
    tail = entry_ref;
    return;
  }
  // The tail is tried first: the place is the same as the walk from the head finds, and an
  // entry that sorts last costs one comparison.
  ListRef e = 0;
  if (CompareNames(Entry(tail)->Name.View(), entry->Name.View()) >= 0) {
    e = head;
    while (CompareNames(Entry(e)->Name.View(), entry->Name.View()) < 0) e = Entry(e)->Next;
  }
  entry->Next = e;
  if (e == head) {
    head = entry_ref;
    Entry(e)->Prev = entry_ref;
  } else if (e == 0) {
    entry->Prev = tail;
    Entry(tail)->Next = entry_ref;
    tail = entry_ref;
  } else {
    entry->Prev = Entry(e)->Prev;
    Entry(Entry(e)->Prev)->Next = entry_ref;
    Entry(e)->Prev = entry_ref;
  }
}

void RemoveEntry(ListRef& head, ListRef& tail, std::string_view name_in) {
  const std::string_view name = name_in.substr(0, 12);
  if (head == 0) return;
  ListRef v = 0;
  if (CompareNames(Entry(head)->Name.View(), name) == 0) {
    v = head;
    head = Entry(v)->Next;
    if (head != 0) {
      Entry(head)->Prev = 0;
    } else {
      tail = 0;
    }
  } else if (CompareNames(Entry(tail)->Name.View(), name) == 0) {
    v = tail;
    tail = Entry(v)->Prev;
    Entry(tail)->Next = 0;
  } else {
    for (ListRef p = head; p != 0; p = Entry(p)->Next) {
      if (CompareNames(Entry(p)->Name.View(), name) == 0) {
        v = p;
        break;
      }
    }
    if (v != 0) {
      Entry(Entry(v)->Next)->Prev = Entry(v)->Prev;
      Entry(Entry(v)->Prev)->Next = Entry(v)->Next;
    }
  }
  if (v != 0) platform::TheListStore().Free(v);
}

}  // namespace manager
