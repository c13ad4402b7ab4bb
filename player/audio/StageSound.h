#pragma once
// The module's sound: one sound system for the process, locked by the
// player's mutex, playing on the wave-out device of the import table; and the
// sink through which a stage hands it the sound tags of its timelines.
#include "core/Stage.h"
#include "player/audio/SoundSystem.h"

namespace rwtplayer::audio {

// The process-wide sound system. Its device calls go through the module's
// import slots, read at each call, so it may be created before they are filled.
SoundSystem& moduleSound();

// Feeds a stage's sound to a sound system. One sink may serve every stage.
class StageSoundSink final : public SoundSink {
 public:
  explicit StageSoundSink(SoundSystem& sound = moduleSound());
  ~StageSoundSink() override;

  void soundTag(const MovieDefinition& movie, MovieClip& timeline, int frame, const SoundCommand& tag) override;
  void defineSound(const MovieDefinition& movie, const SoundCommand& tag) override;
  void clipRemoved(MovieClip& clip) override;
  void movieStopped(const MovieDefinition& movie) override;

  // Not yet part of the sink interface; the timeline calls them when it can:
  // a clip stopped (stop(), the end of a timeline that does not loop) and a
  // button changed state.
  void clipStopped(MovieClip& clip);
  void buttonTransition(const MovieDefinition& movie, int buttonId, ButtonTransition transition);

  // The sound system's identity of a movie; registers it on first sight.
  MovieId movieId(const MovieDefinition& movie);

 private:
  SoundSystem& sound_;
};

// The sink shared by the module's stages.
StageSoundSink& moduleSoundSink();

inline TimelineId timelineIdOf(const MovieClip& clip) { return reinterpret_cast<TimelineId>(&clip); }

}  // namespace rwtplayer::audio
