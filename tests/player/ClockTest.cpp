/*
 * Loads a 2000-frame movie into a Stage and feeds advanceToClock millisecond readings, checking
 * how many frames each call runs. A frame interval runs one frame and a repeated reading runs
 * none. A large jump runs a capped count, and spans across 32-bit wraparound count correctly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Stage.h"
#include "swfbuilder/SwfBuilder.h"

using namespace rwtplayer;

namespace {
std::unique_ptr<Stage> longMovie(double fps) {
  swfbuilder::SwfBuilder movie(8, 100, 100, fps);
  for (int i = 0; i < 2000; ++i) movie.tags().showFrame();
  auto stage = std::make_unique<Stage>();
  stage->load(parseMovie(movie.build()));
  return stage;
}
}  // namespace

TEST(ClockTest, EachFrameTimeOnAWholeMillisecondClockRunsOneFrame) {
  for (double fps : {24.0, 30.0, 12.0, 25.0, 60.0}) {
    auto stage = longMovie(fps);
    std::uint32_t origin = 5000;
    EXPECT_EQ(stage->advanceToClock(origin), 1);  // the first frame
    for (int k = 1; k <= 100; ++k) {
      // Frame times are floored to whole milliseconds. At 24 fps, for example, tick 1 lands at 41
      // ms although the interval is 41.67 ms, and each tick must still run exactly one frame.
      auto now = origin + static_cast<std::uint32_t>(std::floor(k * 1000.0 / fps));
      ASSERT_EQ(stage->advanceToClock(now), 1) << fps << " tick " << k;
      ASSERT_EQ(stage->advanceToClock(now), 0);  // the same reading again runs nothing
    }
    EXPECT_EQ(stage->root()->currentFrame(), 101);
  }
}

TEST(ClockTest, ClockJumpsAreBoundedAndWrapAround) {
  auto stage = longMovie(24);
  std::uint32_t origin = 0xFFFFFF00u;  // wraps within the run
  stage->advanceToClock(origin);
  // The origin is 256 ms below the wrap, so origin + 1000 reads 744. The 1000 ms span still runs
  // 24 frames at 24 fps.
  EXPECT_EQ(stage->advanceToClock(origin + 1000), 24);  // 1 s later, across the wrap
  EXPECT_EQ(stage->advanceToClock(origin + 1000 + 3600000), kMaxFramesPerAdvance);
  EXPECT_EQ(stage->advanceToClock(origin + 1000 + 3600000 + 42), 1);
}

TEST(ClockTest, NothingLoadedRunsNothing) {
  Stage stage;
  EXPECT_EQ(stage.advanceToClock(1000), 0);
  stage.advanceFrame();
  EXPECT_EQ(stage.root(), nullptr);
}
