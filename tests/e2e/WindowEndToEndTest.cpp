/*
 * Runs execute with a visible window under xvfb-run, takes a screenshot of the virtual screen once
 * the task reports captured time, and checks the preview's colours and the Summary rows dumped
 * through RWT_UI_DUMP. One shell script starts rwtcmdln in the background, polls the task file for
 * a nonzero CapturedTime up to 600 times 50 ms (30 s), grabs the root window, then waits for the
 * program, so system() returns only after the run has ended.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "E2eSupport.h"

namespace rwt::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  return out;
}

// The window under a virtual display: the preview shows the movie while it
// converts, the Summary page holds the task's rows, and the run completes.
TEST(WindowEndToEnd, NormalWindowShowsPreviewAndSummaryAndCompletes) {
  // Skips rather than fails on machines without the virtual display or the screenshot tool.
  if (std::system("command -v xvfb-run >/dev/null && command -v import >/dev/null") != 0)
    GTEST_SKIP() << "xvfb-run or ImageMagick missing";
  TempDir dir;
  std::string movie = dir.file("movie.swf");
  writeSample(movie, 8, 162, 122);
  std::string task = dir.file("movie.tsk");
  rwtcmdln({"-cmd", "createtask", "-sf", movie, "-tf", task, "-fmt", "2"});
  std::string shot = dir.file("shot.png"), dump = dir.file("summary.txt");
  std::string script =
      "RWT_UI_DUMP=" + shellQuote(dump) + " " + shellQuote(std::string(RWT_BIN_DIR) + "/rwtcmdln") +
      " -cmd execute -tf " + shellQuote(task) + " -winmode normal -wincaption 'Window Test' -interval 100 & pid=$!; " +
      "for i in $(seq 1 600); do grep -q '^CapturedTime=[1-9]' " + shellQuote(task) + " && break; sleep 0.05; done; " +
      "import -window root " + shellQuote(shot) + "; wait $pid";
  // A 640 x 640 screen at 24 bits, which the rgb size check below depends on.
  std::string command = "xvfb-run -a -s '-screen 0 640x640x24' sh -c " + shellQuote(script) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);

  EXPECT_EQ(interactValue(task, "Status"), "1") << interactValue(task, "Message");
  EXPECT_EQ(interactValue(task, "Progress"), "100");

  // The screenshot shows the preview: the movie's dark blue stage and its red square.
  std::string rgb = commandOutput("convert " + shellQuote(shot) + " rgb:- 2>/dev/null");
  ASSERT_EQ(rgb.size(), 640u * 640 * 3);
  size_t stage = 0, red = 0;
  // Counts pixels of the exact stage colour and pixels that are strongly red.
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    auto r = uint8_t(rgb[i]), g = uint8_t(rgb[i + 1]), b = uint8_t(rgb[i + 2]);
    if (r == samplemovie::kStageRed && g == samplemovie::kStageGreen && b == samplemovie::kStageBlue) ++stage;
    if (r > 200 && g < 70 && b < 70) ++red;
  }
  // More than half the stage area, 9882 pixels, must show the stage colour.
  EXPECT_GT(stage, 162u * 122 / 2) << "stage colour in the preview";
  EXPECT_GT(red, 200u) << "the moving square in the preview";

  // The Summary page's tree, as the window holds it.
  std::vector<std::string> rows = lines(readFile(dump));
  // The row count is fixed, so the fixed indexes below address known rows.
  ASSERT_EQ(rows.size(), 62u);
  EXPECT_EQ(rows[0], "*[Source File Information]");
  EXPECT_EQ(rows[1], "  [File Name] = movie.swf@" + dir.path().string() + "/");
  EXPECT_EQ(rows[5], "  [Width x Height] = 162 x 122 Pixels");
  EXPECT_EQ(rows[9], "*[Target Settings]");
  EXPECT_EQ(rows[10], "  [General Settings]");
  EXPECT_EQ(rows[11], "    [Target File] = movie.mp4@" + dir.path().string() + "/");
  EXPECT_EQ(rows[24], "    [Duration of Converting] = 8 Seconds");
  EXPECT_EQ(rows[25], "  [Video Settings]");
  EXPECT_EQ(rows[32], "    [WaterMark Image File Name] = None");
  EXPECT_EQ(rows[49], "  [Audio Settings]");
  EXPECT_EQ(rows[61].rfind("    [BitRate] = ", 0), 0u);
}

}  // namespace
}  // namespace rwt::test
