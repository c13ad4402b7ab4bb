/*
 * Tests that TqvxFLVInfo probes FLV and F4V fixtures produced with ffmpeg and fills a
 * TqvxFlashFileInfo record from them. The fixtures are built once per suite in a shared temporary
 * folder. Each record test calls Probe on a path, then calls Fill with the same path, and checks
 * the fields. The last two tests write damaged files into their own folder and expect Probe either
 * to return false or, for cut files, to report nothing larger than the real picture.
 */
#include "source/qvxFLVInfo.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "source/FlvFixture.h"
#include "support/TempDir.h"

namespace rwt {
namespace {

using test::TempDir;
using test::writeFile;

class FlvInfo : public ::testing::Test {
 protected:
  // Builds the fixtures once for the whole suite and records failure in ready_ instead of
  // asserting here, so that each test reports the failure from SetUp.
  static void SetUpTestSuite() {
    folder_ = new TempDir;
    ready_ = test::makeFlvFixtures(folder_->path().string(), files_);
  }
  // Deleting the TempDir removes the shared folder together with every fixture in it.
  static void TearDownTestSuite() { delete folder_; }
  void SetUp() override { ASSERT_TRUE(ready_) << "ffmpeg could not make the fixtures"; }

  static TempDir* folder_;
  static bool ready_;
  static test::FlvFixtures files_;
};
TempDir* FlvInfo::folder_ = nullptr;
bool FlvInfo::ready_ = false;
test::FlvFixtures FlvInfo::files_;

TEST_F(FlvInfo, VideoFileGivesItsSizeDurationAndFixedRate) {
  TqvxFLVInfo probe;
  ASSERT_TRUE(probe.Probe(files_.video));
  TqvxFlashFileInfo info;
  // Preset so the test shows that Fill overwrites FileVars with the empty query part instead of
  // leaving the old value.
  info.FileVars = "stale";
  probe.Fill(files_.video, info);
  EXPECT_EQ(info.FileName, files_.video);
  EXPECT_EQ(info.FileVars, "");
  // The on-disk size is narrowed to int32_t to match the record's field.
  EXPECT_EQ(info.FileSize, static_cast<int32_t>(std::filesystem::file_size(files_.video)));
  EXPECT_EQ(info.FileFormat, 4);
  EXPECT_EQ(info.Version, 1);  // Sorenson H.263
  EXPECT_EQ(info.Width, 176);
  EXPECT_EQ(info.Height, 144);
  // The floats are compared exactly, so Fill must produce precisely 21.6f.
  EXPECT_EQ(info.FPS, 21.6f);
  EXPECT_EQ(info.FramesCount, 1);
  EXPECT_NEAR(info.Duration, 2.0, 0.1);
}

TEST_F(FlvInfo, AudioOnlyFileHasNoPictureSize) {
  TqvxFLVInfo probe;
  ASSERT_TRUE(probe.Probe(files_.audioOnly));
  TqvxFlashFileInfo info;
  probe.Fill(files_.audioOnly, info);
  // With no video stream the record keeps Version 0 and marks Width and Height with -1.
  EXPECT_EQ(info.Version, 0);
  EXPECT_EQ(info.Width, -1);
  EXPECT_EQ(info.Height, -1);
  EXPECT_NEAR(info.Duration, 1.0, 0.2);
}

TEST_F(FlvInfo, F4vIsProbedLikeFlvWithAnotherCodec) {
  TqvxFLVInfo probe;
  ASSERT_TRUE(probe.Probe(files_.f4v));
  TqvxFlashFileInfo info;
  probe.Fill(files_.f4v, info);
  EXPECT_EQ(info.FileFormat, 4);
  // The F4V gets the same FileFormat as the FLV, and only the codec Version tells them apart.
  EXPECT_EQ(info.Version, 2);
  EXPECT_EQ(info.Width, 160);
  EXPECT_EQ(info.Height, 120);
}

TEST_F(FlvInfo, QueryPartIsKeptApartFromTheFileName) {
  TqvxFLVInfo probe;
  // Probe accepts the path with a query suffix and must open the file without that suffix.
  ASSERT_TRUE(probe.Probe(files_.video + "?start=2"));
  TqvxFlashFileInfo info;
  probe.Fill(files_.video + "?start=2", info);
  EXPECT_EQ(info.FileName, files_.video);
  EXPECT_EQ(info.FileVars, "?start=2");
}

TEST_F(FlvInfo, UnreadableFilesAreRefusedQuietly) {
  TempDir dir;
  std::string flv = test::readFile(files_.video);
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"empty", ""},
      {"garbage", std::string(4096, '\x5A')},
      {"header only", flv.substr(0, 9)},
      {"playlist pointing elsewhere", "#EXTM3U\n#EXTINF:1,\n" + files_.video + "\n"},
      {"concat list", "ffconcat version 1.0\nfile '" + files_.video + "'\n"},
  };
  // Every case overwrites the same file name and uses a fresh probe. The playlist and concat cases
  // name the real fixture, so Probe must judge the file's own bytes instead of following what they
  // point to.
  for (const Case& c : cases) {
    writeFile(dir.file("bad.flv"), c.content);
    TqvxFLVInfo probe;
    EXPECT_FALSE(probe.Probe(dir.file("bad.flv"))) << c.name;
  }
  TqvxFLVInfo probe;
  // A path that does not exist is refused the same way, without throwing.
  EXPECT_FALSE(probe.Probe(dir.file("missing.flv")));
}

// Cut anywhere, a real file never crashes the probe; whatever it then says
// about the picture stays within the real one.
TEST_F(FlvInfo, TruncatedFilesNeverCrash) {
  TempDir dir;
  std::string flv = test::readFile(files_.video);
  // The lengths run from just past the 9-byte header used in the header-only case up to half the
  // file.
  for (std::size_t length : {std::size_t{13}, std::size_t{40}, std::size_t{200}, flv.size() / 2}) {
    writeFile(dir.file("cut.flv"), flv.substr(0, length));
    TqvxFLVInfo probe;
    if (probe.Probe(dir.file("cut.flv"))) {
      // A cut file may still probe successfully, but its width must not exceed the full file's
      // 176.
      EXPECT_LE(probe.VideoWidth(), 176) << length;
    }
  }
}

}  // namespace
}  // namespace rwt
