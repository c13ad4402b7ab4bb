#pragma once
// The module's import slots: the only way the player reaches clocks, timers,
// the wave-out device, files and URL monikers. The loader fills the slots
// through the exported ImportTable; a slot left empty answers with a safe
// default (clock 0, no timer, no device, no file), never a crash.
#include "rwtplayer/WinTypes.h"

namespace rwtplayer::imports {

// The slots, by the names of the import table.
struct Slots {
  timeGetTime_t timeGetTime = nullptr;
  GetTickCount_t GetTickCount = nullptr;
  GetLocalTime_t GetLocalTime = nullptr;
  GetSystemTime_t GetSystemTime = nullptr;
  SetTimer_t SetTimer = nullptr;
  KillTimer_t KillTimer = nullptr;
  waveOutOpen_t waveOutOpen = nullptr;
  waveOutPrepareHeader_t waveOutPrepareHeader = nullptr;
  waveOutUnprepareHeader_t waveOutUnprepareHeader = nullptr;
  waveOutWrite_t waveOutWrite = nullptr;
  waveOutReset_t waveOutReset = nullptr;
  waveOutClose_t waveOutClose = nullptr;
  CreateURLMoniker_t CreateURLMoniker = nullptr;
  CreateFileA_t CreateFileA = nullptr;
  ReadFile_t ReadFile = nullptr;
  GetFileSize_t GetFileSize = nullptr;
  CloseHandle_t CloseHandle = nullptr;
};

Slots& slots();

// Calls with safe defaults for empty slots.
DWORD timeGetTime();
DWORD GetTickCount();
void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);
UINT_PTR SetTimer(TimerOwner owner, UINT_PTR id, UINT elapseMs);
int KillTimer(TimerOwner owner, UINT_PTR id);
MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutReset(HWAVEOUT device);
MMRESULT waveOutClose(HWAVEOUT device);
rwt::com::HRESULT CreateURLMoniker(rwt::com::IMoniker* context, const char* url, rwt::com::IMoniker** moniker);
HANDLE CreateFileA(const char* name, DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags,
                   HANDLE templateFile);
int ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* bytesRead, void* overlapped);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
int CloseHandle(HANDLE handle);

}  // namespace rwtplayer::imports
