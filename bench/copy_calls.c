// What the system calls of a many-file copy cost on this machine: copies N files of 4 KiB into
// a fresh directory with cp's calls and with the calls TQ makes (and with the variants a change
// of TQ's would make), each timed call by call, in rounds that rotate the order, a sync and a
// pause before each. Prints, per sequence, the whole copy's median and interquartile range and
// the median time of each kind of call. Nothing but the calls: no program around them.
//   cc -O2 -o copy_calls bench/copy_calls.c && ./copy_calls DIR [FILES] [ROUNDS]
// DIR is a scratch directory on the disk to measure (its src/ is made once and kept).

#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

enum Kind {
  kDirStat,     // fstat of an open directory (TQ's name cache revalidating)
  kSrcStat,     // stat of the source by name
  kOpenSrc,     // open of the source
  kSrcFstat,    // fstat of the open source
  kTargetLook,  // the target's name looked up (ENOENT)
  kCreate,      // the new file: O_CREAT|O_EXCL under its name, O_TMPFILE, or a work name
  kOutFstat,    // fstat of the new file
  kClone,       // FICLONE (refused on ext4)
  kAdvise,      // fadvise SEQUENTIAL
  kStatfs,      // fstatfs of the target directory
  kCopy,        // copy_file_range (cp's second, which returns 0, included)
  kEndCheck,    // fstat of the source after the copy
  kCloseSrc,
  kLink,  // linkat of the unnamed file, or the rename of the work name
  kCloseOut,
  kAfterStat,  // cp's stat of the target after the copy
  kKinds
};
static const char* const kKindNames[kKinds] = {
    "dir fstat", "src stat",    "open src",  "src fstat", "target look", "create",
    "out fstat", "FICLONE",     "fadvise",   "fstatfs",   "copy_range",  "end fstat",
    "close src", "link/rename", "close out", "after stat"};

static int64_t Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

// Per round: the time and count of each kind.
static int64_t spent[kKinds];
static int64_t counted[kKinds];

#define TIMED(kind, expr)         \
  ({                              \
    int64_t t0_ = Now();          \
    __typeof__(expr) r_ = (expr); \
    spent[kind] += Now() - t0_;   \
    ++counted[kind];              \
    r_;                           \
  })

static void Fail(const char* what) {
  perror(what);
  exit(1);
}

// The sequences. Each copies `name` from `src` to `dst` (directory descriptors).
typedef void (*Sequence)(int src, int dst, const char* name);

// cp 9.x on ext4, as strace shows it per file.
static void Cp(int src, int dst, const char* name) {
  struct stat st;
  TIMED(kSrcStat, fstatat(src, name, &st, 0));
  TIMED(kTargetLook, fstatat(dst, name, &st, 0));
  TIMED(kTargetLook, fstatat(dst, name, &st, AT_SYMLINK_NOFOLLOW));
  const int in = TIMED(kOpenSrc, openat(src, name, O_RDONLY));
  if (in < 0) Fail("open source");
  TIMED(kSrcFstat, fstat(in, &st));
  const int out = TIMED(kCreate, openat(dst, name, O_WRONLY | O_CREAT | O_EXCL, 0644));
  if (out < 0) Fail("create");
  TIMED(kClone, ioctl(out, FICLONE, in));
  TIMED(kOutFstat, fstat(out, &st));
  TIMED(kAdvise, posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL));
  while (TIMED(kCopy, copy_file_range(in, NULL, out, NULL, SSIZE_MAX >> 1, 0)) > 0) {
  }
  TIMED(kCloseOut, close(out));
  TIMED(kCloseSrc, close(in));
  TIMED(kAfterStat, fstatat(dst, name, &st, AT_SYMLINK_NOFOLLOW));
}

// The unnamed file named: through /proc (any kernel, any user) or by its descriptor.
static int LinkProc(int out, int dst, const char* name) {
  char path[64];
  snprintf(path, sizeof path, "/proc/self/fd/%d", out);
  return linkat(AT_FDCWD, path, dst, name, AT_SYMLINK_FOLLOW);
}
static int LinkEmptyPath(int out, int dst, const char* name) {
  return linkat(out, "", dst, name, AT_EMPTY_PATH);
}

// TQ's copy of one file, as strace shows it. The DOS calls: 3Dh of the source (its directory's
// names revalidated by one fstat), 5Bh of the target (the walk through the current directory
// and the target directory's names, one fstat each, and the host name looked up), the copy,
// the end check, the closes (the target directory's names before the link and its new times
// after it). `before`: as TQ was first measured: a stat of the source before its open, the
// target's host name looked up, a free-space question a file (a walk through the current
// directory and an fstatfs), the link through /proc. `named`: the target made under its own name
// (O_CREAT|O_EXCL) instead of unnamed and linked: what a SIGKILL mid-copy leaves torn, for the
// price of the guarantee alone; TQ never makes a file so.
static void TqCopy(int src, int dst, const char* name, int before, int named) {
  struct stat st;
  struct statfs fs;
  TIMED(kDirStat, fstat(src, &st));
  if (before) TIMED(kSrcStat, fstatat(src, name, &st, 0));
  const int in = TIMED(kOpenSrc, openat(src, name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (in < 0) Fail("open source");
  TIMED(kSrcFstat, fstat(in, &st));
  TIMED(kDirStat, fstat(src, &st));
  TIMED(kDirStat, fstat(dst, &st));
  // Now the target directory's names, confirmed at that look, tell that the name is free.
  if (before) TIMED(kTargetLook, fstatat(dst, name, &st, AT_SYMLINK_NOFOLLOW));
  const int out =
      named ? TIMED(kCreate,
                    openat(dst, name, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0644))
            : TIMED(kCreate, openat(dst, ".", O_RDWR | O_NOCTTY | O_CLOEXEC | O_TMPFILE, 0644));
  if (out < 0) Fail("create");
  TIMED(kOutFstat, fstat(out, &st));
  if (before) {
    TIMED(kDirStat, fstat(src, &st));
    TIMED(kStatfs, fstatfs(dst, &fs));
  }
  TIMED(kCopy, copy_file_range(in, NULL, out, NULL, 4096, 0));
  TIMED(kEndCheck, fstat(in, &st));
  TIMED(kCloseSrc, close(in));
  TIMED(kDirStat, fstat(dst, &st));
  if (!named && TIMED(kLink, (before ? LinkProc : LinkEmptyPath)(out, dst, name)) != 0) {
    Fail("linkat");
  }
  TIMED(kCloseOut, close(out));
  TIMED(kDirStat, fstat(dst, &st));
}

static void TqBefore(int src, int dst, const char* name) {
  TqCopy(src, dst, name, 1, 0);
}
static void TqNow(int src, int dst, const char* name) {
  TqCopy(src, dst, name, 0, 0);
}
static void TqNamed(int src, int dst, const char* name) {
  TqCopy(src, dst, name, 0, 1);
}

// A hidden work name renamed onto the name (no replace): TQ's way where the file system has no
// unnamed files.
static void TqWorkName(int src, int dst, const char* name) {
  static unsigned serial;
  struct stat st;
  char work[64];
  TIMED(kDirStat, fstat(src, &st));
  const int in = TIMED(kOpenSrc, openat(src, name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (in < 0) Fail("open source");
  TIMED(kSrcFstat, fstat(in, &st));
  TIMED(kDirStat, fstat(src, &st));
  TIMED(kDirStat, fstat(dst, &st));
  snprintf(work, sizeof work, ".tq-work-%d-%u", (int)getpid(), ++serial);
  const int out =
      TIMED(kCreate, openat(dst, work, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0644));
  if (out < 0) Fail("create work name");
  TIMED(kOutFstat, fstat(out, &st));
  TIMED(kCopy, copy_file_range(in, NULL, out, NULL, 4096, 0));
  TIMED(kEndCheck, fstat(in, &st));
  TIMED(kCloseSrc, close(in));
  TIMED(kCloseOut, close(out));
  TIMED(kDirStat, fstat(dst, &st));
  if (TIMED(kLink, renameat2(dst, work, dst, name, RENAME_NOREPLACE)) != 0) Fail("renameat2");
  TIMED(kDirStat, fstat(dst, &st));
}

struct Variant {
  const char* name;
  Sequence run;
};
static const struct Variant kVariants[] = {
    {"cp", Cp},
    {"tq before (18)", TqBefore},
    {"tq now (14)", TqNow},
    {"tq now, named at once (torn)", TqNamed},
    {"tq, work name + rename", TqWorkName},
};
enum { kVariantCount = sizeof kVariants / sizeof kVariants[0] };

static int ByValue(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

// Median and quartiles of `n` values (sorted in place), by linear interpolation.
static double Quantile(double* v, int n, double q) {
  qsort(v, (size_t)n, sizeof *v, ByValue);
  const double at = q * (n - 1);
  const int lo = (int)at;
  const int hi = lo + 1 < n ? lo + 1 : lo;
  return v[lo] + (v[hi] - v[lo]) * (at - lo);
}

static void RemoveAll(int parent, const char* name) {
  const int dir = openat(parent, name, O_RDONLY | O_DIRECTORY);
  if (dir < 0) return;
  DIR* d = fdopendir(dir);
  struct dirent* e;
  while ((e = readdir(d)) != NULL) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
      unlinkat(dirfd(d), e->d_name, 0);
    }
  }
  closedir(d);
  unlinkat(parent, name, AT_REMOVEDIR);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s DIR [FILES] [ROUNDS]\n", argv[0]);
    return 2;
  }
  const int files = argc > 2 ? atoi(argv[2]) : 1000;
  const int rounds = argc > 3 ? atoi(argv[3]) : 9;
  if (files < 1 || rounds < 1) return 2;
  const int top = open(argv[1], O_RDONLY | O_DIRECTORY);
  if (top < 0) Fail(argv[1]);
  mkdirat(top, "src", 0755);
  const int src = openat(top, "src", O_RDONLY | O_DIRECTORY);
  if (src < 0) Fail("src");
  char(*names)[16] = malloc(sizeof *names * (size_t)files);
  char data[4096];
  for (int i = 0; i < files; ++i) {
    snprintf(names[i], sizeof names[i], "f%05d.txt", i);
    struct stat st;
    if (fstatat(src, names[i], &st, 0) == 0 && st.st_size == 4096) continue;
    for (size_t b = 0; b < sizeof data; ++b) data[b] = (char)rand();
    const int f = openat(src, names[i], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (f < 0 || write(f, data, sizeof data) != (ssize_t)sizeof data) Fail("make source");
    close(f);
  }

  static double total_ms[kVariantCount][64];
  static double per_call_us[kVariantCount][kKinds][64];
  static int calls_per_file[kVariantCount][kKinds];
  const int kept_rounds = rounds < 64 ? rounds : 64;
  for (int r = -1; r < kept_rounds; ++r) {  // round -1: once each, untimed
    for (int k = 0; k < kVariantCount; ++k) {
      // The first to go changes every round; every other round the order turns around.
      int v = (k + (r < 0 ? 0 : r)) % kVariantCount;
      if (r >= 0 && (r / kVariantCount) % 2) v = kVariantCount - 1 - v;
      RemoveAll(top, "dst");
      if (mkdirat(top, "dst", 0755) != 0) Fail("mkdir dst");
      const int dst = openat(top, "dst", O_RDONLY | O_DIRECTORY);
      sync();
      usleep(300000);
      memset(spent, 0, sizeof spent);
      memset(counted, 0, sizeof counted);
      const int64_t t0 = Now();
      for (int i = 0; i < files; ++i) kVariants[v].run(src, dst, names[i]);
      const int64_t t1 = Now();
      for (int i = 0; i < files; ++i) {
        struct stat st;
        if (fstatat(dst, names[i], &st, 0) != 0 || st.st_size != 4096) {
          fprintf(stderr, "%s: %s not copied\n", kVariants[v].name, names[i]);
          return 1;
        }
      }
      close(dst);
      if (r < 0) continue;
      total_ms[v][r] = (double)(t1 - t0) / 1e6;
      for (int c = 0; c < kKinds; ++c) {
        per_call_us[v][c][r] = counted[c] ? (double)spent[c] / (double)counted[c] / 1e3 : 0;
        calls_per_file[v][c] = (int)(counted[c] / files);
      }
    }
  }
  RemoveAll(top, "dst");

  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  printf("%d files of 4 KiB, %d rounds, load %.2f at the end\n\n", files, kept_rounds, load[0]);
  printf("| sequence | calls/file | whole copy ms: median (IQR) | / cp |\n|---|---|---|---|\n");
  double cp_median = 0;
  for (int v = 0; v < kVariantCount; ++v) {
    int calls = 0;
    for (int c = 0; c < kKinds; ++c) calls += calls_per_file[v][c];
    const double median = Quantile(total_ms[v], kept_rounds, 0.5);
    if (v == 0) cp_median = median;
    printf("| %s | %d | %.1f (%.1f-%.1f) | %.2f |\n", kVariants[v].name, calls, median,
           Quantile(total_ms[v], kept_rounds, 0.25), Quantile(total_ms[v], kept_rounds, 0.75),
           median / cp_median);
  }
  printf("\nmedian microseconds a call (calls a file):\n\n| kind |");
  for (int v = 0; v < kVariantCount; ++v) printf(" %s |", kVariants[v].name);
  printf("\n|---|");
  for (int v = 0; v < kVariantCount; ++v) printf("---|");
  printf("\n");
  for (int c = 0; c < kKinds; ++c) {
    printf("| %s |", kKindNames[c]);
    for (int v = 0; v < kVariantCount; ++v) {
      if (calls_per_file[v][c] == 0) {
        printf(" |");
      } else {
        printf(" %.2f (%d) |", Quantile(per_call_us[v][c], kept_rounds, 0.5), calls_per_file[v][c]);
      }
    }
    printf("\n");
  }
  return 0;
}
