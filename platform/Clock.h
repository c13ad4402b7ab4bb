#pragma once
// The system clocks the player module may import: monotonic milliseconds and
// the wall clock as a SYSTEMTIME record.
#include "rwtplayer/WinTypes.h"

namespace rwt::sys {

// Milliseconds of a monotonic clock, wrapping at 2^32 (timeGetTime, GetTickCount).
rwtplayer::DWORD timeGetTime();
rwtplayer::DWORD GetTickCount();

// Wall clock: local time and UTC, to the millisecond.
void GetLocalTime(rwtplayer::SYSTEMTIME* time);
void GetSystemTime(rwtplayer::SYSTEMTIME* time);

}  // namespace rwt::sys
