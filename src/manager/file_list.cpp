#include "manager/file_list.h"

#include "platform/dos/dos.h"

namespace manager {

PoolRef ListHead = 0;
PoolRef ListTail = 0;
PoolRef CurrentEntry = 0;
uint16_t FileCount = 0;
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

void LoadFileList(std::string_view spec_in, PoolRef& head, PoolRef& tail, uint16_t& count) {
  const std::string spec(spec_in.substr(0, 12));
  while (head != 0) RemoveEntry(head, tail, Entry(head)->Name.View());
  count = 0;
  ListingIncomplete = false;

  platform::Heap& heap = platform::TheHeap();
  platform::dos::SearchRec search;
  platform::dos::SetDta(&search);
  // Attribute 0001h: ordinary, read-only and archive files; no directories, hidden or system
  // files, no volume label.
  uint16_t error = platform::dos::FindFirst(spec, platform::dos::kAttrReadOnly);
  while (error == 0) {
    if (heap.MaxAvail() < kListingReserve + sizeof(FileEntry)) {
      ListingIncomplete = true;
      break;
    }
    const PoolRef ref = heap.Alloc(sizeof(FileEntry));
    FileEntry* e = Entry(ref);
    e->Name.Assign(std::string_view(search.name, strnlen(search.name, sizeof(search.name))));
    e->Marked = 0;
    e->Position = 0;
    InsertEntry(head, tail, ref);
    error = platform::dos::FindNext();
  }
  // The search record dies with this frame: give DOS its default record back, so that a later
  // find first without a SetDta of its own does not write into a dead stack frame.
  platform::dos::SetDta(nullptr);

  for (PoolRef p = head; p != 0; p = Entry(p)->Next) {
    ++count;
    Entry(p)->Position = static_cast<int16_t>(count);
  }
}

void InsertEntry(PoolRef& head, PoolRef& tail, PoolRef entry_ref) {
  FileEntry* entry = Entry(entry_ref);
  entry->Next = 0;
  entry->Prev = 0;
  if (head == 0) {
    head = entry_ref;
    tail = entry_ref;
    return;
  }
  // The directory comes in name order nearly always, so the tail is tried first: the place
  // is the same as the walk from the head finds, and reading a sorted directory is linear.
  PoolRef e = 0;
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

void RemoveEntry(PoolRef& head, PoolRef& tail, std::string_view name_in) {
  const std::string name(name_in.substr(0, 12));
  if (head == 0) return;
  PoolRef v = 0;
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
    for (PoolRef p = head; p != 0; p = Entry(p)->Next) {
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
  if (v != 0) platform::TheHeap().Free(v, sizeof(FileEntry));
}

}  // namespace manager
