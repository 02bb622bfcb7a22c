// The DOS names of one directory of 200,000 host names, given out as its first listing gives
// them: half of the names 8.3 names of their own, half long ones that take an alias. In ASCII,
// with é in UTF-8, and with é in ISO-8859-1 read in that character set.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos/dos_dir_names.h"

namespace {

using platform::dos::AssignDosNames;
using platform::dos::NameCharset;

constexpr int kNames = 200000;

enum Kind { kAscii = 0, kUtf8 = 1, kLatin1 = 2 };

std::vector<std::string> SortedNames(int kind) {
  const std::string e = kind == kAscii ? "e" : kind == kUtf8 ? "\xC3\xA9" : "\xE9";
  std::vector<std::string> names;
  names.reserve(kNames);
  for (int i = 0; i < kNames; ++i) {
    const std::string number = std::to_string(i);
    // "f" and six digits: eight characters, a name of its own; the long ones an alias each.
    names.push_back(i % 2 ? "f" + e + number.substr(0, 6) + ".txt"
                          : "a long fil" + e + " name " + number + ".text");
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

NameCharset CharsetFor(int kind) {
  if (kind != kLatin1) return NameCharset();
  platform::host::UpperHalf latin1{};
  for (size_t i = 0; i < latin1.size(); ++i) latin1[i] = static_cast<char32_t>(0x80 + i);
  return NameCharset(latin1);
}

void BM_AssignDosNames(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::vector<std::string> names = SortedNames(kind);
  const NameCharset charset = CharsetFor(kind);
  for (auto _ : state) {
    std::vector<std::string> dos = AssignDosNames(names, charset);
    benchmark::DoNotOptimize(dos.data());
  }
  state.SetLabel(kind == kAscii ? "ASCII" : kind == kUtf8 ? "UTF-8" : "ISO-8859-1");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(BM_AssignDosNames)
    ->Arg(kAscii)
    ->Arg(kUtf8)
    ->Arg(kLatin1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
