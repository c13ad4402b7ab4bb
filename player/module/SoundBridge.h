#pragma once
// Connects the timelines of the stages to the process-wide sound system:
// sound tags of frames entered, sound definitions, clips removed and
// timelines stopped. Movies are numbered for the sound system as they load.
#include "core/Stage.h"

namespace rwtplayer {

// Makes the sound system use the import table's wave-out functions.
void attachSound();
// Closes the sound device (module detach).
void detachSound();

// Held while frames run, so the mixer never mixes from half a frame.
class SoundFrameLock {
 public:
  SoundFrameLock();
  ~SoundFrameLock();
  SoundFrameLock(const SoundFrameLock&) = delete;
  SoundFrameLock& operator=(const SoundFrameLock&) = delete;
};

// The sink a stage reports to; nullptr when the module is built without sound.
SoundSink* soundSink();

}  // namespace rwtplayer
