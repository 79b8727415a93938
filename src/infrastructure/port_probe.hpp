#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace quelto_app_lib::infrastructure::ports {

inline constexpr std::chrono::milliseconds kProbeLimit{200};

// Whether something on this machine accepts a TCP connection on the port
// within `limit`, on 127.0.0.1 or on ::1 (many dev servers bind only to ::1
// for "localhost"). The connection is closed at once; any failure is false.
bool accepts_connection(std::uint16_t port, std::chrono::milliseconds limit = kProbeLimit);

// The port for a run: the first of the preferred port and the 39 above it
// that is neither booked nor accepting connections; preferred + 40 (at most
// 65535), untested, when there is none.
std::uint16_t choose_port(std::uint16_t preferred, const std::vector<std::uint16_t>& booked);

}  // namespace quelto_app_lib::infrastructure::ports
