/*
 * Tests the task item: saving its settings to a task file, loading them back, and creating a task
 * from a source movie or video. The save and load tests compare exact file text, so the key order
 * in kImageSequenceTask is the order SaveToFile must produce. The creation tests build a small SWF
 * file in TaskCreation::SetUp, or use the FLV fixtures, and call CreateFromSource with a target
 * format and codec numbers. They then compare the settings with what a fresh media library handle
 * reports after matching setup calls, read through askLibrary. Target format 7, an image sequence,
 * is used wherever a result must not depend on that library.
 */
#include "task/qvxReelwrightTask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "mcl/Mcl.h"
#include "source/FlvFixture.h"
#include "source/SwfFixture.h"
#include "support/TempDir.h"

namespace rwt {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Builds fixed source facts, with only the file name varying. The values reappear in this order in
// the [Source_FileInfo] section of kImageSequenceTask.
TqvxFlashFileInfo introInfo(const std::string& fileName) {
  TqvxFlashFileInfo info;
  info.FileName = fileName;
  info.FileVars = "?a=1";
  info.FileSize = 1234;
  info.FileFormat = 1;
  info.Version = 8;
  info.Width = 550;
  info.Height = 400;
  info.FPS = 12.5f;
  info.FramesCount = 25;
  info.Duration = 2.0;
  return info;
}

// The exact text saved for introInfo after ApplyDefaults(7, 12, 0). FrameNumberOfStopConverting=25
// comes from FramesCount, and DurationOfConverting=2 comes from Duration. TargetFileName is the
// source base name plus ".img". RippedAudioFileName is the source folder plus "Audio_", the base
// name and ".mp3". Each section ends with a blank line.
const char* const kImageSequenceTask =
    "[Identifier]\nTaskFileID=Korvane Reelwright Task File\n\n"
    "[Source_FileInfo]\nFileName=/m/intro.swf\nFileVars=?a=1\nFileSize=1234\nFileFormat=1\nVersion=8\n"
    "Width=550\nHeight=400\nFPS=12.5\nFramesCount=25\nDuration=2\n\n"
    "[Target_GeneralSettings]\nIsTaskChecked=1\nTaskPriority=0\nTargetFilePath=/m/\nTargetFileName=intro.img\n"
    "TargetFileFormat=7\nIsTransparent=0\nCaptureMode=0\nSequenceMode=0\nDurationOfWaitingForward=1\n"
    "FrameNumberOfStartConverting=1\nFrameNumberOfStopConverting=25\nDurationBeforeStartConverting=0\n"
    "DurationOfConverting=2\nFSCommand_Capture_Start=qvx_cmd_capture_start\n"
    "FSCommand_Capture_Pause=qvx_cmd_capture_pause\nFSCommand_Capture_Resume=qvx_cmd_capture_resume\n"
    "FSCommand_Capture_Stop=qvx_cmd_capture_stop\n\n"
    "[Target_VideoSettings]\nIsVideoIncluded=1\nStageBackgroundColor=1FFFFFFF\nStageWidth=550\nStageHeight=400\n"
    "IsFrameCropped=0\nCropLeft=0\nCropTop=0\nCropWidth=550\nCropHeight=400\nIsWaterMarkIncluded=0\n"
    "WaterMarkImageFileName=\nWaterMarkImagePosition=0\nWaterMarkImageLeft=0\nWaterMarkImageTop=0\n"
    "WaterMarkText=Created by Reelwright Command Line\nWaterMarkTextPosition=5\nWaterMarkTextLeft=0\n"
    "WaterMarkTextTop=0\nWaterMarkTextFontName=Arial\nWaterMarkTextFontSize=18\nWaterMarkTextFontStyle=1\n"
    "WaterMarkTextFontColorR=192\nWaterMarkTextFontColorG=192\nWaterMarkTextFontColorB=192\nCodecID=12\n"
    "CodecName=\nWidth=550\nHeight=400\nAspectRatioMode=4\nFPS=0\nKeyFPS=0\nTVStandard=0\nBitrate=0\n"
    "MinBitrate=0\nMaxBitrate=0\nQuality=85\n\n"
    "[Target_AudioSettings]\nIsAudioIncluded=0\nIsExternalAudioFileUsed=0\nExternalAudioFileName=\n"
    "IsAudioRipped=0\nRippedAudioFileName=/m/Audio_intro.mp3\nIsMuteWhileConverting=1\nCodecID=0\n"
    "CodecName=\nSampleRate=0\nChannels=0\nSampleBits=0\nBitRate=0\n\n";

TEST(TaskFile, SaveWritesEverySectionAndKeyInOrderAndReplacesTheOldFile) {
  TempDir dir;
  std::string path = dir.file("intro.tsk");
  // With both flags true, the old [Interact] section and OldKey must vanish, and SaveToFile
  // returns 1.
  writeFile(path, "[Interact]\nStatus=1\nCommand=stop\n[Source_FileInfo]\nOldKey=1\n");
  TqvxReelwrightTaskItem task;
  task.Settings().Source = introInfo("/m/intro.swf");
  task.ApplyDefaults(7, 12, 0);  // image sequence: no media library involved
  EXPECT_EQ(task.SaveToFile(path, true, true), 1);
  EXPECT_EQ(readFile(path), kImageSequenceTask);
}

TEST(TaskFile, SaveWithoutDeleteOrClearKeepsOtherSectionsAndKeys) {
  TempDir dir;
  std::string path = dir.file("t.tsk");
  // With both flags false, the existing sections and keys stay in place. New keys are appended to
  // the existing [Source_FileInfo] section, and [Identifier], which was absent, is added later in
  // the file.
  writeFile(path, "[Interact]\nStatus=2\n[Source_FileInfo]\nOldKey=1\n");
  TqvxReelwrightTaskItem task;
  task.Settings().Source = introInfo("/m/intro.swf");
  EXPECT_EQ(task.SaveToFile(path, false, false), 1);
  std::string text = readFile(path);
  // rfind starting at position 0 can only match at the start, so this checks that the file begins
  // with this text.
  EXPECT_EQ(text.rfind("[Interact]\nStatus=2\n\n[Source_FileInfo]\nOldKey=1\nFileName=/m/intro.swf\n", 0), 0u);
  EXPECT_NE(text.find("[Identifier]\nTaskFileID=Korvane Reelwright Task File\n"), std::string::npos);
}

TEST(TaskFile, SaveReportsAnOldFileThatCannotBeDeleted) {
  TempDir dir;
  // A directory with content at the target path cannot be removed. SaveToFile reports this by
  // returning -1, without throwing.
  fs::create_directory(dir.file("busy.tsk"));
  writeFile(dir.file("busy.tsk") + "/inside", "x");
  TqvxReelwrightTaskItem task;
  EXPECT_EQ(task.SaveToFile(dir.file("busy.tsk"), true, true), -1);
}

// A saved task loads back into the same settings: saving the loaded one gives
// the same file, odd values included.
TEST(TaskFile, LoadReadsBackWhatSaveWrote) {
  TempDir dir;
  // The source must exist on disk, because loading refuses a task whose source file is gone.
  writeFile(dir.file("intro.swf"), "FWS");
  TqvxReelwrightTaskItem task;
  TqvxReelwrightSettings& s = task.Settings();
  s.Source = introInfo(dir.file("intro.swf"));
  task.ApplyDefaults(7, 3, 0);
  // Each of these values is chosen to test the round trip: a float FPS of 21.6, a duration of one
  // third, a negative colour, KeyFPS 0.1, and a watermark text holding both '=' and "//". The
  // watermark must come back whole, even though the store trims values that are followed by a "//"
  // comment.
  s.Source.FPS = 21.6f;
  s.TaskPriority = 7;
  s.CaptureMode = cmEveryFrame;
  s.SequenceMode = smInteractive;
  s.DurationOfConverting = 1.0 / 3.0;
  s.Video.StageBackgroundColor = -16;
  s.Video.KeyFPS = 0.1f;
  s.Video.WaterMarkText = "a=b // not a comment";
  s.Audio.BitRate = 14;
  s.Audio.IsMuteWhileConverting = false;
  ASSERT_EQ(task.SaveToFile(dir.file("a.tsk"), true, true), 1);
  // FPS must be written as "21.6", the short form of the float, and not as a long double
  // expansion.
  EXPECT_NE(readFile(dir.file("a.tsk")).find("\nFPS=21.6\n"), std::string::npos);

  TqvxReelwrightTaskItem loaded;
  ASSERT_TRUE(loaded.LoadFromFile(dir.file("a.tsk"), -1));
  EXPECT_TRUE(loaded.Loaded());
  EXPECT_TRUE(loaded.Checked());
  EXPECT_EQ(loaded.Priority(), 7);  // a negative argument takes TaskPriority
  EXPECT_EQ(loaded.SourceFileName(), dir.file("intro.swf"));
  EXPECT_EQ(loaded.SourceVars(), "?a=1");
  EXPECT_EQ(loaded.Settings().Source.FPS, 21.6f);
  EXPECT_EQ(loaded.Settings().Video.StageBackgroundColor, -16);
  EXPECT_EQ(loaded.Settings().Video.KeyFPS, 0.1f);
  EXPECT_EQ(loaded.Settings().Video.WaterMarkText, "a=b // not a comment");
  ASSERT_EQ(loaded.SaveToFile(dir.file("b.tsk"), true, true), 1);
  // Saving the loaded task reproduces the first file byte for byte, so every field survives the
  // round trip.
  EXPECT_EQ(readFile(dir.file("b.tsk")), readFile(dir.file("a.tsk")));

  // A priority argument of 0 or more overrides the TaskPriority stored in the file.
  ASSERT_TRUE(loaded.LoadFromFile(dir.file("a.tsk"), 3));
  EXPECT_EQ(loaded.Priority(), 3);
}

std::string taskText(const std::string& sourceFile, const std::string& extraGeneral = "",
                     const std::string& extraVideo = "", const std::string& identifier = kTaskFileID) {
  // Builds a minimal task file: the identifier, the source name, Duration 7.5, TaskPriority 4,
  // video Width 320 and audio BitRate 9. The extra text is placed at the end of the general and
  // video sections.
  return "[Identifier]\nTaskFileID=" + identifier + "\n[Source_FileInfo]\nFileName=" + sourceFile +
         "\nDuration=7.5\n[Target_GeneralSettings]\nTaskPriority=4\n" + extraGeneral +
         "[Target_VideoSettings]\nWidth=320\n" + extraVideo + "[Target_AudioSettings]\nBitRate=9\n";
}

TEST(TaskFile, LoadFailures) {
  TempDir dir;
  std::string swf = dir.file("intro.swf");
  writeFile(swf, "FWS");
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"identifier differing in letter case", taskText(swf, "", "", "Korvane Reelwright Task file")},
      {"identifier missing", "[Source_FileInfo]\nFileName=" + swf + "\n"},
      {"source that no longer exists", taskText(dir.file("gone.swf"))},
      {"source missing entirely", taskText("")},
      {"colour that is not hexadecimal", taskText(swf, "", "StageBackgroundColor=red\n")},
      {"empty colour", taskText(swf, "", "StageBackgroundColor=\n")},
  };
  for (const Case& c : cases) {
    writeFile(dir.file("t.tsk"), c.text);
    TqvxReelwrightTaskItem task;
    EXPECT_FALSE(task.LoadFromFile(dir.file("t.tsk"), 0)) << c.name;
    EXPECT_FALSE(task.Loaded()) << c.name;
  }
  TqvxReelwrightTaskItem task;
  // A task file that does not exist also fails to load.
  EXPECT_FALSE(task.LoadFromFile(dir.file("none.tsk"), 0));
}

TEST(TaskFile, LoadDefaultsForMissingKeys) {
  TempDir dir;
  std::string swf = dir.file("intro.swf");
  writeFile(swf, "FWS");
  // CaptureMode 257 keeps only its low 8 bits, giving 1. "True" is not a number, so IsTaskChecked
  // stays false. The colour is read as hex, and "abc" for FPS leaves 0.
  writeFile(dir.file("t.tsk"), taskText(swf, "CaptureMode=257\nIsTaskChecked=True\n",
                                        "StageBackgroundColor=00ff00\nFPS=abc\n"));
  TqvxReelwrightTaskItem task;
  task.Settings().Video.Height = 99;  // no key: the current value stays
  // The negative priority argument makes the item take TaskPriority 4 from the file.
  ASSERT_TRUE(task.LoadFromFile(dir.file("t.tsk"), -5));
  const TqvxReelwrightSettings& s = task.Settings();
  EXPECT_EQ(s.Source.FileFormat, 4);
  EXPECT_EQ(s.Source.FPS, 0.0f);
  // With no DurationOfConverting key, the value is the source Duration of 7.5.
  EXPECT_EQ(s.DurationOfConverting, 7.5);
  EXPECT_FALSE(s.IsTaskChecked);  // a word is no number: the default false
  EXPECT_FALSE(task.Checked());
  EXPECT_EQ(task.Priority(), 4);
  EXPECT_EQ(s.CaptureMode, 1);  // low 8 bits of 257
  EXPECT_EQ(s.Video.StageBackgroundColor, 0x00FF00);
  EXPECT_EQ(s.Video.Width, 320);
  EXPECT_EQ(s.Video.Height, 99);
  EXPECT_EQ(s.Video.FPS, 0.0f);
  EXPECT_TRUE(s.Audio.IsMuteWhileConverting);
  EXPECT_EQ(s.Audio.BitRate, 9);
}

// ---------------------------------------------------------------------------
// Creation from a source

// What the media library reports after the given settings.
struct LibraryFacts {
  // Each field is filled by the matching media library getter in askLibrary.
  int32_t codec = 0;
  std::string codecName;
  int32_t rate = 0, minRate = 0, maxRate = 0;
  double quality = 0;
  double frameRate = 0;
  int32_t width = 0, height = 0, bits = 0;
  int32_t audioCodec = 0;
  std::string audioCodecName;
};

// Opens a fresh handle, applies the given setup, reads each reported value and frees the handle.
// The expected values therefore come from the library itself rather than from numbers written into
// the tests.
LibraryFacts askLibrary(const std::function<void(MclHandle)>& setup) {
  MclHandle mcl = MclCreate();
  setup(mcl);
  LibraryFacts facts;
  facts.codec = MclVideoGetCodec(mcl);
  facts.codecName = MclVideoGetCodecName(mcl);
  MclVideoGetBitRate(mcl, facts.rate, facts.minRate, facts.maxRate);
  facts.quality = MclVideoGetQuality(mcl);
  facts.frameRate = MclVideoGetFrameRate(mcl);
  MclVideoGetFormat(mcl, facts.width, facts.height, facts.bits);
  facts.audioCodec = MclAudioGetCodec(mcl);
  facts.audioCodecName = MclAudioGetCodecName(mcl);
  MclFree(mcl);
  return facts;
}

// Packs four characters with the first one in the low byte. Each character goes through uint8_t
// first, so bytes above 0x7F do not sign-extend into the higher bytes.
uint32_t fourCC(const char* code) {
  return uint32_t{static_cast<uint8_t>(code[0])} | (uint32_t{static_cast<uint8_t>(code[1])} << 8) |
         (uint32_t{static_cast<uint8_t>(code[2])} << 16) | (uint32_t{static_cast<uint8_t>(code[3])} << 24);
}

class TaskCreation : public ::testing::Test {
 protected:
  // SWF stage bounds are given in twips, twenty to a pixel. The x range -200 to 10800 is 11000
  // twips, or 550 pixels, and the y range 0 to 8000 is 400 pixels. The frame rate is 8.8 fixed
  // point: whole part 12 plus 0x80/256 = 0.5 gives 12.5 frames per second, over 30 frames.
  void SetUp() override {
    test::SwfMovie movie;
    movie.xmin = -200;
    movie.xmax = 10800;
    movie.ymin = 0;
    movie.ymax = 8000;
    movie.rateFraction = 0x80;
    movie.rateWhole = 0x0C;
    movie.frames = 30;
    swf_ = dir_.file("intro.swf");
    writeFile(swf_, test::buildSwf(movie));
  }
  TqvxReelwrightTaskItem create(uint8_t format, int32_t videoCodec, int32_t audioCodec) {
    TqvxReelwrightTaskItem task;
    // The "?x=1" suffix becomes SourceVars and is stripped from SourceFileName. Because this is
    // EXPECT rather than ASSERT, a failure is reported but the task is still returned.
    EXPECT_TRUE(task.CreateFromSource(swf_ + "?x=1", format, videoCodec, audioCodec, 1));
    return task;
  }
  static void expectLibraryVideo(const TqvxVideoSettings& video, const LibraryFacts& facts) {
    EXPECT_EQ(video.CodecID, facts.codec);
    EXPECT_EQ(video.CodecName, facts.codecName);
    // This also requires a non-empty name, so an empty reply on both sides cannot pass.
    EXPECT_FALSE(video.CodecName.empty());
    EXPECT_EQ(video.Bitrate, facts.rate);
    EXPECT_EQ(video.MinBitrate, facts.minRate);
    EXPECT_EQ(video.MaxBitrate, facts.maxRate);
    EXPECT_EQ(video.Quality, facts.quality);
  }
  // The audio settings hold table codes, not raw values. For example, SampleBits 1 reads as "16
  // Bits" and BitRate 8 as "128K Hz" in the vocabularies tested elsewhere.
  static void expectStandardAudioCodes(const TqvxAudioSettings& audio) {
    EXPECT_TRUE(audio.IsAudioIncluded);
    EXPECT_EQ(audio.SampleRate, 0);
    EXPECT_EQ(audio.Channels, 1);
    EXPECT_EQ(audio.SampleBits, 1);
    EXPECT_EQ(audio.BitRate, 8);
  }

  TempDir dir_;
  std::string swf_;
};

TEST_F(TaskCreation, CreationDefaultsAndItemState) {
  // Creation sets the item as loaded and checked, and keeps the priority it was given.
  TqvxReelwrightTaskItem task = create(0, 2, 85);
  EXPECT_TRUE(task.Loaded());
  EXPECT_TRUE(task.Checked());
  EXPECT_EQ(task.Priority(), 1);
  EXPECT_EQ(task.SourceFileName(), swf_);
  EXPECT_EQ(task.SourceVars(), "?x=1");
  const TqvxReelwrightSettings& s = task.Settings();
  EXPECT_EQ(s.Source.Width, 550);
  EXPECT_EQ(s.Source.Height, 400);
  EXPECT_EQ(s.SequenceMode, smAlwaysForward);
  EXPECT_EQ(s.FrameNumberOfStartConverting, 1);
  EXPECT_EQ(s.FrameNumberOfStopConverting, 30);
  // 30 frames at 12.5 frames per second gives 2.4 seconds.
  EXPECT_DOUBLE_EQ(s.DurationOfConverting, 30 / 12.5);
  EXPECT_EQ(s.DurationOfWaitingForward, 1.0);
  EXPECT_EQ(s.FSCommand_Capture_Resume, "qvx_cmd_capture_resume");
  EXPECT_EQ(s.Video.StageBackgroundColor, 0x1FFFFFFF);
  EXPECT_EQ(s.Video.CropWidth, 550);
  EXPECT_EQ(s.Video.CropHeight, 400);
  EXPECT_EQ(s.Video.Width, 550);
  EXPECT_EQ(s.Video.Height, 400);
  EXPECT_EQ(s.Video.WaterMarkTextPosition, 5);
  EXPECT_EQ(s.Video.AspectRatioMode, 4);
  EXPECT_EQ(s.Audio.RippedAudioFileName, dir_.file("Audio_intro.mp3"));
  EXPECT_TRUE(s.Audio.IsMuteWhileConverting);
  // The target folder is the source folder with a trailing "/".
  EXPECT_EQ(s.TargetFilePath, dir_.path().string() + "/");
  EXPECT_EQ(s.TargetFileName, "intro.avi");

  TqvxReelwrightTaskItem negative;
  // A negative priority becomes 0 at creation, whereas LoadFromFile uses the file's priority
  // instead.
  ASSERT_TRUE(negative.CreateFromSource(swf_, 0, 2, 0, -3));
  EXPECT_EQ(negative.Priority(), 0);
}

// For AVI output, video codecs 0 to 3 each select a fixed library setup. Any other number is taken
// as a FourCC code, here MJPG. Codec 0 gives uncompressed 24-bit frames at the source size.
TEST_F(TaskCreation, AviVideoCodecsSelectPresetsOrCodes) {
  struct Case {
    int32_t videoCodec;
    std::function<void(MclHandle)> setup;
  } cases[] = {
      {0, [](MclHandle m) { MclVideoSetFileFormat(m, 6); MclVideoSetCodec(m, fourCC("DIB ")); MclVideoSetFormat(m, 550, 400, 24); }},
      {1, [](MclHandle m) { MclSetFormatPreset(m, 4, 1); }},
      {2, [](MclHandle m) { MclSetFormatPreset(m, 3, 1); }},
      {3, [](MclHandle m) { MclVideoSetFileFormat(m, 6); MclVideoSetCodec(m, fourCC("3IV2")); }},
      {static_cast<int32_t>(fourCC("MJPG")), [](MclHandle m) { MclVideoSetFileFormat(m, 6); MclVideoSetCodec(m, fourCC("MJPG")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.videoCodec);
    TqvxReelwrightTaskItem task = create(0, c.videoCodec, 0);
    const TqvxReelwrightSettings& s = task.Settings();
    expectLibraryVideo(s.Video, askLibrary(c.setup));
    EXPECT_EQ(s.Video.FPS, 12.5f);
    EXPECT_EQ(s.Video.Width, 550);
    EXPECT_FALSE(s.IsTransparent);
  }
  // Codecs 1 and 2 map to different presets, so they must yield different codec IDs.
  EXPECT_NE(create(0, 1, 0).Settings().Video.CodecID, create(0, 2, 0).Settings().Video.CodecID);
}

// Audio code 0 is stored as 1, the same as 1. An unlisted code such as 2 keeps its number but is
// named "Unknown".
TEST_F(TaskCreation, AviAudioCodesNamedByNumber) {
  struct Case {
    int32_t audioCodec;
    int32_t id;
    const char* name;
  } cases[] = {{0, 1, "Standard PCM"}, {1, 1, "Standard PCM"}, {17, 17, "IMA ADPCM"},
               {85, 85, "MPEG Layer-III aka MP3"}, {2, 2, "Unknown"}};
  for (const Case& c : cases) {
    TqvxReelwrightTaskItem task = create(0, 2, c.audioCodec);
    EXPECT_EQ(task.Settings().Audio.CodecID, c.id);
    EXPECT_EQ(task.Settings().Audio.CodecName, c.name);
    expectStandardAudioCodes(task.Settings().Audio);
  }
}

// For MPEG output, the video codec number picks a preset: 0, 1 and 3 produce ".mpg", and 2 and 4
// produce ".mpeg". The out-of-range 9 falls back to preset 0 but keeps 9 as CodecID. Frame rate
// and size come from the preset, not from the source.
TEST_F(TaskCreation, MpegPresetsByVideoCodec) {
  struct Case {
    int32_t videoCodec;
    int preset;
    const char* name;
  } cases[] = {{0, 0, "intro.mpg"}, {1, 1, "intro.mpg"}, {2, 2, "intro.mpeg"},
               {3, 5, "intro.mpg"}, {4, 6, "intro.mpeg"}, {9, 0, "intro.mpg"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.videoCodec);
    TqvxReelwrightTaskItem task = create(1, c.videoCodec, 0);
    const TqvxReelwrightSettings& s = task.Settings();
    LibraryFacts facts = askLibrary([&](MclHandle m) { MclSetFormatPreset(m, c.preset, 1); });
    EXPECT_EQ(s.TargetFileName, c.name);
    EXPECT_EQ(s.Video.CodecID, c.videoCodec);
    EXPECT_EQ(s.Video.CodecName, facts.codecName);
    EXPECT_EQ(s.Video.Bitrate, facts.rate);
    EXPECT_EQ(s.Video.MaxBitrate, facts.maxRate);
    EXPECT_EQ(s.Video.Quality, facts.quality);
    EXPECT_EQ(s.Video.FPS, static_cast<float>(facts.frameRate));
    EXPECT_EQ(s.Video.Width, facts.width);
    EXPECT_EQ(s.Video.Height, facts.height);
    EXPECT_EQ(s.Audio.CodecID, facts.audioCodec);
    EXPECT_EQ(s.Audio.CodecName, facts.audioCodecName);
    expectStandardAudioCodes(s.Audio);
  }
  // A new task is NTSC: the DVD preset gives the NTSC frame.
  TqvxReelwrightTaskItem dvd = create(1, 2, 0);
  // With the DVD preset on an NTSC task, the frame is 720 by 480 at about 29.97 frames per second.
  EXPECT_EQ(dvd.Settings().Video.Width, 720);
  EXPECT_EQ(dvd.Settings().Video.Height, 480);
  EXPECT_NEAR(dvd.Settings().Video.FPS, 29.97, 0.01);
}

// These formats take their video codec from the library, and only ".hav" output is transparent.
TEST_F(TaskCreation, LibraryFormatsTakeCodecsFromTheLibrary) {
  struct Case {
    uint8_t format;
    const char* name;
    bool transparent;
    std::function<void(MclHandle)> setup;
  } cases[] = {
      {2, "intro.mp4", false, [](MclHandle m) { MclSetFormatPreset(m, 7, 1); }},
      {3, "intro.wmv", false, [](MclHandle m) { MclSetFormatPreset(m, 8, 1); }},
      {4, "intro.ogv", false, [](MclHandle m) { MclVideoSetFileFormat(m, 27); }},
      {8, "intro.flc", false, [](MclHandle m) { MclVideoSetFileFormat(m, 5); }},
      {9, "intro.hav", true, [](MclHandle m) { MclVideoSetFileFormat(m, 7); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TqvxReelwrightTaskItem task = create(c.format, 2, 0);
    const TqvxReelwrightSettings& s = task.Settings();
    LibraryFacts facts = askLibrary(c.setup);
    EXPECT_EQ(s.TargetFileName, c.name);
    EXPECT_EQ(s.TargetFileFormat, c.format);
    EXPECT_EQ(s.IsTransparent, c.transparent);
    expectLibraryVideo(s.Video, facts);
    EXPECT_EQ(s.Video.FPS, 12.5f);
    // Formats up to 4 take their audio codec from the library. Format 8 has no audio, and format 9
    // always uses code 85.
    if (c.format <= 4) {
      EXPECT_EQ(s.Audio.CodecID, facts.audioCodec);
      EXPECT_EQ(s.Audio.CodecName, facts.audioCodecName);
      expectStandardAudioCodes(s.Audio);
    } else if (c.format == 8) {
      EXPECT_FALSE(s.Audio.IsAudioIncluded);
    } else {
      EXPECT_EQ(s.Audio.CodecID, 85);
      EXPECT_EQ(s.Audio.CodecName, "MPEG Layer-III aka MP3");
      expectStandardAudioCodes(s.Audio);
    }
  }
}

TEST_F(TaskCreation, OwnWriterFormats) {
  // FLV output uses the task's own writer. It sets codec 0 with its own name, a fixed bitrate of
  // 800, quality 0 and audio code 85.
  const TqvxReelwrightSettings flv = create(5, 2, 0).Settings();
  EXPECT_EQ(flv.TargetFileName, "intro.flv");
  EXPECT_FALSE(flv.IsTransparent);
  EXPECT_EQ(flv.Video.CodecID, 0);
  EXPECT_EQ(flv.Video.CodecName, "QVX");
  EXPECT_EQ(flv.Video.FPS, 12.5f);
  EXPECT_EQ(flv.Video.Bitrate, 800);
  EXPECT_EQ(flv.Video.Quality, 0);
  EXPECT_EQ(flv.Audio.CodecID, 85);
  EXPECT_EQ(flv.Audio.CodecName, "Lame MP3");
  expectStandardAudioCodes(flv.Audio);

  const TqvxReelwrightSettings gif = create(6, 2, 0).Settings();
  EXPECT_EQ(gif.TargetFileName, "intro.gif");
  EXPECT_TRUE(gif.IsTransparent);
  EXPECT_EQ(gif.Video.CodecName, "qvxGIF");
  // GIF output is transparent, has no audio, and uses 12 where the source rate is 12.5.
  EXPECT_EQ(gif.Video.FPS, 12.0f);
  EXPECT_FALSE(gif.Audio.IsAudioIncluded);

  // The image sequence stores the codec number 5 unchanged, with quality 85.
  const TqvxReelwrightSettings images = create(7, 5, 0).Settings();
  EXPECT_EQ(images.TargetFileName, "intro.img");
  EXPECT_EQ(images.Video.CodecID, 5);
  EXPECT_EQ(images.Video.Quality, 85.0);
  EXPECT_FALSE(images.Audio.IsAudioIncluded);
}

TEST_F(TaskCreation, FormatAboveNineLeavesTheTargetEmpty) {
  // Creation still succeeds for format 10. The target path, target name and codec name stay empty,
  // but the size defaults are still set.
  TqvxReelwrightTaskItem task = create(10, 2, 0);
  EXPECT_EQ(task.Settings().TargetFilePath, "");
  EXPECT_EQ(task.Settings().TargetFileName, "");
  EXPECT_EQ(task.Settings().Video.CodecName, "");
  EXPECT_EQ(task.Settings().Video.Width, 550);  // creation defaults still apply
}

TEST_F(TaskCreation, RefusedSourcesLeaveTheSettingsAlone) {
  writeFile(dir_.file("notes.txt"), "hello");
  writeFile(dir_.file("bad.swf"), "MZ not a movie");
  writeFile(dir_.file("bad.flv"), "not a video");
  // A text file, an SWF file with a wrong header, a broken FLV file and a missing file are all
  // refused. CreateFromSource returns false and leaves the settings as they were.
  for (const std::string& source : {dir_.file("notes.txt"), dir_.file("bad.swf"), dir_.file("bad.flv"),
                                    dir_.file("missing.swf")}) {
    TqvxReelwrightTaskItem task;
    task.Settings().TargetFileName = "kept";
    EXPECT_FALSE(task.CreateFromSource(source, 0, 2, 0, 1)) << source;
    EXPECT_FALSE(task.Loaded());
    EXPECT_EQ(task.Settings().TargetFileName, "kept");
    EXPECT_EQ(task.Settings().Source.FileName, "");
  }
}

TEST(TaskCreationFromVideo, FlvSourceTakesFSCommandSequence) {
  TempDir dir;
  test::FlvFixtures files;
  // An FLV source gives FileFormat 4 and FSCommand sequencing with a stop frame of 1. Its rate and
  // size come from the fixture video, and the target name is the base name plus ".flv".
  ASSERT_TRUE(test::makeFlvFixtures(dir.path().string(), files));
  TqvxReelwrightTaskItem task;
  ASSERT_TRUE(task.CreateFromSource(files.video, 5, 2, 0, 1));
  const TqvxReelwrightSettings& s = task.Settings();
  EXPECT_EQ(s.Source.FileFormat, 4);
  EXPECT_EQ(s.SequenceMode, smFSCommand);
  EXPECT_EQ(s.FrameNumberOfStopConverting, 1);
  EXPECT_EQ(s.Video.FPS, 21.6f);
  EXPECT_EQ(s.Video.Width, 176);
  EXPECT_EQ(s.TargetFileName, "video.flv");
  EXPECT_EQ(s.Audio.RippedAudioFileName, dir.file("Audio_video.mp3"));
}

}  // namespace
}  // namespace rwt
