#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "shell/main_queue.hpp"

using kelvora::shell::MainQueue;

// Several senders post at once; the "main thread" drains whenever woken. Each
// sender's items must arrive in the order it posted them.
TEST(MainQueue, KeepsEachSendersOrder) {
  std::atomic<int> wakes{0};
  MainQueue queue([&] { ++wakes; });
  constexpr int kSenders = 4, kItems = 2000;
  std::map<int, std::vector<int>> seen;  // touched only by the draining thread
  std::atomic<bool> done{false};
  std::thread main_thread([&] {
    while (!done.load()) queue.drain();
    queue.drain();
  });
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kItems; ++i) queue.post([&, s, i] { seen[s].push_back(i); });
    });
  }
  for (auto& t : senders) t.join();
  done = true;
  main_thread.join();
  for (int s = 0; s < kSenders; ++s) {
    ASSERT_EQ(seen[s].size(), static_cast<std::size_t>(kItems));
    for (int i = 0; i < kItems; ++i) ASSERT_EQ(seen[s][i], i) << "sender " << s;
  }
  EXPECT_GE(wakes.load(), 1);
}

TEST(MainQueue, WakesOncePerBatchAndAcceptsPostsWhileDraining) {
  int wakes = 0;
  MainQueue queue([&] { ++wakes; });
  std::vector<int> order;
  queue.post([&] {
    order.push_back(1);
    queue.post([&] { order.push_back(3); });  // posted from inside a drain
  });
  queue.post([&] { order.push_back(2); });
  EXPECT_EQ(wakes, 1);
  queue.drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(wakes, 2);
  queue.drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}
