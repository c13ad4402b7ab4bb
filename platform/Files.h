#pragma once
// File handles in the manner of CreateFileA, ReadFile, GetFileSize and
// CloseHandle, over POSIX files. Names are used as given.
#include "rwtplayer/WinTypes.h"

namespace rwt::sys {

inline constexpr rwtplayer::DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr rwtplayer::DWORD CREATE_NEW = 1;
inline constexpr rwtplayer::DWORD CREATE_ALWAYS = 2;
inline constexpr rwtplayer::DWORD OPEN_ALWAYS = 4;
inline constexpr rwtplayer::DWORD TRUNCATE_EXISTING = 5;
inline constexpr rwtplayer::DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

// INVALID_HANDLE_VALUE on failure.
rwtplayer::HANDLE CreateFileA(const char* name, rwtplayer::DWORD access, rwtplayer::DWORD share, void* security,
                              rwtplayer::DWORD disposition, rwtplayer::DWORD flags, rwtplayer::HANDLE templateFile);
int ReadFile(rwtplayer::HANDLE file, void* buffer, rwtplayer::DWORD size, rwtplayer::DWORD* bytesRead,
             void* overlapped);
rwtplayer::DWORD GetFileSize(rwtplayer::HANDLE file, rwtplayer::DWORD* sizeHigh);
int CloseHandle(rwtplayer::HANDLE handle);

}  // namespace rwt::sys
