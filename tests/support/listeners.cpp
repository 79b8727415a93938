#include "support/listeners.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <stdexcept>
#include <utility>

namespace quelto_test {
namespace {

int bound_socket(std::uint16_t port, Loopback address) {
  const int family = address == Loopback::V4 ? AF_INET : AF_INET6;
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int rc;
  if (address == Loopback::V4) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    int one = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    a.sin6_addr = in6addr_loopback;
    rc = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  if (rc != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool is_free(std::uint16_t port) {
  for (auto address : {Loopback::V4, Loopback::V6}) {
    const int fd = bound_socket(port, address);
    // No IPv6 on this machine means nothing can listen there either.
    if (fd < 0 && !(address == Loopback::V6 && errno == EADDRNOTAVAIL)) return false;
    if (fd >= 0) ::close(fd);
  }
  return true;
}

}  // namespace

std::optional<Listener> Listener::open(std::uint16_t port, Loopback address, int backlog) {
  const int fd = bound_socket(port, address);
  if (fd < 0) return std::nullopt;
  if (::listen(fd, backlog) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return Listener(fd);
}

// The moved-from listener is left at -1, so its destructor closes nothing.
Listener::Listener(Listener&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

Listener::~Listener() {
  if (m_fd >= 0) ::close(m_fd);
}

bool Listener::has_pending_connection() const {
  pollfd pfd{m_fd, POLLIN, 0};
  // A zero timeout makes poll return at once; a result of 1 means the listener is readable, which
  // means a connection is queued.
  return ::poll(&pfd, 1, 0) == 1;
}

std::uint16_t free_port_run(unsigned count) {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<unsigned> start(15000, 32000);
  // Up to 200 random starts between 15000 and 32000 are tried; a start counts only if every port
  // of the run is free, e.g. count 3 and start 20000 checks 20000, 20001 and 20002.
  for (int attempt = 0; attempt < 200; ++attempt) {
    const unsigned first = start(random);
    bool free = true;
    for (unsigned k = 0; k < count && free; ++k) free = is_free(static_cast<std::uint16_t>(first + k));
    if (free) return static_cast<std::uint16_t>(first);
  }
  throw std::runtime_error("no run of free ports");
}

std::vector<Listener> listen_on(std::uint16_t first, unsigned count) {
  std::vector<Listener> out;
  for (unsigned k = 0; k < count; ++k) {
    auto listener = Listener::open(static_cast<std::uint16_t>(first + k));
    if (!listener) throw std::runtime_error("cannot listen on a test port");
    out.push_back(std::move(*listener));
  }
  return out;
}

QueueFiller::QueueFiller(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Connect until one attempt stays unanswered: the queue is full then.
  for (int k = 0; k < 64; ++k) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Each descriptor is recorded before connecting, so the destructor closes it whatever connect
    // did.
    m_clients.push_back(fd);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) continue;
    pollfd pfd{fd, POLLOUT, 0};
    // A nonblocking connect that does not finish at once is given 300 ms to become writable; a
    // timeout means the listener did not take this connection, which is treated as a full queue.
    if (::poll(&pfd, 1, 300) == 0) return;
  }
  throw std::runtime_error("the listener's queue does not fill");
}

QueueFiller::~QueueFiller() {
  for (int fd : m_clients) ::close(fd);
}

}  // namespace quelto_test
