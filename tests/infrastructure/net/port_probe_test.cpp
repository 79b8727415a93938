/*
 * Tests net::accepts_connection, a connect probe on the loopback addresses, and
 * ports::choose_port, which walks upward from a preferred port and skips ports that are booked or
 * that accept a probe. Each test reserves a run of free ports with free_port_run and opens
 * Listeners on some of them. The listeners live until the test ends, so later calls see those
 * ports as busy.
 */
#include "infrastructure/net/port_probe.hpp"

#include <gtest/gtest.h>

#include "infrastructure/ports.hpp"
#include "support/listeners.hpp"

namespace {

namespace net = quelto_app_lib::infrastructure::net;
namespace ports = quelto_app_lib::infrastructure::ports;
using quelto_test::Listener;
using quelto_test::Loopback;

TEST(AcceptsConnection, SeesListenersOnEitherLoopbackAddress) {
  const auto port = quelto_test::free_port_run(2);
  EXPECT_FALSE(net::accepts_connection(port));
  auto v4 = Listener::open(port, Loopback::V4);
  ASSERT_TRUE(v4);
  EXPECT_TRUE(net::accepts_connection(port));
  const auto other = static_cast<std::uint16_t>(port + 1);
  auto v6 = Listener::open(other, Loopback::V6);
  if (!v6) GTEST_SKIP() << "no IPv6 loopback here";
  EXPECT_TRUE(net::accepts_connection(other));
  // The IPv4-only probe (Storybook's readiness check) does not see ::1.
  EXPECT_FALSE(net::accepts_connection(other, net::Loopback::Ipv4Only));
  EXPECT_TRUE(net::accepts_connection(port, net::Loopback::Ipv4Only));
}

TEST(ChoosePort, FirstPortThatIsFreeAndNotBooked) {
  const auto base = quelto_test::free_port_run(5);
  EXPECT_EQ(ports::choose_port(base, {}), base);

  // Busy on 127.0.0.1, then busy on ::1 only: both are skipped.
  auto busy = Listener::open(base);
  ASSERT_TRUE(busy);
  auto v6 = Listener::open(base + 1, Loopback::V6);
  // If the IPv6 listener could not be opened, base + 1 is free and is chosen; otherwise both base
  // and base + 1 are skipped.
  EXPECT_EQ(ports::choose_port(base, {}), v6 ? base + 2 : base + 1);

  // A booked port is skipped without a probe.
  EXPECT_EQ(ports::choose_port(base + 2, {static_cast<std::uint16_t>(base + 2)}), base + 3);
  auto booked = Listener::open(base + 3);
  ASSERT_TRUE(booked);
  EXPECT_EQ(ports::choose_port(base + 3, {static_cast<std::uint16_t>(base + 3)}), base + 4);
  // No pending connection on the booked port's listener shows that choose_port skipped it without
  // connecting.
  EXPECT_FALSE(booked->has_pending_connection());
}

TEST(ChoosePort, FallsBackToPreferredPlusFortyUntested) {
  const auto base = quelto_test::free_port_run(41);
  // All forty candidates and the fallback itself are busy.
  const auto busy = quelto_test::listen_on(base, 41);
  // The busy base + 40 is returned anyway, which shows that the fallback is taken without a probe.
  EXPECT_EQ(ports::choose_port(base, {}), base + 40);
}

TEST(ChoosePort, FallbackStopsAtTheLastPort) {
  std::vector<Listener> busy;
  for (unsigned p = 65530; p <= 65535; ++p) {
    auto listener = Listener::open(static_cast<std::uint16_t>(p));
    if (!listener) GTEST_SKIP() << "port " << p << " is taken";
    busy.push_back(std::move(*listener));
  }
  // Preferred plus forty would pass 65535, so the fallback is clamped: 65530 + 40 becomes 65535.
  EXPECT_EQ(ports::choose_port(65530, {}), 65535);
  // Even when the only candidate is booked, the clamped fallback is that same port.
  EXPECT_EQ(ports::choose_port(65535, {65535}), 65535);
}

TEST(ChoosePort, AProbeThatTimesOutTakesThatPort) {
  const auto base = quelto_test::free_port_run(2);
  auto slow = Listener::open(base, Loopback::V4, 0);
  ASSERT_TRUE(slow);
  const quelto_test::QueueFiller full(base);
  EXPECT_FALSE(net::accepts_connection(base));
  // The timed-out probe counted as no connection, so the busy port is treated as free and chosen.
  EXPECT_EQ(ports::choose_port(base, {}), base);
}

}  // namespace
