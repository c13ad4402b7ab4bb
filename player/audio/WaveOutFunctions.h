#pragma once
// The wave-out calls the mixer makes, taken from the module's import table
// at attach (tests pass a fake device instead).
#include "rwtplayer/WinTypes.h"

namespace rwtplayer::audio {

struct WaveOutFunctions {
  waveOutOpen_t open = nullptr;
  waveOutPrepareHeader_t prepareHeader = nullptr;  // optional
  waveOutUnprepareHeader_t unprepareHeader = nullptr;  // optional
  waveOutWrite_t write = nullptr;
  waveOutReset_t reset = nullptr;  // optional
  waveOutClose_t close = nullptr;

  bool usable() const { return open && write && close; }
};

}  // namespace rwtplayer::audio
