#include "platform/dos_state.h"

namespace platform {

DosState::DosState(const DosConfig& config_in) : config(config_in) {}
DosState::~DosState() = default;

}  // namespace platform
