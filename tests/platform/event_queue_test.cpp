/*
 * Tests EventQueue. It gathers JSON event texts into array batches bounded by batch_bytes, lets
 * only one batch out at a time, and calls a wake callback to schedule a flush. backlog_bytes
 * bounds the queued bytes only for pushes that may block.
 */
#include "platform/event_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using quelto_app_lib::platform::EventQueue;

TEST(EventQueue, OneBatchInFlightAndBoundedBatches) {
  EventQueue queue(/*batch_bytes=*/12, /*backlog_bytes=*/1000);
  int wakes = 0;
  queue.set_wake([&] { ++wakes; });
  // Each event with its quotes is 6 bytes, so two of them do not share a batch under 12, while
  // bbbb and cc do.
  queue.push("\"aaaa\"", false);
  queue.push("\"bbbb\"", false);
  queue.push("\"cc\"", false);
  EXPECT_EQ(wakes, 1);  // one flush scheduled, not one per event
  EXPECT_EQ(queue.take_batch(), "[\"aaaa\"]");
  EXPECT_EQ(queue.take_batch(), std::nullopt);  // the first is still in flight
  // Finishing a batch while events remain schedules another flush.
  queue.batch_done();
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(queue.take_batch(), "[\"bbbb\",\"cc\"]");
  queue.batch_done();
  EXPECT_EQ(queue.take_batch(), std::nullopt);
  // No wake follows once the queue is empty.
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(queue.backlog(), 0u);
}

TEST(EventQueue, AnOversizedEventStillGoesAlone) {
  EventQueue queue(4, 1000);
  queue.push(std::string(50, 'x'), false);
  // An event larger than the limit still goes out, as 50 bytes plus the two brackets.
  EXPECT_EQ(queue.take_batch()->size(), 52u);
}

TEST(EventQueue, ProducersWaitWhileTheBacklogIsFull) {
  EventQueue queue(1 << 20, /*backlog_bytes=*/100);
  std::atomic<int> pushed{0};
  std::thread producer([&] {
    for (int i = 0; i < 50; ++i) {
      queue.push(std::string(30, 'x'), true);
      ++pushed;
    }
  });
  // The producer stops after the backlog passes its bound until a batch goes.
  while (pushed < 4) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // With a 100-byte bound and 30-byte events, the fourth push raises the backlog from 90 to 120
  // and the fifth waits.
  EXPECT_EQ(pushed, 4);
  EXPECT_LE(queue.backlog(), 130u);
  int taken = 0;
  // The consumer drains batches until the producer has pushed everything and the backlog is empty.
  while (pushed < 50 || queue.backlog() > 0) {
    if (auto batch = queue.take_batch()) {
      ++taken;
      queue.batch_done();
    }
    std::this_thread::yield();
  }
  producer.join();
  EXPECT_GE(taken, 2);
}

TEST(EventQueue, TheMainThreadNeverWaits) {
  EventQueue queue(1 << 20, 10);
  for (int i = 0; i < 100; ++i) queue.push("\"xxxxxxxxxx\"", /*may_block=*/false);
  // Pushes with may_block false ignore the bound: 100 events of 12 bytes give 1200 against a limit
  // of 10.
  EXPECT_EQ(queue.backlog(), 1200u);
}

}  // namespace
