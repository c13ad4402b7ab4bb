/*
 * Tests the functions that replace the player module's time and wave-out imports. Before each
 * test, the fixture resets interception and points the shared system-function table at FakeSystem.
 * FakeSystem's static fields script what the underlying clock and audio calls return and record
 * what the device received. Each test sets a time speed, opens devices and writes sample blocks
 * through the intercepted functions. It then checks the virtual clock, the device table, the pause
 * flag and the hooks. A zero or negative speed makes time queries follow the written audio; a
 * positive speed divides real time. The last test checks the name-to-replacement lookup.
 */
#include "flashhost/ImportInterception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "flashhost/ContentManager.h"
#include "platform/Clock.h"
#include "platform/Timers.h"

namespace rwt {
namespace {

using rwtplayer::MMSYSERR_NOERROR;

// A scripted "system" under the replacements.
struct FakeSystem {
  // What the faked timeGetTime returns; SetUp sets it to 10000 so real-time answers are easy to
  // tell apart.
  static inline DWORD realTime = 0;
  // What the faked GetTickCount returns; opening a device stamps this value as the audio clock's
  // start tick, 5000 after SetUp.
  static inline DWORD tick = 0;
  // Results for the faked open, write and pause; a non-zero value lets a test drive the failure
  // paths.
  static inline MMRESULT openStatus = MMSYSERR_NOERROR;
  static inline MMRESULT writeStatus = MMSYSERR_NOERROR;
  static inline MMRESULT pauseStatus = MMSYSERR_NOERROR;
  // Copy of the last buffer handed to the faked write, so a test can tell zeros from
  // passed-through samples.
  static inline std::vector<std::uint8_t> deviceSaw;
  // Counter turned into fake device handles; starting at 1 keeps every handed-out handle non-null
  // and distinct.
  static inline int nextHandle = 1;
  // What both faked local-time and system-time calls copy out.
  static inline rwtplayer::SYSTEMTIME wallClock{};

  static DWORD timeGetTime() { return realTime; }
  static DWORD GetTickCount() { return tick; }
  static void GetLocalTime(rwtplayer::SYSTEMTIME* time) { *time = wallClock; }
  // On a set openStatus it returns early and leaves *device untouched.
  static MMRESULT open(HWAVEOUT* device, UINT, WAVEFORMATEX*, rwtplayer::DWORD_PTR, rwtplayer::DWORD_PTR, DWORD) {
    if (openStatus != MMSYSERR_NOERROR) return openStatus;
    *device = reinterpret_cast<HWAVEOUT>(static_cast<std::uintptr_t>(nextHandle++));
    return MMSYSERR_NOERROR;
  }
  static MMRESULT write(HWAVEOUT, WAVEHDR* header, UINT) {
    // The bytes are recorded before writeStatus is returned, so even a refused write is captured.
    deviceSaw.assign(header->lpData, header->lpData + header->dwBufferLength);
    return writeStatus;
  }
  static MMRESULT close(HWAVEOUT) { return MMSYSERR_NOERROR; }
  // Counts every pause call, refused ones included, so tests can see how many devices were paused.
  static inline int pauses = 0;
  static MMRESULT pause(HWAVEOUT) {
    ++pauses;
    return pauseStatus;
  }
  static MMRESULT restart(HWAVEOUT) { return MMSYSERR_NOERROR; }
};

class ImportInterceptionTest : public ::testing::Test {
 protected:
  // Resetting first means each test starts with no open devices and fresh interception state,
  // whatever the previous test left.
  void SetUp() override {
    ResetInterception();
    FakeSystem::realTime = 10000;
    FakeSystem::tick = 5000;
    FakeSystem::openStatus = FakeSystem::writeStatus = FakeSystem::pauseStatus = MMSYSERR_NOERROR;
    FakeSystem::deviceSaw.clear();
    FakeSystem::pauses = 0;
    // After these assignments every intercepted:: call below reaches FakeSystem instead of the
    // platform.
    TInterceptedSystemFunctions& system = InterceptedSystemFunctions();
    system.timeGetTime = FakeSystem::timeGetTime;
    system.GetTickCount = FakeSystem::GetTickCount;
    system.GetLocalTime = FakeSystem::GetLocalTime;
    // GetSystemTime shares the local-time fake, so both read wallClock.
    system.GetSystemTime = FakeSystem::GetLocalTime;
    system.waveOutOpen = FakeSystem::open;
    system.waveOutWrite = FakeSystem::write;
    system.waveOutClose = FakeSystem::close;
    system.waveOutPause = FakeSystem::pause;
    system.waveOutRestart = FakeSystem::restart;
  }
  void TearDown() override { ResetInterception(); }

  // 44.1 kHz 16-bit stereo: 4 bytes per frame, 44100 × 4 = 176400 bytes per second.
  static WAVEFORMATEX cdFormat() { return WAVEFORMATEX{rwtplayer::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0}; }

  // Goes through the intercepted open so the device is counted and the start tick stamped; the
  // open is expected to succeed.
  HWAVEOUT open(WAVEFORMATEX format = cdFormat()) {
    HWAVEOUT device = nullptr;
    EXPECT_EQ(intercepted::waveOutOpen(&device, rwtplayer::WAVE_MAPPER, &format, 0, 0, rwtplayer::CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    return device;
  }

  // Owns a buffer filled with one byte value and a header pointing into it; the header is valid
  // only while the Block lives.
  struct Block {
    std::vector<char> samples;
    WAVEHDR header{};
    explicit Block(std::size_t bytes, char fill = 7) : samples(bytes, fill) {
      header.lpData = samples.data();
      header.dwBufferLength = static_cast<DWORD>(bytes);
    }
  };
};

TEST_F(ImportInterceptionTest, TimeSpeedScalesRealTimeOrSelectsTheAudioClock) {
  struct Case {
    double speed;
    DWORD expected;
  };
  // Real time 10000 ms; the audio clock is at its start tick 0 plus nothing written.
  for (Case c : {Case{1.0, 10000}, Case{2.0, 5000}, Case{3.0, 3333}, Case{0.0, 0}, Case{-1.0, 0}}) {
    SetTimeSpeed(c.speed);
    EXPECT_EQ(intercepted::timeGetTime(), c.expected) << "speed " << c.speed;
  }
}

TEST_F(ImportInterceptionTest, AFullBlockAdvancesTheVirtualClockByItsDuration) {
  SetTimeSpeed(-1.0);
  HWAVEOUT device = open();  // stamps the start tick: 5000
  double before = -1, after = -1;
  SetWaveOutWriteHooks([&](HWAVEOUT, const WAVEFORMATEX*, WAVEHDR*, UINT, double ms) { before = ms; },
                       [&](HWAVEOUT, const WAVEFORMATEX*, WAVEHDR*, UINT, double ms) { after = ms; });
  // With no block written the answer is just the start tick.
  EXPECT_EQ(intercepted::timeGetTime(), 5000u);
  FakeSystem::realTime = 99999;  // real time passing does not move the virtual clock
  EXPECT_EQ(intercepted::timeGetTime(), 5000u);

  // 4096 bytes / 4 per frame = 1024 frames; 1024 / 44100 s ≈ 23.2199546 ms.
  Block block(4096);  // 1024 frames of 16-bit stereo
  ASSERT_EQ(intercepted::waveOutWrite(device, &block.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  // Both hooks receive the same 23.22 ms for this first block.
  EXPECT_NEAR(before, 1024 * 1000.0 / 44100, 1e-9);
  EXPECT_NEAR(after, 23.2199546, 1e-6);
  EXPECT_NEAR(AudioClockMs(), 23.2199546, 1e-6);
  // Start tick 5000 plus 23.22 ms, truncated to 5023.
  EXPECT_EQ(intercepted::timeGetTime(), 5023u);
  intercepted::waveOutWrite(device, &block.header, sizeof(WAVEHDR));
  // Two blocks are 46.44 ms, so 5046.
  EXPECT_EQ(intercepted::timeGetTime(), 5046u);
}

TEST_F(ImportInterceptionTest, NegativeSpeedResetsTheClockAndZeroKeepsIt) {
  SetTimeSpeed(0.0);
  HWAVEOUT device = open();
  Block block(4096);
  intercepted::waveOutWrite(device, &block.header, sizeof(WAVEHDR));
  // Setting zero again leaves the accumulated 23.22 ms in place.
  SetTimeSpeed(0.0);
  EXPECT_GT(AudioClockMs(), 23.0);
  SetTimeSpeed(-1.0);
  // A negative speed clears the clock back to zero.
  EXPECT_EQ(AudioClockMs(), 0.0);
  // The frame count was reset too: the next block starts from zero again.
  intercepted::waveOutWrite(device, &block.header, sizeof(WAVEHDR));
  EXPECT_NEAR(AudioClockMs(), 23.2199546, 1e-6);
}

TEST_F(ImportInterceptionTest, ASecondOpenStampsTheStartTickAnewWhileTheClockContinues) {
  SetTimeSpeed(-1.0);
  HWAVEOUT first = open();
  Block block(4096);
  intercepted::waveOutWrite(first, &block.header, sizeof(WAVEHDR));
  FakeSystem::tick = 8000;
  open();
  EXPECT_EQ(AudioStartTick(), 8000.0);
  // The 23.22 ms from the first device carries over onto the new start tick: 8000 + 23 = 8023.
  EXPECT_EQ(intercepted::timeGetTime(), 8023u);
}

TEST_F(ImportInterceptionTest, OpeningScalesTheSampleRateByTheTimeSpeedRoundingHalfToEven) {
  struct Case {
    double speed;
    DWORD rate;
    DWORD expected;
  };
  // The rate is divided by the speed with half-to-even rounding: 5 / 2 = 2.5 gives 2, 7 / 2 = 3.5
  // gives 4. Zero and negative speeds leave the rate as it is.
  for (Case c : {Case{1.0, 44100, 44100}, Case{2.0, 44100, 22050}, Case{2.0, 5, 2}, Case{2.0, 7, 4},
                 Case{0.0, 44100, 44100}, Case{-1.0, 44100, 44100}}) {
    SetTimeSpeed(c.speed);
    WAVEFORMATEX format = cdFormat();
    format.nSamplesPerSec = c.rate;
    HWAVEOUT device = nullptr;
    intercepted::waveOutOpen(&device, 0, &format, 0, 0, 0);
    EXPECT_EQ(format.nSamplesPerSec, c.expected) << c.speed << " " << c.rate;
    // Only nSamplesPerSec is rewritten; nAvgBytesPerSec stays at 176400.
    EXPECT_EQ(format.nAvgBytesPerSec, 176400u);
  }
}

TEST_F(ImportInterceptionTest, AFailedOpenOrWriteChangesNothing) {
  SetTimeSpeed(-1.0);
  HWAVEOUT device = open();
  bool afterCalled = false;
  SetWaveOutWriteHooks(nullptr, [&](HWAVEOUT, const WAVEFORMATEX*, WAVEHDR*, UINT, double) { afterCalled = true; });
  FakeSystem::writeStatus = 5;
  Block block(4096);
  EXPECT_EQ(intercepted::waveOutWrite(device, &block.header, sizeof(WAVEHDR)), 5u);
  // A refused write adds no time and skips the after hook, while the status 5 is passed back.
  EXPECT_EQ(AudioClockMs(), 0.0);
  EXPECT_FALSE(afterCalled);

  FakeSystem::openStatus = 2;
  FakeSystem::tick = 7777;
  WAVEFORMATEX format = cdFormat();
  HWAVEOUT other = nullptr;
  EXPECT_EQ(intercepted::waveOutOpen(&other, 0, &format, 0, 0, 0), 2u);
  // The failed open adds no device, so only the first remains, and its start tick 5000 is kept.
  EXPECT_EQ(OpenWaveOutDeviceCount(), 1);
  EXPECT_EQ(AudioStartTick(), 5000.0);
}

TEST_F(ImportInterceptionTest, AMutedDeviceReceivesZerosWhileTheHooksSeeTheSamples) {
  HWAVEOUT device = open();
  std::vector<char> hookSaw;
  SetWaveOutWriteHooks([&](HWAVEOUT, const WAVEFORMATEX*, WAVEHDR* header, UINT, double) {
    hookSaw.assign(header->lpData, header->lpData + header->dwBufferLength);
  }, nullptr);
  // Muting affects only what reaches the device; hooks still get the real samples.
  SetSoundOutput(false);
  Block block(4096, 42);
  intercepted::waveOutWrite(device, &block.header, sizeof(WAVEHDR));
  EXPECT_EQ(hookSaw, std::vector<char>(4096, 42));
  EXPECT_EQ(FakeSystem::deviceSaw, std::vector<std::uint8_t>(4096, 0));

  // With sound back on, the bytes pass through unchanged.
  SetSoundOutput(true);
  Block loud(16, 9);
  intercepted::waveOutWrite(device, &loud.header, sizeof(WAVEHDR));
  EXPECT_EQ(FakeSystem::deviceSaw, std::vector<std::uint8_t>(16, 9));
}

TEST_F(ImportInterceptionTest, PausingFollowsTheDevicesAndTheirStatus) {
  // No device: 0, and the flag stays as it was.
  EXPECT_EQ(SetWaveOutPaused(true), 0u);
  EXPECT_FALSE(GetWaveOutPaused());

  // With two devices both are paused, and the call reports 0 when all succeed.
  open();
  open();
  EXPECT_EQ(SetWaveOutPaused(true), 0u);
  EXPECT_TRUE(GetWaveOutPaused());
  EXPECT_EQ(SetWaveOutPaused(false), 0u);
  EXPECT_FALSE(GetWaveOutPaused());
  // A refused pause is reported and does not set the flag.
  FakeSystem::pauseStatus = 5;
  EXPECT_EQ(SetWaveOutPaused(true), 5u);
  EXPECT_FALSE(GetWaveOutPaused());
}

TEST_F(ImportInterceptionTest, ADeviceOpenedWhilePausedStartsPausedAndCloseLeavesTheTable) {
  HWAVEOUT first = open();
  SetWaveOutPaused(true);
  // Opening while the flag is set pauses the new device too, raising the count to 2.
  EXPECT_EQ(FakeSystem::pauses, 1);
  HWAVEOUT second = open();
  EXPECT_EQ(FakeSystem::pauses, 2);
  int closedBefore = 0, closedAfter = 0;
  // Both hooks run once for each close.
  SetWaveOutCloseHooks([&](HWAVEOUT) { ++closedBefore; }, [&](HWAVEOUT) { ++closedAfter; });
  EXPECT_EQ(intercepted::waveOutClose(second), MMSYSERR_NOERROR);
  EXPECT_EQ(intercepted::waveOutClose(first), MMSYSERR_NOERROR);
  EXPECT_EQ(OpenWaveOutDeviceCount(), 0);
  EXPECT_EQ(closedBefore, 2);
  EXPECT_EQ(closedAfter, 2);
}

TEST_F(ImportInterceptionTest, TheTimeHooksMayAskForRealTime) {
  SetTimeSpeed(-1.0);
  // A before hook that sets useRealTime makes the answer real time, 10000, instead of the audio
  // clock.
  SetTimeQueryHooks([](double&, bool& useRealTime) { useRealTime = true; }, nullptr);
  EXPECT_EQ(intercepted::timeGetTime(), 10000u);
  // A hook may instead set the clock value itself; 250 is returned as is.
  SetTimeQueryHooks([](double& clock, bool&) { clock = 250; }, nullptr);
  EXPECT_EQ(intercepted::timeGetTime(), 250u);
}

TEST_F(ImportInterceptionTest, TheWallClockFollowsTheVirtualClockAndNeverGoesBack) {
  SetTimeSpeed(-1.0);
  HWAVEOUT device = open();  // start tick 5000
  // 409600 bytes = 102400 frames = 2321.995 ms of sound.
  Block block(4096 * 100);   // about 2.3 s of sound
  intercepted::waveOutWrite(device, &block.header, sizeof(WAVEHDR));
  for (rwtplayer::WORD day : {1, 24, 25, 28, 31}) {
    // Each day starts from a clean state: reset, fakes refilled, a device reopened at start tick
    // 5000.
    ResetInterception();
    SetUp();
    SetTimeSpeed(-1.0);
    HWAVEOUT d = open();
    intercepted::waveOutWrite(d, &block.header, sizeof(WAVEHDR));  // virtual 5000 + 2321
    FakeSystem::tick = 5000 + 1000;  // real time lags 1321 ms behind
    // The wall clock reads 10:00:00.000 on the looped day.
    FakeSystem::wallClock = {2026, 12, 3, day, 10, 0, 0, 0};
    rwtplayer::SYSTEMTIME seen{};
    intercepted::GetLocalTime(&seen);
    // Virtual time 7321.995 leads real time 6000 by 1321.995 ms, so the answer is 10:00:01.321 on
    // the same day.
    EXPECT_EQ(seen.wDay, day);
    EXPECT_EQ(seen.wHour, 10);
    EXPECT_EQ(seen.wSecond, 1);
    EXPECT_EQ(seen.wMilliseconds, 321);  // 102 400 frames are 2321.995 ms
    EXPECT_EQ(seen.wYear, 2026);
    EXPECT_EQ(seen.wMonth, 12);
    // Real time jumps forward, so the lag grows: the answer must not go back.
    FakeSystem::tick = 5000 + 5000;
    rwtplayer::SYSTEMTIME later{};
    // Virtual time now trails real time by 2678 ms, yet the answer holds at 10:00:01.321 instead
    // of moving back.
    intercepted::GetLocalTime(&later);
    EXPECT_EQ(later.wDay, day);
    EXPECT_EQ(later.wSecond, 1);
    EXPECT_EQ(later.wMilliseconds, 321);
  }
}

TEST_F(ImportInterceptionTest, TheWallClockIsUnchangedWhileNoSoundWasWritten) {
  FakeSystem::wallClock = {2026, 12, 3, 9, 8, 7, 6, 5};
  rwtplayer::SYSTEMTIME seen{};
  intercepted::GetSystemTime(&seen);
  // No device was opened and nothing written, so the wall clock comes back byte for byte.
  EXPECT_EQ(std::memcmp(&seen, &FakeSystem::wallClock, sizeof seen), 0);
}

TEST(ImportReplacementTable, ReplacesExactNamesOnly) {
  struct Case {
    const char* name;
    void* expected;
  };
  // Lookup is exact and case-sensitive: lowercase timegettime and names without a replacement give
  // null. GetTickCount and SetTimer map to sys:: functions, and the file and moniker names map to
  // the content manager.
  const Case cases[] = {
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
      {"timegettime", nullptr},
      {"KillTimer", nullptr},
      {"waveOutReset", nullptr},
      {"ReadFile", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(FindImportReplacement(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace rwt
