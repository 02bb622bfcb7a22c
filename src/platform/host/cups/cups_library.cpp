#include "platform/host/cups/cups_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace platform::host {

namespace {

template <typename Function>
bool Find(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(handle, name));
  return function != nullptr;
}

}  // namespace

std::unique_ptr<const CupsLibrary> LoadCupsLibrary(const std::string& soname) {
  // Every symbol bound now, in the loading thread; local, so that nothing else in the process
  // binds to libcups by chance; never unloaded, as libcups keeps per-thread data whose
  // destructors are its own code.
  void* handle = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) return nullptr;
  auto library = std::make_unique<CupsLibrary>();
  CupsLibrary& l = *library;
  const bool found =
      Find(handle, "cupsServer", l.cupsServer) && Find(handle, "cupsSetServer", l.cupsSetServer) &&
      Find(handle, "cupsEncryption", l.cupsEncryption) &&
      Find(handle, "cupsSetPasswordCB2", l.cupsSetPasswordCB2) &&
      Find(handle, "cupsLastError", l.cupsLastError) && Find(handle, "ippPort", l.ippPort) &&
      Find(handle, "httpConnect2", l.httpConnect2) &&
      Find(handle, "httpSetTimeout", l.httpSetTimeout) &&
      Find(handle, "httpEncryption", l.httpEncryption) && Find(handle, "httpClose", l.httpClose) &&
      Find(handle, "cupsGetNamedDest", l.cupsGetNamedDest) &&
      Find(handle, "cupsFreeDests", l.cupsFreeDests) &&
      Find(handle, "cupsCreateJob", l.cupsCreateJob) &&
      Find(handle, "cupsStartDocument", l.cupsStartDocument) &&
      Find(handle, "cupsWriteRequestData", l.cupsWriteRequestData) &&
      Find(handle, "cupsFinishDocument", l.cupsFinishDocument) &&
      Find(handle, "cupsCancelJob2", l.cupsCancelJob2) &&
      Find(handle, "cupsGetJobs2", l.cupsGetJobs2) && Find(handle, "cupsFreeJobs", l.cupsFreeJobs);
  // RTLD_NODELETE keeps the code mapped; this only drops the reference.
  if (!found) {
    ::dlclose(handle);
    return nullptr;
  }
  return library;
}

namespace {

// The start of an ELF header: magic, class, data encoding; the machine at bytes 18 and 19.
constexpr size_t kElfHeader = 20;

// The ELF header of the C library this process runs on, as mapped: the class and machine any
// library it loads must have.
const unsigned char* OwnElfHeader() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&::close), &info) == 0 || !info.dli_fbase) return nullptr;
  return static_cast<const unsigned char*>(info.dli_fbase);
}

bool LoadableElf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char header[kElfHeader];
  const bool read_all = ::read(fd, header, sizeof header) == static_cast<ssize_t>(sizeof header);
  ::close(fd);
  const unsigned char* own = OwnElfHeader();
  if (!read_all || !own || std::memcmp(header, ELFMAG, SELFMAG) != 0) return false;
  return header[EI_CLASS] == own[EI_CLASS] && header[EI_DATA] == own[EI_DATA] &&
         header[18] == own[18] && header[19] == own[19];
}

// The loader's cache, /etc/ld.so.cache, in glibc's format "glibc-ld.so.cache1.1" (alone, or
// after entries of the old format): a header of 48 bytes, then entries of 24 bytes whose name and
// path are offsets from the header's start.
bool InLoaderCache(const std::string& soname) {
  const int fd = ::open("/etc/ld.so.cache", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  void* map = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  }
  ::close(fd);
  if (map == MAP_FAILED) return false;
  const std::string_view file(static_cast<const char*>(map), static_cast<size_t>(st.st_size));
  constexpr std::string_view kMagic = "glibc-ld.so.cache1.1";
  constexpr size_t kHeader = 48;
  constexpr size_t kEntry = 24;
  bool found = false;
  const size_t base = file.find(kMagic);
  if (base != std::string_view::npos && file.size() >= base + kHeader) {
    const std::string_view cache = file.substr(base);
    auto u32 = [&](size_t at) {
      uint32_t value = 0;
      std::memcpy(&value, cache.data() + at, sizeof value);
      return value;
    };
    auto text = [&](uint32_t at) {
      if (at >= cache.size()) return std::string_view();
      const std::string_view rest = cache.substr(at);
      return rest.substr(0, rest.find('\0'));
    };
    const size_t count = u32(kMagic.size());
    for (size_t i = 0; i < count && !found; ++i) {
      const size_t entry = kHeader + i * kEntry;
      if (entry + kEntry > cache.size()) break;
      if (text(u32(entry + 4)) == soname) found = LoadableElf(std::string(text(u32(entry + 8))));
    }
  }
  ::munmap(map, static_cast<size_t>(st.st_size));
  return found;
}

// The directories the loader searches last: the C library's own (a multiarch one on Debian)
// and its /usr twin, then the traditional ones.
std::vector<std::string> SystemLibraryDirs() {
  std::vector<std::string> dirs;
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&::close), &info) != 0 && info.dli_fname) {
    std::string dir = info.dli_fname;
    dir.resize(dir.find_last_of('/') == std::string::npos ? 0 : dir.find_last_of('/'));
    if (!dir.empty()) {
      dirs.push_back(dir);
      if (dir.rfind("/usr/", 0) == 0) {
        dirs.push_back(dir.substr(4));
      } else {
        dirs.push_back("/usr" + dir);
      }
    }
  }
  for (const char* dir : {"/lib64", "/usr/lib64", "/lib", "/usr/lib"}) dirs.emplace_back(dir);
  return dirs;
}

}  // namespace

bool CupsLibraryPresent(const std::string& soname) {
  if (soname.find('/') != std::string::npos) return LoadableElf(soname);
  // The loader ignores LD_LIBRARY_PATH for a program run set-user-id.
  const char* paths = ::getauxval(AT_SECURE) ? nullptr : std::getenv("LD_LIBRARY_PATH");
  if (paths) {
    std::string_view rest = paths;
    while (true) {
      const size_t end = rest.find_first_of(":;");
      const std::string_view dir = rest.substr(0, end);
      if (LoadableElf((dir.empty() ? std::string(".") : std::string(dir)) + "/" + soname)) {
        return true;
      }
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  if (InLoaderCache(soname)) return true;
  for (const std::string& dir : SystemLibraryDirs()) {
    std::string path = dir;
    path += '/';
    path += soname;
    if (LoadableElf(path)) return true;
  }
  return false;
}

}  // namespace platform::host
