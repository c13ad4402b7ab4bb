/*
 * Wraps GLib's default main context as the program's one loop. Timers and posted work become
 * GSources attached to that context, and each carries a heap payload that is freed either by the
 * source's destroy callback (timers) or right after it runs (posted work). send is built on post:
 * off the main thread it blocks on a condition variable until the main thread has run the work.
 * run and processPendingMessages drive the same context, the first blocking until quit, the second
 * bounded and without blocking.
 */
#include "platform/EventLoop.h"

#include <glib.h>

#include <condition_variable>
#include <mutex>

namespace rwt {

namespace {

struct TimerSlot {
  std::function<bool()> tick;
};

gboolean runTimer(gpointer data) {
  return static_cast<TimerSlot*>(data)->tick() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

void deleteTimer(gpointer data) { delete static_cast<TimerSlot*>(data); }

gboolean runPosted(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  (*work)();
  // No destroy notify is given for posted sources, so the payload is freed here, after running.
  delete work;
  return G_SOURCE_REMOVE;
}

}  // namespace

EventLoop::EventLoop() : mainThread_(std::this_thread::get_id()) {}

EventLoop& EventLoop::main() {
  // The constructor records the calling thread, so whichever thread calls main() first becomes the
  // main thread for isMainThread.
  static EventLoop loop;
  return loop;
}

EventLoop::TimerId EventLoop::addTimer(unsigned intervalMs, std::function<bool()> tick) {
  auto* slot = new TimerSlot{std::move(tick)};
  GSource* source = g_timeout_source_new(intervalMs);
  // The slot is owned by the source: deleteTimer frees it when the source is destroyed, whether
  // tick returned false or removeTimer was called.
  g_source_set_callback(source, runTimer, slot, deleteTimer);
  TimerId id = g_source_attach(source, g_main_context_default());
  // g_source_attach takes the context's own reference, so dropping ours leaves the context as sole
  // owner and g_source_destroy frees the source.
  g_source_unref(source);
  return id;
}

void EventLoop::removeTimer(TimerId id) {
  GSource* source = g_main_context_find_source_by_id(g_main_context_default(), id);
  if (source != nullptr) g_source_destroy(source);
}

void EventLoop::post(std::function<void()> work) {
  auto* heapWork = new std::function<void()>(std::move(work));
  // Always queued (never run inline), like a posted message.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, runPosted, heapWork, nullptr);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void EventLoop::send(const std::function<void()>& work) {
  if (isMainThread()) {
    work();
    return;
  }
  // These live on this thread's stack and the posted lambda captures them by reference; that holds
  // because this thread waits below until finished is set.
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  post([&] {
    work();
    std::lock_guard lock(mutex);
    finished = true;
    done.notify_one();
  });
  std::unique_lock lock(mutex);
  done.wait(lock, [&] { return finished; });
}

void EventLoop::processPendingMessages() {
  if (!isMainThread()) return;
  GMainContext* context = g_main_context_default();
  // Bounded, so a timer that is always due cannot keep the caller here forever.
  for (int i = 0; i < 1000 && g_main_context_iteration(context, FALSE); ++i) {
  }
}

void EventLoop::run() {
  // Cleared so that a quit() from an earlier run does not end this one at once.
  quitRequested_ = false;
  GMainContext* context = g_main_context_default();
  while (!quitRequested_) g_main_context_iteration(context, TRUE);
}

void EventLoop::quit() {
  quitRequested_ = true;
  // Wakes an iteration blocked in run() so it sees the flag without waiting for another event.
  g_main_context_wakeup(g_main_context_default());
}

}  // namespace rwt
