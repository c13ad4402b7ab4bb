#pragma once
// Drives the wave-out device: one block of 1024 frames (4096 bytes, 44.1 kHz
// 16-bit stereo) is written for each block the device reports done, mixed on
// the mixer's own thread. The device is opened with a first block of silence.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "player/audio/WaveOutFunctions.h"

namespace rwtplayer::audio {

class SoundMixer {
 public:
  static constexpr std::size_t kBlockFrames = 1024;
  static constexpr std::size_t kBlockBytes = kBlockFrames * 4;

  // Fills one block (kBlockFrames interleaved stereo frames); called on the
  // mixer thread with `lock` held.
  using BlockSource = std::function<void(std::int16_t* block, std::size_t frames)>;

  SoundMixer(const WaveOutFunctions& device, std::recursive_timed_mutex& lock, BlockSource source);
  ~SoundMixer();
  SoundMixer(const SoundMixer&) = delete;
  SoundMixer& operator=(const SoundMixer&) = delete;

  // Opens the device, queues the first block (silence) and starts the thread.
  // False when the device refused to open or to take the first block.
  bool open();
  // Stops the thread, resets and closes the device. Safe to call with `lock` held.
  void close();
  bool isOpen() const { return device_ != nullptr; }

  // Blocks written since the device was opened, the first included.
  std::uint64_t blocksWritten() const { return blocksWritten_.load(); }

 private:
  struct Buffer {
    WAVEHDR header{};
    std::vector<std::int16_t> samples;
  };

  static void deviceCallback(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
  void run();
  bool writeBuffer(Buffer& buffer);
  Buffer* bufferOf(WAVEHDR* header);

  WaveOutFunctions functions_;
  std::recursive_timed_mutex& lock_;
  BlockSource source_;
  HWAVEOUT device_ = nullptr;
  Buffer buffers_[2];

  std::mutex doneMutex_;
  std::condition_variable doneSignal_;
  std::deque<WAVEHDR*> done_;  // headers the device has given back, oldest first
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> blocksWritten_{0};
  std::thread thread_;
};

}  // namespace rwtplayer::audio
