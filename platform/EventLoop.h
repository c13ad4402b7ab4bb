#pragma once
#include <functional>
#include <thread>

namespace rwt {

// The main thread's event loop (GLib's default main context): timers, posted
// and sent messages, and "process pending messages" without blocking.
// Everything of the program runs on the main thread; other threads may only
// post or send work to it.
class EventLoop {
 public:
  using TimerId = unsigned;

  // The loop of the thread that first asked for it (the main thread).
  static EventLoop& main();

  // Calls tick every intervalMs milliseconds until tick returns false or the
  // timer is removed.
  TimerId addTimer(unsigned intervalMs, std::function<bool()> tick);
  void removeTimer(TimerId id);

  // Runs work later on the main thread; callable from any thread.
  void post(std::function<void()> work);
  // Runs work on the main thread and waits for it; runs at once on the main thread.
  void send(const std::function<void()>& work);

  // Runs everything that is ready now, without blocking. Does nothing when
  // called on another thread than the main one.
  void processPendingMessages();

  // Runs until quit() is called.
  void run();
  void quit();

  bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }

 private:
  EventLoop();
  std::thread::id mainThread_;
  bool quitRequested_ = false;
};

}  // namespace rwt
