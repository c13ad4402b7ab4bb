#pragma once
#include <functional>

#include "platform/EventLoop.h"

namespace rwt {

// A window timer on the main event loop. Each tick disables the timer before
// its handler runs, so a handler never re-enters itself; the handler enables
// it again when it wants the next tick.
class Timer {
 public:
  Timer(unsigned intervalMs, std::function<void()> handler)
      : intervalMs_(intervalMs), handler_(std::move(handler)) {}
  ~Timer() { Disable(); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  bool Enabled() const { return id_ != 0; }
  void Enable() {
    if (id_ != 0) return;
    id_ = EventLoop::main().addTimer(intervalMs_, [this] {
      id_ = 0;
      handler_();
      return false;
    });
  }
  void Disable() {
    if (id_ == 0) return;
    EventLoop::main().removeTimer(id_);
    id_ = 0;
  }
  void SetInterval(unsigned intervalMs) { intervalMs_ = intervalMs; }

 private:
  unsigned intervalMs_;
  std::function<void()> handler_;
  EventLoop::TimerId id_ = 0;
};

}  // namespace rwt
