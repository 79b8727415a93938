#include "infrastructure/net/port_probe.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>

#include "infrastructure/process/fd.hpp"

namespace quelto_app_lib::infrastructure::net {
namespace {

using Clock = std::chrono::steady_clock;

union LoopbackAddress {
  sockaddr base;
  sockaddr_in v4;
  sockaddr_in6 v6;
};

// The value-initialized union leaves unused bytes zero; any family other than AF_INET gets the
// IPv6 loopback.
LoopbackAddress loopback(int family, std::uint16_t port) {
  LoopbackAddress address{};
  if (family == AF_INET) {
    address.v4.sin_family = AF_INET;
    address.v4.sin_port = htons(port);
    address.v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  } else {
    address.v6.sin6_family = AF_INET6;
    address.v6.sin6_port = htons(port);
    address.v6.sin6_addr = in6addr_loopback;
  }
  return address;
}

socklen_t length_of(int family) { return family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6); }

// A connection to a port in the ephemeral range with nothing listening can
// connect to itself (its source port chosen equal to the target): that is
// not a server.
bool is_self_connection(int fd, int family, std::uint16_t port) {
  LoopbackAddress local{};
  socklen_t length = sizeof local;
  // When the local address cannot be read, the connection is not taken for a self-connection.
  if (::getsockname(fd, &local.base, &length) != 0) return false;
  const auto local_port = family == AF_INET ? local.v4.sin_port : local.v6.sin6_port;
  return ntohs(local_port) == port;
}

}  // namespace

bool accepts_connection(std::uint16_t port, Loopback where, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  struct Attempt {
    int family;
    process::Fd fd;
  };
  // A slot holds a descriptor only while its connect is in progress.
  std::array<Attempt, 2> attempts{Attempt{AF_INET, {}}, Attempt{AF_INET6, {}}};
  for (auto& attempt : attempts) {
    if (attempt.family == AF_INET6 && where == Loopback::Ipv4Only) continue;
    process::Fd fd(::socket(attempt.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) continue;
    const auto address = loopback(attempt.family, port);
    if (::connect(fd.get(), &address.base, length_of(attempt.family)) == 0) {
      if (!is_self_connection(fd.get(), attempt.family, port)) return true;
      continue;
    }
    // Any other connect error leaves the slot empty, so that family drops out.
    if (errno == EINPROGRESS) attempt.fd = std::move(fd);
  }
  for (;;) {
    std::array<pollfd, 2> fds{};
    std::array<Attempt*, 2> owners{};
    nfds_t n = 0;
    for (auto& attempt : attempts) {
      if (!attempt.fd.valid()) continue;
      fds[n] = {attempt.fd.get(), POLLOUT, 0};
      owners[n++] = &attempt;
    }
    // No attempt is left: every family failed or was skipped.
    if (n == 0) return false;
    // This is worked out again each round, so a retry after EINTR or a failed attempt never waits
    // past the deadline. For example, with a 200 ms limit and 150 ms spent, poll gets 50.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    const int ready = ::poll(fds.data(), n, static_cast<int>(left.count()));
    // After an interrupted poll, `ready` is negative, so the loop below does nothing and the next
    // round retries with the time left.
    if (ready < 0 && errno != EINTR) return false;
    for (nfds_t k = 0; ready > 0 && k < n; ++k) {
      if (fds[k].revents == 0) continue;
      Attempt& attempt = *owners[k];
      int error = 0;
      socklen_t length = sizeof error;
      // SO_ERROR holds the outcome of the asynchronous connect; zero means it completed.
      const bool connected = ::getsockopt(attempt.fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
                             error == 0 && !is_self_connection(attempt.fd.get(), attempt.family, port);
      if (connected) return true;
      // A failed or self-connected attempt is closed, so it is left out of the next poll set.
      attempt.fd.reset();
    }
  }
}

}  // namespace quelto_app_lib::infrastructure::net
