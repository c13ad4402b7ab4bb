#include "player/audio/SoundMixer.h"

#include <chrono>

namespace rwtplayer::audio {

SoundMixer::SoundMixer(const WaveOutFunctions& device, std::recursive_timed_mutex& lock, BlockSource source)
    : functions_(device), lock_(lock), source_(std::move(source)) {
  for (auto& buffer : buffers_) {
    buffer.samples.assign(kBlockFrames * 2, 0);
    buffer.header.lpData = reinterpret_cast<char*>(buffer.samples.data());
    buffer.header.dwBufferLength = kBlockBytes;
  }
}

SoundMixer::~SoundMixer() { close(); }

void SoundMixer::deviceCallback(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
  // May run on any thread, possibly inside a wave-out call holding the
  // device's own lock: only queue the header and wake the mixer thread.
  if (message != WOM_DONE || instance == 0) return;
  auto* self = reinterpret_cast<SoundMixer*>(instance);
  {
    std::lock_guard guard(self->doneMutex_);
    self->done_.push_back(reinterpret_cast<WAVEHDR*>(param1));
  }
  self->doneSignal_.notify_one();
}

bool SoundMixer::open() {
  if (device_) return true;
  if (!functions_.usable()) return false;
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = 44100;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = 44100 * 4;
  HWAVEOUT device = nullptr;
  if (functions_.open(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&deviceCallback),
                      reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION) != MMSYSERR_NOERROR ||
      !device)
    return false;
  device_ = device;
  stopping_ = false;
  blocksWritten_ = 0;
  {
    std::lock_guard guard(doneMutex_);
    done_.clear();
  }
  for (auto& buffer : buffers_) {
    buffer.header.dwFlags = 0;
    if (functions_.prepareHeader) functions_.prepareHeader(device_, &buffer.header, sizeof(WAVEHDR));
  }
  // The first block is silence: whatever the opening frame started is heard
  // from the next block on, like every other frame's sound.
  std::fill(buffers_[0].samples.begin(), buffers_[0].samples.end(), 0);
  if (!writeBuffer(buffers_[0])) {
    close();
    return false;
  }
  thread_ = std::thread([this] { run(); });
  return true;
}

void SoundMixer::close() {
  stopping_ = true;
  doneSignal_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (!device_) return;
  if (functions_.reset) functions_.reset(device_);
  for (auto& buffer : buffers_)
    if (functions_.unprepareHeader) functions_.unprepareHeader(device_, &buffer.header, sizeof(WAVEHDR));
  functions_.close(device_);
  device_ = nullptr;
}

SoundMixer::Buffer* SoundMixer::bufferOf(WAVEHDR* header) {
  for (auto& buffer : buffers_)
    if (&buffer.header == header) return &buffer;
  return nullptr;
}

bool SoundMixer::writeBuffer(Buffer& buffer) {
  buffer.header.dwFlags &= ~WHDR_DONE;
  if (functions_.write(device_, &buffer.header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return false;
  ++blocksWritten_;
  return true;
}

void SoundMixer::run() {
  while (true) {
    WAVEHDR* header = nullptr;
    {
      std::unique_lock guard(doneMutex_);
      doneSignal_.wait(guard, [this] { return stopping_ || !done_.empty(); });
      if (stopping_) return;
      header = done_.front();
      done_.pop_front();
    }
    Buffer* buffer = bufferOf(header);
    if (!buffer) continue;  // not one of ours: nothing to refill
    // Mix and write under the player's lock, so the block reflects the state
    // at the moment it is written. Polling lets close() (which may hold the
    // lock) stop this thread; frames hold the lock only briefly.
    while (!lock_.try_lock()) {
      if (stopping_) return;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::lock_guard guard(lock_, std::adopt_lock);
    if (stopping_) return;
    source_(buffer->samples.data(), kBlockFrames);
    writeBuffer(*buffer);
  }
}

}  // namespace rwtplayer::audio
