#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quelto_test {

enum class Loopback { V4, V6 };

// A TCP socket listening on one loopback address; closed when it goes.
class Listener {
 public:
  static std::optional<Listener> open(std::uint16_t port, Loopback address = Loopback::V4,
                                      int backlog = 16);
  Listener(Listener&& other) noexcept;
  Listener& operator=(Listener&&) = delete;
  ~Listener();

  // Whether a connection waits to be accepted.
  bool has_pending_connection() const;
  int fd() const { return m_fd; }

 private:
  explicit Listener(int fd) : m_fd(fd) {}
  int m_fd = -1;
};

// The first of `count` consecutive ports on which nothing listens on either
// loopback address; the search starts at a random port.
std::uint16_t free_port_run(unsigned count);

// Listeners on 127.0.0.1 for every port of [first, first + count).
std::vector<Listener> listen_on(std::uint16_t first, unsigned count);

// Connections that fill a listener's queue, so that the next attempt hangs.
class QueueFiller {
 public:
  explicit QueueFiller(std::uint16_t port);
  ~QueueFiller();

 private:
  std::vector<int> m_clients;
};

}  // namespace quelto_test
