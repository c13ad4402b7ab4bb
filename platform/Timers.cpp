/*
 * Builds owner-and-id timers on the main EventLoop's timers. A table maps each (owner, id) pair to
 * the loop timer and each owner to its message target. Every tick calls deliver, which looks up
 * the owner's target at that moment, falling back to the fallback target. One mutex guards the
 * table; deliver copies the target and calls it outside the lock, so a target may set or kill
 * timers itself.
 */
#include "platform/Timers.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/EventLoop.h"

namespace rwt::sys {

namespace {

struct TimerTable {
  std::mutex mutex;
  std::map<const void*, MessageTarget> targets;
  MessageTarget fallback;
  std::map<std::pair<const void*, rwtplayer::UINT_PTR>, EventLoop::TimerId> timers;
  // Generated ids are counted up from here, so the first one handed out is 0x7F01.
  rwtplayer::UINT_PTR nextId = 0x7F00;
};

TimerTable& table() {
  static TimerTable instance;
  return instance;
}

void deliver(const void* owner, rwtplayer::UINT_PTR id) {
  MessageTarget target;
  {
    std::lock_guard lock(table().mutex);
    auto found = table().targets.find(owner);
    // Chosen per tick, so a target set after the timer was started still receives it.
    target = found != table().targets.end() ? found->second : table().fallback;
  }
  if (target) target(rwtplayer::WM_TIMER, id, reinterpret_cast<std::intptr_t>(owner));
}

}  // namespace

void setMessageTarget(const void* owner, MessageTarget target) {
  std::lock_guard lock(table().mutex);
  table().targets[owner] = std::move(target);
}

void removeMessageTarget(const void* owner) {
  std::lock_guard lock(table().mutex);
  table().targets.erase(owner);
}

void setFallbackMessageTarget(MessageTarget target) {
  std::lock_guard lock(table().mutex);
  table().fallback = std::move(target);
}

rwtplayer::UINT_PTR SetTimer(rwtplayer::TimerOwner owner, rwtplayer::UINT_PTR id, rwtplayer::UINT elapseMs,
                             void* /*reserved*/) {
  std::lock_guard lock(table().mutex);
  if (id == 0) id = ++table().nextId;
  auto key = std::make_pair(static_cast<const void*>(owner), id);
  auto existing = table().timers.find(key);
  // The old loop timer is removed first so only one timer ticks per owner and id.
  if (existing != table().timers.end()) EventLoop::main().removeTimer(existing->second);
  // Like the system's timers, a zero interval still waits for the loop.
  EventLoop::TimerId timer = EventLoop::main().addTimer(elapseMs == 0 ? 1 : elapseMs, [owner, id] {
    deliver(owner, id);
    // Always true, so the timer keeps ticking until KillTimer or a replacement removes it.
    return true;
  });
  table().timers[key] = timer;
  return id;
}

int KillTimer(rwtplayer::TimerOwner owner, rwtplayer::UINT_PTR id) {
  std::lock_guard lock(table().mutex);
  auto found = table().timers.find(std::make_pair(static_cast<const void*>(owner), id));
  // An unknown owner and id pair returns 0.
  if (found == table().timers.end()) return 0;
  EventLoop::main().removeTimer(found->second);
  table().timers.erase(found);
  return 1;
}

}  // namespace rwt::sys
