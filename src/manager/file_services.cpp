/*
 * Detects the spooler, then zeroes the list anchors, cursor entry and count together, 0 meaning no
 * entry.
 */
#include "manager/file_services.h"

#include "manager/file_list.h"
#include "spooler/print_spooler.h"

namespace manager {

void InitFileServices() {
  spooler::DetectSpooler(spooler::SpoolerInstalled);
  ListHead = 0;
  ListTail = 0;
  CurrentEntry = 0;
  FileCount = 0;
}

}  // namespace manager
