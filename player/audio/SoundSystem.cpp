/*
 * Keeps each movie's sound definitions, the playing event sounds and one stream per timeline, and
 * mixes them into 16-bit stereo blocks for a SoundMixer that is opened on demand. Entry points on
 * the host thread parse DefineSound, button-sound and frame tags into State under mutex_, which
 * starts voices or feeds stream decoders. The mixer thread reaches State::mix through the same
 * recursive mutex to advance voices and drain stream queues. Decoded event sound is cached per
 * definition and counted in cachedFrames, and makeRoom evicts decodings that no voice holds to
 * keep that count within budget. Voices that run out of loops are recorded for takeFinishedSounds.
 */
#include "player/audio/SoundSystem.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <map>
#include <vector>

#include "player/audio/SoundDecoder.h"
#include "player/audio/SoundMixer.h"
#include "player/swf/SoundTags.h"

namespace rwtplayer::audio {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Sounds playing at once; a start beyond it is dropped, as a player with a
// fixed set of channels would.
constexpr std::size_t kMaxVoices = 32;
// Decoded event sound kept at once, over all movies: twenty minutes. Sounds
// not playing are decoded again from their data when needed after eviction.
constexpr std::size_t kMaxCachedFrames = static_cast<std::size_t>(kOutputRate) * 60 * 20;
// Timelines with a stream sound at once; heads beyond are not heard.
constexpr std::size_t kMaxStreams = 64;
// Decoded stream sound waiting to be heard, at most: a timeline running far
// ahead of the sound loses its oldest samples rather than lag behind.
constexpr std::size_t kMaxStreamFrames = kOutputRate * 10;
// Frames of lag a stream may build up before it is pulled back in step.
constexpr double kStreamLagFrames = 4.0;

// Keeps the coded bytes so pcm can be rebuilt after makeRoom evicts it; undecodable latches a
// failed decode so pcmOf does not retry it on every play.
struct SoundDefinition {
  swf::SoundFormat format;
  std::uint32_t sampleCount = 0;
  std::vector<std::uint8_t> coded;
  std::shared_ptr<const Pcm> pcm;  // decoded at first use
  bool undecodable = false;
};

// frameRate paces stream lag in streamBlock, volume scales every voice and stream of the movie in
// mix, and buttonSounds is keyed by button id.
struct Movie {
  double frameRate = 12.0;
  double volume = 1.0;
  std::map<std::uint16_t, SoundDefinition> sounds;
  std::map<int, swf::ButtonSound> buttonSounds;
};

// One playing event sound.
struct Voice {
  MovieId movie = 0;
  std::uint16_t soundId = 0;
  TimelineId owner = 0;
  std::shared_ptr<const Pcm> pcm;
  // Set when the definition is mono; mix then averages the left and right envelope levels so both
  // channels get one gain.
  bool monoSource = false;
  std::size_t start = 0;  // in point, output frames
  std::size_t end = 0;  // out point (exclusive), output frames
  // Frame index into pcm; reaching end wraps it back to start and uses up one loop.
  std::size_t position = 0;
  std::uint32_t loopsLeft = 1;  // plays of [start, end) still to come, this one included
  std::vector<swf::SoundEnvelopePoint> envelope;
  std::uint64_t elapsed = 0;  // frames heard since the start, over all loops
};

// The stream sound of one timeline.
struct Stream {
  MovieId movie = 0;
  swf::SoundStreamHead head;
  // The raw head bytes, which startStream compares to tell a head that runs again from a new one.
  std::vector<std::uint8_t> headBody;
  std::unique_ptr<SoundDecoder> decoder;
  Pcm queue;  // decoded, not yet heard
  std::size_t read = 0;  // frames of `queue` already heard
  std::size_t skip = 0;  // output frames still to drop (seek samples)
  std::int64_t lastFrame = -1;  // frame of the last block taken; -1: stopped
  // The lowest frame at which a block began the stream afresh; only blocks that start elsewhere
  // add the head's latencySeek to their skip.
  std::int64_t firstBlockFrame = -1;

  // queue holds interleaved stereo samples, two per frame, so this is the number of frames not yet
  // heard.
  std::size_t queued() const { return queue.size() / 2 - read; }
  // Drops pending sound but keeps the decoder, head and frame markers; callers reset lastFrame
  // themselves when the stream stops.
  void clear() {
    queue.clear();
    read = 0;
    skip = 0;
  }
};

// Envelope gain (0 .. 1) of one channel at `at` frames after the start.
double envelopeLevel(const std::vector<swf::SoundEnvelopePoint>& points, std::uint64_t at, bool right) {
  auto level = [right](const swf::SoundEnvelopePoint& p) {
    // Levels are capped at 32768, so the gain never exceeds 1.
    return std::min<double>(right ? p.right : p.left, 32768.0) / 32768.0;
  };
  if (points.empty()) return 1.0;
  // Before the first point the first level holds, and past the last point the last level holds.
  if (at <= points.front().pos44) return level(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) {
    const auto& a = points[i - 1];
    const auto& b = points[i];
    if (at < b.pos44) {
      // A point at or before its predecessor's position steps straight to its level, which avoids
      // a division by zero.
      if (b.pos44 <= a.pos44) return level(b);
      // Linear interpolation: with points at 0 (level 0) and 1000 (level 32768), at 250 gives t
      // 0.25 and a gain of 0.25.
      double t = static_cast<double>(at - a.pos44) / static_cast<double>(b.pos44 - a.pos44);
      return level(a) + (level(b) - level(a)) * t;
    }
  }
  return level(points.back());
}

// Volume and pan a script gave a timeline's sounds.
struct TimelineLevels {
  double volume = 1.0;
  double pan = 0.0;
  // Gains of the left and right output.
  double left() const { return volume * std::min(1.0, 1.0 - pan); }
  double right() const { return volume * std::min(1.0, 1.0 + pan); }
};

}  // namespace

// Every SoundSystem entry point locks mutex_ before touching this state, and the mixer reaches mix
// through its block source with that lock held.
struct SoundSystem::State {
  WaveOutFunctions waveOut;
  ExportResolver resolver;
  std::map<MovieId, Movie> movies;
  std::vector<Voice> voices;
  std::map<TimelineId, Stream> streams;
  std::map<TimelineId, TimelineLevels> levels;
  std::vector<FinishedSound> finished;

  // A timeline with no script-set levels gets volume 1 and pan 0.
  TimelineLevels levelsOf(TimelineId timeline) const {
    auto found = levels.find(timeline);
    return found == levels.end() ? TimelineLevels{} : found->second;
  }

  // operator[] creates a default Movie for an unknown id, so a tag or call for a movie never
  // announced works against an empty one.
  Movie& movie(MovieId id) { return movies[id]; }

  // Frames of decoded event sound held over all definitions, counted as half of each pcm's sample
  // count.
  std::size_t cachedFrames = 0;

  // Drops decoded sounds no voice plays until `needed` more frames fit the budget.
  bool makeRoom(std::size_t needed) {
    for (auto& [id, m] : movies) {
      for (auto& [soundId, definition] : m.sounds) {
        if (cachedFrames + needed <= kMaxCachedFrames) return true;
        // A use_count of 1 means only the definition holds the pcm and no voice plays it; the
        // sweep stops as soon as the budget fits, and the final check fails if freeing every such
        // pcm still leaves too little.
        if (definition.pcm && definition.pcm.use_count() == 1) {
          cachedFrames -= definition.pcm->size() / 2;
          definition.pcm.reset();
        }
      }
    }
    return cachedFrames + needed <= kMaxCachedFrames;
  }

  // Only takes the movie's decodings off the count; the caller erases the movie itself.
  void forgetDecoded(Movie& m) {
    for (auto& [soundId, definition] : m.sounds)
      if (definition.pcm) cachedFrames -= definition.pcm->size() / 2;
  }

  // Decodes lazily from the stored coded bytes and returns null for an undecodable sound. A decode
  // that does not fit the budget is discarded without being cached or marked undecodable, so a
  // later call tries again.
  std::shared_ptr<const Pcm> pcmOf(SoundDefinition& sound) {
    if (!sound.pcm && !sound.undecodable) {
      swf::DefineSound tag;
      tag.format = sound.format;
      tag.sampleCount = sound.sampleCount;
      tag.data = Bytes(sound.coded);
      auto decoded = decodeEventSound(tag);
      if (!decoded || decoded->empty()) {
        sound.undecodable = true;
        return nullptr;
      }
      if (!makeRoom(decoded->size() / 2)) return nullptr;
      cachedFrames += decoded->size() / 2;
      sound.pcm = std::make_shared<const Pcm>(std::move(*decoded));
    }
    return sound.pcm;
  }

  bool isPlaying(MovieId movie, std::uint16_t soundId) const {
    return std::any_of(voices.begin(), voices.end(),
                       [&](const Voice& v) { return v.movie == movie && v.soundId == soundId; });
  }

  void stopSound(MovieId movie, std::uint16_t soundId) {
    std::erase_if(voices, [&](const Voice& v) { return v.movie == movie && v.soundId == soundId; });
  }

  // Starts (or stops) an event sound as a SOUNDINFO says. True when a sound now plays.
  bool play(MovieId movieId, std::uint16_t soundId, const swf::SoundInfo& info, TimelineId owner,
            std::size_t offsetFrames = 0) {
    // A stop-sync info only stops every copy of the sound and never starts one.
    if (info.syncStop) {
      stopSound(movieId, soundId);
      return false;
    }
    // syncNoMultiple refuses a second copy of a sound that is already playing in the same movie.
    if (info.syncNoMultiple && isPlaying(movieId, soundId)) return false;
    auto& sounds = movie(movieId).sounds;
    auto found = sounds.find(soundId);
    if (found == sounds.end()) return false;
    auto pcm = pcmOf(found->second);
    // Beyond kMaxVoices the start is dropped, but only after the decode; the voice list is never
    // trimmed to make space.
    if (!pcm || voices.size() >= kMaxVoices) return false;

    std::uint32_t rate = codedRate(found->second.format);
    Voice voice;
    voice.movie = movieId;
    voice.soundId = soundId;
    voice.owner = owner;
    voice.pcm = pcm;
    voice.monoSource = !found->second.format.stereo;
    std::size_t length = pcm->size() / 2;
    // In and out points are coded samples at the definition's rate and are converted to output
    // frames, both clamped to the decoded length; with no in point playback starts at 0, and with
    // no out point it runs to the full length.
    voice.start = std::min(info.inPoint ? outputFramesFor(*info.inPoint, rate) : 0, length);
    voice.end = info.outPoint ? std::min(outputFramesFor(*info.outPoint, rate), length) : length;
    // The script offset moves the start further in, clamped to end: with length 44100, no points
    // and an offset of 50000, start becomes 44100 and the play is refused.
    voice.start = std::min(voice.start + offsetFrames, voice.end);
    if (voice.end <= voice.start) return false;
    voice.position = voice.start;
    // A loop count of 0 still plays once.
    voice.loopsLeft = std::max<std::uint32_t>(info.loopCount, 1);
    voice.envelope = info.envelope;
    voices.push_back(std::move(voice));
    return true;
  }

  bool startStream(MovieId movieId, TimelineId timeline, Bytes body) {
    auto head = swf::parseSoundStreamHead(body);
    if (!head) return false;
    // When all kMaxStreams slots are taken, a new timeline's head is ignored but still reported as
    // well formed.
    if (!streams.count(timeline) && streams.size() >= kMaxStreams) return true;
    auto& stream = streams[timeline];
    // A looping timeline runs its head again: the same head keeps the stream.
    if (stream.decoder && stream.movie == movieId && std::equal(body.begin(), body.end(), stream.headBody.begin(),
                                                                 stream.headBody.end()))
      return true;
    // A different head replaces the whole stream, which drops queued sound and the frame markers.
    stream = Stream{};
    stream.movie = movieId;
    stream.head = *head;
    stream.headBody.assign(body.begin(), body.end());
    stream.decoder = std::make_unique<SoundDecoder>(head->stream);
    return true;
  }

  bool streamBlock(MovieId movieId, TimelineId timeline, std::uint32_t frame, Bytes body) {
    auto found = streams.find(timeline);
    if (found == streams.end()) return true;  // a block without a head is not heard
    Stream& stream = found->second;
    auto block = swf::parseSoundStreamBlock(body, stream.head.stream.codec);
    if (!block) return false;
    // Only frame lastFrame + 1 continues the stream; a first block, a repeated frame, a jump back
    // or a gap all restart it.
    bool movingOn = stream.lastFrame >= 0 && frame == stream.lastFrame + 1;
    if (!movingOn) {
      // Started, restarted or jumped: begin afresh at this block, skipping
      // what its seek samples say lies before this frame.
      stream.clear();
      // A fresh decoder keeps coded state from the previous position out of the new one.
      stream.decoder = std::make_unique<SoundDecoder>(stream.head.stream);
      // firstBlockFrame only moves down, so it tracks the earliest frame the stream has started
      // from.
      if (stream.firstBlockFrame < 0 || frame < stream.firstBlockFrame) stream.firstBlockFrame = frame;
      std::int64_t skip = block->seekSamples;
      // Starting anywhere but that earliest frame also skips the head's latencySeek; both counts
      // are coded samples, converted to output frames at the stream's rate.
      if (frame != stream.firstBlockFrame) skip += stream.head.latencySeek;
      if (skip > 0) stream.skip = outputFramesFor(static_cast<std::uint64_t>(skip), codedRate(stream.head.stream));
    }
    stream.lastFrame = frame;
    // A decoder that cannot be used still records the frame, which keeps continuity, and the block
    // reports success.
    if (!stream.decoder->usable()) return true;

    Pcm decoded;
    // Whatever decode produced is queued even when it reports failure, and that failure becomes
    // streamBlock's result.
    bool ok = stream.decoder->decode(block->data, decoded, kMaxStreamFrames);
    std::size_t frames = decoded.size() / 2;
    // The skip is taken from this block's output; a skip longer than the block carries over to
    // later blocks.
    std::size_t dropped = std::min(stream.skip, frames);
    stream.skip -= dropped;
    if (!movingOn) {
      // Lead-in silence, so later blocks arrive before they are due: what
      // the resampler holds back and, for MP3, one MP3 frame, since its
      // blocks may fall short of a frame's worth by up to that much.
      std::size_t lead = stream.decoder->heldFrames();
      if (stream.head.stream.codec == swf::SoundCodec::Mp3) {
        std::uint32_t rate = stream.head.stream.rate;
        // An MP3 frame holds 1152 samples at 32 kHz and above and 576 below, converted to output
        // frames at the coded rate.
        lead += outputFramesFor(rate >= 32000 ? 1152 : 576, rate);
      }
      // assign replaces the cleared queue with silence, so the lead sits ahead of the first
      // decoded samples.
      stream.queue.assign(lead * 2, 0);
    }
    // Heard samples leave the front of the queue; compact before appending.
    if (stream.read > 0) {
      // Compaction happens only here, so mix can advance read without moving samples on the mixer
      // thread.
      stream.queue.erase(stream.queue.begin(), stream.queue.begin() + static_cast<std::ptrdiff_t>(stream.read * 2));
      stream.read = 0;
    }
    stream.queue.insert(stream.queue.end(), decoded.begin() + static_cast<std::ptrdiff_t>(dropped * 2),
                        decoded.end());
    // Keep in step with the timeline: what lies beyond a few frames of lag
    // (besides this block) is sound the timeline has already left behind.
    double perFrame = kOutputRate / std::max(movie(movieId).frameRate, 0.01);
    std::size_t allowed = std::min<std::size_t>(
        static_cast<std::size_t>(perFrame * kStreamLagFrames) + (frames - dropped), kMaxStreamFrames);
    // The excess is skipped by advancing read, which drops the oldest queued frames first, the
    // lead-in silence included.
    if (stream.queued() > allowed) stream.read += stream.queued() - allowed;
    return ok;
  }

  // Keeps the head and decoder, so the timeline's next block restarts the stream from that frame.
  void stopStream(TimelineId timeline) {
    auto found = streams.find(timeline);
    if (found == streams.end()) return;
    found->second.clear();
    found->second.lastFrame = -1;
  }

  // Removes voices and streams first, then takes the movie's cached frames off the budget before
  // erasing its definitions, and finally drops its pending finish notices.
  void forgetMovie(MovieId movieId) {
    std::erase_if(voices, [&](const Voice& v) { return v.movie == movieId; });
    std::erase_if(streams, [&](const auto& entry) { return entry.second.movie == movieId; });
    auto found = movies.find(movieId);
    if (found != movies.end()) forgetDecoded(found->second);
    movies.erase(movieId);
    std::erase_if(finished, [&](const FinishedSound& f) { return f.movie == movieId; });
  }

  // Sums into 32-bit accumulators so overlapping sounds can exceed the 16-bit range until the
  // final clamp.
  void mix(std::int16_t* out, std::size_t frames) {
    std::vector<std::int32_t> sum(frames * 2, 0);
    for (auto& voice : voices) {
      double volume = movie(voice.movie).volume;
      TimelineLevels owner = levelsOf(voice.owner);
      const Pcm& pcm = *voice.pcm;
      // Gains are recomputed each frame because the envelope moves with elapsed; a voice whose
      // loops run out mid-block adds nothing for the rest of the block.
      for (std::size_t i = 0; i < frames && voice.loopsLeft > 0; ++i) {
        double left = volume * owner.left(), right = volume * owner.right();
        if (!voice.envelope.empty()) {
          double l = envelopeLevel(voice.envelope, voice.elapsed, false);
          double r = envelopeLevel(voice.envelope, voice.elapsed, true);
          // A mono source carries the same samples on both channels, so its two envelope levels
          // are averaged into one.
          if (voice.monoSource) l = r = (l + r) / 2;
          left *= l;
          right *= r;
        }
        sum[i * 2] += static_cast<std::int32_t>(pcm[voice.position * 2] * left);
        sum[i * 2 + 1] += static_cast<std::int32_t>(pcm[voice.position * 2 + 1] * right);
        ++voice.elapsed;
        if (++voice.position >= voice.end) {
          voice.position = voice.start;
          --voice.loopsLeft;
        }
      }
    }
    // Voices that finished during this block are reported in their order in voices; once
    // kMaxFinishedSounds notices are waiting, further notices are dropped, but the voices are
    // still removed.
    std::erase_if(voices, [this](const Voice& v) {
      if (v.loopsLeft != 0) return false;
      if (finished.size() < kMaxFinishedSounds) finished.push_back({v.movie, v.soundId, v.owner});
      return true;
    });

    for (auto& [timeline, stream] : streams) {
      double volume = movie(stream.movie).volume;
      TimelineLevels own = levelsOf(timeline);
      double gain[2] = {volume * own.left(), volume * own.right()};
      // A stream short of frames leaves the rest of the block as the zeroed sum, which is silence.
      std::size_t take = std::min(frames, stream.queued());
      const std::int16_t* from = stream.queue.data() + stream.read * 2;
      // Even indices are left samples and odd ones right, so i & 1 picks the gain.
      for (std::size_t i = 0; i < take * 2; ++i) sum[i] += static_cast<std::int32_t>(from[i] * gain[i & 1]);
      stream.read += take;
      // Emptying the queue clears it, which also resets read and any pending skip.
      if (stream.queued() == 0) stream.clear();
    }

    for (std::size_t i = 0; i < frames * 2; ++i) out[i] = static_cast<std::int16_t>(std::clamp(sum[i], -32768, 32767));
  }

  // Counts every voice plus each stream that still has sound queued.
  int activeCount() const {
    int count = static_cast<int>(voices.size());
    for (const auto& [timeline, stream] : streams)
      if (stream.queued() > 0) ++count;
    return count;
  }
};

SoundSystem::SoundSystem() : state_(std::make_unique<State>()) {}

SoundSystem::~SoundSystem() { shutdown(); }

SoundSystem& SoundSystem::instance() {
  // Never destroyed: the module's threads may still mix while the process exits.
  static SoundSystem* system = new SoundSystem;
  return *system;
}

// Closes any open mixer first, so the next ensureDevice opens with the new functions.
void SoundSystem::setWaveOut(const WaveOutFunctions& functions) {
  std::lock_guard guard(mutex_);
  closeDevice();
  state_->waveOut = functions;
}

void SoundSystem::setExportResolver(ExportResolver resolver) {
  std::lock_guard guard(mutex_);
  state_->resolver = std::move(resolver);
}

// Forgets any earlier movie under the same id before recording the frame rate; a rate of zero or
// below falls back to 12.
void SoundSystem::movieLoaded(MovieId movie, double frameRate) {
  std::lock_guard guard(mutex_);
  state_->forgetMovie(movie);
  state_->movie(movie).frameRate = frameRate > 0 ? frameRate : 12.0;
}

void SoundSystem::movieUnloaded(MovieId movie) {
  std::lock_guard guard(mutex_);
  state_->forgetMovie(movie);
  // The device closes once no movie remains, and ensureDevice opens a new one when sound is next
  // started.
  if (state_->movies.empty()) closeDevice();
}

bool SoundSystem::defineTag(MovieId movie, int tagCode, const std::uint8_t* body, std::size_t size) {
  std::lock_guard guard(mutex_);
  // A null body is read as zero bytes.
  Bytes bytes(body, body ? size : 0);
  if (tagCode == swf::kTagDefineSound) {
    auto tag = swf::parseDefineSound(bytes);
    if (!tag) return false;
    SoundDefinition definition;
    definition.format = tag->format;
    definition.sampleCount = tag->sampleCount;
    definition.coded.assign(tag->data.begin(), tag->data.end());
    auto& slot = state_->movie(movie).sounds[tag->soundId];
    // A redefinition takes the old decoding's frames off the budget before replacing it.
    if (slot.pcm) state_->cachedFrames -= slot.pcm->size() / 2;
    slot = std::move(definition);
    return true;
  }
  if (tagCode == swf::kTagDefineButtonSound) {
    auto tag = swf::parseButtonSound(bytes);
    if (!tag) return false;
    state_->movie(movie).buttonSounds[tag->buttonId] = std::move(*tag);
    return true;
  }
  // Other tag codes are accepted and ignored.
  return true;
}

bool SoundSystem::frameTag(MovieId movie, TimelineId timeline, std::uint32_t frame, int tagCode,
                           const std::uint8_t* body, std::size_t size) {
  std::lock_guard guard(mutex_);
  Bytes bytes(body, body ? size : 0);
  bool ok = true;
  switch (tagCode) {
    case swf::kTagStartSound: {
      auto tag = swf::parseStartSound(bytes);
      if (!tag) return false;
      state_->play(movie, tag->soundId, tag->info, timeline);
      break;
    }
    case swf::kTagStartSound2: {
      auto tag = swf::parseStartSound2(bytes);
      if (!tag) return false;
      // Without a resolver, or for a name it does not know, the tag starts nothing; ids outside 16
      // bits are ignored as well.
      int id = state_->resolver ? state_->resolver(movie, tag->className) : -1;
      if (id >= 0 && id <= 0xFFFF) state_->play(movie, static_cast<std::uint16_t>(id), tag->info, timeline);
      break;
    }
    case swf::kTagSoundStreamHead:
    case swf::kTagSoundStreamHead2:
      ok = state_->startStream(movie, timeline, bytes);
      break;
    case swf::kTagSoundStreamBlock:
      ok = state_->streamBlock(movie, timeline, frame, bytes);
      break;
    default:
      // Unrelated tags return before the device check.
      return true;
  }
  // The device opens once anything is audible, whether or not this tag started it.
  if (state_->activeCount() > 0) ensureDevice();
  return ok;
}

void SoundSystem::buttonTransition(MovieId movie, int buttonId, ButtonTransition transition) {
  std::lock_guard guard(mutex_);
  auto& buttons = state_->movie(movie).buttonSounds;
  auto found = buttons.find(buttonId);
  if (found == buttons.end()) return;
  // The index is masked to the four ButtonTransition values, and a sound id of 0 means the
  // transition has no sound.
  const auto& entry = found->second.transitions[static_cast<std::size_t>(transition) & 3];
  // Button sounds belong to timeline 0, so they take that id's volume and pan, if any were set.
  if (entry.soundId != 0 && state_->play(movie, entry.soundId, entry.info, 0)) ensureDevice();
}

bool SoundSystem::startSound(MovieId movie, int soundId, int loops, double offsetSeconds, TimelineId owner) {
  std::lock_guard guard(mutex_);
  if (soundId < 0 || soundId > 0xFFFF) return false;
  swf::SoundInfo info;
  // Loops below 1 become 1. The offset is clamped to a day, taken as 0 when not finite, and
  // converted to output frames: 1.5 seconds gives 66150.
  info.loopCount = static_cast<std::uint16_t>(std::clamp(loops, 1, 0xFFFF));
  double offset = std::isfinite(offsetSeconds) ? std::clamp(offsetSeconds, 0.0, 86400.0) * kOutputRate : 0.0;
  if (!state_->play(movie, static_cast<std::uint16_t>(soundId), info, owner, static_cast<std::size_t>(offset)))
    return false;
  ensureDevice();
  return true;
}

void SoundSystem::stopSound(MovieId movie, int soundId) {
  std::lock_guard guard(mutex_);
  if (soundId >= 0 && soundId <= 0xFFFF) state_->stopSound(movie, static_cast<std::uint16_t>(soundId));
}

int SoundSystem::soundDurationMs(MovieId movie, int soundId) {
  std::lock_guard guard(mutex_);
  auto& sounds = state_->movie(movie).sounds;
  // Asking for a duration decodes the sound if needed, which adds it to the cache.
  auto found = soundId >= 0 && soundId <= 0xFFFF ? sounds.find(static_cast<std::uint16_t>(soundId)) : sounds.end();
  if (found == sounds.end()) return -1;
  auto pcm = state_->pcmOf(found->second);
  if (!pcm) return -1;
  // Frames are converted to whole milliseconds, truncated: 66150 frames give 1500.
  return static_cast<int>(pcm->size() / 2 * 1000 / kOutputRate);
}

std::vector<SoundSystem::FinishedSound> SoundSystem::takeFinishedSounds() {
  std::lock_guard guard(mutex_);
  // Hands over the whole list and leaves it empty.
  return std::exchange(state_->finished, {});
}

void SoundSystem::setTimelineVolume(TimelineId timeline, double volume, double pan) {
  std::lock_guard guard(mutex_);
  if (!std::isfinite(volume)) volume = 1.0;
  if (!std::isfinite(pan)) pan = 0.0;
  // Non-finite inputs fall back to the defaults; other values are clamped to volume 0..1 and pan
  // -1..1.
  state_->levels[timeline] = TimelineLevels{std::clamp(volume, 0.0, 1.0), std::clamp(pan, -1.0, 1.0)};
}

void SoundSystem::timelineStopped(TimelineId timeline) {
  std::lock_guard guard(mutex_);
  state_->stopStream(timeline);
}

// Unlike timelineStopped, this drops the stream and the timeline's volume and pan entirely.
void SoundSystem::timelineRemoved(TimelineId timeline) {
  std::lock_guard guard(mutex_);
  state_->streams.erase(timeline);
  state_->levels.erase(timeline);
}

// Voices are dropped without finish notices; streams keep their heads and decoders and restart at
// their next block.
void SoundSystem::stopAllSounds() {
  std::lock_guard guard(mutex_);
  state_->voices.clear();
  for (auto& [timeline, stream] : state_->streams) {
    stream.clear();
    stream.lastFrame = -1;
  }
}

void SoundSystem::setMovieVolume(MovieId movie, double volume) {
  std::lock_guard guard(mutex_);
  state_->movie(movie).volume = std::isfinite(volume) ? std::clamp(volume, 0.0, 1.0) : 1.0;
}

int SoundSystem::activeSoundCount() {
  std::lock_guard guard(mutex_);
  return state_->activeCount();
}

bool SoundSystem::deviceOpen() {
  std::lock_guard guard(mutex_);
  return mixer_ && mixer_->isOpen();
}

void SoundSystem::mix(std::int16_t* out, std::size_t frames) {
  std::lock_guard guard(mutex_);
  state_->mix(out, frames);
}

// Forgets all definitions and resets the budget; levels, the resolver and pending finish notices
// are kept.
void SoundSystem::shutdown() {
  std::lock_guard guard(mutex_);
  closeDevice();
  state_->voices.clear();
  state_->streams.clear();
  state_->movies.clear();
  state_->cachedFrames = 0;
}

// Runs with mutex_ held. The mixer gets that mutex and a block source that mixes State directly,
// bypassing SoundSystem::mix's own locking. A mixer that fails to open is discarded, so the next
// call tries again.
void SoundSystem::ensureDevice() {
  if (mixer_ && mixer_->isOpen()) return;
  if (!state_->waveOut.usable()) return;
  mixer_ = std::make_unique<SoundMixer>(state_->waveOut, mutex_,
                                        [this](std::int16_t* block, std::size_t frames) { state_->mix(block, frames); });
  if (!mixer_->open()) mixer_.reset();
}

void SoundSystem::closeDevice() {
  // close stops the mixer thread before the mixer is destroyed, and it may run while mutex_ is
  // held.
  if (mixer_) mixer_->close();
  mixer_.reset();
}

}  // namespace rwtplayer::audio
