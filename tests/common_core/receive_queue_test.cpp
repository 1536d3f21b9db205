/*
 * Tests a byte queue between a sender that delivers pieces of varying size and a reader that takes
 * them in its own portions. Receive fills a lent buffer first and queues what does not fit; the
 * reader finds the count in Delivered and fetches the rest with TakeFront. A lent buffer serves
 * one delivery, so it has to be lent again for the next.
 */
#include "common/core/receive_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace engb::http {
namespace {

// The offset continues the alphabet where an earlier piece stopped: Pattern(10, 1500) starts at
// 1500 % 26 = 18, an 's'. Pieces joined in order thus form one unbroken pattern.
std::string Pattern(std::size_t n, std::size_t offset = 0) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (offset + i) % 26);
  return s;
}

// The string gets its full capacity first because TakeFront writes into it, then is cut to the
// count returned; an empty queue gives an empty string.
std::string Take(ReceiveQueue& queue, std::size_t capacity) {
  std::string out(capacity, '\0');
  out.resize(queue.TakeFront(out.data(), capacity));
  return out;
}

TEST(ReceiveQueue, WithoutALentBufferEverythingIsQueuedAndHandedOutInOrder) {
  ReceiveQueue queue;
  const std::string first = Pattern(1500), second = Pattern(10, 1500);
  EXPECT_EQ(queue.Receive(first.data(), first.size()), first.size());
  EXPECT_EQ(queue.Receive(second.data(), second.size()), second.size());
  EXPECT_EQ(queue.Queued(), 1510u);

  // A partly used piece keeps its remainder at the front.
  EXPECT_EQ(Take(queue, 1024), first.substr(0, 1024));
  // One take stops at the end of a piece: this returns the 476 bytes left of the first and does
  // not fill up from the second.
  EXPECT_EQ(Take(queue, 1024), first.substr(1024));
  EXPECT_EQ(Take(queue, 1024), second);
  EXPECT_TRUE(queue.Empty());
  EXPECT_EQ(Take(queue, 1024), "");
}

TEST(ReceiveQueue, ALentBufferTakesOneDeliveryAndTheRestIsQueued) {
  ReceiveQueue queue;
  char buffer[1024];
  queue.LendBuffer(buffer, sizeof buffer);
  const std::string big = Pattern(3000);
  EXPECT_EQ(queue.Receive(big.data(), big.size()), big.size());
  EXPECT_FALSE(queue.BufferLent());
  EXPECT_EQ(queue.Delivered(), 1024u);
  EXPECT_EQ(std::string(buffer, 1024), big.substr(0, 1024));
  EXPECT_EQ(queue.Queued(), 3000u - 1024u);

  // Later pieces of the same transfer queue behind the rest.
  const std::string more = Pattern(5, 3000);
  queue.Receive(more.data(), more.size());
  std::string rest;
  while (!queue.Empty()) rest += Take(queue, 1024);
  EXPECT_EQ(rest, big.substr(1024) + more);
}

TEST(ReceiveQueue, ASmallDeliveryFitsWhole) {
  ReceiveQueue queue;
  char buffer[1024];
  queue.LendBuffer(buffer, sizeof buffer);
  queue.Receive("hello", 5);
  EXPECT_EQ(queue.Delivered(), 5u);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_TRUE(queue.Empty());
}

TEST(ReceiveQueue, QueuedBytesReachALentBufferBeforeNewOnes) {
  ReceiveQueue queue;
  queue.Receive("older", 5);
  char buffer[4];
  queue.LendBuffer(buffer, sizeof buffer);
  // The five queued bytes go first: four fill the buffer, and the "r" left over stays ahead of the
  // new piece.
  queue.Receive("newer", 5);
  EXPECT_EQ(queue.Delivered(), 4u);
  EXPECT_EQ(std::string(buffer, 4), "olde");
  std::string rest;
  while (!queue.Empty()) rest += Take(queue, 1024);
  EXPECT_EQ(rest, "rnewer");
}

TEST(ReceiveQueue, ReturningAnUnusedBufferDeliversNothing) {
  ReceiveQueue queue;
  char buffer[16];
  queue.LendBuffer(buffer, sizeof buffer);
  queue.ReturnBuffer();
  queue.Receive("abc", 3);
  EXPECT_EQ(queue.Delivered(), 0u);
  EXPECT_EQ(queue.Queued(), 3u);
  queue.Clear();
  EXPECT_TRUE(queue.Empty());
  EXPECT_EQ(queue.Queued(), 0u);
}

// A reader that alternates between draining the queue and lending its
// buffer, against deliveries of many sizes, gets the stream back unchanged.
TEST(ReceiveQueue, ReassemblesTheStreamForAnySplit) {
  const std::size_t pieceSizes[] = {1, 7, 1023, 1024, 1025, 4096, 16384, 3};
  for (std::size_t split : {1u, 2u, 3u}) {
    ReceiveQueue queue;
    std::string sent, got;
    std::size_t offset = 0, round = 0;
    for (std::size_t size : pieceSizes) {
      const std::string piece = Pattern(size, offset);
      offset += size;
      sent += piece;
      char buffer[1024];
      // round advances only when the queue is empty, because && stops early. Receive has to follow
      // the lending at once, as the buffer goes out of scope with the iteration. With split 1, the
      // 1025-byte piece leaves one byte queued, so the next piece takes the other branch.
      if (queue.Empty() && ++round % split == 0) {
        queue.LendBuffer(buffer, sizeof buffer);
        queue.Receive(piece.data(), piece.size());
        got.append(buffer, queue.Delivered());
      } else {
        queue.Receive(piece.data(), piece.size());
        got += Take(queue, 1024);
      }
    }
    while (!queue.Empty()) got += Take(queue, 1024);
    EXPECT_EQ(got, sent) << "split " << split;
  }
}

}  // namespace
}  // namespace engb::http
