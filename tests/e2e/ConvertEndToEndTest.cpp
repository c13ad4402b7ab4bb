/*
 * Runs the rwtcmdln program end to end on a generated sample movie: each test writes the movie,
 * makes a task file with createtask, may alter keys through modifytask, runs execute, then reads
 * the task's Interact section and inspects the produced file with ffprobe and ffmpeg. The task
 * file is the only channel between test and program, so the target path and duration are read back
 * from it instead of being worked out. Cases cover each format, ripped sound, stopping a
 * background run, alpha in the output, and tasks that must be refused without leaving a target.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "E2eSupport.h"

namespace rwt::test {
namespace {

namespace fs = std::filesystem;

// Length of the sample movie; durationOf must read exactly this back, and video and sound lengths
// are measured against it.
constexpr double kMovieSeconds = 2.0;

// createtask for the sample movie and target format; returns the task path.
std::string createTask(TempDir& dir, int format, int videoCodec = 2, int width = 162, int height = 122) {
  std::string movie = dir.file("movie.swf");
  // The movie is written only if absent, so a second call in the same directory reuses it with its
  // first width and height.
  if (!fs::exists(movie)) writeSample(movie, kMovieSeconds, width, height);
  std::string task = dir.file("movie.tsk");
  rwtcmdln({"-cmd", "createtask", "-sf", movie, "-tf", task, "-fmt", std::to_string(format), "-vcodec",
            std::to_string(videoCodec)});
  return task;
}

std::string targetOf(const std::string& task) {
  // Folder and file name are joined with no separator, so the stored folder value carries its own
  // trailing slash.
  THexIniStore store(task);
  return store.ReadString("Target_GeneralSettings", "TargetFilePath", "") +
         store.ReadString("Target_GeneralSettings", "TargetFileName", "");
}

double durationOf(const std::string& task) {
  THexIniStore store(task);
  // Gives 0 when the key is missing, which fails the duration check below.
  return store.ReadFloat("Target_GeneralSettings", "DurationOfConverting", 0);
}

TEST(ConvertEndToEnd, EveryLibraryFormatGivesItsSizeDurationAndTone) {
  struct Case {
    int format, videoCodec;
    const char* size;  // of the 162 x 122 stage
    bool sound;
  };
  // Some formats keep the 162 x 122 stage, some grow it by 2 pixels each way, and format 1 gives
  // 352x240 whatever the stage; format 8 is not checked for sound.
  const Case cases[] = {{0, 2, "164x124", true}, {1, 0, "352x240", true},  {2, 2, "162x122", true},
                        {3, 2, "164x124", true}, {4, 2, "164x124", true},  {8, 2, "162x122", false},
                        {9, 2, "162x122", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("format " + std::to_string(c.format));
    TempDir dir;
    std::string task = createTask(dir, c.format, c.videoCodec);
    ASSERT_TRUE(fs::exists(task));
    ProgramResult run = rwtcmdln({"-cmd", "execute", "-tf", task});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(interactValue(task, "Status"), "1") << interactValue(task, "Message");
    EXPECT_EQ(interactValue(task, "Progress"), "100");
    EXPECT_EQ(interactValue(task, "LastStatus"), "0");
    std::string target = targetOf(task);
    ASSERT_TRUE(fs::exists(target)) << target;
    EXPECT_EQ(videoSize(target), c.size);
    THexIniStore store(task);
    // Falls back to 25 fps if the task lacks the key; the video may differ by one frame period,
    // 0.04 s at 25 fps.
    double fps = store.ReadFloat("Target_VideoSettings", "FPS", 25);
    double duration = durationOf(task);
    EXPECT_NEAR(duration, kMovieSeconds, 1e-9);
    EXPECT_NEAR(videoSeconds(target), duration, 1.0 / fps + 1e-6);
    if (c.sound) {
      std::vector<int16_t> sound = decodeMono(target);
      // Sound length is the mono sample count over 44100 Hz; it may miss the duration by one frame
      // plus 0.05 s.
      EXPECT_NEAR(sound.size() / 44100.0, duration, 1.0 / fps + 0.05);
      EXPECT_NEAR(strongestFrequency(sound), 440, 5);
    }
  }
}

TEST(ConvertEndToEnd, RippedSoundFollowsTheNamesExtension) {
  for (const char* name : {"rip.mp3", "rip.ogg"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    std::string task = createTask(dir, 0);
    setKey(task, "Target_AudioSettings", "IsAudioRipped", "1");
    setKey(task, "Target_AudioSettings", "RippedAudioFileName", dir.file(name));
    rwtcmdln({"-cmd", "execute", "-tf", task});
    ASSERT_EQ(interactValue(task, "Status"), "1") << interactValue(task, "Message");
    // A name ending in .mp3 keeps an mp3 rip; any other name, here .ogg, is expected as a .wav
    // file of the same base name, with the looser 0.08 s length tolerance applied only to mp3.
    bool mp3 = std::string(name).ends_with(".mp3");
    std::string rip = dir.file(mp3 ? "rip.mp3" : "rip.wav");
    ASSERT_TRUE(fs::exists(rip));
    EXPECT_EQ(probeValue(rip, "format=format_name"), mp3 ? "mp3" : "wav");
    std::vector<int16_t> sound = decodeMono(rip);
    double converted = decodeMono(targetOf(task)).size() / 44100.0;
    EXPECT_NEAR(sound.size() / 44100.0, converted, mp3 ? 0.08 : 0.03);
    EXPECT_NEAR(strongestFrequency(sound), 440, 5);
  }
}

TEST(ConvertEndToEnd, StopEndsTheRunWithinTwoTicksWithAPlayableFile) {
  TempDir dir;
  std::string movie = dir.file("movie.swf");
  // A 120-second movie, so the run is still converting when stop arrives and the length check can
  // show it ended early.
  writeSample(movie, 120, 162, 122);
  std::string task = dir.file("movie.tsk");
  rwtcmdln({"-cmd", "createtask", "-sf", movie, "-tf", task, "-fmt", "2"});
  const int intervalMs = 400;
  // The run ticks every 400 ms; the stop must land within two ticks plus 1.5 s slack, 2300 ms in
  // all.
  Background run({"-cmd", "execute", "-tf", task, "-interval", std::to_string(intervalMs)});
  // Wait until it converts and has some picture.
  auto start = std::chrono::steady_clock::now();
  // Polls every 50 ms for up to 30 s until the task reports converting with captured time above
  // zero.
  while (interactValue(task, "Status") != "1" || interactValue(task, "CapturedTime") == "0") {
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "never started";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  rwtcmdln({"-cmd", "stop", "-tf", task});
  auto stopped = std::chrono::steady_clock::now();
  ASSERT_TRUE(run.waitFor(std::chrono::seconds(20)));
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::milliseconds(2 * intervalMs + 1500));
  EXPECT_EQ(interactValue(task, "Status"), "1");
  std::string target = targetOf(task);
  double seconds = videoSeconds(target);
  EXPECT_GT(seconds, 0.2);
  // Shorter than the full movie, which proves the stop cut the run short.
  EXPECT_LT(seconds, 120);
  // Playable: every frame and the sound decode without errors.
  std::string errors = commandOutput("ffmpeg -v error -i " + shellQuote(target) + " -f null - 2>&1");
  EXPECT_EQ(errors, "");
}

TEST(ConvertEndToEnd, ATransparentAviCarriesAlphaFromTheStage) {
  TempDir dir;
  std::string task = createTask(dir, 0);
  setKey(task, "Target_GeneralSettings", "IsTransparent", "1");
  rwtcmdln({"-cmd", "execute", "-tf", task});
  ASSERT_EQ(interactValue(task, "Status"), "1") << interactValue(task, "Message");
  std::string target = targetOf(task);
  EXPECT_EQ(probeValue(target, "stream=codec_name", "v:0"), "huffyuv");
  EXPECT_EQ(videoSize(target), "162x122");
  std::string rgba = commandOutput("ffmpeg -v error -i " + shellQuote(target) +
                                   " -frames:v 1 -f rawvideo -pix_fmt rgba - 2>/dev/null");
  // One frame of RGBA: 162 * 122 * 4 = 79056 bytes.
  ASSERT_EQ(rgba.size(), 162u * 122 * 4);
  // Row-major offset into the frame; byte 3 of each pixel is alpha and bytes 0 and 1 are red and
  // green.
  auto pixel = [&](int x, int y) { return reinterpret_cast<const uint8_t*>(rgba.data()) + (y * 162 + x) * 4; };
  // The stage background: transparent. The red square (24 px from (0, 30)): opaque red.
  EXPECT_EQ(pixel(5, 5)[3], 0);
  EXPECT_EQ(pixel(100, 110)[3], 0);
  // (12, 42) lies inside the 24-pixel square starting at (0, 30), which spans x 0 to 23 and y 30
  // to 53.
  EXPECT_EQ(pixel(12, 42)[3], 255);
  EXPECT_GT(pixel(12, 42)[0], 200);
  EXPECT_LT(pixel(12, 42)[1], 80);
}

TEST(ConvertEndToEnd, BadTasksNeverCrashNorLeaveATarget) {
  struct Case {
    const char* name;
    // Damages the freshly created task or its directory before execute runs.
    std::function<void(TempDir&, const std::string& task)> spoil;
    const char* status;
    const char* lastStatus;
  };
  const Case cases[] = {
      {"wrong identifier",
       [](TempDir&, const std::string& task) { setKey(task, "Identifier", "TaskFileID", "Something Else"); }, "-2",
       "-2"},
      {"missing source", [](TempDir& dir, const std::string&) { fs::remove(dir.file("movie.swf")); }, "-2", "-2"},
      {"stop frame out of range",
       [](TempDir&, const std::string& task) {
         // A stop frame far past the movie's end is refused with LastStatus 6 while Status stays
         // 0.
         setKey(task, "Target_GeneralSettings", "FrameNumberOfStopConverting", "100000");
       },
       "0", "6"},
      {"target folder cannot be created",
       [](TempDir& dir, const std::string& task) {
         // The folder sits below movie.swf, a regular file, so it cannot be made; this is refused
         // with LastStatus 7.
         setKey(task, "Target_GeneralSettings", "TargetFilePath", dir.file("movie.swf") + "/below/");
       },
       "0", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string task = createTask(dir, 2);
    // Read before spoiling, so the case that moves the folder still checks that the originally
    // configured target was not written.
    std::string target = targetOf(task);
    c.spoil(dir, task);
    ProgramResult run = rwtcmdln({"-cmd", "execute", "-tf", task});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(interactValue(task, "Status"), c.status);
    EXPECT_EQ(interactValue(task, "LastStatus"), c.lastStatus);
    EXPECT_NE(interactValue(task, "Message"), "<none>");
    EXPECT_FALSE(fs::exists(target));
  }
}

TEST(ConvertEndToEnd, ARefusedTaskKeepsTheUsersExistingFile) {
  TempDir dir;
  std::string task = createTask(dir, 2);
  std::string target = targetOf(task);
  writeFile(target, "the user's file");
  // The same refused stop frame as above; the file already at the target must come through
  // unchanged.
  setKey(task, "Target_GeneralSettings", "FrameNumberOfStopConverting", "100000");
  rwtcmdln({"-cmd", "execute", "-tf", task});
  EXPECT_EQ(interactValue(task, "LastStatus"), "6");
  EXPECT_EQ(readFile(target), "the user's file");
}

}  // namespace
}  // namespace rwt::test
