/*
 * Checks how ContextTable hands out ids for sessions, finds them and lets them go, both on one
 * thread and under load. Add returns the id, Find returns shared ownership of the session, and
 * Remove only ends the table's own share. The threaded test combines these with real key exchange
 * and encryption.
 */
#include "outside/nexcrypt/core/context_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <set>
#include <thread>
#include <vector>

namespace nexcrypt {
namespace {

std::shared_ptr<Session> NewSession() { return Session::Create(); }

TEST(ContextTable, IdsCountUpAndAreNeverReused) {
  ContextTable table;
  const auto first = table.Add(NewSession());
  const auto second = table.Add(NewSession());
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_TRUE(table.Remove(first));
  EXPECT_EQ(table.Find(first), nullptr);
  EXPECT_FALSE(table.Remove(first)) << "a second removal finds nothing";
  EXPECT_NE(table.Find(second), nullptr);
  EXPECT_EQ(table.Add(NewSession()), 3u) << "the removed id is not handed out again";
  EXPECT_EQ(table.Find(0), nullptr);
  // A null session gets 0, the value that also means no id, and Find(0) accordingly yields
  // nothing.
  EXPECT_EQ(table.Add(nullptr), 0u);
}

TEST(ContextTable, StopsWhenTheIdRangeIsUsedUp) {
  // The argument is the last id regarded as used, so starting at the maximum minus 1 leaves
  // exactly one id to give.
  ContextTable table(std::numeric_limits<std::uint32_t>::max() - 1);
  EXPECT_EQ(table.Add(NewSession()), std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(table.Add(NewSession()), 0u) << "never wraps round to 0 or to an earlier id";
  EXPECT_EQ(table.Add(NewSession()), 0u);
}

TEST(ContextTable, ARemovedSessionOutlivesTheCallsStillUsingIt) {
  ContextTable table;
  const auto id = table.Add(NewSession());
  auto peer = Session::Create();
  // This shared pointer keeps the session alive after Remove, as it would for a call already under
  // way on another thread.
  auto held = table.Find(id);
  ASSERT_TRUE(held);
  ASSERT_TRUE(held->UsePeerPublicKey(peer->PublicKeyText()));
  ASSERT_TRUE(table.Remove(id));
  SealedText sealed;
  EXPECT_TRUE(held->Encrypt("in flight", sealed));
  EXPECT_EQ(table.Find(id), nullptr);
}

// Several threads at once: each makes its own pair of contexts and talks
// through them, all of them also use one shared pair, and the shared pair's
// contexts are removed while they do.
TEST(ContextTable, ManyThreadsAtOnce) {
  ContextTable table;
  const auto sharedA = table.Add(NewSession());
  const auto sharedB = table.Add(NewSession());
  ASSERT_TRUE(table.Find(sharedA)->UsePeerPublicKey(table.Find(sharedB)->PublicKeyText()));
  ASSERT_TRUE(table.Find(sharedB)->UsePeerPublicKey(table.Find(sharedA)->PublicKeyText()));

  constexpr int kThreads = 8;
  constexpr int kRounds = 40;
  std::atomic<int> failures{0};
  std::atomic<int> sharedUses{0};
  // Sized in advance, and each thread appends only to its own list, so the lists need no lock.
  std::vector<std::vector<std::uint32_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        const auto a = table.Add(NewSession());
        const auto b = table.Add(NewSession());
        ids[t].push_back(a);
        ids[t].push_back(b);
        auto sa = table.Find(a);
        auto sb = table.Find(b);
        const std::string text = "thread " + std::to_string(t) + " round " + std::to_string(round);
        SealedText sealed;
        std::string plain;
        // The steps run left to right and stop at the first failure, so Encrypt runs only after
        // both keys were accepted.
        if (!sa || !sb || !sa->UsePeerPublicKey(sb->PublicKeyText()) || !sb->UsePeerPublicKey(sa->PublicKeyText()) ||
            !sa->Encrypt(text, sealed) || !sb->Decrypt(sealed.payload, sealed.verification, plain) || plain != text) {
          ++failures;
        }
        if (!table.Remove(a) || !table.Remove(b) || table.Find(a) || table.Find(b)) ++failures;

        // The shared pair works until it is gone, and then fails cleanly.
        auto pa = table.Find(sharedA);
        auto pb = table.Find(sharedB);
        // With both pointers held, the pair must keep working even if sharedA is removed before
        // the next line.
        if (pa && pb) {
          if (!pa->Encrypt(text, sealed) || !pb->Decrypt(sealed.payload, sealed.verification, plain) || plain != text) {
            ++failures;
          }
          ++sharedUses;
        }
        if (t == 0 && round == kRounds / 2) table.Remove(sharedA);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  // Thread 0 uses the pair in rounds 0 to 20 before removing sharedA, so a count of zero would
  // mean this path was not tested.
  EXPECT_GT(sharedUses.load(), 0);
  EXPECT_EQ(table.Find(sharedA), nullptr);

  // 8 threads with 40 rounds of two ids give 640, plus the shared two: 642 ids that must all
  // differ.
  std::set<std::uint32_t> unique{sharedA, sharedB};
  for (const auto& list : ids) {
    for (auto id : list) {
      EXPECT_NE(id, 0u);
      EXPECT_TRUE(unique.insert(id).second) << "id " << id << " handed out twice";
    }
  }
}

}  // namespace
}  // namespace nexcrypt
