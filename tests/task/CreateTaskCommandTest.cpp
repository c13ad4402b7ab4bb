// createtask, run as a user runs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "mcl/Mcl.h"
#include "source/FlvFixture.h"
#include "source/SwfFixture.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "task/IniStore.h"

namespace rwt {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::runProgram;
using test::TempDir;
using test::writeFile;

// Runs "rwtcmdln -cmd createtask" with the extra arguments from the current folder, and requires
// exit code 0 and no output at all.
void createTask(const std::vector<std::string>& arguments, const std::string& environment = "") {
  std::vector<std::string> all = {"-cmd", "createtask"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  test::ProgramResult result = runProgram("rwtcmdln", all, ".", environment);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

// 60 frames at 24 fps give the 2.5 s duration that the task file must hold.
test::SwfMovie stageMovie(bool compressed) {
  test::SwfMovie movie;
  movie.compressed = compressed;
  movie.version = 9;
  movie.xmin = -200;
  movie.xmax = 10800;  // 550 px
  movie.ymin = 0;
  movie.ymax = 8011;   // 400.55 px: 400
  movie.rateFraction = 0x00;
  movie.rateWhole = 0x18;  // 24 fps
  movie.frames = 60;
  return movie;
}

struct KindCase {
  const char* name;
  const char* fileName;
  bool compressed;
  bool projector;
  int fileFormat;
};

class CreateTaskKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(CreateTaskKinds, WritesTheSourceFactsAndAviDefaults) {
  TempDir dir;
  // A separate folder passed to the child as TMPDIR, so leftovers from projector extraction can be
  // seen.
  TempDir temp;
  const KindCase& c = GetParam();
  std::string movie = test::buildSwf(stageMovie(c.compressed));
  std::string content = c.projector ? test::buildProjector(movie) : movie;
  std::string source = dir.file(c.fileName);
  writeFile(source, content);

  createTask({"-sf", source, "-fmt", "0", "-vcodec", "2", "-acodec", "85"}, "TMPDIR=" + temp.path().string());
  // Without -tf the task file goes next to the source, with the extension replaced by .tsk.
  std::string taskFile = fs::path(source).replace_extension(".tsk").string();
  ASSERT_TRUE(fs::exists(taskFile));
  EXPECT_TRUE(fs::is_empty(temp.path())) << "the extracted movie must be gone";
  // The task file must use bare LF line endings.
  EXPECT_EQ(readFile(taskFile).find('\r'), std::string::npos);

  THexIniStore task(taskFile);
  EXPECT_EQ(task.ReadString("Identifier", "TaskFileID", ""), "Korvane Reelwright Task File");
  EXPECT_EQ(task.ReadString("Source_FileInfo", "FileName", ""), source);
  // The default "-" makes an absent key fail: FileVars must be written, and written empty.
  EXPECT_EQ(task.ReadString("Source_FileInfo", "FileVars", "-"), "");
  EXPECT_EQ(task.ReadInteger("Source_FileInfo", "FileSize", 0), static_cast<int32_t>(content.size()));
  EXPECT_EQ(task.ReadInteger("Source_FileInfo", "FileFormat", -1), c.fileFormat);
  EXPECT_EQ(task.ReadInteger("Source_FileInfo", "Version", 0), 9);
  EXPECT_EQ(task.ReadInteger("Source_FileInfo", "Width", 0), 550);
  EXPECT_EQ(task.ReadInteger("Source_FileInfo", "Height", 0), 400);
  // Whole frame rates are written without a fractional part.
  EXPECT_EQ(task.ReadString("Source_FileInfo", "FPS", ""), "24");
  EXPECT_EQ(task.ReadInteger("Source_FileInfo", "FramesCount", 0), 60);
  EXPECT_EQ(task.ReadString("Source_FileInfo", "Duration", ""), "2.5");

  // The target folder is the source's folder with a trailing slash.
  EXPECT_EQ(task.ReadString("Target_GeneralSettings", "TargetFilePath", ""), dir.path().string() + "/");
  EXPECT_EQ(task.ReadString("Target_GeneralSettings", "TargetFileName", ""),
            fs::path(c.fileName).replace_extension(".avi").string());
  EXPECT_EQ(task.ReadInteger("Target_GeneralSettings", "TargetFileFormat", -1), 0);
  EXPECT_EQ(task.ReadInteger("Target_GeneralSettings", "SequenceMode", -1), 0);
  // The stop frame defaults to the source's frame count.
  EXPECT_EQ(task.ReadInteger("Target_GeneralSettings", "FrameNumberOfStopConverting", 0), 60);
  EXPECT_EQ(task.ReadString("Target_GeneralSettings", "DurationOfConverting", ""), "2.5");

  // The expected codec ID and name come from the Mcl library itself, so the test follows whatever
  // that preset reports.
  MclHandle mcl = MclCreate();
  MclSetFormatPreset(mcl, 3, 1);  // the AVI preset of video codec 2, NTSC
  EXPECT_EQ(task.ReadInteger("Target_VideoSettings", "CodecID", 0), MclVideoGetCodec(mcl));
  EXPECT_EQ(task.ReadString("Target_VideoSettings", "CodecName", ""), MclVideoGetCodecName(mcl));
  MclFree(mcl);
  EXPECT_EQ(task.ReadString("Target_VideoSettings", "FPS", ""), "24");
  EXPECT_EQ(task.ReadInteger("Target_VideoSettings", "Width", 0), 550);
  EXPECT_EQ(task.ReadString("Target_VideoSettings", "StageBackgroundColor", ""), "1FFFFFFF");
  EXPECT_EQ(task.ReadInteger("Target_AudioSettings", "CodecID", 0), 85);
  EXPECT_EQ(task.ReadString("Target_AudioSettings", "CodecName", ""), "MPEG Layer-III aka MP3");
  EXPECT_EQ(task.ReadInteger("Target_AudioSettings", "SampleRate", -1), 0);
  EXPECT_EQ(task.ReadInteger("Target_AudioSettings", "Channels", -1), 1);
  EXPECT_EQ(task.ReadInteger("Target_AudioSettings", "SampleBits", -1), 1);
  EXPECT_EQ(task.ReadInteger("Target_AudioSettings", "BitRate", -1), 8);
}

// Name case varies here as well, and the target name keeps the source's stem exactly.
INSTANTIATE_TEST_SUITE_P(Sources, CreateTaskKinds,
                         ::testing::Values(KindCase{"Fws", "intro.swf", false, false, 0},
                                           KindCase{"Cws", "Intro.Swf", true, false, 1},
                                           KindCase{"FwsProjector", "intro.exe", false, true, 2},
                                           KindCase{"CwsProjector", "INTRO.EXE", true, true, 3}),
                         [](const auto& info) { return info.param.name; });

// A bare source name is taken from the program folder, query part and all.
TEST(CreateTask, BareNamesComeFromTheProgramFolder) {
  TempDir cwd;
  // The process id keeps the file names unique in the shared program folder.
  std::string stem = "createtask-" + std::to_string(getpid());
  std::string programFolder = std::string(RWT_BIN_DIR) + "/";
  writeFile(programFolder + stem + ".swf", test::buildSwf(stageMovie(false)));
  // A decoy of the same name in the working folder, which must not be used.
  writeFile(cwd.file(stem + ".swf"), "not this one");

  test::ProgramResult result = runProgram(
      "rwtcmdln", {"-cmd", "ct", "-sf", stem + ".swf?count=3&memo=a?b", "-tf", stem + "-q.tsk"}, cwd.path().string());
  EXPECT_EQ(result.exitCode, 0);
  // This run's result is judged only by the task file it writes.
  runProgram("rwtcmdln", {"-cmd", "ct", "-sf", stem + ".swf"}, cwd.path().string());

  std::string withQuery = readFile(programFolder + stem + "-q.tsk");
  std::string plain = readFile(programFolder + stem + ".tsk");
  // The files are removed before the checks, so a failing expectation leaves nothing in the
  // program folder.
  fs::remove(programFolder + stem + ".swf");
  fs::remove(programFolder + stem + "-q.tsk");
  fs::remove(programFolder + stem + ".tsk");

  // The whole query part, including its second '?', is kept in FileVars.
  EXPECT_NE(withQuery.find("\nFileName=" + programFolder + stem + ".swf\nFileVars=?count=3&memo=a?b\n"),
            std::string::npos);
  EXPECT_NE(plain.find("\nFileName=" + programFolder + stem + ".swf\nFileVars=\n"), std::string::npos);
  // Nothing may be written into the working folder.
  EXPECT_FALSE(fs::exists(cwd.file(stem + ".tsk")));
}

// Numbers accept '$' and '0x' hex and a leading space. Trailing junk or an empty string gives 0.
// The format keeps only its low byte: 263 = 256 + 7 gives 7, and "$7" gives 7 as well.
TEST(CreateTask, InvalidNumbersBecomeZeroAndTheFormatKeepsItsLowByte) {
  TempDir dir;
  std::string source = dir.file("m.swf");
  writeFile(source, test::buildSwf(stageMovie(false)));
  struct Case {
    const char* format;
    const char* videoCodec;
    int targetFormat;
    int codecId;
  } cases[] = {
      {"7", "abc", 7, 0},    {"263", "12", 7, 12},  {"$7", "0x0C", 7, 12},
      {" 7", "-3", 7, -3},   {"7x", "5", 0, 0},     {"", "5", 0, 0},
  };
  // Every row rewrites the same task file, so each check sees only that row's result.
  for (const Case& c : cases) {
    createTask({"-sf", source, "-tf", dir.file("t.tsk"), "-fmt", c.format, "-vcodec", c.videoCodec});
    THexIniStore task(dir.file("t.tsk"));
    EXPECT_EQ(task.ReadInteger("Target_GeneralSettings", "TargetFileFormat", -1), c.targetFormat) << c.format;
    // The codec is checked only for the rows whose format parses to 7.
    if (c.targetFormat == 7) EXPECT_EQ(task.ReadInteger("Target_VideoSettings", "CodecID", -99), c.codecId);
  }
}

// Each run still exits 0 with no output, including -sf given last with no value and a folder given
// as the source.
TEST(CreateTask, MissingSourceWritesNothing) {
  TempDir dir;
  createTask({"-sf", dir.file("none.swf"), "-tf", dir.file("t.tsk")});
  createTask({"-tf", dir.file("t.tsk"), "-sf"});
  createTask({"-sf", dir.path().string(), "-tf", dir.file("t.tsk")});  // a folder is no source
  EXPECT_FALSE(fs::exists(dir.file("t.tsk")));
}

// A source that exists but is refused replaces the old task file with a record whose FileName is
// empty. The old Interact section is dropped, while the target sections are still written.
TEST(CreateTask, RefusedSourceStillReplacesTheTaskFile) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {
      {"garbage.swf", std::string(100, '\xAB')},
      {"truncated.swf", "FW"},
      {"nomovie.exe", "MZ" + std::string(500, '\0')},
      {"notes.txt", "hello"},
      {"garbage.flv", "FLV" + std::string(50, '\x01')},
  };
  for (const Case& c : cases) {
    std::string task = dir.file("t.tsk");
    writeFile(task, "[Interact]\nStatus=2\nCommand=stop\n");
    writeFile(dir.file(c.name), c.content);
    createTask({"-sf", dir.file(c.name), "-tf", task});
    std::string text = readFile(task);
    // rfind with position 0 requires the file to start with exactly these sections.
    EXPECT_EQ(text.rfind("[Identifier]\nTaskFileID=Korvane Reelwright Task File\n\n[Source_FileInfo]\nFileName=\n", 0),
              0u) << c.name;
    EXPECT_EQ(text.find("Interact"), std::string::npos) << c.name;
    EXPECT_NE(text.find("\n[Target_AudioSettings]\n"), std::string::npos) << c.name;
  }
}

// Failures while reading the movie stop the command with exit code 1 and the message plus a
// newline on stderr. No task file is written and no extracted movie is left behind.
TEST(CreateTask, UnreadableMovieEndsWithItsMessage) {
  TempDir dir;
  TempDir temp;
  std::string movie = test::buildSwf(stageMovie(true));
  struct Case {
    const char* name;
    std::string content;
    const char* message;
  } cases[] = {
      {"cut.swf", movie.substr(0, 12), "Stream read error"},
      {"cut.exe", test::buildProjector(movie.substr(0, 12)), "Stream read error"},
      {"corrupt.swf", movie.substr(0, 8) + std::string(40, '\xFF'), "Error"},
  };
  for (const Case& c : cases) {
    writeFile(dir.file(c.name), c.content);
    test::ProgramResult result =
        runProgram("rwtcmdln", {"-cmd", "createtask", "-sf", dir.file(c.name), "-tf", dir.file("t.tsk")}, ".",
                   "TMPDIR=" + temp.path().string());
    EXPECT_EQ(result.exitCode, 1) << c.name;
    EXPECT_EQ(result.err, std::string(c.message) + "\n") << c.name;
    EXPECT_FALSE(fs::exists(dir.file("t.tsk"))) << c.name;
  }
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

// Without -tf each task file is named after its source's stem in the fixture folder. -fmt picks
// the target extension, .flv for 5 and .mp4 for 2.
TEST(CreateTask, FlvSources) {
  TempDir dir;
  test::FlvFixtures files;
  ASSERT_TRUE(test::makeFlvFixtures(dir.path().string(), files));

  createTask({"-sf", files.video, "-fmt", "5"});
  THexIniStore video(dir.file("video.tsk"));
  EXPECT_EQ(video.ReadInteger("Source_FileInfo", "FileFormat", -1), 4);
  EXPECT_EQ(video.ReadInteger("Source_FileInfo", "FileSize", 0), static_cast<int32_t>(fs::file_size(files.video)));
  EXPECT_EQ(video.ReadInteger("Source_FileInfo", "Version", 0), 1);
  EXPECT_EQ(video.ReadString("Source_FileInfo", "FPS", ""), "21.6");
  EXPECT_EQ(video.ReadInteger("Source_FileInfo", "FramesCount", 0), 1);
  EXPECT_EQ(video.ReadInteger("Source_FileInfo", "Width", 0), 176);
  EXPECT_EQ(video.ReadInteger("Source_FileInfo", "Height", 0), 144);
  EXPECT_NEAR(video.ReadFloat("Source_FileInfo", "Duration", 0), 2.0, 0.1);
  // FLV sources get SequenceMode 2, where the SWF sources above get 0.
  EXPECT_EQ(video.ReadInteger("Target_GeneralSettings", "SequenceMode", -1), 2);
  EXPECT_EQ(video.ReadString("Target_GeneralSettings", "TargetFileName", ""), "video.flv");
  // The fractional source rate is carried into the target video settings unchanged.
  EXPECT_EQ(video.ReadString("Target_VideoSettings", "FPS", ""), "21.6");

  // Without -fmt the audio-only source still gets a task file, with -1 for the missing picture
  // size.
  createTask({"-sf", files.audioOnly});
  THexIniStore sound(dir.file("sound.tsk"));
  EXPECT_EQ(sound.ReadInteger("Source_FileInfo", "Width", 0), -1);
  EXPECT_EQ(sound.ReadInteger("Source_FileInfo", "Height", 0), -1);
  EXPECT_EQ(sound.ReadInteger("Source_FileInfo", "Version", -1), 0);

  createTask({"-sf", files.f4v, "-fmt", "2"});
  THexIniStore f4v(dir.file("clip.tsk"));
  EXPECT_EQ(f4v.ReadInteger("Source_FileInfo", "FileFormat", -1), 4);
  EXPECT_EQ(f4v.ReadInteger("Source_FileInfo", "Width", 0), 160);
  EXPECT_EQ(f4v.ReadString("Target_GeneralSettings", "TargetFileName", ""), "clip.mp4");
}

// Cut or mangled sources never crash the command: it either writes a task
// file or ends with a message and exit code 1.
TEST(CreateTask, HostileSourcesNeverCrash) {
  TempDir dir;
  TempDir temp;
  std::string movie = test::buildSwf(stageMovie(true));
  std::string projector = test::buildProjector(test::buildSwf(stageMovie(false)));
  std::string flvDir = dir.file("v");
  fs::create_directory(flvDir);
  test::FlvFixtures files;
  ASSERT_TRUE(test::makeFlvFixtures(flvDir, files));
  std::string flv = readFile(files.video);

  struct Source {
    std::string name;
    std::string content;
  };
  std::vector<Source> sources;
  // The cuts fall inside the signature, just past the 8-byte header, in the middle, and one byte
  // short of the end.
  for (std::size_t cut : {std::size_t{4}, std::size_t{9}, movie.size() / 2, movie.size() - 1}) {
    sources.push_back({"cws" + std::to_string(cut) + ".swf", movie.substr(0, cut)});
  }
  // The projector is cut early, in the middle, and short of its last four bytes.
  for (std::size_t cut : {std::size_t{8}, std::size_t{200}, projector.size() - 4}) {
    sources.push_back({"exe" + std::to_string(cut) + ".exe", projector.substr(0, cut)});
  }
  for (std::size_t cut : {std::size_t{5}, std::size_t{30}, flv.size() / 3}) {
    sources.push_back({"flv" + std::to_string(cut) + ".flv", flv.substr(0, cut)});
  }
  std::string flipped = movie;
  // Every third byte from offset 9 on is altered, leaving the 8-byte header whole so the damage
  // lands in the compressed data.
  for (std::size_t i = 9; i < flipped.size(); i += 3) flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
  sources.push_back({"flipped.swf", flipped});
  // Declares 0xFFFFFFFF bytes but holds only 1 MiB of compressed zeros.
  sources.push_back({"huge.swf", "CWS\x0A\xFF\xFF\xFF\xFF" + test::zlibCompress(std::string(1 << 20, '\0'))});

  for (const Source& s : sources) {
    writeFile(dir.file(s.name), s.content);
    test::ProgramResult result = runProgram("rwtcmdln", {"-cmd", "ct", "-sf", dir.file(s.name), "-tf", dir.file("t.tsk")},
                                            ".", "TMPDIR=" + temp.path().string());
    // Only 0 or 1 is accepted. A crash would show as -1 from runProgram or as some other code.
    EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << s.name << " exit " << result.exitCode;
    if (result.exitCode == 1) EXPECT_FALSE(result.err.empty()) << s.name;
  }
  // No source, however damaged, may leave an extracted movie in the temporary folder.
  EXPECT_TRUE(fs::is_empty(temp.path()));
}

}  // namespace
}  // namespace rwt
