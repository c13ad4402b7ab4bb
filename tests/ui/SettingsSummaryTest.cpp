/*
 * Checks the rows that SettingsSummaryRows builds from a settings record: a tree of group rows and
 * "[Label] = value" rows, each with a depth and a bold flag. The sample fills in source facts,
 * general target fields, and video and audio fields. The expectations cover labels, value
 * formatting with units, group order and the total row count.
 */
#include "ui/SettingsSummary.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace rwt {
namespace {

TqvxReelwrightSettings sampleSettings() {
  TqvxReelwrightSettings s;
  // File names are shown as the name, then @, then the folder, as in intro.swf@/m/.
  s.Source.FileName = "/m/intro.swf";
  s.Source.FileSize = 10240;
  s.Source.Width = 550;
  s.Source.Height = 400;
  s.Source.FPS = 12.5f;
  s.TargetFilePath = "/out/";
  s.TargetFileName = "intro.avi";
  s.TargetFileFormat = tfAVI;
  s.DurationOfConverting = 5;
  s.FrameNumberOfStopConverting = 3;
  s.Video.StageBackgroundColor = kNoColor;
  s.Video.Bitrate = 1000;
  s.Video.CropLeft = 1, s.Video.CropTop = 2, s.Video.CropWidth = 30, s.Video.CropHeight = 40;
  s.Video.Quality = 85;
  s.Audio.RippedAudioFileName = "/out/sound.mp3";
  return s;
}

TEST(SettingsSummary, RowsCarryLabelsValuesAndTheirGroups) {
  std::vector<SummaryRow> rows = SettingsSummaryRows(sampleSettings());
  struct Expected {
    int depth;
    const char* text;
  };
  const Expected expected[] = {
      {0, "[Source File Information]"},
      {1, "[File Name] = intro.swf@/m/"},
      {1, "[File Size] = 10240 Bytes"},
      {1, "[Width x Height] = 550 x 400 Pixels"},
      {1, "[FPS] = 12.5"},
      {0, "[Target Settings]"},
      {1, "[General Settings]"},
      {2, "[Target File] = intro.avi@/out/"},
      {2, "[Is Transparent?] = False"},
      {2, "[Frame Number of Stop Converting] = 3 Frame"},
      {2, "[Duration of Converting] = 5 Seconds"},
      {1, "[Video Settings]"},
      {2, "[Stage Background Color] = 536870911"},
      {2, "[Cropped Region] = (1, 2, 30, 40)"},
      {2, "[WaterMark Image File Name] = None"},
      {2, "[Customizing WaterMark Text Position] = (0, 0)"},
      {2, "[Bitrate] = 1000K Hz"},
      {2, "[Quality] = 85%"},
      {1, "[Audio Settings]"},
      {2, "[Ripped Audio File Name] = sound.mp3@/out/"},
      {2, "[External Audio File Name] = None"},
  };
  for (const Expected& e : expected) {
    // Rows are matched by their whole text, so any change in spacing or units makes the lookup
    // fail, and the assertion stops the test at the first missing row.
    auto found = std::find_if(rows.begin(), rows.end(), [&](const SummaryRow& r) { return r.text == e.text; });
    ASSERT_NE(found, rows.end()) << e.text;
    EXPECT_EQ(found->depth, e.depth) << e.text;
  }
  // Rows follow the group order: source facts, general, video, audio.
  auto index = [&](const char* text) {
    // A missing row gives rows.size(), which sorts after every real row.
    return std::find_if(rows.begin(), rows.end(), [&](const SummaryRow& r) { return r.text == text; }) -
           rows.begin();
  };
  // [Duration] = 0 is a source row left at its default, so it must come before the target groups.
  EXPECT_LT(index("[Duration] = 0"), index("[Target Settings]"));
  EXPECT_LT(index("[Duration of Converting] = 5 Seconds"), index("[Video Settings]"));
  EXPECT_LT(index("[Quality] = 85%"), index("[Audio Settings]"));
  // The audio bitrate row is last; its value is not fixed by the sample, so only the prefix is
  // checked.
  EXPECT_EQ(rows.back().text.rfind("[BitRate] = ", 0), 0u);
  // 8 source rows, 14 general, 23 video, 12 audio, and five group rows.
  EXPECT_EQ(rows.size(), 62u);
  // Exactly the depth-0 group rows are bold; the depth-1 subgroup headings are not.
  for (const SummaryRow& row : rows) EXPECT_EQ(row.bold, row.depth == 0) << row.text;
}

}  // namespace
}  // namespace rwt
