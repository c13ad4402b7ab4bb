/*
 * Checks the shared loop from EventLoop::main(), which every test here uses. Timers fire only
 * while run() is going, and quit() ends it. post() queues work that waits for
 * processPendingMessages(). send() from a worker thread hands work to the main thread: the last
 * test relies on it having run by the time send() returns, and needs the main thread to keep
 * pumping messages meanwhile.
 */
#include "platform/EventLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace rwt {
namespace {

TEST(EventLoop, TimersTickUntilTheyAskToStop) {
  EventLoop& loop = EventLoop::main();
  int ticks = 0;
  loop.addTimer(5, [&] {
    // quit() ends run() after the third tick, and returning false also stops this timer from being
    // rescheduled.
    if (++ticks == 3) loop.quit();
    return ticks < 3;
  });
  loop.run();
  EXPECT_EQ(ticks, 3);
}

TEST(EventLoop, RemovedTimerNeverRuns) {
  EventLoop& loop = EventLoop::main();
  bool ran = false;
  auto id = loop.addTimer(1, [&] { ran = true; return true; });
  loop.removeTimer(id);
  // The sleep is ten times the 1 ms interval, so the timer would be due if removeTimer had not
  // taken it out.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  loop.processPendingMessages();
  EXPECT_FALSE(ran);
}

TEST(EventLoop, PostedWorkRunsWhenPendingMessagesAreProcessed) {
  EventLoop& loop = EventLoop::main();
  int runs = 0;
  loop.post([&] { ++runs; });
  EXPECT_EQ(runs, 0);
  loop.processPendingMessages();
  EXPECT_EQ(runs, 1);
}

TEST(EventLoop, SendFromAnotherThreadRunsOnTheMainThread) {
  EventLoop& loop = EventLoop::main();
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    loop.processPendingMessages();  // does nothing off the main thread
    loop.send([&] { ranOnMain = loop.isMainThread(); });
    done = true;
  });
  while (!done) loop.processPendingMessages();
  worker.join();
  EXPECT_TRUE(ranOnMain);
}

}  // namespace
}  // namespace rwt
