/*
 * Drives the wave-out functions from a test thread and checks when buffers complete. DoneLog
 * receives every device message through a function callback and lets the test wait for done
 * notices. Buffers prepares three headers against one device, and openWith opens a CD-format
 * device wired to a log. Each test writes, pauses, restarts, resets and closes in a set order. It
 * then compares which headers came back done and in what order, and which calls are refused while
 * buffers stay queued.
 */
#include "platform/WaveOut.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace rwt::sys {
namespace {

using namespace rwtplayer;

// Collects the done-notifications of one device.
struct DoneLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<WAVEHDR*> done;
  std::vector<UINT> messages;

  // Runs on the device's thread. instance is the DoneLog handed to waveOutOpen, and param1 of
  // WOM_DONE is the finished header, so the order in done is the completion order.
  static void callback(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    auto* log = reinterpret_cast<DoneLog*>(instance);
    std::lock_guard lock(log->mutex);
    log->messages.push_back(message);
    if (message == WOM_DONE) log->done.push_back(reinterpret_cast<WAVEHDR*>(param1));
    log->changed.notify_all();
  }
  // Waits until count notifications arrived, then a little longer to see
  // that no more follow.
  std::vector<WAVEHDR*> settle(std::size_t count) {
    // Waits at most 300 ms. When fewer than count arrive, the returned list is just shorter, which
    // is how the tests check that nothing completed.
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return done.size() >= count; });
    // The lock is dropped for the 20 ms sleep so that late callbacks can still log.
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    lock.lock();
    return done;
  }
};

struct Buffers {
  std::vector<char> bytes[3];
  WAVEHDR headers[3]{};
  explicit Buffers(HWAVEOUT device) {
    for (int i = 0; i < 3; ++i) {
      // Each buffer is 4096 bytes filled with its own index. At this format that is about 23 ms of
      // sound (4096 / 176400 bytes per second).
      bytes[i].assign(4096, static_cast<char>(i));
      headers[i].lpData = bytes[i].data();
      headers[i].dwBufferLength = 4096;
      EXPECT_EQ(waveOutPrepareHeader(device, &headers[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
  }
};

// 16-bit stereo PCM at 44100 Hz: block align is 2 × 2 = 4 bytes, and 44100 × 4 = 176400 bytes per
// second.
WAVEFORMATEX cd() { return WAVEFORMATEX{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0}; }

HWAVEOUT openWith(DoneLog& log) {
  WAVEFORMATEX format = cd();
  HWAVEOUT device = nullptr;
  EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&DoneLog::callback),
                        reinterpret_cast<DWORD_PTR>(&log), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  return device;
}

TEST(WaveOut, ARunningDeviceCompletesOneBufferPerWrite) {
  DoneLog log;
  HWAVEOUT device = openWith(log);
  Buffers buffers(device);
  waveOutWrite(device, &buffers.headers[0], sizeof(WAVEHDR));
  waveOutWrite(device, &buffers.headers[1], sizeof(WAVEHDR));
  std::vector<WAVEHDR*> done = log.settle(2);
  EXPECT_EQ(done, (std::vector<WAVEHDR*>{&buffers.headers[0], &buffers.headers[1]}));
  EXPECT_NE(buffers.headers[0].dwFlags & WHDR_DONE, 0u);
  EXPECT_EQ(buffers.headers[0].dwFlags & WHDR_INQUEUE, 0u);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  EXPECT_EQ(log.messages.front(), WOM_OPEN);
  EXPECT_EQ(log.messages.back(), WOM_CLOSE);
}

TEST(WaveOut, OnceHeldEachRestartCompletesAtMostTheOldestBuffer) {
  DoneLog log;
  HWAVEOUT device = openWith(log);
  Buffers buffers(device);
  waveOutPause(device);
  for (WAVEHDR& header : buffers.headers) waveOutWrite(device, &header, sizeof(WAVEHDR));
  // The device is paused before the first write, so nothing completes within the wait and all
  // three headers stay queued.
  EXPECT_TRUE(log.settle(1).empty());
  EXPECT_EQ(waveOutQueuedBuffers(device), 3);
  EXPECT_EQ(buffers.headers[0].dwFlags & WHDR_DONE, 0u);

  waveOutRestart(device);
  // A restart of the held device finishes only the oldest header, header 0, and leaves headers 1
  // and 2 queued.
  EXPECT_EQ(log.settle(1), std::vector<WAVEHDR*>{&buffers.headers[0]});
  EXPECT_EQ(waveOutQueuedBuffers(device), 2);
  // Restarting a running device completes nothing.
  waveOutRestart(device);
  EXPECT_EQ(log.settle(2).size(), 1u);
  // Once held, a device plays on restarts alone: writes only queue.
  waveOutWrite(device, &buffers.headers[0], sizeof(WAVEHDR));
  // Header 0 goes back onto the tail of the queue behind 1 and 2, but without a restart the done
  // count stays at 1.
  EXPECT_EQ(log.settle(2).size(), 1u);
  waveOutPause(device);
  waveOutRestart(device);
  // Pause and then restart completes the next oldest header, header 1, and leaves 2 and the
  // requeued 0.
  EXPECT_EQ(log.settle(2), (std::vector<WAVEHDR*>{&buffers.headers[0], &buffers.headers[1]}));

  // Queued buffers keep the device from closing until a reset completes them.
  EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
  EXPECT_EQ(waveOutUnprepareHeader(device, &buffers.headers[2], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
  waveOutReset(device);
  // Reset completes both remaining headers, which brings the done total to four.
  EXPECT_EQ(log.settle(4).size(), 4u);
  EXPECT_EQ(waveOutUnprepareHeader(device, &buffers.headers[2], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST(WaveOut, CloseRightAfterAResetDeliversEverySignalFirst) {
  // An owner frees itself as soon as close succeeds: no done signal may
  // reach it afterwards.
  for (int round = 0; round < 50; ++round) {
    // The log lives inside the loop body and is destroyed each round, so every WOM_DONE and the
    // WOM_CLOSE must already be logged when close returns. Fifty rounds give a late signal room to
    // show.
    DoneLog log;
    HWAVEOUT device = openWith(log);
    Buffers buffers(device);
    waveOutPause(device);
    for (WAVEHDR& header : buffers.headers) waveOutWrite(device, &header, sizeof(WAVEHDR));
    waveOutReset(device);
    for (WAVEHDR& header : buffers.headers) waveOutUnprepareHeader(device, &header, sizeof(WAVEHDR));
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    std::lock_guard lock(log.mutex);
    ASSERT_EQ(log.done.size(), std::size(buffers.headers));
    ASSERT_EQ(log.messages.back(), WOM_CLOSE);
  }
}

TEST(WaveOut, RefusesWhatTheDeviceCannotTake) {
  WAVEFORMATEX format = cd();
  HWAVEOUT device = nullptr;
  format.wFormatTag = 3;  // floating point
  EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, 0), WAVERR_BADFORMAT);
  format = cd();
  format.nChannels = 6;
  EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, 0), WAVERR_BADFORMAT);
  format = cd();
  EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
  EXPECT_EQ(device, nullptr);  // a query opens nothing

  ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, 0), MMSYSERR_NOERROR);
  std::vector<char> bytes(16);
  WAVEHDR header{};
  header.lpData = bytes.data();
  header.dwBufferLength = 16;
  // A header never passed to waveOutPrepareHeader is refused.
  EXPECT_EQ(waveOutWrite(device, &header, sizeof(WAVEHDR)), WAVERR_UNPREPARED);
  EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
  EXPECT_EQ(waveOutWrite(device, &header, sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveOutPause(device), MMSYSERR_INVALHANDLE);
}

TEST(WaveOut, ACallbackMayWriteTheNextBufferAndCloseTheDevice) {
  // A producer in the manner of a sound mixer: every done buffer is refilled
  // from inside the callback, until ten have been played.
  struct Producer {
    HWAVEOUT device = nullptr;
    std::vector<char> bytes = std::vector<char>(64);
    WAVEHDR header{};
    int played = 0;
    std::mutex mutex;
    std::condition_variable finished;
    bool closed = false;
    // Runs on the device's thread. Messages other than WOM_DONE are ignored, and each done notice
    // counts one play.
    static void callback(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
      auto* self = reinterpret_cast<Producer*>(instance);
      if (message != WOM_DONE) return;
      // Plays 1 to 9 requeue the same prepared header from inside the callback. The tenth
      // unprepares it and closes the device from there as well.
      if (++self->played < 10) {
        waveOutWrite(device, &self->header, sizeof(WAVEHDR));
        return;
      }
      waveOutUnprepareHeader(device, &self->header, sizeof(WAVEHDR));
      EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
      std::lock_guard lock(self->mutex);
      self->closed = true;
      self->finished.notify_all();
    }
  } producer;
  WAVEFORMATEX format = cd();
  ASSERT_EQ(waveOutOpen(&producer.device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&Producer::callback),
                        reinterpret_cast<DWORD_PTR>(&producer), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  producer.header.lpData = producer.bytes.data();
  producer.header.dwBufferLength = 64;
  waveOutPrepareHeader(producer.device, &producer.header, sizeof(WAVEHDR));
  waveOutWrite(producer.device, &producer.header, sizeof(WAVEHDR));
  // played is written on the device thread. Reading it after the wait, under the mutex that closed
  // was set with, orders the read after the last write.
  std::unique_lock lock(producer.mutex);
  EXPECT_TRUE(producer.finished.wait_for(lock, std::chrono::seconds(2), [&] { return producer.closed; }));
  EXPECT_EQ(producer.played, 10);
}

}  // namespace
}  // namespace rwt::sys
