// The floor of a directory listing, for bench/compare.py to set F2 beside: reads every name of
// the current directory, keeps the regular files that are not hidden by their d_type (no stat),
// sorts them byte by byte and says how many there are. Nothing a file manager could skip.

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int by_bytes(const void* a, const void* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

int main(void) {
  DIR* dir = opendir(".");
  if (!dir) return 1;
  size_t count = 0, room = 1024;
  char** names = malloc(room * sizeof *names);
  if (!names) return 1;
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    if (entry->d_type != DT_REG || entry->d_name[0] == '.') continue;
    if (count == room) {
      room *= 2;
      char** more = realloc(names, room * sizeof *names);
      if (!more) return 1;
      names = more;
    }
    names[count] = strdup(entry->d_name);
    if (!names[count]) return 1;
    ++count;
  }
  closedir(dir);
  qsort(names, count, sizeof *names, by_bytes);
  printf("%zu files\n", count);
  fflush(stdout);
  return 0;
}
