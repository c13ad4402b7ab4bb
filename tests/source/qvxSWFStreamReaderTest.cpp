/*
 * Tests the SWF intake. This covers splitting a source argument into a path and a query part,
 * TqvxSWFStreamReader filling a TqvxFlashFileInfo from plain, compressed and projector-embedded
 * movies, and the projector extraction helpers. Movies and projectors are built in memory by
 * buildSwf and buildProjector, then written into a TempDir and read back. ScratchTemp points
 * TMPDIR at a fresh folder, so each test can check that the extracted temporary movie is removed
 * whether the reader succeeds, refuses the file or throws.
 */
#include "source/qvxSWFStreamReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "source/SwfFixture.h"
#include "source/qvxSWFStreams.h"
#include "support/TempDir.h"

namespace rwt {
namespace {

namespace fs = std::filesystem;
using test::buildProjector;
using test::buildSwf;
using test::SwfMovie;
using test::TempDir;
using test::writeFile;

// Points the temporary folder at a fresh one, so that a test can see what an
// intake leaves behind there.
class ScratchTemp {
 public:
  // Saves TMPDIR and whether it was set at all, so the destructor can restore the old value or
  // unset the variable. The change applies to the whole process until destruction.
  ScratchTemp() {
    const char* old = std::getenv("TMPDIR");
    if (old) old_ = old;
    hadOld_ = old != nullptr;
    setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  ~ScratchTemp() {
    if (hadOld_) setenv("TMPDIR", old_.c_str(), 1); else unsetenv("TMPDIR");
  }
  // True when the intake left nothing behind in the redirected folder.
  bool empty() const { return fs::is_empty(dir_.path()); }

 private:
  // Declared before the other members, so the folder exists before the constructor body reads its
  // path and is removed only after the destructor has restored TMPDIR.
  TempDir dir_;
  std::string old_;
  bool hadOld_ = false;
};

// Only the first '?' splits the argument. Later ones stay in the vars part, and a lone "?" gives
// an empty path.
TEST(SourceArgument, SplitsAtTheFirstQuestionMark) {
  struct Case {
    const char* argument;
    const char* path;
    const char* vars;
  } cases[] = {
      {"/m/movie.swf?a=1&b=2", "/m/movie.swf", "?a=1&b=2"},
      {"/m/movie.swf?a=1?b=2", "/m/movie.swf", "?a=1?b=2"},
      {"/m/movie.swf", "/m/movie.swf", ""},
      {"brown.swf?count=300&memo=memo=Test!", "brown.swf", "?count=300&memo=memo=Test!"},
      {"?", "", "?"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitSourcePath(c.argument), c.path);
    EXPECT_EQ(SplitSourceVars(c.argument), c.vars);
  }
}

// Stage size is the rectangle's extent divided by 20 twips per pixel, with the fraction dropped:
// (10800 - (-200)) / 20 = 550. The frame rate is 8.8 fixed point, so 12 + 0x80/256 = 12.5, and 25
// frames at 12.5 fps give the 2.0 s duration checked below.
SwfMovie stageMovie(bool compressed) {
  SwfMovie movie;
  movie.compressed = compressed;
  movie.version = 8;
  movie.xmin = -200;
  movie.xmax = 10800;  // 550 px
  movie.ymin = 0;
  movie.ymax = 8011;  // 400.55 px -> 400
  movie.rateFraction = 0x80;
  movie.rateWhole = 0x0C;  // 12.5 fps
  movie.frames = 25;
  return movie;
}

struct IntakeCase {
  const char* name;
  const char* fileName;
  bool compressed;
  bool projector;
  // The FileFormat code the reader is expected to report for this kind of source.
  uint8_t format;
};

class SwfIntake : public ::testing::TestWithParam<IntakeCase> {};

TEST_P(SwfIntake, FillsTheRecordForEachKindOfSource) {
  TempDir dir;
  ScratchTemp temp;
  const IntakeCase& c = GetParam();
  std::string movie = buildSwf(stageMovie(c.compressed));
  std::string content = c.projector ? buildProjector(movie) : movie;
  std::string path = dir.file(c.fileName);
  writeFile(path, content);

  // The query part holds a second '?', which must stay inside FileVars.
  TqvxSWFStreamReader reader(path + "?count=3&x=?y");
  ASSERT_TRUE(reader.Valid());
  const TqvxFlashFileInfo& info = reader.Info();
  EXPECT_EQ(info.FileName, path);
  EXPECT_EQ(info.FileVars, "?count=3&x=?y");
  // FileSize is the whole file on disk, including the projector wrapper, not just the embedded
  // movie.
  EXPECT_EQ(info.FileSize, static_cast<int32_t>(content.size()));
  EXPECT_EQ(info.FileFormat, c.format);
  EXPECT_EQ(info.Version, 8);
  EXPECT_EQ(info.Width, 550);
  EXPECT_EQ(info.Height, 400);
  EXPECT_EQ(info.FPS, 12.5f);
  EXPECT_EQ(info.FramesCount, 25);
  EXPECT_DOUBLE_EQ(info.Duration, 2.0);
  EXPECT_TRUE(temp.empty()) << "the extracted movie must be gone";

  TqvxFlashFileInfo copy;
  // CopyInfo must hand out the same values as Info(), including the query part and the derived
  // duration.
  reader.CopyInfo(copy);
  EXPECT_EQ(copy.FileVars, info.FileVars);
  EXPECT_EQ(copy.Duration, info.Duration);
}

// The file names vary in letter case, so extension checks must ignore case. The expected code adds
// 1 for a compressed movie and 2 for a projector, giving 0 to 3.
INSTANTIATE_TEST_SUITE_P(Kinds, SwfIntake,
                         ::testing::Values(IntakeCase{"Fws", "intro.swf", false, false, 0},
                                           IntakeCase{"Cws", "intro.SWF", true, false, 1},
                                           IntakeCase{"FwsProjector", "intro.exe", false, true, 2},
                                           IntakeCase{"CwsProjector", "INTRO.EXE", true, true, 3}),
                         [](const auto& info) { return info.param.name; });

TEST(SwfIntake, RefusedSourcesAreInvalid) {
  TempDir dir;
  ScratchTemp temp;
  std::string movie = buildSwf(stageMovie(false));
  struct Case {
    const char* name;
    const char* fileName;
    std::string content;
  } cases[] = {
      {"projector named .swf is not searched", "p.swf", buildProjector(movie)},
      {"too short", "short.swf", "FWS"},
      {"text file", "text.swf", "hello, world\n"},
      {"projector without trailer magic", "p.exe", buildProjector(movie, 0xFA123457)},
      {"projector whose movie has no signature", "p.exe", buildProjector("XWS" + movie.substr(3))},
      {"projector length beyond the file", "p.exe", buildProjector(movie, 0xFA123456, 0x7FFFFFF0)},
      {"projector length 0", "p.exe", buildProjector(movie, 0xFA123456, 0)},
      {"projector shorter than a trailer", "p.exe", "\x56\x34\x12"},
  };
  // The cases cover: the projector search applying only to .exe names; short and non-SWF content;
  // and projector trailers with a wrong magic value, a movie without its signature, a stated
  // length past the end of the file or of zero, and a file too short to hold a trailer.
  for (const Case& c : cases) {
    std::string path = dir.file(c.fileName);
    writeFile(path, c.content);
    TqvxSWFStreamReader reader(path);
    EXPECT_FALSE(reader.Valid()) << c.name;
    // A refused source leaves FileFormat at 5 and FileName empty, unlike a missing file, which
    // leaves 0.
    EXPECT_EQ(reader.Info().FileFormat, 5) << c.name;
    EXPECT_EQ(reader.Info().FileName, "") << c.name;
    fs::remove(path);
  }
  // None of the refused projectors leaves an extracted movie behind, even those that got as far as
  // extraction.
  EXPECT_TRUE(temp.empty());
}

// When the file cannot be opened, even the query part "?a=1" is not recorded.
TEST(SwfIntake, MissingSourceLeavesAnEmptyRecord) {
  TempDir dir;
  TqvxSWFStreamReader reader(dir.file("none.swf") + "?a=1");
  EXPECT_FALSE(reader.Valid());
  EXPECT_EQ(reader.Info().FileFormat, 0);
  EXPECT_EQ(reader.Info().FileVars, "");
}

// With a rate of 0 the duration is reported as 0 instead of frames divided by the rate.
TEST(SwfIntake, ZeroFrameRateGivesZeroDuration) {
  TempDir dir;
  SwfMovie movie = stageMovie(false);
  movie.rateFraction = 0;
  movie.rateWhole = 0;
  writeFile(dir.file("still.swf"), buildSwf(movie));
  TqvxSWFStreamReader reader(dir.file("still.swf"));
  ASSERT_TRUE(reader.Valid());
  EXPECT_EQ(reader.Info().FPS, 0.0f);
  EXPECT_EQ(reader.Info().Duration, 0.0);
}

// A broken movie inside a projector fails with the reader's error, and the
// extracted copy is removed all the same.
TEST(SwfIntake, ProjectorWithBrokenMovieFailsAndCleansUp) {
  TempDir dir;
  ScratchTemp temp;
  SwfMovie compressed = stageMovie(true);
  // Lengthens the compressed body, so halving the whole movie leaves the projector holding an
  // incomplete compressed stream.
  for (int i = 0; i < 4000; ++i) compressed.tags += static_cast<char>(i * 7919 % 251);
  std::string movie = buildSwf(compressed);
  writeFile(dir.file("p.exe"), buildProjector(movie.substr(0, movie.size() / 2)));
  // The constructor must throw, so the ADD_FAILURE line is reached only when it does not.
  try {
    TqvxSWFStreamReader reader(dir.file("p.exe"));
    ADD_FAILURE() << "no error";
  } catch (const StreamError& error) {
    EXPECT_STREQ(error.what(), "Stream read error");
  }
  // The extracted copy is deleted even though the reader's constructor threw.
  EXPECT_TRUE(temp.empty());
}

TEST(ProjectorExtraction, CopiesExactlyTheEmbeddedMovieAndDeletesIt) {
  TempDir dir;
  ScratchTemp temp;
  std::string movie = buildSwf(stageMovie(true));
  writeFile(dir.file("p.Exe"), buildProjector(movie));
  // The mixed-case ".Exe" name must still be treated as a projector.
  std::string extracted = ExtractProjectorSWF(dir.file("p.Exe"));
  ASSERT_FALSE(extracted.empty());
  EXPECT_EQ(fs::path(extracted).extension(), ".swf");
  // rfind with position 0 tests for a prefix: the temporary name must start with "QVX".
  EXPECT_EQ(fs::path(extracted).filename().string().rfind("QVX", 0), 0u);
  EXPECT_EQ(test::readFile(extracted), movie);
  // Creates a sibling ".TMP" file with the same stem. The folder must be empty afterwards, so
  // DeleteTempSWF has to remove that file too.
  writeFile(fs::path(extracted).replace_extension(".TMP").string(), "x");
  EXPECT_TRUE(DeleteTempSWF(extracted));
  EXPECT_TRUE(temp.empty());
  EXPECT_TRUE(DeleteTempSWF(extracted)) << "nothing left to delete is no failure";

  writeFile(dir.file("p.bin"), buildProjector(movie));
  // A ".bin" name is not searched as a projector, and the result is an empty path.
  EXPECT_EQ(ExtractProjectorSWF(dir.file("p.bin")), "");
}

}  // namespace
}  // namespace rwt
