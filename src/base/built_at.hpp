#pragma once

#include <cstdint>

namespace quelto_app_lib {

// When this build's back end was last compiled, in seconds since the epoch
// (SOURCE_DATE_EPOCH when the build sets it). The build generates its source.
std::uint64_t built_at();

}  // namespace quelto_app_lib
