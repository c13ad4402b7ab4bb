// rwtprobe --host as a program: the module mapped from bytes, the
// interception, the silent movie and the source in capture controllers.
// The stand-in module plays text movies; it makes the probe's own logic
// (step lines, determinism across processes, FSCommand states) testable
// whatever the real module can already do.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "engine/HostStepLines.h"

namespace rwt {
namespace {

using test::StepLine;

std::vector<StepLine> parse(const std::string& out) { return test::parseStepLines(out); }

test::ProgramResult probe(const std::string& movie, const std::vector<std::string>& extra) {
  std::vector<std::string> arguments{movie, "--module", RWT_FAKE_PLAYER, "--size", "40x30"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return test::runProgram("rwtprobe", arguments);
}

TEST(HostProbe, PrintsOneLinePerStepIdenticallyInEveryRun) {
  test::TempDir folder;
  std::string movie = folder.file("clip.swf");
  test::writeFile(movie, "FAKE fps=24 frames=1000 sound=0\n");
  test::ProgramResult first = probe(movie, {"--host", "200"});
  test::ProgramResult second = probe(movie, {"--host", "200"});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(first.out, second.out);
  std::vector<StepLine> lines = parse(first.out);
  ASSERT_EQ(lines.size(), 200u);
  for (const StepLine& line : lines) {
    if (line.step > 1) {
      EXPECT_EQ(line.bytes, 4096) << "step " << line.step;
    }
    EXPECT_EQ(line.state, 3);
  }
  // Timeline frame k (FrameNum k - 1) first shows at step
  // floor((k - 1) * 44100 / 1024 / 24) + 1, give or take one.
  for (int k = 2; k <= 30; ++k) {
    int expected = (k - 1) * 44100 / 1024 / 24 + 1;
    auto shown = std::find_if(lines.begin(), lines.end(), [&](const StepLine& l) { return l.frameNum >= k - 1; });
    ASSERT_NE(shown, lines.end());
    EXPECT_NEAR(shown->step, expected, 1) << "frame " << k;
  }
}

TEST(HostProbe, ReportsTheCaptureStatesOfAnFSCommandMovie) {
  test::TempDir folder;
  std::string movie = folder.file("commands.swf");
  test::writeFile(movie, "FAKE fps=24 frames=100 sound=0\nfs 2 qvx_cmd_capture_start\nfs 10 qvx_cmd_capture_stop\n");
  test::ProgramResult run = probe(movie, {"--host", "40", "--sequence", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const StepLine& line : parse(run.out)) {
    int expected = line.frameNum < 1 ? 0 : line.frameNum < 9 ? 2 : 1;
    EXPECT_EQ(line.state, expected) << "step " << line.step << " FrameNum " << line.frameNum;
  }
}

TEST(HostProbe, RefusesAModuleThatCannotBeMapped) {
  test::TempDir folder;
  std::string movie = folder.file("clip.swf");
  test::writeFile(movie, "FAKE fps=24 frames=10 sound=0\n");
  test::writeFile(folder.file("broken.so"), "not a module");
  test::ProgramResult run = test::runProgram("rwtprobe", {movie, "--host", "3", "--module", folder.file("broken.so")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("rwtprobe:"), std::string::npos);
  EXPECT_EQ(run.out, "");
}

TEST(HostProbe, RefusesAMovieThatDoesNotExist) {
  test::TempDir folder;
  test::ProgramResult run = probe(folder.file("missing.swf"), {"--host", "200"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("cannot read"), std::string::npos);
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace rwt
