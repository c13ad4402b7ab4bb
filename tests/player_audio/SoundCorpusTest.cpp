// The sound of the movies of the shared corpus, run through the sound system
// by a small stand-in timeline: every sound tag of the main timeline and of
// every sprite in frame order, one frame of sound mixed after each frame.
// Sprites run as if placed in the main timeline's first frame: they start
// over when the main timeline loops.
#include <gtest/gtest.h>

#include <filesystem>

#include "player/audio/SoundSystem.h"
#include "player/swf/SoundTags.h"
#include "player_audio/AudioTestSupport.h"
#include "player_audio/SwfTagWalker.h"

using namespace rwtplayer;
using namespace rwtplayer::audio;
using namespace rwt::test::audio;

namespace {

using Pcm = std::vector<std::int16_t>;
const std::filesystem::path kCorpus = std::filesystem::path(RWT_CORPUS_DIR) / "flash-suite";

bool isFrameSoundTag(int code) {
  return code == swf::kTagStartSound || code == swf::kTagStartSound2 || code == swf::kTagSoundStreamHead ||
         code == swf::kTagSoundStreamHead2 || code == swf::kTagSoundStreamBlock;
}

// Plays `ticks` frames of the movie, the main timeline looping, and returns
// the sound heard after each frame (one frame's worth each).
struct Played {
  std::vector<Pcm> frames;
  int soundTags = 0;
};

Played play(const WalkedMovie& movie, int ticks, bool loop = true) {
  SoundSystem sound;
  sound.setExportResolver([](MovieId, const std::string&) { return -1; });
  sound.movieLoaded(1, movie.frameRate);
  std::size_t perFrame = std::min<std::size_t>(static_cast<std::size_t>(44100 / movie.frameRate), 44100);
  Played played;
  auto runFrame = [&](const WalkedTimeline& timeline, TimelineId id, std::size_t frame) {
    if (timeline.empty()) return;
    for (const auto& tag : timeline[frame % timeline.size()]) {
      if (tag.code == swf::kTagDefineSound || tag.code == swf::kTagDefineButtonSound) {
        sound.defineTag(1, tag.code, tag.body.data(), tag.body.size());
        ++played.soundTags;
      } else if (isFrameSoundTag(tag.code)) {
        sound.frameTag(1, id, static_cast<std::uint32_t>(frame % timeline.size()), tag.code, tag.body.data(),
                       tag.body.size());
        ++played.soundTags;
      }
    }
  };
  for (int tick = 0; tick < ticks; ++tick) {
    if (!loop && static_cast<std::size_t>(tick) >= movie.main.size()) {
      Pcm out(perFrame * 2);
      sound.mix(out.data(), perFrame);
      played.frames.push_back(std::move(out));
      continue;
    }
    runFrame(movie.main, 1, static_cast<std::size_t>(tick));
    std::size_t spriteFrame = movie.main.empty() ? static_cast<std::size_t>(tick) : tick % movie.main.size();
    for (const auto& [id, sprite] : movie.sprites)
      if (spriteFrame < sprite.size()) runFrame(sprite, 1000 + static_cast<TimelineId>(id), spriteFrame);
    Pcm out(perFrame * 2);
    sound.mix(out.data(), perFrame);
    played.frames.push_back(std::move(out));
  }
  return played;
}

TEST(SoundCorpus, EveryMoviePlaysItsSoundWithoutFault) {
  if (!std::filesystem::exists(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
  int movies = 0, withSound = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kCorpus)) {
    if (entry.path().extension() != ".swf") continue;
    WalkedMovie movie = walkSwf(entry.path().string());
    if (!movie.ok) continue;
    ++movies;
    int ticks = static_cast<int>(std::min<std::size_t>(movie.main.size() * 2 + 2, 300));
    Played played = play(movie, ticks);
    if (played.soundTags > 0) ++withSound;
  }
  EXPECT_GT(movies, 400);
  EXPECT_GE(withSound, 2);
  std::printf("%d movies read, %d with sound tags\n", movies, withSound);
}

double maxAmplitude(const std::vector<Pcm>& frames, int from, int to) {  // 1-based frames, inclusive
  int best = 0;
  for (int f = from; f <= to && f <= static_cast<int>(frames.size()); ++f) best = std::max(best, peak(frames[f - 1]));
  return best / 32768.0;
}

// A 90-frame movie whose stream sound lasts 72 frames: sound, a silent gap,
// and the sound again when the timeline loops to its first frame.
TEST(SoundCorpus, IncompleteStreamLoopsWithTheTimeline) {
  auto path = kCorpus / "audio/stream_incomplete_loop/test.swf";
  if (!std::filesystem::exists(path)) GTEST_SKIP();
  WalkedMovie movie = walkSwf(path.string());
  ASSERT_TRUE(movie.ok);
  ASSERT_EQ(movie.main.size(), 90u);
  Played played = play(movie, 120);
  for (int f = 1; f <= 70; ++f) EXPECT_GE(maxAmplitude(played.frames, f, f), 0.75) << "frame " << f;
  EXPECT_EQ(maxAmplitude(played.frames, 75, 85), 0.0);
  for (int f = 95; f <= 115; ++f) EXPECT_GE(maxAmplitude(played.frames, f, f), 0.75) << "frame " << f;
}

// A-law event sound of 800 samples played twice (G.711 is always 8 kHz).
TEST(SoundCorpus, G711EventSoundPlaysAtTelephoneRate) {
  auto path = kCorpus / "audio/g711_event_alaw/test.swf";
  if (!std::filesystem::exists(path)) GTEST_SKIP();
  WalkedMovie movie = walkSwf(path.string());
  ASSERT_TRUE(movie.ok);
  Played played = play(movie, 12, false);
  Pcm all;
  for (const auto& f : played.frames) all.insert(all.end(), f.begin(), f.end());
  std::size_t length = 0;
  for (std::size_t i = all.size(); i-- > 0;)
    if (std::abs(all[i]) > 200) {
      length = i / 2 + 1;
      break;
    }
  // 2 × 800 samples at 8 kHz.
  EXPECT_NEAR(static_cast<double>(length), 2 * 4410.0, 60.0);
}

}  // namespace
