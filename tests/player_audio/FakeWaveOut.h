/*
 * Stands in for the wave-out API by handing the player a WaveOutFunctions table of static
 * functions, all acting on one process-wide instance under one mutex. write copies and queues each
 * buffer and wakes waitForWrites. The test then calls restart to complete queued buffers one at a
 * time through the callback stored at open, and inspects counters and copies through snapshot.
 * clear resets the recorded state between tests.
 */
#pragma once
// A null wave-out device like the host's: it starts paused, keeps written
// buffers queued, and each restart() completes at most one of them and
// reports it done through the open's callback function.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "player/audio/WaveOutFunctions.h"

namespace rwt::test::audio {

class FakeWaveOut {
 public:
  // A function-local static gives one device for the whole test binary, and its address doubles as
  // the handle.
  static FakeWaveOut& current() {
    static FakeWaveOut device;
    return device;
  }

  // Resets every recorded field, including refuseOpen and the open flag, but leaves the mutex and
  // condition variable alone.
  void clear() {
    std::lock_guard guard(mutex_);
    *this->state() = State{};
  }

  rwtplayer::audio::WaveOutFunctions functions() const {
    rwtplayer::audio::WaveOutFunctions f;
    f.open = &open;
    f.write = &write;
    f.close = &close;
    f.reset = &reset;
    // Both prepare and unprepare map to the same function, which returns success and does nothing
    // else.
    f.prepareHeader = &prepare;
    f.unprepareHeader = &prepare;
    return f;
  }

  // Completes the oldest queued buffer (if any) and reports it done.
  bool restart() {
    // The callback runs after the lock is released, so it may call write again without deadlocking
    // on mutex_.
    rwtplayer::WAVEHDR* header = nullptr;
    rwtplayer::WaveOutCallback callback = nullptr;
    rwtplayer::DWORD_PTR instance = 0;
    {
      std::lock_guard guard(mutex_);
      if (s_.queue.empty()) return false;
      header = s_.queue.front();
      s_.queue.pop_front();
      // WHDR_DONE is set before the callback runs, so the player sees the header as done when
      // notified.
      header->dwFlags |= rwtplayer::WHDR_DONE;
      callback = s_.callback;
      instance = s_.instance;
    }
    callback(handle(), rwtplayer::WOM_DONE, instance, reinterpret_cast<rwtplayer::DWORD_PTR>(header), 0);
    return true;
  }

  // Waits until `count` blocks were written in all; false on time-out.
  bool waitForWrites(std::size_t count, int milliseconds = 2000) {
    // Counts every block ever written, not only queued ones; the predicate runs under the lock, so
    // writes made before the call count at once.
    std::unique_lock guard(mutex_);
    return written_.wait_for(guard, std::chrono::milliseconds(milliseconds),
                             [&] { return s_.blocks.size() >= count; });
  }

  struct State {
    bool refuseOpen = false;
    bool open = false;
    int opens = 0, closes = 0, resets = 0;
    rwtplayer::WAVEFORMATEX format{};
    rwtplayer::DWORD flags = 0;
    rwtplayer::WaveOutCallback callback = nullptr;
    rwtplayer::DWORD_PTR instance = 0;
    std::deque<rwtplayer::WAVEHDR*> queue;
    // A buffer is read as 16-bit values, dwBufferLength / 2 of them, so an odd last byte is
    // dropped.
    std::vector<std::vector<std::int16_t>> blocks;  // copies of every written buffer
    std::vector<std::size_t> lengths;  // byte length of every written buffer
  };

  // A copy of the state, taken under the device's lock.
  State snapshot() {
    std::lock_guard guard(mutex_);
    return s_;
  }
  void setRefuseOpen(bool refuse) {
    std::lock_guard guard(mutex_);
    s_.refuseOpen = refuse;
  }

 private:
  State* state() { return &s_; }
  // The singleton's address, the same value open returns and restart passes to the callback.
  static rwtplayer::HWAVEOUT handle() { return reinterpret_cast<rwtplayer::HWAVEOUT>(&current()); }

  static rwtplayer::MMRESULT open(rwtplayer::HWAVEOUT* device, rwtplayer::UINT, rwtplayer::WAVEFORMATEX* format,
                                  rwtplayer::DWORD_PTR callback, rwtplayer::DWORD_PTR instance,
                                  rwtplayer::DWORD flags) {
    auto& self = current();
    std::lock_guard guard(self.mutex_);
    // A second open while one is open, or any open with refuseOpen set, fails with MMSYSERR_ERROR.
    if (self.s_.refuseOpen || self.s_.open) return rwtplayer::MMSYSERR_ERROR;
    self.s_.open = true;
    ++self.s_.opens;
    self.s_.format = *format;
    self.s_.flags = flags;
    // The callback DWORD_PTR is taken as a function pointer; the flags are stored but not checked.
    self.s_.callback = reinterpret_cast<rwtplayer::WaveOutCallback>(callback);
    self.s_.instance = instance;
    *device = handle();
    return rwtplayer::MMSYSERR_NOERROR;
  }
  static rwtplayer::MMRESULT write(rwtplayer::HWAVEOUT, rwtplayer::WAVEHDR* header, rwtplayer::UINT) {
    auto& self = current();
    {
      std::lock_guard guard(self.mutex_);
      if (!self.s_.open) return rwtplayer::MMSYSERR_INVALHANDLE;
      auto* samples = reinterpret_cast<const std::int16_t*>(header->lpData);
      // The samples are copied at write time, so later reuse of the buffer by the player leaves
      // the record unchanged.
      self.s_.blocks.emplace_back(samples, samples + header->dwBufferLength / 2);
      self.s_.lengths.push_back(header->dwBufferLength);
      self.s_.queue.push_back(header);
    }
    // notify_all after unlocking wakes waitForWrites so that it can recheck the block count.
    self.written_.notify_all();
    return rwtplayer::MMSYSERR_NOERROR;
  }
  static rwtplayer::MMRESULT reset(rwtplayer::HWAVEOUT) {
    auto& self = current();
    std::lock_guard guard(self.mutex_);
    ++self.s_.resets;
    // Queued headers are marked done without calling the callback, and the queue empties.
    for (auto* header : self.s_.queue) header->dwFlags |= rwtplayer::WHDR_DONE;
    self.s_.queue.clear();
    return rwtplayer::MMSYSERR_NOERROR;
  }
  static rwtplayer::MMRESULT close(rwtplayer::HWAVEOUT) {
    auto& self = current();
    std::lock_guard guard(self.mutex_);
    // close leaves any queued headers in place.
    self.s_.open = false;
    ++self.s_.closes;
    return rwtplayer::MMSYSERR_NOERROR;
  }
  static rwtplayer::MMRESULT prepare(rwtplayer::HWAVEOUT, rwtplayer::WAVEHDR*, rwtplayer::UINT) {
    return rwtplayer::MMSYSERR_NOERROR;
  }

  std::mutex mutex_;
  std::condition_variable written_;
  State s_;
};

}  // namespace rwt::test::audio
