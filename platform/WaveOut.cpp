/*
 * Emulates the wave-out device API over a null sink that plays nothing but hands each buffer back
 * as completed. Every open device is a heap WaveOutDevice whose pointer is the handle. All device
 * and queue state lives in one NullSink singleton and is guarded by its single mutex. Write,
 * restart and reset move queued headers into the sink's completion queue. A worker thread, started
 * on the first completion, marks each header done and calls the device's callback with the mutex
 * released. Close waits for the worker to drain a device's pending completions before
 * unregistering it, and the worker frees a device that was closed from inside its own callback.
 */
#include "platform/WaveOut.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace rwtplayer;

namespace rwtplayer {
// The device behind an HWAVEOUT handle.
struct WaveOutDevice {
  WAVEFORMATEX format{};
  // Null when the device was opened with CALLBACK_NULL; completions then only set WHDR_DONE.
  WaveOutCallback callback = nullptr;
  DWORD_PTR instance = 0;
  bool paused = false;
  // Once paused, the device plays only on restarts: one buffer each.
  bool stepped = false;
  // Headers written but not yet handed to the worker, oldest first.
  std::deque<WAVEHDR*> queued;
  // WOM_DONE callbacks in progress on the worker; close and waveOutQueuedBuffers treat a nonzero
  // count as signalling.
  int callbacksRunning = 0;
  // Set by waveOutClose after the device left devices_, so the worker knows to free it once its
  // callbacks return.
  bool closed = false;
};
}  // namespace rwtplayer

namespace rwt::sys {

namespace {

// One header handed back to its device, waiting for the worker to deliver it.
struct Completion {
  WaveOutDevice* device;
  WAVEHDR* header;
};

// All devices, and the thread that signals finished buffers.
class NullSink {
 public:
  // The worker is woken and exits only once completions_ is empty, so buffers still pending at
  // shutdown are delivered before the join.
  ~NullSink() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable callbackFinished_;
  std::set<WaveOutDevice*> devices_;
  std::deque<Completion> completions_;
  std::thread worker_;
  std::thread::id workerId_;
  bool stopping_ = false;
  WaveOutProbe probe_;
  std::vector<unsigned char> lastBuffer_;

  // Handles are looked up in the set before any use, so a closed or never-opened pointer is
  // rejected without being dereferenced.
  bool valid(HWAVEOUT device) const { return device != nullptr && devices_.count(device) != 0; }

  // Called with mutex_ held: takes the oldest queued buffer of the device and
  // hands it to the worker.
  void completeOldest(WaveOutDevice* device) {
    if (device->queued.empty()) return;
    WAVEHDR* header = device->queued.front();
    device->queued.pop_front();
    completions_.push_back({device, header});
    // The worker is started lazily, on the first completion, and its id is kept so waveOutClose
    // can tell when it is being called from a callback.
    if (!worker_.joinable()) {
      worker_ = std::thread([this] { run(); });
      workerId_ = worker_.get_id();
    }
    wake_.notify_all();
  }

  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !completions_.empty(); });
      // Reached while stopping only when nothing is left, because the wait also returns whenever
      // completions are pending.
      if (completions_.empty()) return;
      Completion done = completions_.front();
      completions_.pop_front();
      // The device is already unregistered, so its header is left untouched; waiters are still
      // woken because the queue changed.
      if (devices_.count(done.device) == 0) {
        callbackFinished_.notify_all();
        continue;
      }
      // Flags are updated before the callback runs, so the callback may write the same header
      // again at once; waveOutWrite refuses headers still marked WHDR_INQUEUE.
      done.header->dwFlags = (done.header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
      WaveOutDevice* device = done.device;
      if (device->callback == nullptr) {
        callbackFinished_.notify_all();
        continue;
      }
      ++device->callbacksRunning;
      // The callback may call back into these functions, which lock the same non-recursive mutex,
      // so it must run unlocked.
      lock.unlock();
      device->callback(device, WOM_DONE, device->instance, reinterpret_cast<DWORD_PTR>(done.header), 0);
      lock.lock();
      --device->callbacksRunning;
      // A device closed from inside its own callback is freed here.
      if (device->closed && device->callbacksRunning == 0) delete device;
      // Wakes close and any other waiter that is watching callbacksRunning and completions_.
      callbackFinished_.notify_all();
    }
  }
};

NullSink& sink() {
  // Created on first use and destroyed at exit, when its destructor joins the worker.
  static NullSink instance;
  return instance;
}

bool acceptable(const WAVEFORMATEX* format) {
  // Example: 16-bit stereo at 44100 Hz passes, while 24-bit samples or three channels fail.
  return format != nullptr && format->wFormatTag == WAVE_FORMAT_PCM &&
         (format->nChannels == 1 || format->nChannels == 2) &&
         (format->wBitsPerSample == 8 || format->wBitsPerSample == 16) && format->nSamplesPerSec > 0;
}

}  // namespace

// The format is checked before the query flag, so a query reports whether the format would be
// accepted without opening anything. The device id is ignored.
MMRESULT waveOutOpen(HWAVEOUT* device, UINT /*deviceId*/, WAVEFORMATEX* format, DWORD_PTR callback,
                     DWORD_PTR instance, DWORD flags) {
  if (!acceptable(format)) return WAVERR_BADFORMAT;
  if ((flags & WAVE_FORMAT_QUERY) != 0) return MMSYSERR_NOERROR;
  if (device == nullptr) return MMSYSERR_INVALPARAM;
  DWORD kind = flags & CALLBACK_TYPEMASK;
  // Only function callbacks and no callback are supported; any other notification kind is refused.
  if (kind != CALLBACK_FUNCTION && kind != CALLBACK_NULL) return MMSYSERR_INVALPARAM;
  auto* opened = new WaveOutDevice;
  opened->format = *format;
  opened->callback = kind == CALLBACK_FUNCTION ? reinterpret_cast<WaveOutCallback>(callback) : nullptr;
  opened->instance = instance;
  {
    std::lock_guard lock(sink().mutex_);
    sink().devices_.insert(opened);
  }
  *device = opened;
  // WOM_OPEN is sent on the caller's thread after the lock is released, unlike WOM_DONE.
  if (opened->callback != nullptr) opened->callback(opened, WOM_OPEN, instance, 0, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
  std::lock_guard lock(sink().mutex_);
  if (!sink().valid(device)) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  // Preparing only sets the flag; no memory is locked or copied.
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
  std::lock_guard lock(sink().mutex_);
  if (!sink().valid(device)) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  // A header still waiting in the device's queue cannot be unprepared; one already handed to the
  // worker has lost WHDR_INQUEUE or is about to.
  if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size) {
  NullSink& s = sink();
  std::lock_guard lock(s.mutex_);
  if (!s.valid(device)) return MMSYSERR_INVALHANDLE;
  if (header == nullptr || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if ((header->dwFlags & WHDR_PREPARED) == 0) return WAVERR_UNPREPARED;
  if ((header->dwFlags & WHDR_INQUEUE) != 0) return WAVERR_STILLPLAYING;
  // WHDR_DONE is cleared so the caller can watch for the next completion of the same header.
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  device->queued.push_back(header);
  ++s.probe_.buffersWritten;
  s.probe_.bytesWritten += header->dwBufferLength;
  // The copy is taken for any device and replaces the previous one; a null data pointer leaves the
  // earlier copy.
  if (header->lpData != nullptr) s.lastBuffer_.assign(header->lpData, header->lpData + header->dwBufferLength);
  // Before the first pause, each write completes the oldest queued buffer, which is this one when
  // the queue was empty. After a pause, stepped stays set, so writes only queue.
  if (!device->paused && !device->stepped) s.completeOldest(device);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutPause(HWAVEOUT device) {
  std::lock_guard lock(sink().mutex_);
  if (!sink().valid(device)) return MMSYSERR_INVALHANDLE;
  device->paused = true;
  // stepped is never cleared again, so from here on only restarts complete buffers.
  device->stepped = true;
  return MMSYSERR_NOERROR;
}

// Only a paused device releases a buffer. Example: paused with 3 queued, one restart completes 1
// and unpauses; a second restart completes nothing until the device is paused again.
MMRESULT waveOutRestart(HWAVEOUT device) {
  std::lock_guard lock(sink().mutex_);
  if (!sink().valid(device)) return MMSYSERR_INVALHANDLE;
  if (device->paused) {
    device->paused = false;
    sink().completeOldest(device);
  }
  return MMSYSERR_NOERROR;
}

// Hands every queued buffer to the worker in order; pause flags are left as they are.
MMRESULT waveOutReset(HWAVEOUT device) {
  std::lock_guard lock(sink().mutex_);
  if (!sink().valid(device)) return MMSYSERR_INVALHANDLE;
  while (!device->queued.empty()) sink().completeOldest(device);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device) {
  NullSink& s = sink();
  WaveOutCallback callback = nullptr;
  DWORD_PTR instance = 0;
  bool freeNow = true;
  {
    std::unique_lock lock(s.mutex_);
    if (!s.valid(device)) return MMSYSERR_INVALHANDLE;
    // Buffers still queued belong to the caller: it must reset first.
    if (!device->queued.empty()) return WAVERR_STILLPLAYING;
    // True while a callback for this device is running or one of its headers waits in
    // completions_.
    auto signalling = [&] {
      return device->callbacksRunning != 0 ||
             std::any_of(s.completions_.begin(), s.completions_.end(),
                         [&](const Completion& c) { return c.device == device; });
    };
    // A caller on another thread waits until every handed-back buffer has been signalled. On the
    // worker that wait could never end, since the worker itself delivers them.
    if (std::this_thread::get_id() != s.workerId_) {
      // Buffers already returned (by a reset or by playing) are signalled to
      // the caller before the device goes away, so its callback never runs on
      // an owner that was freed after a successful close.
      s.callbackFinished_.wait(lock, [&] { return !signalling(); });
    } else if (std::any_of(s.completions_.begin(), s.completions_.end(),
                           [&](const Completion& c) { return c.device == device; })) {
      // Closing from inside a callback: the remaining signals cannot be
      // delivered first, so the caller has to try again.
      return WAVERR_STILLPLAYING;
    }
    // Unregistering under the lock makes every later call with this handle fail as invalid.
    s.devices_.erase(device);
    device->closed = true;
    // When closed from inside its own callback, callbacksRunning is nonzero and the worker deletes
    // the device after that callback returns.
    freeNow = device->callbacksRunning == 0;
    callback = device->callback;
    instance = device->instance;
  }
  // WOM_CLOSE runs outside the lock, using values copied while it was held.
  if (callback != nullptr) callback(device, WOM_CLOSE, instance, 0, 0);
  if (freeNow) delete device;
  return MMSYSERR_NOERROR;
}

int waveOutQueuedBuffers(HWAVEOUT device) {
  NullSink& s = sink();
  std::lock_guard lock(s.mutex_);
  // -1 also while signals are in flight, so a caller never reads a count that is about to change.
  if (!s.valid(device)) return -1;
  bool signalling = device->callbacksRunning != 0 ||
                    std::any_of(s.completions_.begin(), s.completions_.end(),
                                [&](const Completion& c) { return c.device == device; });
  return signalling ? -1 : static_cast<int>(device->queued.size());
}

WaveOutProbe waveOutProbe() {
  std::lock_guard lock(sink().mutex_);
  return sink().probe_;
}

unsigned lastBufferWritten(void* target, unsigned size) {
  std::lock_guard lock(sink().mutex_);
  // Example: size 100 with a 4096-byte last buffer copies 100 bytes; an empty record copies
  // nothing and returns 0.
  unsigned count = std::min<unsigned>(size, static_cast<unsigned>(sink().lastBuffer_.size()));
  if (count != 0) std::memcpy(target, sink().lastBuffer_.data(), count);
  return count;
}

}  // namespace rwt::sys
