#pragma once

#include "platform/state_registry.hpp"

namespace quelto_app_lib {

// Registers the three shared states, each new and empty.
void register_states(platform::StateRegistry& registry);

}  // namespace quelto_app_lib
