// Every file format: a synthetic moving picture with a 1 kHz tone is encoded
// and read back with ffprobe/ffmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "mcl/Mcl.h"
#include "support/TempDir.h"
#include "tests/mcl/Probe.h"
#include "tests/mcl/SyntheticSource.h"

namespace {

using rwt::test::capture;
using rwt::test::probe;
using rwt::test::shellQuote;

// Same packing as a four-character code with the first character in the low byte, but unsigned to
// match the argument of MclVideoSetCodec.
constexpr std::uint32_t fourcc(const char (&code)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])) << 24;
}

// One row per output variant: first how the converter is set up, then what ffprobe must report
// back.
struct FormatCase {
  const char* label;
  const char* extension;
  int fileFormat;   // used when preset < 0
  // Preset number passed with tvStandard to MclSetFormatPreset; a negative value sets fileFormat
  // directly instead.
  int preset;
  // The DVD rows show the effect: 1 gives 720x480 at 30000/1001 fps and 0 gives 720x576 at 25 fps.
  int tvStandard;
  std::uint32_t videoCodec;  // 0: the format's default
  std::int32_t audioCodec;   // 0: the format's default
  // 24 or 32; 32 also switches on the source's alpha channel and the alpha check of the first
  // frame.
  int bitsPerPixel;
  const char* container;     // ffprobe's format_name
  const char* videoName;
  const char* audioName;     // empty: no sound expected
  int width, height;         // expected frame size
  double fps;                // expected frame rate
  int tolerance;             // largest colour error of the first frame; -1: scaled, not compared
};

// Preset rows leave fileFormat at 0. The VCD and DVD presets rescale to 352x288 or 720x480/576, so
// their tolerance is -1 and no pixels are compared.
const FormatCase kCases[] = {
    {"avi_dib_pcm", ".avi", 6, -1, 0, fourcc("DIB "), 1, 24, "avi", "rawvideo", "pcm_s16le", 64, 48, 25, 0},
    {"avi_dib_alpha", ".avi", 6, -1, 0, fourcc("DIB "), 1, 32, "avi", "rawvideo", "pcm_s16le", 64, 48, 25, 0},
    {"avi_hfyu_alpha", ".avi", 6, -1, 0, fourcc("HFYU"), 1, 32, "avi", "huffyuv", "pcm_s16le", 64, 48, 25, 0},
    {"avi_xvid_mp3", ".avi", 0, 3, 0, 0, 0, 24, "avi", "mpeg4", "mp3", 64, 48, 25, 40},
    {"avi_mjpg_pcm", ".avi", 0, 4, 0, 0, 0, 24, "avi", "mjpeg", "pcm_s16le", 64, 48, 25, 40},
    {"avi_h264_adpcm", ".avi", 6, -1, 0, fourcc("H264"), 17, 24, "avi", "h264", "adpcm_ima_wav", 64, 48, 25, 40},
    {"avi_ffv1", ".avi", 6, -1, 0, fourcc("FFV1"), 1, 24, "avi", "ffv1", "pcm_s16le", 64, 48, 25, 0},
    {"avi_wmv2", ".avi", 6, -1, 0, fourcc("WMV2"), 85, 24, "avi", "wmv2", "mp3", 64, 48, 25, 40},
    {"mpg_vcd_pal", ".mpg", 0, 0, 0, 0, 0, 24, "mpeg", "mpeg1video", "mp2", 352, 288, 25, -1},
    {"mpg_dvd_ntsc", ".mpeg", 0, 2, 1, 0, 0, 24, "mpeg", "mpeg2video", "ac3", 720, 480, 30000.0 / 1001, -1},
    {"mpg_dvd_pal", ".mpeg", 0, 2, 0, 0, 0, 24, "mpeg", "mpeg2video", "ac3", 720, 576, 25, -1},
    {"mpg_mpeg1", ".mpg", 0, 5, 0, 0, 0, 24, "mpeg", "mpeg1video", "mp2", 64, 48, 25, 40},
    {"mpg_mpeg2", ".mpeg", 0, 6, 0, 0, 0, 24, "mpeg", "mpeg2video", "mp2", 64, 48, 25, 40},
    {"mpg_mpeg2_by_code", ".mpeg", 11, -1, 0, fourcc("mpg2"), 0, 24, "mpeg", "mpeg2video", "mp2", 64, 48, 25, 40},
    {"mp4", ".mp4", 0, 7, 0, 0, 0, 24, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac", 64, 48, 25, 40},
    {"wmv", ".wmv", 0, 8, 0, 0, 0, 24, "asf", "wmv2", "wmav2", 64, 48, 25, 40},
    {"ogv", ".ogv", 27, -1, 0, 0, 0, 24, "ogg", "theora", "vorbis", 64, 48, 25, 40},
    {"flc", ".flc", 5, -1, 0, 0, 0, 24, "flic", "flic", "", 64, 48, 25, 26},
    {"hav_alpha", ".hav", 7, -1, 0, 0, 0, 32, "matroska,webm", "ffv1", "pcm_s16le", 64, 48, 25, 0},
};

// gtest prints a parameter through PrintTo, so failures name the row's label instead of dumping
// its bytes.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.label; }

class ConverterFormats : public ::testing::TestWithParam<FormatCase> {};

// The ffprobe key prefix of the first stream of a type ("video", "audio").
std::string streamOf(std::map<std::string, std::string>& facts, const std::string& type) {
  // Checks stream indexes 0 to 7. operator[] inserts empty entries for missing keys, and these
  // never match the type. "none." yields keys that are never present.
  for (int i = 0; i < 8; ++i) {
    std::string prefix = "streams.stream." + std::to_string(i) + ".";
    if (facts[prefix + "codec_type"] == type) return prefix;
  }
  return "none.";
}

// Counts decoded video frames.
int countFrames(const std::string& file) {
  // -count_frames makes ffprobe decode the whole stream, and nk=1 prints the bare number; no
  // output maps to -1.
  std::string out = capture("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                            "-of default=nw=1:nk=1 " + shellQuote(file));
  return out.empty() ? -1 : std::atoi(out.c_str());
}

// Decodes the sound to 44.1 kHz mono 16-bit samples.
std::vector<std::int16_t> decodeSound(const std::string& file) {
  // ffmpeg resamples to 44100 Hz and mixes down to one channel, so the counting below works the
  // same for every codec.
  std::string raw = capture("ffmpeg -v error -i " + shellQuote(file) + " -map 0:a:0 -ac 1 -ar 44100 -f s16le -");
  // Two bytes per sample; an odd trailing byte is dropped.
  std::vector<std::int16_t> samples(raw.size() / 2);
  std::memcpy(samples.data(), raw.data(), samples.size() * 2);
  return samples;
}

// The tone's frequency from the sign changes of the middle of the sound.
double dominantFrequency(const std::vector<std::int16_t>& samples) {
  // Only the middle half of the sound is used, which skips both ends. A 1 kHz sine crosses zero
  // twice per cycle: 1000 crossings over 22050 samples (0.5 s) give 1000 / 2 / 0.5 = 1000 Hz.
  std::size_t from = samples.size() / 4, to = samples.size() * 3 / 4;
  int crossings = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
  return crossings / 2.0 / ((to - from) / 44100.0);
}

TEST_P(ConverterFormats, EncodesPictureAndToneThatFfprobeReadsBack) {
  const FormatCase& c = GetParam();
  rwt::test::TempDir dir;
  const std::string file = dir.file(std::string("clip") + c.extension);
  rwt::test::SyntheticSource source;
  source.frames = 86;  // about 2 s at the driver's block rate
  source.alpha = c.bitsPerPixel == 32;

  MclHandle converter = MclCreate();
  ASSERT_NE(converter, 0u);
  // A preset picks container and codecs in one call; otherwise only the file format is set, and
  // the codecs come from the row or the format's defaults.
  if (c.preset >= 0) {
    ASSERT_EQ(MclSetFormatPreset(converter, c.preset, c.tvStandard), 0);
  } else {
    ASSERT_EQ(MclVideoSetFileFormat(converter, c.fileFormat), 0);
  }
  if (c.videoCodec) {
    ASSERT_EQ(MclVideoSetCodec(converter, c.videoCodec), 0);
  }
  ASSERT_EQ(MclVideoSetFormat(converter, source.width, source.height, c.bitsPerPixel), 0);
  ASSERT_EQ(MclVideoSetFrameRate(converter, 25.0), 0);
  if (c.audioCodec) {
    ASSERT_EQ(MclAudioSetCodec(converter, c.audioCodec), 0);
  }
  ASSERT_EQ(MclVideoSetFileName(converter, file), 0);
  ASSERT_EQ(MclAudioSetFileName(converter, file), 0);
  // Keep-duration makes the frame count follow source time, and truncation cuts the sound to the
  // video; the length checks below rely on both.
  MclVideoSetKeepDuration(converter, true);
  MclAudioSetTruncateToVideo(converter, true);
  // Audio is attached only when the row expects a sound stream.
  source.attach(converter, true, c.audioName[0] != 0);
  ASSERT_EQ(MclConvert(converter), 0);
  MclFree(converter);

  auto facts = probe(file);
  ASSERT_FALSE(facts.empty()) << "ffprobe cannot read " << file;
  EXPECT_EQ(facts["format.format_name"], c.container);
  if (std::string(c.videoName) == "mpeg2video") {
    // An MPEG-2 program stream: its pack header carries the '01' marker bits.
    const std::string head = rwt::test::readFile(file).substr(0, 5);
    ASSERT_EQ(head.substr(0, 4), std::string("\x00\x00\x01\xBA", 4));
    // Masks the top two bits of the byte after the start code, which must read 01.
    EXPECT_EQ(static_cast<unsigned char>(head[4]) & 0xC0, 0x40);
  }
  const std::string video = streamOf(facts, "video");
  EXPECT_EQ(facts[video + "codec_name"], c.videoName);
  EXPECT_EQ(facts[video + "width"], std::to_string(c.width));
  EXPECT_EQ(facts[video + "height"], std::to_string(c.height));
  // Compared within 0.01 fps, close enough to tell 29.97 from 30.
  EXPECT_NEAR(rwt::test::rate(facts[video + "r_frame_rate"]), c.fps, 0.01);

  const double expected = source.sourceSeconds();
  const int frames = countFrames(file);
  // One frame of slack: at 25 fps the length may differ from the source time by up to 0.04 s.
  EXPECT_NEAR(frames / c.fps, expected, 1.0 / c.fps + 1e-9) << frames << " frames";

  if (c.tolerance >= 0) {
    // First frame against the source picture, away from the moving bar.
    std::string raw = capture("ffmpeg -v error -i " + shellQuote(file) + " -frames:v 1 -f rawvideo -pix_fmt bgra -");
    // Four bytes per pixel in bgra, so a 64x48 frame is 12288 bytes.
    ASSERT_EQ(raw.size(), static_cast<std::size_t>(c.width * c.height * 4));
    const int points[][2] = {{40, 10}, {20, 40}, {60, 30}, {12, 5}};
    for (const auto& point : points) {
      const int x = point[0], y = point[1];
      const auto* p = reinterpret_cast<const std::uint8_t*>(raw.data()) + (y * c.width + x) * 4;
      // The expected values form a gradient: blue rises with x, green rises with y and red stays
      // at 128. At (40,10) blue is 40*255/64 = 159.
      EXPECT_NEAR(p[0], x * 255 / source.width, c.tolerance) << x << "," << y;
      EXPECT_NEAR(p[1], y * 255 / source.height, c.tolerance) << x << "," << y;
      EXPECT_NEAR(p[2], 128, c.tolerance) << x << "," << y;
      if (source.alpha) {
        // Alpha sources are transparent on the left half and opaque on the right, so x of 12 and
        // 20 must read 0 and x of 40 and 60 must read 255.
        EXPECT_EQ(p[3], x < source.width / 2 ? 0 : 255) << "alpha kept at " << x << "," << y;
      }
    }
  }

  if (c.audioName[0]) {
    EXPECT_EQ(facts[streamOf(facts, "audio") + "codec_name"], c.audioName);
    auto sound = decodeSound(file);
    const double seconds = sound.size() / 44100.0;
    // Truncated to the video; encoders add at most a frame of priming or padding.
    EXPECT_NEAR(seconds, std::min(expected, source.audioSeconds()), 0.08);
    // The 20 Hz margin covers the rate conversion and the coarse steps of the crossing count.
    EXPECT_NEAR(dominantFrequency(sound), 1000.0, 20.0);
  } else {
    // A row with an empty audioName must produce no audio stream at all.
    EXPECT_EQ(streamOf(facts, "audio"), "none.");
  }
}

// The label doubles as the test name, so each label must be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, ConverterFormats, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
