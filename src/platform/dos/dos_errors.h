#pragma once
// The one translation of host errors into DOS error codes.

#include <cstdint>

namespace platform::dos {

// The DOS error code for the host's errno `error` (0 gives 0). A call whose DOS meaning
// depends on the service (56h: an existing target is 05h, 5Bh: 50h) decides before asking.
uint16_t DosErrorFromErrno(int error);

}  // namespace platform::dos
