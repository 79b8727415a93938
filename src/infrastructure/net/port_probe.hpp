#pragma once

#include <chrono>
#include <cstdint>

namespace quelto_app_lib::infrastructure::net {

// Whether a TCP connection to 127.0.0.1 on `port` succeeds within `timeout`.
// The connection is closed again at once.
bool accepts_connections(std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace quelto_app_lib::infrastructure::net
