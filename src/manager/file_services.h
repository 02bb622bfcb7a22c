#pragma once

namespace manager {

// Start-up of the file services: detects the spooler once for the run and empties the
// FileList anchors.
void InitFileServices();

}  // namespace manager
