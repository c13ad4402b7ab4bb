/*
 * Tests the functions that turn stored codes into display texts and file extensions, the mapping
 * of TV standard codes to the library argument, and the formatters that render numbers, booleans
 * and file names for display. Each vocabulary maps a uint8_t code to a string. The tests pin
 * chosen rows of each table and the point where each table ends.
 */
#include "task/qvxReelwrightType.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace rwt {
namespace {

TEST(Vocabularies, TextsByCodeWithOddSpellingsKept) {
  struct Case {
    std::string (*text)(uint8_t);
    uint8_t code;
    const char* expected;
  } cases[] = {
      {SourceKindText, 0, "Uncompressed SWF"},
      {SourceKindText, 3, "Compressed EXE SWF"},
      {SourceKindText, 5, "Invalid"},
      {TargetFormatText, 1, "Moving Pictures Expert Group, MPEG-1 and MPEG-2"},
      {TargetFormatText, 4, "Ogg Vorbis Vudio"},
      {TargetFormatText, 9, "High quality Audio Video"},
      {TargetFormatExtension, 7, ".img"},
      {TargetFormatExtension, 8, ".flc"},
      {SequenceModeText, 2, "FSCommand"},
      {CaptureModeText, 1, "Every Frame Mode"},
      {TVStandardText, 1, "PAL"},
      {AspectRatioModeText, 3, "Cinema 2.21:1"},
      {AspectRatioModeText, 6, "Customizing"},
      {PositionText, 5, "BottomCenter"},
      {PositionText, 7, "Customizing"},
      {SampleRateText, 2, "11K Hz"},
      {ChannelsText, 2, "JSereo"},
      {SampleBitsText, 1, "16 Bits"},
      {AudioBitRateText, 8, "128K Hz"},
      {AudioBitRateText, 14, "Auto"},
  };
  // Each text must match the returned string exactly, spelling included.
  for (const Case& c : cases) EXPECT_EQ(c.text(c.code), c.expected) << c.expected;
}

// firstUnknown is one past the last row of a table. The code just below it has text, while
// firstUnknown itself and 255 both give an empty string.
TEST(Vocabularies, CodesPastTheLastRowHaveNoText) {
  struct Case {
    std::string (*text)(uint8_t);
    uint8_t firstUnknown;
  } cases[] = {
      {SourceKindText, 6},      {TargetFormatText, 10}, {TargetFormatExtension, 10}, {SequenceModeText, 3},
      {CaptureModeText, 2},     {TVStandardText, 2},    {AspectRatioModeText, 7},    {PositionText, 8},
      {SampleRateText, 3},      {ChannelsText, 4},      {SampleBitsText, 2},         {AudioBitRateText, 15},
  };
  for (const Case& c : cases) {
    // The cast is needed because firstUnknown - 1 is computed as int.
    EXPECT_NE(c.text(static_cast<uint8_t>(c.firstUnknown - 1)), "") << int(c.firstUnknown);
    EXPECT_EQ(c.text(c.firstUnknown), "") << int(c.firstUnknown);
    EXPECT_EQ(c.text(255), "");
  }
}

TEST(Vocabularies, TVStandardMapsToTheLibrarysArgument) {
  // The stored codes are swapped when passed to the library: stored 0 (NTSC) becomes 1, and stored
  // 1 (PAL) becomes 0.
  EXPECT_EQ(LibraryTVStandard(0), 1);  // NTSC
  EXPECT_EQ(LibraryTVStandard(1), 0);  // PAL
}

TEST(Formatters, DisplayTexts) {
  EXPECT_EQ(IntegerText(-42), "-42");
  EXPECT_EQ(IntegerText(536870911), "536870911");
  // Floats are printed without trailing zeros and with at most 15 significant digits, so 1/3 gives
  // fifteen threes. Infinity and NaN print as "Unknown".
  EXPECT_EQ(FloatText(2.0), "2");
  EXPECT_EQ(FloatText(1.0 / 3.0), "0.333333333333333");
  EXPECT_EQ(FloatText(std::numeric_limits<double>::infinity()), "Unknown");
  EXPECT_EQ(FloatText(std::nan("")), "Unknown");
  EXPECT_EQ(BooleanText(true), "True");
  EXPECT_EQ(BooleanText(false), "False");
  // An empty name prints "None". Otherwise the result is the file name, then '@', then the folder
  // with its trailing separator, or nothing after '@' when there is no folder.
  EXPECT_EQ(FileText(""), "None");
  EXPECT_EQ(FileText("/m/intro.swf"), "intro.swf@/m/");
  EXPECT_EQ(FileText("intro.swf"), "intro.swf@");
}

}  // namespace
}  // namespace rwt
