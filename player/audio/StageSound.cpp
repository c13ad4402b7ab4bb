/*
 * Connects a stage's sound events to the process-wide SoundSystem. StageSoundSink turns each movie
 * into a small numeric id, kept in a two-way registry, and forwards frame tags, sound definitions,
 * button transitions and clip or movie lifetimes to the system under those ids. A movie is
 * registered lazily by the first call that needs its id. That call also reports the movie's frame
 * rate and defines the sounds held in its button characters. movieStopped unloads the movie and
 * drops both registry entries. The reverse map lets the sound system turn exported class names
 * back into character ids through resolveExport, which each sink installs when it is constructed.
 */
#include "player/audio/StageSound.h"

#include <map>

#include "core/SystemImports.h"
#include "player/swf/SoundTags.h"

namespace rwtplayer::audio {
namespace {

// Movies known to the sound system, for StartSound2's class names. Guarded
// by the player's mutex like everything the sinks do.
struct Registry {
  // Both maps are kept in step: movieId adds the pair to each, and movieStopped erases it from
  // each.
  std::map<const MovieDefinition*, MovieId> ids;
  std::map<MovieId, const MovieDefinition*> movies;
  // Ids start at 1 and only ever increase, so an unloaded movie's id is never handed out again and
  // later lookups of it find nothing.
  MovieId next = 1;
};

Registry& registry() {
  static Registry* instance = new Registry;  // never destroyed, like the sound system
  return *instance;
}

// Points each device call at the matching import entry; prepareHeader, unprepareHeader and reset
// are optional in WaveOutFunctions, but all six are filled here.
WaveOutFunctions importedWaveOut() {
  WaveOutFunctions functions;
  functions.open = &imports::waveOutOpen;
  functions.prepareHeader = &imports::waveOutPrepareHeader;
  functions.unprepareHeader = &imports::waveOutUnprepareHeader;
  functions.write = &imports::waveOutWrite;
  functions.reset = &imports::waveOutReset;
  functions.close = &imports::waveOutClose;
  return functions;
}

// Answers the sound system's lookup of an exported class name: -1 when the movie id is not
// registered (for example after movieStopped) or the name is not in the movie's export table,
// otherwise the character id the export maps to.
int resolveExport(MovieId movie, const std::string& className) {
  auto& r = registry();
  auto found = r.movies.find(movie);
  if (found == r.movies.end()) return -1;
  auto exported = found->second->exports.find(className);
  return exported == found->second->exports.end() ? -1 : exported->second;
}

}  // namespace

SoundSystem& moduleSound() {
  // Never destroyed: its mixer thread may still run while the process exits.
  static SoundSystem* sound = [] {
    // The lambda runs once, on the first call, so the system gets the player's mutex and the
    // imported device before any caller can reach it.
    auto* system = new SoundSystem(playerMutex());
    system->setWaveOut(importedWaveOut());
    return system;
  }();
  return *sound;
}

StageSoundSink& moduleSoundSink() {
  // Built on first use over moduleSound and, like it, never freed; constructing it installs the
  // export resolver.
  static StageSoundSink* sink = new StageSoundSink(moduleSound());
  return *sink;
}

StageSoundSink::StageSoundSink(SoundSystem& sound) : sound_(sound) {
  // Each construction installs the same resolver, so several sinks over one system agree on it.
  sound_.setExportResolver(&resolveExport);
}

StageSoundSink::~StageSoundSink() = default;

MovieId StageSoundSink::movieId(const MovieDefinition& movie) {
  auto& r = registry();
  auto found = r.ids.find(&movie);
  if (found != r.ids.end()) return found->second;
  // First sight: with next at 3 the movie gets id 3, next becomes 4, and both maps learn the pair
  // before the system is told.
  MovieId id = r.next++;
  r.ids[&movie] = id;
  r.movies[id] = &movie;
  // The system learns the movie and its frame rate before any of that movie's sounds are defined.
  sound_.movieLoaded(id, movie.header.frameRate);
  // Button sounds live in the button characters; they are defined with the movie.
  for (const auto& [characterId, character] : movie.dictionary) {
    if (character->kind() != CharacterKind::kButton) continue;
    for (const auto& tag : static_cast<const ButtonCharacter&>(*character).sounds)
      if (tag.body) sound_.defineTag(id, tag.code, tag.body->data(), tag.body->size());
  }
  return id;
}

void StageSoundSink::soundTag(const MovieDefinition& movie, MovieClip& timeline, int frame, const SoundCommand& tag) {
  // Tags without data are dropped, and so are negative frames, which the unsigned cast below would
  // otherwise turn into huge frame numbers.
  if (!tag.body || frame < 0) return;
  // movieId may register the movie here, so a frame tag can arrive before any definition from that
  // movie.
  sound_.frameTag(movieId(movie), timelineIdOf(timeline), static_cast<std::uint32_t>(frame), tag.code,
                  tag.body->data(), tag.body->size());
}

void StageSoundSink::defineSound(const MovieDefinition& movie, const SoundCommand& tag) {
  if (tag.body) sound_.defineTag(movieId(movie), tag.code, tag.body->data(), tag.body->size());
}

void StageSoundSink::clipRemoved(MovieClip& clip) { sound_.timelineRemoved(timelineIdOf(clip)); }

void StageSoundSink::clipStopped(MovieClip& clip) { sound_.timelineStopped(timelineIdOf(clip)); }

void StageSoundSink::movieStopped(const MovieDefinition& movie) {
  auto& r = registry();
  auto found = r.ids.find(&movie);
  // An unregistered movie is ignored; no id is created just to unload it.
  if (found == r.ids.end()) return;
  // The system unloads the id first; then both maps forget the movie, so a later movieId call
  // registers it again under a new id.
  sound_.movieUnloaded(found->second);
  r.movies.erase(found->second);
  r.ids.erase(found);
}

void StageSoundSink::buttonTransition(const MovieDefinition& movie, int buttonId, ButtonTransition transition) {
  sound_.buttonTransition(movieId(movie), buttonId, transition);
}

}  // namespace rwtplayer::audio
