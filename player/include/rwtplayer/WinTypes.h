#pragma once
// The system facilities the player module reaches only through its import
// table: clocks, timers, the wave-out sound device, file opening and URL
// monikers. Types and semantics follow the classic multimedia and kernel
// interfaces, so the host can intercept them by name.
#include <cstdint>

#include "platform/Com.h"

namespace rwtplayer {

using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using WORD = std::uint16_t;
using MMRESULT = std::uint32_t;
using DWORD_PTR = std::uintptr_t;
using UINT_PTR = std::uintptr_t;
using HANDLE = void*;
using HWAVEOUT = struct WaveOutDevice*;  // opaque device handle

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;

inline constexpr WORD WAVE_FORMAT_PCM = 1;

#pragma pack(push, 2)
// The 18-byte wave format record.
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

// A queued buffer; the device sets WHDR_DONE in dwFlags when it has played it.
struct WAVEHDR {
  char* lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;
  DWORD dwLoops;
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};
inline constexpr DWORD WHDR_DONE = 0x00000001;
inline constexpr DWORD WHDR_PREPARED = 0x00000002;
inline constexpr DWORD WHDR_INQUEUE = 0x00000010;

// waveOutOpen with CALLBACK_FUNCTION: the callback gets WOM_OPEN, WOM_DONE
// (param1 = the WAVEHDR*), WOM_CLOSE. It may run on any thread.
inline constexpr DWORD CALLBACK_FUNCTION = 0x00030000;
inline constexpr UINT WOM_OPEN = 0x3BB;
inline constexpr UINT WOM_CLOSE = 0x3BC;
inline constexpr UINT WOM_DONE = 0x3BD;
using WaveOutCallback = void (*)(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                                 DWORD_PTR param2);

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// Window messages the player takes through its window procedure.
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_PLAYER_HEARTBEAT = 0x0401;  // wParam 1

// A timer asked for with SetTimer: its ticks come back as WM_TIMER with
// wParam = the timer id, lParam = the owner given to SetTimer.
using TimerOwner = void*;

// File access for CreateFileA and friends.
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD OPEN_EXISTING = 3;
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// Signatures of the imported functions, by the names in the import table.
using timeGetTime_t = DWORD (*)();
using GetTickCount_t = DWORD (*)();
using GetLocalTime_t = void (*)(SYSTEMTIME* time);
using GetSystemTime_t = void (*)(SYSTEMTIME* time);
using SetTimer_t = UINT_PTR (*)(TimerOwner owner, UINT_PTR id, UINT elapseMs, void* reserved);
using KillTimer_t = int (*)(TimerOwner owner, UINT_PTR id);
using waveOutOpen_t = MMRESULT (*)(HWAVEOUT* device, UINT deviceId, WAVEFORMATEX* format,
                                   DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
using waveOutPrepareHeader_t = MMRESULT (*)(HWAVEOUT device, WAVEHDR* header, UINT size);
using waveOutUnprepareHeader_t = MMRESULT (*)(HWAVEOUT device, WAVEHDR* header, UINT size);
using waveOutWrite_t = MMRESULT (*)(HWAVEOUT device, WAVEHDR* header, UINT size);
using waveOutReset_t = MMRESULT (*)(HWAVEOUT device);
using waveOutClose_t = MMRESULT (*)(HWAVEOUT device);
using CreateURLMoniker_t = rwt::com::HRESULT (*)(rwt::com::IMoniker* context, const char* url,
                                                 rwt::com::IMoniker** moniker);
using CreateFileA_t = HANDLE (*)(const char* name, DWORD access, DWORD share, void* security,
                                 DWORD disposition, DWORD flags, HANDLE templateFile);
using ReadFile_t = int (*)(HANDLE file, void* buffer, DWORD size, DWORD* bytesRead, void* overlapped);
using GetFileSize_t = DWORD (*)(HANDLE file, DWORD* sizeHigh);
using CloseHandle_t = int (*)(HANDLE handle);

}  // namespace rwtplayer
