// The defaults a converter reports after file formats, presets and codecs.
#include <gtest/gtest.h>

#include "mcl/Mcl.h"

namespace {

// Packs four characters with the first one in the lowest byte. Each character is cast through
// unsigned char so bytes above 127 are not sign-extended.
constexpr std::int32_t fourcc(const char (&code)[5]) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])) << 24);
}

struct PresetCase {
  int preset;
  // Rows with 1 expect 30000/1001 fps and 240 or 480 lines. Rows with 0 expect 25 fps and 288 or
  // 576 lines, or the preset's own size.
  int tvStandard;
  int fileFormat;
  std::int32_t videoCodec;
  int width, height;
  double fps;
  std::int32_t audioCodec;
};

// Each row lists the defaults MclSetFormatPreset must report. Presets 3 to 8 appear only with
// standard 0.
const PresetCase kPresets[] = {
    {0, 1, 11, fourcc("mpg1"), 352, 240, 30000.0 / 1001, 0x50},
    {0, 0, 11, fourcc("mpg1"), 352, 288, 25, 0x50},
    {1, 1, 11, fourcc("mpg2"), 480, 480, 30000.0 / 1001, 0x50},
    {1, 0, 11, fourcc("mpg2"), 480, 576, 25, 0x50},
    {2, 1, 11, fourcc("mpg2"), 720, 480, 30000.0 / 1001, 0x2000},
    {2, 0, 11, fourcc("mpg2"), 720, 576, 25, 0x2000},
    {3, 0, 6, fourcc("XVID"), 320, 240, 25, 85},
    {4, 0, 6, fourcc("MJPG"), 320, 240, 25, 1},
    {5, 0, 11, fourcc("mpg1"), 640, 480, 25, 0x50},
    {6, 1, 11, fourcc("mpg2"), 640, 480, 30000.0 / 1001, 0x50},
    {7, 0, 22, fourcc("H264"), 320, 240, 25, 0xFF},
    {8, 0, 25, fourcc("WMV2"), 320, 240, 25, 0x161},
};

TEST(Presets, EveryGetterAnswersThePresetDefaults) {
  for (const PresetCase& c : kPresets) {
    SCOPED_TRACE("preset " + std::to_string(c.preset) + " tv " + std::to_string(c.tvStandard));
    MclHandle h = MclCreate();
    ASSERT_EQ(MclSetFormatPreset(h, c.preset, c.tvStandard), 0);
    EXPECT_EQ(MclVideoGetFileFormat(h), c.fileFormat);
    EXPECT_EQ(MclVideoGetCodec(h), c.videoCodec);
    EXPECT_FALSE(MclVideoGetCodecName(h).empty());
    std::int32_t w, hgt, bits, rate, minRate, maxRate;
    MclVideoGetFormat(h, w, hgt, bits);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(hgt, c.height);
    EXPECT_EQ(bits, 24);
    // The 1e-9 tolerance means the rate must be exactly 30000/1001, not a rounded 29.97.
    EXPECT_NEAR(MclVideoGetFrameRate(h), c.fps, 1e-9);
    MclVideoGetBitRate(h, rate, minRate, maxRate);
    EXPECT_GE(rate, 0);
    EXPECT_LE(minRate, rate);
    // A zero maximum rate is not compared, so only nonzero ceilings are checked against the rate.
    if (maxRate) {
      EXPECT_GE(maxRate, rate);
    }
    EXPECT_GT(MclVideoGetQuality(h), 0);
    EXPECT_EQ(MclAudioGetCodec(h), c.audioCodec);
    EXPECT_FALSE(MclAudioGetCodecName(h).empty());
    MclFree(h);
  }
}

TEST(Presets, TheDvdPresetKeepsItsStandardPictureWhateverTheCallerSets) {
  MclHandle h = MclCreate();
  ASSERT_EQ(MclSetFormatPreset(h, 2, 0), 0);
  // Both setters report success, yet the readback below must still show preset 2's 720x576 picture
  // at 25 fps.
  EXPECT_EQ(MclVideoSetFormat(h, 550, 400, 24), 0);
  EXPECT_EQ(MclVideoSetFrameRate(h, 12.0), 0);
  std::int32_t w, hgt, bits;
  MclVideoGetFormat(h, w, hgt, bits);
  EXPECT_EQ(w, 720);
  EXPECT_EQ(hgt, 576);
  EXPECT_DOUBLE_EQ(MclVideoGetFrameRate(h), 25.0);
  MclFree(h);
}

struct FileFormatCase {
  int fileFormat;
  std::int32_t videoCodec;
  std::int32_t audioCodec;  // 0: no sound
  const char* extension;
};

TEST(Presets, FileFormatsResetToTheirOwnCodecs) {
  const FileFormatCase cases[] = {
      {5, fourcc("FLC "), 0, ".flc"},       {6, fourcc("XVID"), 1, ".avi"},   {7, fourcc("FFV1"), 1, ".hav"},
      {11, fourcc("mpg1"), 0x50, ".mpg"},  {22, fourcc("H264"), 0xFF, ".mp4"}, {25, fourcc("WMV2"), 0x161, ".wmv"},
      {27, fourcc("theo"), 0x566F, ".ogv"},
  };
  for (const FileFormatCase& c : cases) {
    SCOPED_TRACE(c.extension);
    MclHandle h = MclCreate();
    // Preset 3 sets audio code 85. The AVI case (format 6) keeps XVID video but must switch to
    // audio code 1, which shows the reset actually happens.
    ASSERT_EQ(MclSetFormatPreset(h, 3, 0), 0);  // something else first
    ASSERT_EQ(MclVideoSetFileFormat(h, c.fileFormat), 0);
    EXPECT_EQ(MclVideoGetCodec(h), c.videoCodec);
    EXPECT_EQ(MclAudioGetCodec(h), c.audioCodec);
    // The extension must match the text exactly, including the leading dot.
    EXPECT_EQ(MclFileFormatExtension(c.fileFormat), c.extension);
    MclFree(h);
  }
}

TEST(Presets, CodecsAreTakenByFourCharacterCodeAndUnknownOnesRefused) {
  MclHandle h = MclCreate();
  ASSERT_EQ(MclVideoSetFileFormat(h, 6), 0);
  const char* accepted[] = {"DIB ", "HFYU", "XVID", "DIVX", "FMP4", "3IV2", "MJPG", "H264", "FFV1", "WMV2"};
  for (const char* code : accepted) {
    // The cast lets fourcc's array-reference parameter take a plain pointer. Each literal is four
    // characters plus its terminating NUL.
    const std::uint32_t value = static_cast<std::uint32_t>(fourcc(*reinterpret_cast<const char(*)[5]>(code)));
    EXPECT_EQ(MclVideoSetCodec(h, value), 0) << code;
    EXPECT_EQ(static_cast<std::uint32_t>(MclVideoGetCodec(h)), value) << code;
    // Each accepted code must also have a real name rather than "Unknown".
    EXPECT_NE(MclVideoGetCodecName(h), "Unknown") << code;
  }
  // An unknown code is refused with its own error, MclErrorVideoCodec.
  EXPECT_EQ(MclVideoSetCodec(h, static_cast<std::uint32_t>(fourcc("QQQQ"))), MclErrorVideoCodec);
  EXPECT_EQ(MclAudioSetCodec(h, 17), 0);
  EXPECT_EQ(MclAudioGetCodecName(h), "IMA ADPCM");
  EXPECT_EQ(MclAudioSetCodec(h, 85), 0);
  EXPECT_EQ(MclAudioGetCodecName(h), "MPEG Layer-III aka MP3");
  // An unknown audio code is likewise refused with MclErrorAudioCodec.
  EXPECT_EQ(MclAudioSetCodec(h, 0x7FFF), MclErrorAudioCodec);
  MclFree(h);
}

TEST(Presets, AnMpgTargetTakesTheMpegPresetNumbersAsCodecs) {
  MclHandle h = MclCreate();
  ASSERT_EQ(MclSetFormatPreset(h, 0, 1), 0);
  // On an MPG target a small number is taken as a preset number. Code 2 brings preset 2's
  // 720-pixel picture and its 0x2000 audio, while the NTSC standard from preset 0 is kept.
  ASSERT_EQ(MclVideoSetCodec(h, 2), 0);  // DVD
  std::int32_t w, hgt, bits;
  MclVideoGetFormat(h, w, hgt, bits);
  EXPECT_EQ(w, 720);
  EXPECT_EQ(hgt, 480);  // the TV standard stays NTSC
  EXPECT_EQ(MclAudioGetCodec(h), 0x2000);
  MclFree(h);
}

TEST(Presets, AnMpgTargetAlsoTakesMpegVideoCodesDirectly) {
  MclHandle h = MclCreate();
  ASSERT_EQ(MclVideoSetFileFormat(h, 11), 0);
  // On an MPG target, a four-character code is taken as an actual codec rather than a preset
  // number.
  EXPECT_EQ(MclVideoSetCodec(h, static_cast<std::uint32_t>(fourcc("mpg2"))), 0);
  EXPECT_EQ(MclVideoGetCodec(h), fourcc("mpg2"));
  EXPECT_EQ(MclVideoSetCodec(h, static_cast<std::uint32_t>(fourcc("mpg1"))), 0);
  EXPECT_EQ(MclVideoGetCodec(h), fourcc("mpg1"));
  MclFree(h);
}

TEST(Presets, ImpossibleSettingsAreRefused) {
  MclHandle h = MclCreate();
  EXPECT_EQ(MclVideoSetFileFormat(h, 99), MclErrorFileFormat);
  EXPECT_EQ(MclVideoSetFileFormat(h, 8), MclErrorFileFormat);  // JPG is an image format, not a converter target
  // Preset numbers outside 0 to 8 are refused with MclErrorFileFormat, on either side of the
  // range.
  EXPECT_EQ(MclSetFormatPreset(h, 9, 0), MclErrorFileFormat);
  EXPECT_EQ(MclSetFormatPreset(h, -1, 0), MclErrorFileFormat);
  EXPECT_EQ(MclVideoSetFormat(h, 0, 240, 24), MclErrorArgument);
  EXPECT_EQ(MclVideoSetFormat(h, 320, 0, 24), MclErrorArgument);
  // Only the depth makes this call fail, since 320x240 is a valid size.
  EXPECT_EQ(MclVideoSetFormat(h, 320, 240, 16), MclErrorArgument);
  EXPECT_EQ(MclVideoSetFrameRate(h, 0), MclErrorArgument);
  EXPECT_EQ(MclVideoSetQuality(h, 101), MclErrorArgument);
  EXPECT_EQ(MclVideoSetAspectRatio(h, 5), MclErrorArgument);
  // Three channels are refused even at a valid rate and sample size.
  EXPECT_EQ(MclAudioSetFormat(h, 44100, 3, 16), MclErrorArgument);
  EXPECT_EQ(MclSetSplitting(h, -1), MclErrorArgument);
  MclFree(h);
  // A freed or never-made handle answers an error, never a crash.
  EXPECT_EQ(MclVideoSetFileFormat(h, 6), MclErrorHandle);
  EXPECT_EQ(MclConvert(0), MclErrorHandle);
  // Getters on a freed handle answer 0 rather than an error code.
  EXPECT_EQ(MclVideoGetCodec(h), 0);
  EXPECT_EQ(MclSourceSkip(h), MclErrorHandle);
}

}  // namespace
