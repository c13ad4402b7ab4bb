#pragma once
// The player's sound: event sounds started by frames and buttons, stream
// sounds kept in step with their timelines, all mixed into one process-wide
// wave-out device.
//
// Threading: frames run on the host's thread and call the tag entry points;
// the mixer thread mixes each block from the state at the moment it writes
// it. Both hold mutex() while they touch sound state; the engine may hold it
// across a whole frame run (it is recursive) so a block never sees half a frame.
// A sound started while a frame runs is heard from the next block written.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/audio/WaveOutFunctions.h"

namespace rwtplayer::audio {

// Identity of a loaded movie, chosen by the engine (a level number or a counter).
using MovieId = std::uint32_t;
// Identity of a timeline (main timeline or clip instance), chosen by the
// engine; a pointer value is fine. Stream sounds belong to timelines.
using TimelineId = std::uintptr_t;

// Resolves an exported class name of a movie to the character id of a sound;
// returns -1 when the movie exports no such name. Used for StartSound2.
using ExportResolver = std::function<int(MovieId movie, const std::string& className)>;

// Button state transitions that can carry a sound, in tag order.
enum class ButtonTransition : int { OverUpToIdle = 0, IdleToOverUp = 1, OverUpToOverDown = 2, OverDownToOverUp = 3 };

class SoundMixer;

class SoundSystem {
 public:
  SoundSystem();
  ~SoundSystem();
  SoundSystem(const SoundSystem&) = delete;
  SoundSystem& operator=(const SoundSystem&) = delete;

  // The one instance of the module, shared by every player object.
  static SoundSystem& instance();

  // The wave-out functions from the module's import table, set once at attach.
  void setWaveOut(const WaveOutFunctions& functions);
  void setExportResolver(ExportResolver resolver);

  // Held by the mixer thread while it mixes and writes a block; recursive.
  std::recursive_timed_mutex& mutex() { return mutex_; }

  // A movie starts or stops being loaded. Unloading stops its sounds and
  // forgets its sound definitions; when no movie is left the device closes.
  // frameRate (frames per second) paces stream sounds of the movie.
  void movieLoaded(MovieId movie, double frameRate);
  void movieUnloaded(MovieId movie);

  // A definition tag (DefineSound, DefineButtonSound) as the movie is read.
  // Returns false when the body is malformed (the tag is then ignored).
  bool defineTag(MovieId movie, int tagCode, const std::uint8_t* body, std::size_t size);

  // A control tag run as part of a frame: StartSound, StartSound2,
  // SoundStreamHead, SoundStreamHead2, SoundStreamBlock. frame is the
  // zero-based frame of the timeline being run; stream sounds use it to tell
  // a timeline moving on (frame + 1) from a jump. Other tag codes are ignored.
  // Returns false when the body is malformed.
  bool frameTag(MovieId movie, TimelineId timeline, std::uint32_t frame, int tagCode,
                const std::uint8_t* body, std::size_t size);

  // A button of the movie changed state; plays the sound DefineButtonSound gave it.
  void buttonTransition(MovieId movie, int buttonId, ButtonTransition transition);

  // Starts an event sound by character id (Sound.start of scripts): loops as
  // given, from offsetSeconds, owned by `owner` (the clip of the Sound object,
  // 0 for none). Returns false when the movie has no such sound.
  bool startSound(MovieId movie, int soundId, int loops, double offsetSeconds, TimelineId owner = 0);
  // Stops every playing copy of a sound (Sound.stop with a name).
  void stopSound(MovieId movie, int soundId);
  // Length of a defined sound in milliseconds; -1 when unknown or undecodable.
  int soundDurationMs(MovieId movie, int soundId);

  // Event sounds that played to their end since the last call, oldest first
  // (for onSoundComplete). At most kMaxFinishedSounds are kept.
  struct FinishedSound {
    MovieId movie;
    int soundId;
    TimelineId owner;  // the timeline whose frame or Sound object started it
  };
  static constexpr std::size_t kMaxFinishedSounds = 256;
  std::vector<FinishedSound> takeFinishedSounds();

  // The timeline stopped (stop(), end of a non-looping timeline): its stream stops.
  void timelineStopped(TimelineId timeline);
  // The timeline (clip) was removed: its stream stops and is forgotten.
  void timelineRemoved(TimelineId timeline);
  // ActionScript stopAllSounds: every sound of every movie stops.
  void stopAllSounds();

  // Volume of a movie's sounds, 0 .. 1 (scripts' Sound.setVolume on a level).
  void setMovieVolume(MovieId movie, double volume);
  // Volume (0 .. 1) and pan (-1 left .. 1 right) of the sounds a timeline
  // started and of its stream (Sound.setVolume / setPan on a clip).
  void setTimelineVolume(TimelineId timeline, double volume, double pan);

  // Number of event sounds and streams producing sound right now.
  int activeSoundCount();
  bool deviceOpen();
  // Closes the device and forgets every movie (module detach).
  void shutdown();

  // Mixes the next `frames` frames of 44.1 kHz 16-bit stereo into `out`
  // (interleaved), advancing every sound. The mixer thread calls it; tests too.
  void mix(std::int16_t* out, std::size_t frames);

 private:
  struct State;
  void ensureDevice();
  void closeDevice();

  std::recursive_timed_mutex mutex_;
  std::unique_ptr<State> state_;
  std::unique_ptr<SoundMixer> mixer_;
};

}  // namespace rwtplayer::audio
