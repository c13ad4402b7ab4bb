/*
 * Runs TqvxReelwright end to end with FakeCaptureSystem in place of the player, then reads the
 * written files with ffprobe and ffmpeg through the test helpers. Each fake step gives 1 024
 * stereo sample frames of a 440 Hz tone at 44.1 kHz, so expected lengths are steps × 1024 / 44100
 * seconds. The Driver fixture builds a task, counts begin, progress and end events, and shares the
 * fake's script with the test. Through that script the test steers steps and reads what the driver
 * asked of the capture.
 */
#include "engine/qvxReelwright.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/FakeCapture.h"
#include "support/TempDir.h"
#include "writers/AudioCheck.h"

namespace rwt {
namespace {

namespace fs = std::filesystem;

// The capture system is shared with the driver, so its script and recorded config stay readable
// after a run. endState starts at −100 so a missing end event is visible.
struct Driver {
  test::TempDir dir;
  std::shared_ptr<test::FakeCaptureSystem> captures = std::make_shared<test::FakeCaptureSystem>();
  TqvxReelwright driver{captures};
  int begins = 0, ends = 0, progresses = 0, endState = -100;

  Driver() {
    driver.OnConvertingBegin = [this](const ConversionTimes&) { ++begins; };
    driver.OnConvertingProgress = [this](const ConversionTimes&, int32_t) { ++progresses; };
    driver.OnConvertingEnd = [this](const ConversionTimes&, int32_t state) { ++ends, endState = state; };
  }

  // A task for a movie of the given stage, with the per-format defaults.
  TqvxReelwrightSettings task(uint8_t format, int width, int height, double seconds, int32_t videoCodec = 2) {
    // The three-byte file only has to exist. The stage size, rate, frame count and duration are
    // set directly rather than read from it.
    test::writeFile(dir.file("movie.swf"), "FWS");
    TqvxReelwrightTaskItem item;
    TqvxFlashFileInfo& source = item.Settings().Source;
    source.FileName = dir.file("movie.swf");
    source.Width = width;
    source.Height = height;
    source.FPS = 25;
    source.FramesCount = 1000;
    source.Duration = seconds;
    // ApplyDefaults fills the per-format settings, including the target name and folder. With
    // these defaults the AVI target is movie.avi beside the source. target() joins folder and
    // name, so a folder given by hand must end in "/".
    item.ApplyDefaults(format, videoCodec, 0);
    driver.SetSize(width, height);
    return item.Settings();
  }
  std::string target(const TqvxReelwrightSettings& s) const { return s.TargetFilePath + s.TargetFileName; }
};

std::string videoSize(const std::string& file) {
  return test::probeValue(file, "stream=width", "v:0") + "x" + test::probeValue(file, "stream=height", "v:0");
}

// The video stream's playing time: its frame count over its frame rate
// (containers differ in how they record a duration, FLIC records none).
double videoSeconds(const std::string& file) {
  // Counting packets gives the frame count even where a container records no duration.
  std::string frames = test::commandOutput("ffprobe -v error -select_streams v:0 -count_packets -show_entries "
                                           "stream=nb_read_packets -of csv=p=0 " + test::shellQuote(file));
  std::string rate = test::probeValue(file, "stream=r_frame_rate", "v:0");
  auto slash = rate.find('/');
  if (frames.empty() || slash == std::string::npos) return -1;
  // Frames × denominator / numerator. Example: 30 packets at "25/1" give 30 × 1 / 25 = 1.2 s. An
  // empty count or a rate without a slash returns −1.
  return std::stod(frames) * std::stod(rate.substr(slash + 1)) / std::stod(rate.substr(0, slash));
}

// For a 162 x 122 stage, AVI, WMV and OGV give 164 x 124, the next multiples of 4. MPEG gives a
// fixed 352 x 240, and MP4, FLIC and HAV keep the stage size. FLIC's sound is not checked.
TEST(Driver, EachLibraryFormatGivesItsFrameSizeDurationAndTone) {
  struct Case {
    uint8_t format;
    int32_t videoCodec;
    const char* size;  // of a 162 x 122 stage
    bool sound;
  };
  const Case cases[] = {
      {tfAVI, 2, "164x124", true}, {tfMPEG, 0, "352x240", true}, {tfMP4, 2, "162x122", true},
      {tfWMV, 2, "164x124", true}, {tfOGV, 2, "164x124", true},  {tfFLIC, 2, "162x122", false},
      {tfHAV, 2, "162x122", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(TargetFormatText(c.format));
    Driver d;
    TqvxReelwrightSettings s = d.task(c.format, 162, 122, 1.2, c.videoCodec);
    ASSERT_EQ(d.driver.ExecuteTask(s), 1) << d.driver.LastMessage();
    EXPECT_EQ(d.driver.LastStatus(), 0);
    EXPECT_EQ(d.begins, 1);
    EXPECT_EQ(d.ends, 1);
    EXPECT_EQ(d.endState, 0);
    EXPECT_GT(d.progresses, 50);
    EXPECT_FALSE(TqvxReelwright::ConversionActive());
    std::string file = d.target(s);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(videoSize(file), c.size);
    double frame = 1.0 / s.Video.FPS;
    EXPECT_NEAR(videoSeconds(file), 1.2, frame);
    if (c.sound) {
      std::vector<int16_t> sound = test::decodeMono(file);
      // Sound length may differ from 1.2 s by one video frame plus 0.06 s.
      EXPECT_NEAR(sound.size() / 44100.0, 1.2, frame + 0.06);
      EXPECT_NEAR(test::strongestFrequency(sound), 440, 5);
    }
  }
}

TEST(Driver, ValidationRefusesBadTasksWithoutTouchingTheTarget) {
  struct Case {
    const char* name;
    std::function<void(TqvxReelwrightSettings&, Driver&)> spoil;
    int32_t code;
  };
  // Each spoil makes validation fail with its own status: 2 for a missing source, 6 for bad stop
  // frames, 7 for an unusable target folder. The last case uses the source file as a folder.
  const Case cases[] = {
      {"missing source", [](TqvxReelwrightSettings& s, Driver&) { s.Source.FileName += ".gone"; }, 2},
      {"stop frame below start",
       [](TqvxReelwrightSettings& s, Driver&) { s.FrameNumberOfStartConverting = 5, s.FrameNumberOfStopConverting = 4; },
       6},
      {"stop frame beyond the movie", [](TqvxReelwrightSettings& s, Driver&) { s.FrameNumberOfStopConverting = 1001; },
       6},
      {"folder under a file",
       [](TqvxReelwrightSettings& s, Driver& d) { s.TargetFilePath = d.dir.file("movie.swf") + "/sub/"; }, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Driver d;
    TqvxReelwrightSettings s = d.task(tfAVI, 80, 60, 0.5);
    // The user's existing file of the target's name must survive a refusal.
    test::writeFile(d.target(s), "precious");
    c.spoil(s, d);
    EXPECT_EQ(d.driver.ExecuteTask(s), 0);
    EXPECT_EQ(d.driver.LastStatus(), c.code);
    EXPECT_FALSE(d.driver.LastMessage().empty());
    EXPECT_EQ(d.begins + d.ends + d.progresses, 0) << "no event for a refused task";
    // The pre-written file is the AVI target itself, and a refusal must leave its bytes as they
    // were.
    EXPECT_EQ(test::readFile(d.dir.file("movie.avi")), "precious");
  }
}

TEST(Driver, AMissingTargetFolderIsCreatedAndAnOldTargetReplaced) {
  Driver d;
  TqvxReelwrightSettings s = d.task(tfAVI, 80, 60, 0.3);
  s.TargetFilePath = d.dir.file("a/b") + "/";
  // ValidateTask returns 0 on success, whereas ExecuteTask returns 1. Validation creates the
  // missing folder chain itself.
  EXPECT_EQ(d.driver.ValidateTask(s), 0);
  EXPECT_TRUE(fs::is_directory(d.dir.file("a/b")));
  test::writeFile(d.target(s), "old");
  ASSERT_EQ(d.driver.ExecuteTask(s), 1);
  EXPECT_EQ(test::probeValue(d.target(s), "format=format_name"), "avi");
}

TEST(Driver, ASecondRunWhileOneRunsIsRefusedWithEight) {
  Driver d;
  TqvxReelwrightSettings s = d.task(tfAVI, 80, 60, 0.5);
  int32_t nested = -1, nestedStatus = -1;
  // The nested run starts from inside a progress event, while the outer run is still active. The
  // −1 sentinel limits it to the first event.
  d.driver.OnConvertingProgress = [&](const ConversionTimes&, int32_t) {
    if (nested == -1) {
      nested = d.driver.ExecuteTask(s);
      nestedStatus = d.driver.LastStatus();
    }
  };
  EXPECT_EQ(d.driver.ExecuteTask(s), 1);
  EXPECT_EQ(nested, 0);
  EXPECT_EQ(nestedStatus, 8);
}

TEST(Driver, StopConversionEndsWithACompleteFile) {
  Driver d;
  TqvxReelwrightSettings s = d.task(tfMP4, 160, 120, 60);
  d.captures->script->atStep = [&](int step) {
    // Step 86 is 86 × 1024 / 44100 ≈ 2.0 s. The stop is requested from inside a capture step, and
    // the file must still close with video and sound of that length.
    if (step == 86) d.driver.StopConversion();  // about 2 s in
  };
  ASSERT_EQ(d.driver.ExecuteTask(s), 1);
  EXPECT_EQ(d.ends, 1);
  std::string file = d.target(s);
  EXPECT_NEAR(test::probeDuration(file, "v:0"), 86 * 1024 / 44100.0, 0.1);
  std::vector<int16_t> sound = test::decodeMono(file);
  EXPECT_NEAR(sound.size() / 44100.0, 86 * 1024 / 44100.0, 0.1);
}

TEST(Driver, TheMoviesStopCommandEndsTheRun) {
  Driver d;
  TqvxReelwrightSettings s = d.task(tfAVI, 80, 60, 60);
  // The step returning state 1 is taken (44 steps, 0 to 43) but not written, leaving 43 × 1024 /
  // 44100 ≈ 1.0 s.
  d.captures->script->stopAtStep = 43;
  ASSERT_EQ(d.driver.ExecuteTask(s), 1);
  EXPECT_EQ(d.captures->script->stepsTaken, 44);
  EXPECT_NEAR(test::probeDuration(d.target(s), "v:0"), 43 * 1024 / 44100.0, 0.1);
}

// From step 10 no pictures come. With a 300 ms stall limit the run must fail with a "No picture"
// message, leave no target file and clear the active flag.
TEST(Driver, StepsThatNeverGiveAPictureEndTheRunAsAFailure) {
  Driver d;
  TqvxReelwrightSettings s = d.task(tfAVI, 80, 60, 60);
  d.captures->script->failFromStep = 10;
  d.driver.SetStallTimeoutMs(300);
  EXPECT_EQ(d.driver.ExecuteTask(s), 0);
  EXPECT_NE(d.driver.LastMessage().find("No picture"), std::string::npos) << d.driver.LastMessage();
  EXPECT_FALSE(fs::exists(d.target(s))) << "no half-written target";
  EXPECT_FALSE(TqvxReelwright::ConversionActive());
}

TEST(Driver, StopFrameAndStartDelayLimitTheCapture) {
  Driver d;
  TqvxReelwrightSettings s = d.task(tfAVI, 80, 60, 60);
  s.FrameNumberOfStopConverting = 30;  // FrameNum advances every 2 steps
  s.DurationBeforeStartConverting = 0.5;
  ASSERT_EQ(d.driver.ExecuteTask(s), 1);
  // Steps 0-20 end within the first 0.5 s of sound and are dropped; after
  // step 59 the movie is at frame 30, which ends the run: steps 21-58 remain.
  EXPECT_EQ(d.captures->script->stepsTaken, 60);
  // 38 × 1024 / 44100 ≈ 0.88 s. 0.5 s is about 21.5 steps of sound, which is why steps 0 to 20 are
  // dropped.
  EXPECT_NEAR(test::probeDuration(d.target(s), "v:0"), 38 * 1024 / 44100.0, 0.03);
}

// A ".mp3" name gives an MP3 rip. Any other name, ".aiff" included, gives a WAV with its extension
// replaced. The rip must match the converted file's sound length and tone.
TEST(Driver, RippedSoundIsMp3OrWavByName) {
  for (const char* name : {"sound.mp3", "sound.wav", "sound.aiff"}) {
    SCOPED_TRACE(name);
    Driver d;
    TqvxReelwrightSettings s = d.task(tfAVI, 80, 60, 1.5);
    s.Audio.IsAudioRipped = true;
    s.Audio.RippedAudioFileName = d.dir.file(name);
    ASSERT_EQ(d.driver.ExecuteTask(s), 1) << d.driver.LastMessage();
    bool mp3 = std::string(name).ends_with(".mp3");
    std::string rip = d.dir.file(mp3 ? "sound.mp3" : "sound.wav");
    ASSERT_TRUE(fs::exists(rip));
    EXPECT_EQ(test::probeValue(rip, "format=format_name"), mp3 ? "mp3" : "wav");
    std::vector<int16_t> sound = test::decodeMono(rip);
    double converted = test::decodeMono(d.target(s)).size() / 44100.0;
    EXPECT_NEAR(sound.size() / 44100.0, converted, mp3 ? 0.08 : 0.03);
    EXPECT_NEAR(test::strongestFrequency(sound), 440, 5);
  }
}

// The fake gives the black and white pair for a transparent capture. The merged AVI keeps 80 x 60,
// and the first frame's square spans columns 0-19 and rows 10-29.
TEST(Driver, ATransparentAviIs32BitHuffyuvWithAlpha) {
  Driver d;
  TqvxReelwrightSettings s = d.task(tfAVI, 80, 60, 0.5);
  s.IsTransparent = true;
  ASSERT_EQ(d.driver.ExecuteTask(s), 1) << d.driver.LastMessage();
  EXPECT_TRUE(d.captures->mainConfig.IsTransparent);
  std::string file = d.target(s);
  EXPECT_EQ(test::probeValue(file, "stream=codec_name", "v:0"), "huffyuv");
  EXPECT_EQ(videoSize(file), "80x60");
  std::string rgba = test::commandOutput("ffmpeg -v error -i " + test::shellQuote(file) +
                                         " -frames:v 1 -f rawvideo -pix_fmt rgba - 2>/dev/null");
  ASSERT_EQ(rgba.size(), 80u * 60 * 4);
  auto alphaAt = [&](int x, int y) { return uint8_t(rgba[(y * 80 + x) * 4 + 3]); };
  auto redAt = [&](int x, int y) { return uint8_t(rgba[(y * 80 + x) * 4]); };
  EXPECT_EQ(alphaAt(70, 50), 0) << "background";
  EXPECT_EQ(alphaAt(10, 20), 255) << "inside the square";
  // 0xE0 is the red of the fake's square colour 0xE01010.
  EXPECT_EQ(redAt(10, 20), 0xE0);
}

TEST(Driver, CropAndBackgroundColourReachTheCapture) {
  Driver d;
  TqvxReelwrightSettings s = d.task(tfAVI, 120, 90, 0.4);
  s.Video.IsFrameCropped = true;
  s.Video.CropLeft = 5, s.Video.CropTop = 5, s.Video.CropWidth = 50, s.Video.CropHeight = 30;
  // The setting is stored as 0x00BBGGRR, and the capture receives it as 0xRRGGBB: 0x112233.
  s.Video.StageBackgroundColor = 0x00332211;  // 0x00BBGGRR
  ASSERT_EQ(d.driver.ExecuteTask(s), 1);
  EXPECT_EQ(d.captures->mainConfig.BackgroundColor, 0x112233);
  // The capture runs at the full stage width; the crop is applied to its pictures afterwards.
  EXPECT_EQ(d.captures->mainConfig.Width, 120);
  // The fake marks this true only when the silent movie loads before the main movie.
  EXPECT_TRUE(d.captures->script->loadedSilenceFirst);
  EXPECT_EQ(d.captures->script->loadedMovie, s.Source.FileName);
  // The 50 x 30 crop comes out as 52 x 32 in the AVI, each side rounded up to a multiple of 4.
  EXPECT_EQ(videoSize(d.target(s)), "52x32");
}

}  // namespace
}  // namespace rwt
