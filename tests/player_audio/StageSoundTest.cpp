// Movies made with the SWF builder, run by the player core's stage, their
// sound tags handed to a sound system: the sound of the timelines as the
// mixer hears it.
#include <gtest/gtest.h>

#include <map>

#include "core/Stage.h"
#include "player/audio/SoundSystem.h"

#include "player_audio/AudioTestSupport.h"
#include "swfbuilder/SwfBuilder.h"

using namespace rwtplayer;
using namespace rwtplayer::audio;
using namespace rwt::test::audio;

namespace {

using Pcm = std::vector<std::int16_t>;

// Hands a stage's sound to a sound system, as the module does.
class TestSink : public SoundSink {
 public:
  explicit TestSink(SoundSystem& sound) : sound_(sound) {}
  void movieLoaded(const MovieDefinition& movie, double frameRate) override {
    ids_[&movie] = next_;
    sound_.movieLoaded(next_++, frameRate);
  }
  void soundTag(const MovieDefinition& movie, MovieClip& timeline, int frame, const SoundCommand& tag) override {
    sound_.frameTag(ids_[&movie], reinterpret_cast<TimelineId>(&timeline), static_cast<std::uint32_t>(frame),
                    tag.code, tag.body->data(), tag.body->size());
  }
  void defineSound(const MovieDefinition& movie, const SoundCommand& tag) override {
    sound_.defineTag(ids_[&movie], tag.code, tag.body->data(), tag.body->size());
  }
  void clipRemoved(MovieClip& clip) override { sound_.timelineRemoved(reinterpret_cast<TimelineId>(&clip)); }
  void timelineStopped(MovieClip& clip) override { sound_.timelineStopped(reinterpret_cast<TimelineId>(&clip)); }
  void movieStopped(const MovieDefinition& movie) override { sound_.movieUnloaded(ids_[&movie]); }

 private:
  SoundSystem& sound_;
  std::map<const MovieDefinition*, MovieId> ids_;
  MovieId next_ = 1;
};

Bytes streamHead22k() {
  Bytes b{0x0A, 0x3A};  // playback and stream: 22 kHz 16-bit mono, little-endian PCM
  putU16(b, 2205);
  return b;
}

// Frame `frame` of a 22 kHz tone: 2205 samples, a tenth of a second.
Bytes toneBlock(double hz, int frame) {
  Bytes all = sinePcm16(hz, 22050, static_cast<std::size_t>(2205 * (frame + 1)));
  return Bytes(all.end() - 2205 * 2, all.end());
}

class StageSoundTest : public ::testing::Test {
 protected:
  SoundSystem sound;
  TestSink sink{sound};
  Stage stage;

  void load(const swfbuilder::SwfBuilder& builder) {
    Bytes data = builder.build();
    stage.setSoundSink(&sink);
    stage.load(parseMovie(data));
  }
  // Runs `frames` frames, mixing a frame of sound (4410 frames at 10 fps) after each.
  Pcm run(int frames) {
    Pcm heard;
    for (int i = 0; i < frames; ++i) {
      stage.advanceFrame();
      Pcm part(4410 * 2);
      sound.mix(part.data(), 4410);
      heard.insert(heard.end(), part.begin(), part.end());
    }
    return heard;
  }
  static double pitchOfFrame(const Pcm& heard, int frame) {
    return estimateHz(std::span(heard).subspan(static_cast<std::size_t>(frame) * 4410 * 2 + 400, 3600 * 2));
  }
};

TEST_F(StageSoundTest, StreamAndEventSoundOfTheMainTimeline) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  auto& tags = movie.tags();
  Bytes tone = defineSoundBody(1, 3, 2, true, false, 2205, sinePcm16(1320, 22050, 2205));
  tags.tag(swfbuilder::kDefineSound, tone);
  tags.tag(swfbuilder::kSoundStreamHead, streamHead22k());
  for (int f = 0; f < 6; ++f) {
    tags.tag(swfbuilder::kSoundStreamBlock, toneBlock(440, f));
    if (f == 3) tags.tag(swfbuilder::kStartSound, Bytes{1, 0, 0});  // sound 1, plain
    tags.showFrame();
  }
  tags.showFrame();  // a seventh frame without sound
  load(movie);
  Pcm heard = run(7);
  for (int f : {0, 1, 2, 4, 5}) EXPECT_NEAR(pitchOfFrame(heard, f), 440.0, 3.0) << f;
  // The event tone of frame 3 sounds over the stream: the peak rises.
  EXPECT_GT(peak(std::span(heard).subspan(3 * 4410 * 2 + 200, 3000)), 20000);
  EXPECT_LT(peak(std::span(heard).subspan(2 * 4410 * 2 + 200, 3000)), 16500);
  EXPECT_LT(peak(std::span(heard).subspan(6 * 4410 * 2 + 200, 4000 * 2)), 300);
}

TEST_F(StageSoundTest, RemovedClipTakesItsStreamAlong) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  swfbuilder::TagWriter clip;
  clip.tag(swfbuilder::kSoundStreamHead, streamHead22k());
  for (int f = 0; f < 8; ++f) {
    clip.tag(swfbuilder::kSoundStreamBlock, toneBlock(660, f));
    clip.showFrame();
  }
  auto& tags = movie.tags();
  tags.defineSprite(2, clip);
  swfbuilder::Place place;
  place.depth = 1;
  place.characterId = 2;
  tags.placeObject2(place);
  tags.showFrame();
  tags.showFrame();
  tags.showFrame();
  tags.removeObject2(1);
  tags.showFrame();
  tags.showFrame();
  load(movie);
  Pcm heard = run(5);
  EXPECT_NEAR(pitchOfFrame(heard, 1), 660.0, 3.0);
  EXPECT_NEAR(pitchOfFrame(heard, 2), 660.0, 3.0);
  EXPECT_LT(peak(std::span(heard).subspan(3 * 4410 * 2 + 200)), 300);
}

TEST_F(StageSoundTest, UnloadingTheMovieSilencesIt) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  auto& tags = movie.tags();
  tags.tag(swfbuilder::kDefineSound, defineSoundBody(1, 3, 2, true, false, 22050, sinePcm16(440, 22050, 22050)));
  tags.tag(swfbuilder::kStartSound, Bytes{1, 0, 0});
  tags.showFrame();
  load(movie);
  run(1);
  EXPECT_EQ(sound.activeSoundCount(), 1);
  stage.unload();
  EXPECT_EQ(sound.activeSoundCount(), 0);
  EXPECT_EQ(peak(run(1)), 0);
}

}  // namespace

namespace {

TEST_F(StageSoundTest, StoppedTimelineSilencesItsStream) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  auto& tags = movie.tags();
  tags.tag(swfbuilder::kSoundStreamHead, streamHead22k());
  for (int f = 0; f < 8; ++f) {
    tags.tag(swfbuilder::kSoundStreamBlock, toneBlock(440, f));
    tags.showFrame();
  }
  load(movie);
  Pcm before = run(3);
  EXPECT_NEAR(pitchOfFrame(before, 2), 440.0, 3.0);
  stage.root()->stop();
  EXPECT_EQ(peak(run(2)), 0);
  // Playing on starts the stream again at the frame reached.
  stage.root()->play();
  Pcm after = run(2);
  EXPECT_NEAR(pitchOfFrame(after, 1), 440.0, 3.0);
}

}  // namespace

namespace {

// A jump hands the target frame's sound tags on at once: its stream block
// (heard in the mix right after the jump) and its StartSound.
TEST_F(StageSoundTest, JumpPlaysTheTargetFramesSoundTags) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  auto& tags = movie.tags();
  tags.tag(swfbuilder::kDefineSound, defineSoundBody(1, 3, 2, true, false, 2205, sinePcm16(1320, 22050, 2205)));
  tags.tag(swfbuilder::kSoundStreamHead, streamHead22k());
  for (int f = 0; f < 8; ++f) {
    tags.tag(swfbuilder::kSoundStreamBlock, toneBlock(f < 4 ? 440 : 880, f));
    if (f == 7) tags.tag(swfbuilder::kStartSound, Bytes{1, 0, 0});  // sound 1, plain
    tags.showFrame();
  }
  load(movie);
  Pcm start = run(2);
  EXPECT_NEAR(pitchOfFrame(start, 1), 440.0, 3.0);
  auto mixOneFrame = [&] {
    Pcm part(4410 * 2);
    sound.mix(part.data(), 4410);
    return part;
  };
  stage.root()->gotoFrame(6, true);
  EXPECT_NEAR(pitchOfFrame(mixOneFrame(), 0), 880.0, 5.0);
  // The event tone of frame 8 sounds over that frame's stream block: the peak rises.
  stage.root()->gotoFrame(8, false);
  Pcm jumped = mixOneFrame();
  EXPECT_GT(peak(std::span(jumped).subspan(200, 3000)), 20000);
}

}  // namespace
