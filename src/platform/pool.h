#pragma once
// Records that live in the memory pool: strings as a length byte and the characters, links as
// 4-byte pool references.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/heap.h"
#include "platform/run_time.h"

namespace platform {

template <size_t N>
struct PoolString {
  uint8_t Length;
  char Chars[N];

  std::string_view View() const { return {Chars, std::min<size_t>(Length, N)}; }
  std::string Str() const { return std::string(View()); }
  // Takes `text`, cut to N characters.
  void Assign(std::string_view text) {
    Length = static_cast<uint8_t>(std::min(text.size(), N));
    std::memcpy(Chars, text.data(), Length);
  }
};

// The record at a pool reference of the current machine; null for the null reference.
template <class T>
T* Deref(PoolRef ref) {
  return reinterpret_cast<T*>(TheHeap().At(ref));
}

}  // namespace platform
