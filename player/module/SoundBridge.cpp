/*
 * Forwards a stage's sound events to the process-wide audio::SoundSystem. It turns movie
 * definitions into numeric movie ids and clip addresses into timeline ids. A single function-local
 * Bridge holds the id map and a copy of each movie's export table. The sound system reads those
 * tables back through the resolver that attachSound installs. Without RWTPLAYER_HAVE_AUDIO every
 * entry point does nothing and soundSink returns nullptr.
 */
#include "module/SoundBridge.h"

#ifdef RWTPLAYER_HAVE_AUDIO

#include <map>

#include "core/SystemImports.h"
#include "player/audio/SoundSystem.h"

namespace rwtplayer {

namespace {

class Bridge : public SoundSink {
 public:
  // Ids start at 1 and only grow, so a movie that loads again after movieStopped gets a fresh id.
  // Its export table is stored by value under that id.
  void movieLoaded(const MovieDefinition& movie, double frameRate) override {
    audio::MovieId id = next_++;
    ids_[&movie] = id;
    exports_[id] = movie.exports;
    audio::SoundSystem::instance().movieLoaded(id, frameRate);
  }
  void defineSound(const MovieDefinition& movie, const SoundCommand& tag) override {
    // A tag with no body has nothing to hand over, so it is dropped.
    if (!tag.body) return;
    audio::SoundSystem::instance().defineTag(idOf(movie), tag.code, tag.body->data(), tag.body->size());
  }
  void soundTag(const MovieDefinition& movie, MovieClip& timeline, int frame, const SoundCommand& tag) override {
    if (!tag.body) return;
    // The clip's address is its timeline id, so one MovieClip object keeps the same id until
    // clipRemoved reports it.
    audio::SoundSystem::instance().frameTag(idOf(movie), reinterpret_cast<audio::TimelineId>(&timeline),
                                            static_cast<std::uint32_t>(frame), tag.code, tag.body->data(),
                                            tag.body->size());
  }
  void clipRemoved(MovieClip& clip) override {
    audio::SoundSystem::instance().timelineRemoved(reinterpret_cast<audio::TimelineId>(&clip));
  }
  void timelineStopped(MovieClip& clip) override {
    audio::SoundSystem::instance().timelineStopped(reinterpret_cast<audio::TimelineId>(&clip));
  }
  // Unknown movies are ignored. Otherwise the sound system is told first, and then both maps
  // forget the id.
  void movieStopped(const MovieDefinition& movie) override {
    auto found = ids_.find(&movie);
    if (found == ids_.end()) return;
    audio::SoundSystem::instance().movieUnloaded(found->second);
    exports_.erase(found->second);
    ids_.erase(found);
  }
  // Returns -1 when either the movie id or the export name is unknown.
  int resolveExport(audio::MovieId movie, const std::string& name) {
    auto found = exports_.find(movie);
    if (found == exports_.end()) return -1;
    auto symbol = found->second.find(name);
    return symbol == found->second.end() ? -1 : symbol->second;
  }

 private:
  // Sounds of a movie that was never reported through movieLoaded go out under id 0, which next_
  // never hands out.
  audio::MovieId idOf(const MovieDefinition& movie) {
    auto found = ids_.find(&movie);
    return found == ids_.end() ? 0 : found->second;
  }
  std::map<const MovieDefinition*, audio::MovieId> ids_;
  std::map<audio::MovieId, std::map<std::string, std::uint16_t>> exports_;
  audio::MovieId next_ = 1;
};

// Function-local static, shared by soundSink and the export resolver lambda.
Bridge& bridge() {
  static Bridge instance;
  return instance;
}

}  // namespace

void attachSound() {
  audio::WaveOutFunctions functions;
  functions.open = &imports::waveOutOpen;
  functions.prepareHeader = &imports::waveOutPrepareHeader;
  functions.unprepareHeader = &imports::waveOutUnprepareHeader;
  functions.write = &imports::waveOutWrite;
  functions.reset = &imports::waveOutReset;
  functions.close = &imports::waveOutClose;
  audio::SoundSystem::instance().setWaveOut(functions);
  // The resolver reaches the Bridge through bridge() on every lookup, so it sees the movies loaded
  // up to that moment.
  audio::SoundSystem::instance().setExportResolver(
      [](audio::MovieId movie, const std::string& name) { return bridge().resolveExport(movie, name); });
}

void detachSound() { audio::SoundSystem::instance().shutdown(); }

// Holds the sound system's mutex from construction until destruction.
SoundFrameLock::SoundFrameLock() { audio::SoundSystem::instance().mutex().lock(); }
SoundFrameLock::~SoundFrameLock() { audio::SoundSystem::instance().mutex().unlock(); }

SoundSink* soundSink() { return &bridge(); }

}  // namespace rwtplayer

#else

namespace rwtplayer {
// Without audio support these do nothing and the stage gets no sink.
void attachSound() {}
void detachSound() {}
SoundSink* soundSink() { return nullptr; }
SoundFrameLock::SoundFrameLock() {}
SoundFrameLock::~SoundFrameLock() {}
}  // namespace rwtplayer

#endif
