/*
 * Replaces the player module's clock and wave-out imports with functions that either scale real
 * time or derive time from the sound written, record each open device's format, and let hooks see
 * every open, write and close. One heap-allocated state, created on first use and never freed,
 * holds the locks, time speed, audio clock, hooks, device table and the system functions the
 * replacements forward to. The player calls the replacements through its bound imports, while the
 * capture drives them through the setters and reads the clock back. A device must be opened
 * through waveOutOpen before its writes move the audio clock. ResetInterception returns everything
 * to start-up values.
 */
#include "flashhost/ImportInterception.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "flashhost/ContentManager.h"
#include "platform/Clock.h"
#include "platform/Timers.h"
#include "platform/WaveOut.h"

namespace rwt {

namespace {

// One open device: its handle and a heap copy of the format it was opened with, after rate
// scaling. The copy sits behind a unique_ptr so that currentFormat and pointers handed to hooks
// stay valid when the vector grows and moves its elements.
struct TWaveOutDevice {
  HWAVEOUT handle;
  std::unique_ptr<WAVEFORMATEX> format;
};

struct TInterceptionState {
  std::recursive_mutex waveOutLock;
  std::recursive_mutex audioClockLock;
  std::recursive_mutex timeSpeedLock;

  // TimeSpeed is also read under the wave-out lock (device open), where taking
  // the time-speed lock could invert the lock order; hence atomic.
  std::atomic<double> timeSpeed{1.0};
  // Tick of the last successful device open; timeGetTime and the wall-clock shift add audioClockMs
  // to it.
  double audioStartTick = 0;
  // Total frames written successfully across all devices since start-up or the last clock reset.
  double audioFramesWritten = 0;
  double audioClockMs = 0;
  bool paused = false;
  bool soundOutput = true;

  // An empty function means no hook. The time pair is stored and called under the time-speed lock,
  // the others under the wave-out lock.
  TWaveOutOpenHook openBefore, openAfter;
  TWaveOutWriteHook writeBefore, writeAfter;
  TWaveOutCloseHook closeBefore, closeAfter;
  TTimeQueryHook timeBefore, timeAfter;

  // findDevice and waveOutClose both take the first entry with a matching handle.
  std::vector<TWaveOutDevice> devices;  // TMapWaveOutDevice
  // Points into the copy of the device last opened or written; nullptr after a reset or once that
  // device is closed.
  WAVEFORMATEX* currentFormat = nullptr;

  // Last answers of the local and system wall-clock replacements, in milliseconds counted from day
  // 0 of the month. They are kept apart so that each one stays monotonic on its own.
  std::uint32_t lastLocalTime = 0;
  std::uint32_t lastSystemTime = 0;

  TInterceptedSystemFunctions system{};
};

// Field order matches TInterceptedSystemFunctions; used at creation and by ResetInterception.
TInterceptedSystemFunctions platformFunctions() {
  return {sys::timeGetTime,  sys::GetTickCount, sys::GetLocalTime, sys::GetSystemTime, sys::waveOutOpen,
          sys::waveOutWrite, sys::waveOutClose, sys::waveOutPause, sys::waveOutRestart};
}

// Created on the first call, which C++ runs once even with concurrent callers, and never deleted,
// so it stays usable for the rest of the process.
TInterceptionState& state() {
  static TInterceptionState* instance = [] {
    auto* created = new TInterceptionState;
    created->system = platformFunctions();
    return created;
  }();
  return *instance;
}

// Its only caller holds the wave-out lock.
TWaveOutDevice* findDevice(HWAVEOUT handle) {
  for (TWaveOutDevice& device : state().devices) {
    if (device.handle == handle) return &device;
  }
  return nullptr;
}

constexpr std::uint32_t kMsPerDay = 86400000u;

// Shifts the wall clock back by the lag of the virtual clock behind real
// time, never going back behind the last answer.
void shiftWallClock(rwtplayer::SYSTEMTIME* time, std::uint32_t& lastValue) {
  TInterceptionState& s = state();
  std::lock_guard clockLock(s.audioClockLock);
  // The same start-tick-plus-clock sum that timeGetTime answers in audio-clock mode.
  auto virtualTick = static_cast<std::uint32_t>(static_cast<std::uint64_t>(s.audioStartTick + s.audioClockMs));
  // Two's complement of the 32-bit tick difference: negative when the virtual
  // clock runs ahead of real time, as it does during a fast conversion.
  auto lag = static_cast<std::int32_t>(s.system.GetTickCount() - virtualTick);
  // Example: real tick 10000, start tick 4000 and clock 5000 give a virtual tick of 9000 and a lag
  // of 1000, so 14:00:01.000 on day 3 becomes 14:00:00.000. With a clock of 8000 the lag is -2000
  // and the result is 14:00:03.000.
  std::int64_t ofMonth = static_cast<std::int64_t>(time->wDay) * kMsPerDay + time->wHour * 3600000ll +
                         time->wMinute * 60000ll + time->wSecond * 1000ll + time->wMilliseconds;
  std::int64_t shifted = ofMonth - lag;
  // The month never changes here: a shift before its first day stays on day 1.
  if (shifted < kMsPerDay) shifted = kMsPerDay;
  // Caps the value at the 32-bit range so the cast below cannot wrap.
  if (shifted > 0xFFFFFFFFll) shifted = 0xFFFFFFFFll;
  auto m = static_cast<std::uint32_t>(shifted);
  // An answer below the previous one repeats the previous one, so successive calls never go
  // backwards. lastValue starts at 0 and is cleared by ResetInterception.
  if (m < lastValue) {
    m = lastValue;
  } else {
    lastValue = m;
  }
  // Splits the milliseconds back into fields; month, year and weekday keep the system's values.
  time->wDay = static_cast<rwtplayer::WORD>(m / kMsPerDay);
  std::uint32_t rest = m % kMsPerDay;
  time->wHour = static_cast<rwtplayer::WORD>(rest / 3600000u);
  rest %= 3600000u;
  time->wMinute = static_cast<rwtplayer::WORD>(rest / 60000u);
  rest %= 60000u;
  time->wSecond = static_cast<rwtplayer::WORD>(rest / 1000u);
  time->wMilliseconds = static_cast<rwtplayer::WORD>(rest % 1000u);
}

}  // namespace

// The wave-out replacements call these hooks while holding the same lock, so another thread cannot
// swap a pair in the middle of a call.
void SetWaveOutOpenHooks(TWaveOutOpenHook before, TWaveOutOpenHook after) {
  std::lock_guard lock(state().waveOutLock);
  state().openBefore = std::move(before);
  state().openAfter = std::move(after);
}

void SetWaveOutWriteHooks(TWaveOutWriteHook before, TWaveOutWriteHook after) {
  std::lock_guard lock(state().waveOutLock);
  state().writeBefore = std::move(before);
  state().writeAfter = std::move(after);
}

void SetWaveOutCloseHooks(TWaveOutCloseHook before, TWaveOutCloseHook after) {
  std::lock_guard lock(state().waveOutLock);
  state().closeBefore = std::move(before);
  state().closeAfter = std::move(after);
}

void SetTimeQueryHooks(TTimeQueryHook before, TTimeQueryHook after) {
  // The time hooks run under the time-speed lock; they are stored under it too.
  std::lock_guard lock(state().timeSpeedLock);
  state().timeBefore = std::move(before);
  state().timeAfter = std::move(after);
}

// A speed of zero switches timeGetTime to the audio clock without clearing it; only a negative
// speed also restarts the clock. The clock lock is taken inside the time-speed lock.
void SetTimeSpeed(double speed) {
  TInterceptionState& s = state();
  std::lock_guard lock(s.timeSpeedLock);
  s.timeSpeed = speed;
  if (speed < 0) {
    std::lock_guard clockLock(s.audioClockLock);
    s.audioClockMs = 0;
    s.audioFramesWritten = 0;
  }
}

double GetTimeSpeed() { return state().timeSpeed; }

// A device that fails leaves the flag as earlier devices set it. waveOutOpen reads this flag to
// pause devices opened later.
MMRESULT SetWaveOutPaused(bool paused) {
  TInterceptionState& s = state();
  std::lock_guard lock(s.waveOutLock);
  MMRESULT status = rwtplayer::MMSYSERR_NOERROR;
  for (TWaveOutDevice& device : s.devices) {
    status = paused ? s.system.waveOutPause(device.handle) : s.system.waveOutRestart(device.handle);
    if (status == rwtplayer::MMSYSERR_NOERROR) s.paused = paused;
  }
  return status;
}

bool GetWaveOutPaused() {
  std::lock_guard lock(state().waveOutLock);
  return state().paused;
}

void SetSoundOutput(bool on) {
  std::lock_guard lock(state().waveOutLock);
  state().soundOutput = on;
}

double AudioClockMs() {
  std::lock_guard lock(state().audioClockLock);
  return state().audioClockMs;
}

double AudioStartTick() {
  std::lock_guard lock(state().audioClockLock);
  return state().audioStartTick;
}

int OpenWaveOutDeviceCount() {
  std::lock_guard lock(state().waveOutLock);
  return static_cast<int>(state().devices.size());
}

// Returned by reference: assignments through it change what every replacement calls from then on.
TInterceptedSystemFunctions& InterceptedSystemFunctions() { return state().system; }

// Takes the locks in the order time speed, wave-out, audio clock, which keeps both required
// orders.
void ResetInterception() {
  TInterceptionState& s = state();
  std::lock_guard timeLock(s.timeSpeedLock);
  std::lock_guard waveLock(s.waveOutLock);
  std::lock_guard clockLock(s.audioClockLock);
  s.timeSpeed = 1.0;
  s.audioStartTick = 0;
  s.audioFramesWritten = 0;
  s.audioClockMs = 0;
  s.paused = false;
  s.soundOutput = true;
  s.openBefore = s.openAfter = nullptr;
  s.writeBefore = s.writeAfter = nullptr;
  s.closeBefore = s.closeAfter = nullptr;
  s.timeBefore = s.timeAfter = nullptr;
  s.devices.clear();
  s.currentFormat = nullptr;
  s.lastLocalTime = s.lastSystemTime = 0;
  s.system = platformFunctions();
}

namespace intercepted {

DWORD timeGetTime() {
  TInterceptionState& s = state();
  std::lock_guard lock(s.timeSpeedLock);
  double speed = s.timeSpeed;
  // Example: at speed 2 a real 10000 ms reads as 5000; at speed 0.5 it reads as 20000.
  if (speed > 0) return static_cast<DWORD>(std::trunc(s.system.timeGetTime() / speed));
  std::lock_guard clockLock(s.audioClockLock);
  bool useRealTime = false;
  // The hook gets the shared clock by reference. A change it makes lasts only until the next
  // successful write recomputes the clock from the frame count.
  if (s.timeBefore) s.timeBefore(s.audioClockMs, useRealTime);
  DWORD result = useRealTime ? s.system.timeGetTime()
                             : static_cast<DWORD>(static_cast<std::uint64_t>(s.audioStartTick + s.audioClockMs));
  if (s.timeAfter) s.timeAfter(s.audioClockMs, useRealTime);
  return result;
}

// The shift applies whatever the time speed, but only once sound has moved the audio clock above
// zero; before that the system's answer is returned unchanged.
void GetLocalTime(rwtplayer::SYSTEMTIME* time) {
  state().system.GetLocalTime(time);
  if (time == nullptr || AudioClockMs() <= 0) return;
  shiftWallClock(time, state().lastLocalTime);
}

void GetSystemTime(rwtplayer::SYSTEMTIME* time) {
  state().system.GetSystemTime(time);
  if (time == nullptr || AudioClockMs() <= 0) return;
  shiftWallClock(time, state().lastSystemTime);
}

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, WAVEFORMATEX* format, rwtplayer::DWORD_PTR callback,
                     rwtplayer::DWORD_PTR instance, DWORD flags) {
  TInterceptionState& s = state();
  std::lock_guard lock(s.waveOutLock);
  // A format query opens no device: nothing to record.
  if ((flags & sys::WAVE_FORMAT_QUERY) != 0) {
    return s.system.waveOutOpen(device, deviceId, format, callback, instance, flags);
  }
  // The before hook may still change the format; the rate is scaled after it.
  if (s.openBefore) s.openBefore(device, deviceId, format);
  double speed = s.timeSpeed;
  // The caller's format is changed in place, so the player keeps the scaled rate. At speed 2,
  // 44100 becomes 22050 and 11025 gives 5512.5, which rounds to 5512; at speed 0.5, 44100 becomes
  // 88200.
  if (speed > 0 && format != nullptr) {
    // nearbyint rounds half to even in the default rounding mode.
    format->nSamplesPerSec = static_cast<DWORD>(std::nearbyint(format->nSamplesPerSec / speed));
  }
  MMRESULT status = s.system.waveOutOpen(device, deviceId, format, callback, instance, flags);
  // A failed open records nothing and calls no after hook.
  if (status != rwtplayer::MMSYSERR_NOERROR) return status;
  {
    std::lock_guard clockLock(s.audioClockLock);
    // Every successful open resets the base of virtual time to the current tick; the clock itself
    // is not cleared.
    s.audioStartTick = s.system.GetTickCount();
  }
  // A device opened while the others are paused is paused at once.
  if (s.paused) s.system.waveOutPause(*device);
  // A null format leaves a zeroed copy, for which waveOutWrite computes zero frames and zero
  // duration.
  auto copy = std::make_unique<WAVEFORMATEX>();
  if (format != nullptr) *copy = *format;
  s.currentFormat = copy.get();
  s.devices.push_back({*device, std::move(copy)});
  if (s.openAfter) s.openAfter(device, deviceId, format);
  return rwtplayer::MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size) {
  TInterceptionState& s = state();
  std::lock_guard lock(s.waveOutLock);
  TWaveOutDevice* known = findDevice(device);
  // A device this table does not hold is the system's business alone.
  if (known == nullptr || header == nullptr) return s.system.waveOutWrite(device, header, size);
  s.currentFormat = known->format.get();
  const WAVEFORMATEX& format = *s.currentFormat;
  // Example: 16-bit stereo gives 4 bytes a frame, so a 17640-byte buffer holds 4410 frames, or 100
  // ms at 44100 Hz. Bytes beyond the last whole frame are not counted.
  unsigned frameBytes = (format.wBitsPerSample / 8u) * format.nChannels;
  double frames = frameBytes == 0 ? 0.0 : static_cast<double>(header->dwBufferLength / frameBytes);
  double rate = format.nSamplesPerSec;
  double duration = rate > 0 ? frames * 1000.0 / rate : 0.0;
  if (s.writeBefore) s.writeBefore(device, s.currentFormat, header, size, duration);
  // Muting comes after the before hook, so the hook still sees the samples, and it zeroes the
  // caller's own buffer.
  if (!s.soundOutput && header->lpData != nullptr) std::memset(header->lpData, 0, header->dwBufferLength);
  MMRESULT status = s.system.waveOutWrite(device, header, size);
  if (status == rwtplayer::MMSYSERR_NOERROR) {
    double clock = 0;
    {
      std::lock_guard clockLock(s.audioClockLock);
      s.audioFramesWritten += frames;
      // The frame total of all devices is divided by the rate of the device just written. A rate
      // of zero leaves the clock as it was.
      if (rate > 0) s.audioClockMs = s.audioFramesWritten * 1000.0 / rate;
      clock = s.audioClockMs;
    }
    if (s.writeAfter) s.writeAfter(device, s.currentFormat, header, size, clock);
  }
  return status;
}

MMRESULT waveOutClose(HWAVEOUT device) {
  TInterceptionState& s = state();
  std::lock_guard lock(s.waveOutLock);
  // Runs for any handle, whether recorded or not.
  if (s.closeBefore) s.closeBefore(device);
  MMRESULT status = s.system.waveOutClose(device);
  // A failed close keeps the table entry and skips the after hook.
  if (status != rwtplayer::MMSYSERR_NOERROR) return status;
  for (auto it = s.devices.begin(); it != s.devices.end(); ++it) {
    if (it->handle == device) {
      // Cleared so that currentFormat does not point into the copy that erase frees.
      if (s.currentFormat == it->format.get()) s.currentFormat = nullptr;
      s.devices.erase(it);
      break;
    }
  }
  if (s.closeAfter) s.closeAfter(device);
  return rwtplayer::MMSYSERR_NOERROR;
}

}  // namespace intercepted

// Searches a fixed table linearly; the first exact match wins. On a miss, the loader falls back to
// FindPlatformFunction.
void* FindImportReplacement(const std::string& name) {
  struct Replacement {
    const char* name;
    void* function;
  };
  // GetTickCount and SetTimer are "replaced" by the platform functions
  // themselves: the player's ticks and timers run in real time.
  static const Replacement kReplacements[] = {
      {"timeGetTime", reinterpret_cast<void*>(&intercepted::timeGetTime)},
      {"GetTickCount", reinterpret_cast<void*>(&sys::GetTickCount)},
      {"GetLocalTime", reinterpret_cast<void*>(&intercepted::GetLocalTime)},
      {"GetSystemTime", reinterpret_cast<void*>(&intercepted::GetSystemTime)},
      {"SetTimer", reinterpret_cast<void*>(&sys::SetTimer)},
      {"waveOutOpen", reinterpret_cast<void*>(&intercepted::waveOutOpen)},
      {"waveOutWrite", reinterpret_cast<void*>(&intercepted::waveOutWrite)},
      {"waveOutClose", reinterpret_cast<void*>(&intercepted::waveOutClose)},
      {"CreateURLMoniker", reinterpret_cast<void*>(&TContentManager::CreateURLMonikerReplacement)},
      {"CreateFileA", reinterpret_cast<void*>(&TContentManager::CreateFileReplacement)},
  };
  for (const Replacement& replacement : kReplacements) {
    if (name == replacement.name) return replacement.function;
  }
  return nullptr;
}

}  // namespace rwt
