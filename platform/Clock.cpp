/*
 * Implements the player's Windows-style clock calls on POSIX clocks. The tick counters read
 * CLOCK_MONOTONIC, so changes to the wall clock do not move them. The SYSTEMTIME calls split a
 * CLOCK_REALTIME reading into calendar fields, either local or UTC.
 */
#include "platform/Clock.h"

#include <sys/time.h>

#include <ctime>

namespace rwt::sys {

namespace {

rwtplayer::DWORD monotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Computed in 64 bits, then cut to 32 bits, so the value wraps every 2^32 ms (about 49.7 days).
  auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<rwtplayer::DWORD>(ms);
}

void fill(rwtplayer::SYSTEMTIME* time, bool local) {
  // A null record is ignored.
  if (time == nullptr) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm parts{};
  if (local) {
    // The reentrant _r forms fill a local tm rather than a shared static one.
    localtime_r(&now.tv_sec, &parts);
  } else {
    gmtime_r(&now.tv_sec, &parts);
  }
  time->wYear = static_cast<rwtplayer::WORD>(parts.tm_year + 1900);
  time->wMonth = static_cast<rwtplayer::WORD>(parts.tm_mon + 1);
  time->wDayOfWeek = static_cast<rwtplayer::WORD>(parts.tm_wday);
  time->wDay = static_cast<rwtplayer::WORD>(parts.tm_mday);
  time->wHour = static_cast<rwtplayer::WORD>(parts.tm_hour);
  time->wMinute = static_cast<rwtplayer::WORD>(parts.tm_min);
  // A leap second (tm_sec 60) is shown as the last second of the minute.
  time->wSecond = static_cast<rwtplayer::WORD>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
  // The milliseconds come from the same reading as the seconds, so the fields stay consistent.
  time->wMilliseconds = static_cast<rwtplayer::WORD>(now.tv_nsec / 1000000);
}

}  // namespace

rwtplayer::DWORD timeGetTime() { return monotonicMilliseconds(); }
rwtplayer::DWORD GetTickCount() { return monotonicMilliseconds(); }
void GetLocalTime(rwtplayer::SYSTEMTIME* time) { fill(time, true); }
void GetSystemTime(rwtplayer::SYSTEMTIME* time) { fill(time, false); }

}  // namespace rwt::sys
