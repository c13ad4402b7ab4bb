/*
 * Forwards each system call the player makes to the function stored in the matching slot of one
 * process-wide table. When a slot is empty it answers with a fixed fallback instead: clocks read
 * 0, times read a fixed record, no timer or device is created, and files fail to open.
 */
#include "core/SystemImports.h"

namespace rwtplayer::imports {

Slots& slots() {
  // A function-local static, built on first call; every wrapper reads this one instance at call
  // time, so a slot filled later takes effect on the next call.
  static Slots table;
  return table;
}

DWORD timeGetTime() { return slots().timeGetTime ? slots().timeGetTime() : 0; }
DWORD GetTickCount() { return slots().GetTickCount ? slots().GetTickCount() : 0; }

void GetLocalTime(SYSTEMTIME* time) {
  // The fallback always fills the whole record, so time must point to writable storage even when
  // no slot is set.
  if (slots().GetLocalTime) return slots().GetLocalTime(time);
  *time = SYSTEMTIME{1970, 1, 4, 1, 0, 0, 0, 0};
}

void GetSystemTime(SYSTEMTIME* time) {
  if (slots().GetSystemTime) return slots().GetSystemTime(time);
  *time = SYSTEMTIME{1970, 1, 4, 1, 0, 0, 0, 0};
}

UINT_PTR SetTimer(TimerOwner owner, UINT_PTR id, UINT elapseMs) {
  // The slot's fourth argument is always passed null. A result of 0 means no timer, and callers
  // keep it as their timer id.
  return slots().SetTimer ? slots().SetTimer(owner, id, elapseMs, nullptr) : 0;
}

int KillTimer(TimerOwner owner, UINT_PTR id) { return slots().KillTimer ? slots().KillTimer(owner, id) : 0; }

MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance,
                     DWORD flags) {
  // An empty slot leaves *device untouched, so the result must be checked before the handle is
  // used.
  if (!slots().waveOutOpen) return MMSYSERR_ERROR;
  return slots().waveOutOpen(device, deviceId, format, callback, instance, flags);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
  // Without a slot the prepared flag is still toggled here and cleared by the unprepare fallback,
  // so the two stay paired.
  if (!slots().waveOutPrepareHeader) {
    if (header) header->dwFlags |= WHDR_PREPARED;  // preparing is bookkeeping only
    return MMSYSERR_NOERROR;
  }
  return slots().waveOutPrepareHeader(device, header, size);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
  if (!slots().waveOutUnprepareHeader) {
    if (header) header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
  }
  return slots().waveOutUnprepareHeader(device, header, size);
}

MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size) {
  // Without a slot every handle is treated as invalid.
  return slots().waveOutWrite ? slots().waveOutWrite(device, header, size) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutReset(HWAVEOUT device) { return slots().waveOutReset ? slots().waveOutReset(device) : MMSYSERR_INVALHANDLE; }

MMRESULT waveOutClose(HWAVEOUT device) { return slots().waveOutClose ? slots().waveOutClose(device) : MMSYSERR_INVALHANDLE; }

rwt::com::HRESULT CreateURLMoniker(rwt::com::IMoniker* context, const char* url, rwt::com::IMoniker** moniker) {
  // Cleared first, so the caller sees null on E_NOTIMPL or on a slot that fails without writing
  // it.
  if (moniker) *moniker = nullptr;
  return slots().CreateURLMoniker ? slots().CreateURLMoniker(context, url, moniker) : rwt::com::E_NOTIMPL;
}

HANDLE CreateFileA(const char* name, DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags,
                   HANDLE templateFile) {
  if (!slots().CreateFileA) return INVALID_HANDLE_VALUE;
  return slots().CreateFileA(name, access, share, security, disposition, flags, templateFile);
}

int ReadFile(HANDLE file, void* buffer, DWORD size, DWORD* bytesRead, void* overlapped) {
  // Zeroed first, so a missing or early-failing slot reports no bytes read; a 0 return means
  // failure.
  if (bytesRead) *bytesRead = 0;
  return slots().ReadFile ? slots().ReadFile(file, buffer, size, bytesRead, overlapped) : 0;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
  if (!slots().GetFileSize) {
    if (sizeHigh) *sizeHigh = 0;
    // All ones with a zero high word is the classic failure value of this call.
    return 0xFFFFFFFFu;
  }
  return slots().GetFileSize(file, sizeHigh);
}

int CloseHandle(HANDLE handle) { return slots().CloseHandle ? slots().CloseHandle(handle) : 0; }

}  // namespace rwtplayer::imports
