#pragma once
// The wave-out sound device with the classic multimedia semantics: open with a
// format and a done-callback, prepared headers queued by write and marked
// done when played, pause, restart, reset and close.
//
// The only device is a null sink without a clock of its own. A device opened
// unpaused completes one queued buffer (the oldest) per write until it is
// first paused; from then on only restarts play: each restart of a paused
// device completes at most one queued buffer (the oldest), and writes just
// queue. Every release of a held device therefore yields exactly one buffer. Completion sets WHDR_DONE and calls the callback
// with WOM_DONE on the sink's own thread, never inside the caller's call, so a
// callback may write the next buffer at once. Conversions therefore run as
// fast as rendering allows, one buffer per release of the device.
#include "rwtplayer/WinTypes.h"

namespace rwt::sys {

inline constexpr rwtplayer::MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr rwtplayer::MMRESULT WAVERR_STILLPLAYING = 33;
inline constexpr rwtplayer::MMRESULT WAVERR_UNPREPARED = 34;
inline constexpr rwtplayer::DWORD WAVE_FORMAT_QUERY = 0x0001;
inline constexpr rwtplayer::DWORD CALLBACK_TYPEMASK = 0x00070000;
inline constexpr rwtplayer::DWORD CALLBACK_NULL = 0x00000000;

using rwtplayer::HWAVEOUT;
using rwtplayer::MMRESULT;
using rwtplayer::UINT;
using rwtplayer::WAVEFORMATEX;
using rwtplayer::WAVEHDR;

// Accepts PCM with 1 or 2 channels of 8 or 16 bits at any positive rate.
MMRESULT waveOutOpen(HWAVEOUT* device, UINT deviceId, WAVEFORMATEX* format, rwtplayer::DWORD_PTR callback,
                     rwtplayer::DWORD_PTR instance, rwtplayer::DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size);
MMRESULT waveOutPause(HWAVEOUT device);
MMRESULT waveOutRestart(HWAVEOUT device);
// Completes every queued buffer; the device keeps its paused state.
MMRESULT waveOutReset(HWAVEOUT device);
// Fails with WAVERR_STILLPLAYING while buffers are queued.
MMRESULT waveOutClose(HWAVEOUT device);

// The samples the sink received last (a copy of the last buffer written),
// for tests that check what reached the device.
struct WaveOutProbe {
  unsigned long long buffersWritten = 0;
  unsigned long long bytesWritten = 0;
};
WaveOutProbe waveOutProbe();
// Copies up to size bytes of the last buffer written to any device.
unsigned lastBufferWritten(void* target, unsigned size);

}  // namespace rwt::sys
