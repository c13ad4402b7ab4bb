#pragma once
// Replacements for the player module's imports and the control interface of
// virtual time and sound capture.
//
// With TimeSpeed above zero the player sees real time divided by it. At zero
// or below it sees the audio clock: the milliseconds of sound it has written,
// added to the tick of the last device open. The clock therefore stands still
// between sound blocks and jumps by each block's duration when one is written,
// which is what lets the capture advance a movie one block at a time.
//
// All state is process-global (one player module per process). Three
// re-entrant locks guard it: wave-out (devices, flags, hooks and every
// wave-out replacement), audio clock, time speed. Order: time speed before
// audio clock, wave-out before audio clock.
#include <functional>
#include <string>

#include "rwtplayer/WinTypes.h"

namespace rwt {

using rwtplayer::DWORD;
using rwtplayer::HWAVEOUT;
using rwtplayer::MMRESULT;
using rwtplayer::UINT;
using rwtplayer::WAVEFORMATEX;
using rwtplayer::WAVEHDR;

// (the caller's device-handle variable, device identifier, the caller's format)
using TWaveOutOpenHook = std::function<void(HWAVEOUT* device, UINT deviceId, WAVEFORMATEX* format)>;
// (device, current format, header, header size, milliseconds: the block's
// duration for "before", the audio clock after the block for "after")
using TWaveOutWriteHook =
    std::function<void(HWAVEOUT device, const WAVEFORMATEX* format, WAVEHDR* header, UINT size, double ms)>;
using TWaveOutCloseHook = std::function<void(HWAVEOUT device)>;
// (the audio clock in ms, UseRealTime); either may be changed.
using TTimeQueryHook = std::function<void(double& audioClockMs, bool& useRealTime)>;

// Each pair replaces the previous pair; an empty function disables that hook.
void SetWaveOutOpenHooks(TWaveOutOpenHook before, TWaveOutOpenHook after);
void SetWaveOutWriteHooks(TWaveOutWriteHook before, TWaveOutWriteHook after);
void SetWaveOutCloseHooks(TWaveOutCloseHook before, TWaveOutCloseHook after);
void SetTimeQueryHooks(TTimeQueryHook before, TTimeQueryHook after);

// Below zero also resets the audio clock and the count of frames written.
void SetTimeSpeed(double speed);
double GetTimeSpeed();
// Pauses (true) or restarts (false) every open device in table order. Returns
// the status of the last system call, 0 when no device is open (the paused
// flag then stays as it was).
MMRESULT SetWaveOutPaused(bool paused);
bool GetWaveOutPaused();
// Off: every block reaches the device as zeros; the hooks still see the samples.
void SetSoundOutput(bool on);

// Read-outs for the capture and for tests.
double AudioClockMs();
double AudioStartTick();
int OpenWaveOutDeviceCount();

// The replacement of an import name (exact, case-sensitive), or nullptr when
// the name is not intercepted.
void* FindImportReplacement(const std::string& name);

// The system functions the replacements call. Tests substitute them to see
// failures and what reaches the device; ResetInterception restores them.
struct TInterceptedSystemFunctions {
  rwtplayer::timeGetTime_t timeGetTime;
  rwtplayer::GetTickCount_t GetTickCount;
  rwtplayer::GetLocalTime_t GetLocalTime;
  rwtplayer::GetSystemTime_t GetSystemTime;
  rwtplayer::waveOutOpen_t waveOutOpen;
  rwtplayer::waveOutWrite_t waveOutWrite;
  rwtplayer::waveOutClose_t waveOutClose;
  MMRESULT (*waveOutPause)(HWAVEOUT device);
  MMRESULT (*waveOutRestart)(HWAVEOUT device);
};
TInterceptedSystemFunctions& InterceptedSystemFunctions();

// Back to the start-up state: time speed 1, clock and counts 0, no hooks,
// flags reset, empty device table, the platform's system functions. The
// devices themselves are not closed.
void ResetInterception();

// The replacements themselves, as the module calls them.
namespace intercepted {
DWORD timeGetTime();
void GetLocalTime(rwtplayer::SYSTEMTIME* time);
void GetSystemTime(rwtplayer::SYSTEMTIME* time);
MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, WAVEFORMATEX* format, rwtplayer::DWORD_PTR callback,
                     rwtplayer::DWORD_PTR instance, DWORD flags);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutClose(HWAVEOUT device);
}  // namespace intercepted

}  // namespace rwt
