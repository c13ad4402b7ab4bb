// rwtprobe --host with the player module carried inside the program: the
// whole capture path on real movies made with the SWF builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "engine/HostStepLines.h"
#include "swfbuilder/SwfBuilder.h"

namespace rwt {
namespace {

using test::StepLine;

std::vector<StepLine> parse(const std::string& out) { return test::parseStepLines(out); }

swfbuilder::Place at(int x, bool first) {
  swfbuilder::Place place;
  place.depth = 1;
  if (first) {
    place.characterId = 1;
  } else {
    place.move = true;
  }
  place.matrix = swfbuilder::Matrix::translate(x, 400);
  return place;
}

// 24 fps, 60 frames, a square that moves every frame: every frame looks different.
std::string movingSquare(const test::TempDir& folder) {
  swfbuilder::SwfBuilder movie(8, 160, 120, 24.0);
  movie.tags().backgroundColor(255, 255, 255);
  swfbuilder::ShapeBuilder square;
  square.solidFill(200, 30, 30).rectangle(0, 0, 400, 400);
  movie.tags().defineShape(1, square);
  for (int frame = 0; frame < 60; ++frame) movie.tags().placeObject2(at(frame * 40, frame == 0)).showFrame();
  std::string path = folder.file("moving.swf");
  movie.save(path);
  return path;
}

swfbuilder::Bytes fsCommand(const std::string& command) {
  swfbuilder::BitWriter action;
  std::string url = "FSCommand:" + command;
  action.u8(0x83);  // GetURL
  action.u16(static_cast<std::uint16_t>(url.size() + 2));
  action.string(url);
  action.string("");
  return action.data();
}

TEST(HostProbeRealModule, OneBlockPerStepFramesOnTheAudioClockAndIdenticalRuns) {
  test::TempDir folder;
  std::string movie = movingSquare(folder);
  test::ProgramResult first = test::runProgram("rwtprobe", {movie, "--host", "200"});
  test::ProgramResult second = test::runProgram("rwtprobe", {movie, "--host", "200"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.out, second.out);
  std::vector<StepLine> lines = parse(first.out);
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_GT(lines[0].bytes, 0);
  for (const StepLine& line : lines) {
    if (line.step > 1) {
      EXPECT_EQ(line.bytes, 4096) << "step " << line.step;
    }
  }
  // Timeline frame k (FrameNum k - 1) first shows at step
  // floor((k - 1) * 44100 / 1024 / 24) + 1, give or take one step.
  for (int k = 2; k <= 60; ++k) {
    int expected = (k - 1) * 44100 / 1024 / 24 + 1;
    auto shown = std::find_if(lines.begin(), lines.end(), [&](const StepLine& l) { return l.frameNum >= k - 1; });
    ASSERT_NE(shown, lines.end()) << "frame " << k;
    EXPECT_NEAR(shown->step, expected, 1) << "frame " << k;
    // The picture changes exactly when the frame does.
    auto index = shown - lines.begin();
    EXPECT_NE(lines[index].checksum, lines[index - 1].checksum) << "frame " << k;
  }
}

TEST(HostProbeRealModule, CaptureStatesFollowTheMoviesFSCommands) {
  test::TempDir folder;
  swfbuilder::SwfBuilder movie(6, 100, 100, 24.0);
  for (int frame = 1; frame <= 20; ++frame) {
    if (frame == 2) movie.tags().doAction(fsCommand("qvx_cmd_capture_start"));
    if (frame == 10) movie.tags().doAction(fsCommand("qvx_cmd_capture_stop"));
    movie.tags().showFrame();
  }
  std::string path = folder.file("commands.swf");
  movie.save(path);
  // The probe alone shows whether the module runs scripts at all.
  test::ProgramResult alone = test::runProgram("rwtprobe", {path, "--frames", "12"});
  if (alone.err.find("FSCommand: qvx_cmd_capture_start") == std::string::npos) {
    GTEST_SKIP() << "the player module does not run frame scripts yet";
  }
  test::ProgramResult run = test::runProgram("rwtprobe", {path, "--host", "30", "--sequence", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<StepLine> lines = parse(run.out);
  ASSERT_EQ(lines.size(), 30u);
  bool seen[3] = {false, false, false};
  for (const StepLine& line : lines) {
    int expected = line.frameNum < 1 ? 0 : line.frameNum < 9 ? 2 : 1;
    EXPECT_EQ(line.state, expected) << "step " << line.step << " FrameNum " << line.frameNum;
    if (line.state >= 0 && line.state <= 2) seen[line.state] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

}  // namespace
}  // namespace rwt
