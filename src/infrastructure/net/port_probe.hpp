#pragma once

#include <chrono>
#include <cstdint>

namespace quelto_app_lib::infrastructure::net {

inline constexpr std::chrono::milliseconds kProbeLimit{200};

// Which loopback addresses a probe tries.
enum class Loopback {
  // 127.0.0.1 only.
  Ipv4Only,
  // 127.0.0.1 and ::1 at once: many dev servers bind only to ::1 for "localhost".
  Ipv4AndIpv6,
};

// Whether something on this machine accepts a TCP connection on the port
// within `limit`. The connection is closed at once; any failure is false.
bool accepts_connection(std::uint16_t port, Loopback where = Loopback::Ipv4AndIpv6,
                        std::chrono::milliseconds limit = kProbeLimit);

}  // namespace quelto_app_lib::infrastructure::net
