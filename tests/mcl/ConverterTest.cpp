// The converter's pull loop: frame timing, skips, sound handling, splitting
// and failures. Outputs are read back with ffprobe/ffmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "mcl/Mcl.h"
#include "support/TempDir.h"
#include "tests/mcl/Probe.h"
#include "tests/mcl/SyntheticSource.h"

namespace {

using rwt::test::capture;
using rwt::test::probe;
using rwt::test::shellQuote;
using rwt::test::SyntheticSource;

constexpr std::uint32_t kDib = 0x20424944;
constexpr std::uint32_t kH264 = 0x34363248;

// Decodes every frame of the first video stream; the result is -1 when ffprobe prints nothing.
int countFrames(const std::string& file) {
  std::string out = capture("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                            "-of default=nw=1:nk=1 " + shellQuote(file));
  return out.empty() ? -1 : std::atoi(out.c_str());
}

double soundSeconds(const std::string& file) {
  std::string raw = capture("ffmpeg -v error -i " + shellQuote(file) + " -map 0:a:0 -ac 1 -ar 44100 -f s16le -");
  // Length of the first audio stream as 16-bit mono at 44100 Hz: bytes / 2 / 44100, so 88200 bytes
  // are 1 s.
  return raw.size() / 2 / 44100.0;
}

// An uncompressed AVI converter at 64x48, 25 frames a second, PCM sound.
MclHandle makeAviConverter(const std::string& file) {
  // Return codes are not checked here. Sound goes to the same file as the video, so both streams
  // share one container.
  MclHandle h = MclCreate();
  MclVideoSetFileFormat(h, 6);
  MclVideoSetCodec(h, kDib);
  MclVideoSetFormat(h, 64, 48, 24);
  MclVideoSetFrameRate(h, 25.0);
  MclAudioSetCodec(h, 1);
  MclVideoSetFileName(h, file);
  MclAudioSetFileName(h, file);
  return h;
}

struct TimingCase {
  double sourceRate;
  int sourceFrames;
  bool keepDuration;
  int expectedFrames;
};

TEST(Converter, KeepDurationRepeatsOrDropsFramesToLastTheSourceTime) {
  const TimingCase cases[] = {
      {10.0, 20, true, 50},          // 2 s of slow frames: each repeated
      {60.0, 120, true, 50},         // 2 s of fast frames: some dropped
      {44100.0 / 1024, 86, true, 50},  // the driver's sound-block rate: 1.997 s
      {7.0, 3, true, 11},            // 0.4286 s -> 10.7 frames, rounded
      {10.0, 20, false, 20},         // without keep-duration: one frame each
  };
  // Output runs at 25 fps. With keep-duration the frame count is the source seconds times 25,
  // rounded, so 20 frames at 10 fps (2 s) give 50. Without it each source frame becomes exactly
  // one output frame.
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.sourceRate) + " fps x " + std::to_string(c.sourceFrames));
    rwt::test::TempDir dir;
    const std::string file = dir.file("t.avi");
    SyntheticSource source;
    source.frames = c.sourceFrames;
    source.frameRate = c.sourceRate;
    MclHandle h = makeAviConverter(file);
    MclVideoSetKeepDuration(h, c.keepDuration);
    // Only video is attached, so the frame count alone decides the length.
    source.attach(h, true, false);
    ASSERT_EQ(MclConvert(h), 0);
    MclFree(h);
    EXPECT_EQ(countFrames(file), c.expectedFrames);
  }
}

// Answers every second audio request with a skip instead of data; the other requests get a block
// from the synthetic source.
void skippingAudio(MclHandle converter) {
  auto* source = static_cast<SyntheticSource*>(MclGetUserData(converter));
  static int asked = 0;
  if (++asked % 2 == 0) {
    MclSourceSkip(converter);
    return;
  }
  SyntheticSource::audioCallback(converter);
  (void)source;
}

TEST(Converter, SkipAnswersAreAskedAgainAndLoseNothing) {
  rwt::test::TempDir dir;
  const std::string file = dir.file("skip.avi");
  SyntheticSource source;
  source.frames = 40;
  source.frameRate = 20.0;
  // The video source skips every third request and the audio callback every second one. Both must
  // still deliver all 40 items, since a skipped request is asked again.
  source.videoSkipsEvery = 3;
  MclHandle h = makeAviConverter(file);
  MclVideoSetKeepDuration(h, true);
  source.attach(h, true, false);
  MclAssignAudioSource(h, &skippingAudio);
  ASSERT_EQ(MclConvert(h), 0);
  MclFree(h);
  EXPECT_EQ(source.videoGiven, 40);
  EXPECT_EQ(source.audioGiven, 40);
  // 40 frames at 20 fps last 2 s, which is 50 frames at 25 fps.
  EXPECT_EQ(countFrames(file), 50);
  // 40 blocks of 1024 samples are 40960 / 44100 ≈ 0.929 s, checked to within a millisecond.
  EXPECT_NEAR(soundSeconds(file), 40 * 1024 / 44100.0, 0.001);
}

TEST(Converter, TruncateCutsTheSoundToTheVideoAndOtherwiseKeepsItAll) {
  for (bool truncate : {true, false}) {
    SCOPED_TRACE(truncate ? "truncate" : "keep");
    rwt::test::TempDir dir;
    const std::string file = dir.file("t.avi");
    SyntheticSource source;
    source.frames = 25;
    source.frameRate = 25.0;   // 1 s of video
    source.audioBlocks = 86;   // 2 s of sound
    MclHandle h = makeAviConverter(file);
    MclVideoSetKeepDuration(h, true);
    MclAudioSetTruncateToVideo(h, truncate);
    source.attach(h);
    ASSERT_EQ(MclConvert(h), 0);
    MclFree(h);
    // Without truncation all 86 blocks stay, 88064 / 44100 ≈ 1.997 s; with it, the 1 s of video
    // caps the sound.
    EXPECT_NEAR(soundSeconds(file), truncate ? 1.0 : 86 * 1024 / 44100.0, 0.001);
  }
}

TEST(Converter, OnlyTheAssignedSourcesBecomeStreams) {
  rwt::test::TempDir dir;
  {
    const std::string file = dir.file("video.avi");
    SyntheticSource source;
    source.frames = 10;
    MclHandle h = makeAviConverter(file);
    // Video only, so the file must carry exactly one stream, and it must be video.
    source.attach(h, true, false);
    ASSERT_EQ(MclConvert(h), 0);
    MclFree(h);
    auto facts = probe(file);
    EXPECT_EQ(facts["format.nb_streams"], "1");
    EXPECT_EQ(facts["streams.stream.0.codec_type"], "video");
  }
  {
    const std::string file = dir.file("sound.avi");
    SyntheticSource source;
    source.frames = 10;
    // Only the container, audio codec 85 and a sound file name are set, with no video settings;
    // the output holds a single mp3 stream.
    MclHandle h = MclCreate();
    MclVideoSetFileFormat(h, 6);
    MclAudioSetCodec(h, 85);
    MclAudioSetFileName(h, file);
    source.attach(h, false, true);
    ASSERT_EQ(MclConvert(h), 0);
    MclFree(h);
    auto facts = probe(file);
    EXPECT_EQ(facts["format.nb_streams"], "1");
    EXPECT_EQ(facts["streams.stream.0.codec_name"], "mp3");
  }
}

TEST(Converter, SoundFormatFollowsTheSettings) {
  rwt::test::TempDir dir;
  const std::string file = dir.file("u8.avi");
  SyntheticSource source;
  source.frames = 20;
  MclHandle h = makeAviConverter(file);
  // 22050 Hz, one channel, 8 bits. The codec is set afterwards, and the probe still sees these
  // values as unsigned 8-bit PCM.
  ASSERT_EQ(MclAudioSetFormat(h, 22050, 1, 8), 0);
  ASSERT_EQ(MclAudioSetCodec(h, 1), 0);
  source.attach(h);
  ASSERT_EQ(MclConvert(h), 0);
  MclFree(h);
  auto facts = probe(file);
  // Stream 1 is the sound; stream 0 is the video.
  EXPECT_EQ(facts["streams.stream.1.codec_name"], "pcm_u8");
  EXPECT_EQ(facts["streams.stream.1.sample_rate"], "22050");
  EXPECT_EQ(facts["streams.stream.1.channels"], "1");
}

// Shared with fileAudio, which is a plain function pointer and has no other way to reach the
// test's data.
std::string gAudioFile;
int gFileAnswers = 0;
// The first request answers with a whole sound file and every later one reports the source
// finished; gFileAnswers must be reset before each conversion.
void fileAudio(MclHandle converter) {
  if (gFileAnswers++ == 0) MclSourceSetFile(converter, gAudioFile);
  else MclSourceFinished(converter);
}

TEST(Converter, AnAudioFileAnswerIsDecodedWhole) {
  rwt::test::TempDir dir;
  gAudioFile = dir.file("tone.wav");
  // ffmpeg generates a 1.5 s, 440 Hz stereo WAV at 22050 Hz; the test stops at once if ffmpeg
  // fails.
  ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=22050:duration=1.5 -ac 2 " +
                         shellQuote(gAudioFile)).c_str()), 0);
  for (bool truncate : {false, true}) {
    SCOPED_TRACE(truncate ? "truncate" : "keep");
    const std::string file = dir.file(truncate ? "cut.avi" : "whole.avi");
    gFileAnswers = 0;
    SyntheticSource source;
    source.frames = 25;
    source.frameRate = 25.0;
    MclHandle h = makeAviConverter(file);
    MclVideoSetKeepDuration(h, true);
    MclAudioSetTruncateToVideo(h, truncate);
    source.attach(h, true, false);
    MclAssignAudioSource(h, &fileAudio);
    ASSERT_EQ(MclConvert(h), 0);
    MclFree(h);
    // Kept, the whole 1.5 s from the file is decoded from one answer; truncated, it is cut to 25
    // frames at 25 fps, which is 1 s.
    EXPECT_NEAR(soundSeconds(file), truncate ? 1.0 : 1.5, 0.002);
  }
}

// Holds what the error callback saw and the action it should answer with; reset before each
// conversion.
struct ErrorRecord {
  int calls = 0;
  int code = 0;
  int action = MclActionAbort;
};
ErrorRecord gErrors;
// Counts calls, keeps the last code and answers with the prepared action through the reference.
void recordError(MclHandle, int code, const char*, int& action) {
  ++gErrors.calls;
  gErrors.code = code;
  action = gErrors.action;
}

TEST(Converter, AnUndecodableAudioFileFailsUnlessTheErrorCallbackGoesOn) {
  rwt::test::TempDir dir;
  gAudioFile = dir.file("broken.wav");
  // A RIFF header followed by text that is not audio, so the file exists but cannot be decoded.
  rwt::test::writeFile(gAudioFile, "RIFF....WAVEnot really");
  for (int action : {MclActionAbort, MclActionContinue}) {
    SCOPED_TRACE(action);
    const std::string file = dir.file("out.avi");
    gFileAnswers = 0;
    gErrors = ErrorRecord{};
    gErrors.action = action;
    SyntheticSource source;
    source.frames = 10;
    MclHandle h = makeAviConverter(file);
    source.attach(h, true, false);
    MclAssignAudioSource(h, &fileAudio);
    MclAssignError(h, &recordError);
    const int result = MclConvert(h);
    MclFree(h);
    // Exactly one error report in both branches, whatever action is answered.
    EXPECT_EQ(gErrors.calls, 1);
    EXPECT_EQ(gErrors.code, MclErrorAudioFile);
    if (action == MclActionAbort) {
      EXPECT_EQ(result, MclErrorAudioFile);
      EXPECT_FALSE(std::filesystem::exists(file)) << "a failed conversion leaves no file";
    } else {
      EXPECT_EQ(result, 0);
      // After continuing, the file still holds all 10 video frames.
      EXPECT_EQ(countFrames(file), 10);
    }
    // Removed so the next pass starts without the file, which the exists check in the abort branch
    // needs.
    std::filesystem::remove(file);
  }
}

TEST(Converter, SplittingContinuesInNumberedFiles) {
  rwt::test::TempDir dir;
  const std::string file = dir.file("big.avi");
  SyntheticSource source;
  source.frames = 100;
  source.frameRate = 25.0;
  MclHandle h = makeAviConverter(file);  // 9216 bytes a frame
  MclVideoSetKeepDuration(h, true);
  // Split at 300000 bytes: 100 frames of 9216 bytes are 921600 bytes of picture alone, so at least
  // three files result.
  ASSERT_EQ(MclSetSplitting(h, 300000.0), 0);
  source.attach(h);
  ASSERT_EQ(MclConvert(h), 0);
  MclFree(h);
  int total = 0;
  double sound = 0;
  int parts = 0;
  for (int part = 1; part < 10; ++part) {
    // Part 1 keeps the given name; later parts are big_2.avi, big_3.avi and so on, checked up to
    // 9.
    const std::string name = part == 1 ? file : dir.file("big_" + std::to_string(part) + ".avi");
    if (!std::filesystem::exists(name)) break;
    ++parts;
    // Each part may exceed the limit by a slack of two frames plus 60000 bytes.
    EXPECT_LT(std::filesystem::file_size(name), 300000u + 2 * 9216u + 60000u) << name;
    const int frames = countFrames(name);
    EXPECT_GT(frames, 0) << name;
    total += frames;
    sound += soundSeconds(name);
  }
  EXPECT_GE(parts, 3);
  // No frame is lost or doubled across the parts, and their sound adds up to 100 blocks, 102400 /
  // 44100 ≈ 2.32 s.
  EXPECT_EQ(total, 100);
  EXPECT_NEAR(sound, 100 * 1024 / 44100.0, 0.05);
}

TEST(Converter, OddFrameSizesArePaddedWithTheEdgePixels) {
  rwt::test::TempDir dir;
  const std::string file = dir.file("odd.avi");
  SyntheticSource source;
  source.width = 65;
  source.height = 49;
  source.frames = 5;
  MclHandle h = makeAviConverter(file);
  // H.264 at 65x49, with quality 100 and every bit rate set to zero.
  ASSERT_EQ(MclVideoSetCodec(h, kH264), 0);
  ASSERT_EQ(MclVideoSetFormat(h, 65, 49, 24), 0);
  ASSERT_EQ(MclVideoSetQuality(h, 100), 0);
  ASSERT_EQ(MclVideoSetBitRate(h, 0, 0, 0), 0);
  source.attach(h, true, false);
  ASSERT_EQ(MclConvert(h), 0);
  MclFree(h);
  auto facts = probe(file);
  // Each odd dimension is rounded up to even, so 65x49 becomes 66x50.
  ASSERT_EQ(facts["streams.stream.0.width"], "66");
  ASSERT_EQ(facts["streams.stream.0.height"], "50");
  std::string raw = capture("ffmpeg -v error -i " + shellQuote(file) + " -frames:v 1 -f rawvideo -pix_fmt bgra -");
  ASSERT_EQ(raw.size(), 66u * 50u * 4u);
  auto at = [&](int x, int y, int c) { return static_cast<std::uint8_t>(raw[(y * 66 + x) * 4 + c]); };
  for (int y : {10, 30}) {
    // Column 65 is padding and must repeat column 64, whose blue level follows the gradient:
    // 64*255/65 = 251.
    EXPECT_NEAR(at(65, y, 0), at(64, y, 0), 12) << "last column repeated";
    EXPECT_NEAR(at(65, y, 0), 64 * 255 / 65, 16);
  }
  // Row 49 is padding, so its green value repeats row 48.
  EXPECT_NEAR(at(30, 49, 1), at(30, 48, 1), 12) << "last row repeated";
}

// Video func that shrinks each frame to half its size in place; MclImgGetInfo fills w, h and bits.
void halveFrame(MclHandle, MclHandle image) {
  std::int32_t w, h, bits;
  MclImgGetInfo(image, w, h, bits);
  MclImgResample(image, w / 2, h / 2);
}

TEST(Converter, TheVideoFuncSeesEveryFrameAndItsResultIsScaledToTheFrameSize) {
  rwt::test::TempDir dir;
  const std::string file = dir.file("filtered.avi");
  SyntheticSource source;
  source.frames = 8;
  MclHandle h = makeAviConverter(file);
  MclAssignVideoFunc(h, &halveFrame);
  source.attach(h, true, false);
  ASSERT_EQ(MclConvert(h), 0);
  MclFree(h);
  auto facts = probe(file);
  // Despite the halved image, the file keeps the configured width of 64 and all 8 frames.
  EXPECT_EQ(facts["streams.stream.0.width"], "64");
  EXPECT_EQ(countFrames(file), 8);
}

// A named misconfiguration, the error code MclConvert must return for it, and the setup that
// applies it.
struct FailureCase {
  const char* label;
  int expected;
  void (*setUp)(MclHandle h, const std::string& dir);
};

// Each setUp changes one thing on top of the working setup of makeAviConverter; the last case
// gives the sound a different file name from the video, which is an argument error.
const FailureCase kFailures[] = {
    {"unwritable target", MclErrorOutputFile,
     [](MclHandle h, const std::string&) {
       MclVideoSetFileName(h, "/nonexistent-folder/x/out.avi");
       MclAudioSetFileName(h, "/nonexistent-folder/x/out.avi");
     }},
    {"empty file name", MclErrorOutputFile, [](MclHandle h, const std::string&) {
       MclVideoSetFileName(h, "");
       MclAudioSetFileName(h, "");
     }},
    {"audio codec the container refuses", MclErrorAudioCodec,
     [](MclHandle h, const std::string& dir) {
       // Preset 7 gives MP4 output, as in the formats table.
       MclSetFormatPreset(h, 7, 0);
       MclAudioSetCodec(h, 17);  // IMA ADPCM in MP4
       MclVideoSetFileName(h, dir + "/out.avi");
     }},
    {"video codec the container refuses", MclErrorVideoCodec,
     [](MclHandle h, const std::string& dir) {
       MclVideoSetFileFormat(h, 27);
       MclVideoSetCodec(h, 0x32564D57);  // WMV2 in Ogg
       MclVideoSetFileName(h, dir + "/out.avi");
     }},
    {"different sound file", MclErrorArgument,
     [](MclHandle h, const std::string& dir) { MclAudioSetFileName(h, dir + "/other.wav"); }},
};

TEST(Converter, ImpossibleConversionsFailWithTheirOwnCodeAndLeaveNoFile) {
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.label);
    rwt::test::TempDir dir;
    SyntheticSource source;
    source.frames = 5;
    MclHandle h = makeAviConverter(dir.file("out.avi"));
    // setUp runs after the base settings, so its calls override them.
    c.setUp(h, dir.path().string());
    source.attach(h);
    gErrors = ErrorRecord{};
    MclAssignError(h, &recordError);
    // The return code and the error callback must both carry the case's code.
    EXPECT_EQ(MclConvert(h), c.expected);
    EXPECT_EQ(gErrors.code, c.expected) << "the error callback hears of it";
    MclFree(h);
    // The temporary folder must be empty, so no file begun by the failed run may remain.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no half-written file";
  }
}

TEST(Converter, NoSourceIsAnError) {
  // No source is attached, and nothing may be written at this path.
  MclHandle h = makeAviConverter("/tmp/never-written.avi");
  EXPECT_EQ(MclConvert(h), MclErrorNoSource);
  MclFree(h);
  EXPECT_FALSE(std::filesystem::exists("/tmp/never-written.avi"));
}

// Frees the converter from inside its own source callback.
void freeingSource(MclHandle converter) { MclFree(converter); }

TEST(Converter, ACallbackThatFreesItsConverterEndsTheConversion) {
  rwt::test::TempDir dir;
  MclHandle h = makeAviConverter(dir.file("freed.avi"));
  MclAssignVideoSource(h, &freeingSource);
  // MclConvert notices the freed handle and returns MclErrorHandle; the handle is not freed a
  // second time.
  EXPECT_EQ(MclConvert(h), MclErrorHandle);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Delegates to the normal video source until five frames have been given, then throws.
void throwingSource(MclHandle converter) {
  auto* source = static_cast<SyntheticSource*>(MclGetUserData(converter));
  if (source->videoGiven == 5) throw std::runtime_error("capture failed");
  SyntheticSource::videoCallback(converter);
}

TEST(Converter, ACallbacksExceptionReachesTheCallerWithoutAHalfWrittenFile) {
  rwt::test::TempDir dir;
  SyntheticSource source;
  source.frames = 20;
  MclHandle h = makeAviConverter(dir.file("thrown.avi"));
  source.attach(h, true, false);
  MclAssignVideoSource(h, &throwingSource);
  // The exception passes through MclConvert to the caller instead of becoming an error code.
  EXPECT_THROW(MclConvert(h), std::runtime_error);
  MclFree(h);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(Converter, AnswersOutsideASourceCallbackAreRefused) {
  MclHandle h = MclCreate();
  MclHandle image = MclImgCreate(4, 4, 24);
  // Outside a source callback, both a source answer and a finish report return MclErrorHandle.
  EXPECT_EQ(MclSourceSetImage(h, image), MclErrorHandle);
  EXPECT_EQ(MclSourceFinished(h), MclErrorHandle);
  MclImgFree(image);
  MclFree(h);
}

}  // namespace

namespace {

struct SoundCase {
  const char* label;
  int preset;      // -1: file format
  int fileFormat;
  std::int32_t audioCodec;  // 0: the format's own
  // kbit is the bit rate handed to MclAudioSetBitRate, from 32 to 320 in these rows.
  int sampleRate, channels, bits, kbit;
  const char* expectedRate;  // what the file says
};

// Sound settings as the conversion driver passes them, including ones an
// encoder cannot take as given (its nearest rate or default bit rate is used).
TEST(Converter, EverySoundSettingTheDriverPassesConverts) {
  // Rows where the file's rate differs show an encoder choosing its own: the VCD preset keeps
  // 44100 Hz, and MPEG-1 mp2 asked for 11025 Hz writes 16000.
  const SoundCase cases[] = {
      {"avi mp3 11k mono", -1, 6, 85, 11025, 1, 16, 32, "11025"},
      {"avi adpcm 22k", -1, 6, 17, 22050, 2, 16, 128, "22050"},
      {"vcd keeps 44.1k", 0, 0, 0, 22050, 2, 16, 64, "44100"},
      {"mpeg-1 mp2 at 11k", 5, 0, 0, 11025, 2, 16, 320, "16000"},
      {"mp4 aac 11k mono 320k", 7, 0, 0, 11025, 1, 16, 320, "11025"},
      {"wmv 22k 32k", 8, 0, 0, 22050, 2, 16, 32, "22050"},
      {"ogv vorbis 11k 32k", -1, 27, 0, 11025, 2, 16, 32, "11025"},
      {"ogv vorbis 44k 320k", -1, 27, 0, 44100, 2, 16, 320, "44100"},
      {"hav 8-bit", -1, 7, 0, 22050, 1, 8, 128, "22050"},
  };
  for (const SoundCase& c : cases) {
    SCOPED_TRACE(c.label);
    rwt::test::TempDir dir;
    // Preset rows all take the extension of format 11; the others ask MclFileFormatExtension for
    // their own format.
    const std::string file = dir.file(std::string("out") + MclFileFormatExtension(c.preset >= 0 ? 11 : c.fileFormat));
    SyntheticSource source;
    // The expected sound length is 20 × 1024 / 44100 ≈ 0.464 s.
    source.frames = 20;
    MclHandle h = MclCreate();
    if (c.preset >= 0) {
      ASSERT_EQ(MclSetFormatPreset(h, c.preset, 0), 0);
    } else {
      ASSERT_EQ(MclVideoSetFileFormat(h, c.fileFormat), 0);
    }
    MclVideoSetFormat(h, 64, 48, 24);
    if (c.audioCodec) {
      ASSERT_EQ(MclAudioSetCodec(h, c.audioCodec), 0);
    }
    ASSERT_EQ(MclAudioSetFormat(h, c.sampleRate, c.channels, c.bits), 0);
    ASSERT_EQ(MclAudioSetBitRate(h, c.kbit), 0);
    MclVideoSetFileName(h, file);
    MclAudioSetFileName(h, file);
    MclVideoSetKeepDuration(h, true);
    MclAudioSetTruncateToVideo(h, true);
    source.attach(h);
    ASSERT_EQ(MclConvert(h), 0);
    MclFree(h);
    auto facts = probe(file);
    std::string rate;
    // Scans the first four streams for the audio one; its sample rate is the rate the file
    // actually declares.
    for (int i = 0; i < 4; ++i)
      if (facts["streams.stream." + std::to_string(i) + ".codec_type"] == "audio")
        rate = facts["streams.stream." + std::to_string(i) + ".sample_rate"];
    EXPECT_EQ(rate, c.expectedRate);
    // Priming and padding are a few encoder frames, longer at low sample rates.
    EXPECT_NEAR(soundSeconds(file), 20 * 1024 / 44100.0, 0.15);
  }
}

TEST(Converter, TheDvdPresetGivesADvdDisplayAspect) {
  // With the DVD preset in its NTSC variant, aspect codes 1 and 3 must show as 4:3 and 16:9.
  for (int aspect : {1, 3}) {
    rwt::test::TempDir dir;
    const std::string file = dir.file("dvd.mpeg");
    SyntheticSource source;
    source.frames = 10;
    MclHandle h = MclCreate();
    ASSERT_EQ(MclSetFormatPreset(h, 2, 1), 0);
    MclVideoSetAspectRatio(h, aspect);
    MclVideoSetFileName(h, file);
    MclAudioSetFileName(h, file);
    source.attach(h);
    ASSERT_EQ(MclConvert(h), 0);
    MclFree(h);
    auto facts = probe(file);
    std::string shown;
    // The display aspect is read from whichever of the first four streams is video.
    for (int i = 0; i < 4; ++i)
      if (facts["streams.stream." + std::to_string(i) + ".codec_type"] == "video")
        shown = facts["streams.stream." + std::to_string(i) + ".display_aspect_ratio"];
    EXPECT_EQ(shown, aspect == 3 ? "16:9" : "4:3");
  }
}

}  // namespace
