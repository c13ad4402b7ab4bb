// The capture controller with the player module carried inside the test
// program, mapped at start-up as rwtcmdln maps it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "engine/qvxFlashAVCapture.h"
#include "flashhost/ImportInterception.h"
#include "flashhost/PlayerHostStartup.h"
#include "platform/EventLoop.h"
#include "support/TempDir.h"
#include "swfbuilder/SwfBuilder.h"

namespace rwt {
namespace {

// Builds a version-8, 20 x 20 movie at 24 frames a second with a red background and ten shown
// frames, so every stage pixel should be red. The returned path lies inside the caller's folder,
// which must outlive it.
std::string redStage(const test::TempDir& folder) {
  swfbuilder::SwfBuilder movie(8, 20, 20, 24.0);
  movie.tags().backgroundColor(255, 0, 0);
  for (int i = 0; i < 10; ++i) movie.tags().showFrame();
  std::string path = folder.file("red.swf");
  movie.save(path);
  return path;
}

// StartPlayerHost returns an empty string on success, and a controller constructed after it is
// expected to find the player.
TEST(CaptureRealModule, StartUpMapsTheCarriedModule) {
  EXPECT_EQ(StartPlayerHost(), "");
  TqvxFlashAVCapture capture;
  EXPECT_TRUE(capture.HasPlayer());
}

// No silent movie is loaded, so the step gets no sound to pace it. CaptureStep is expected to wait
// out kStepTimeoutMs, then return 0 with no pictures, no sound and state set to
// kCaptureUnconditional.
TEST(CaptureRealModule, WithoutTheSilentMovieAStepTimesOutWhileMessagesKeepTurning) {
  ASSERT_EQ(StartPlayerHost(), "");
  test::TempDir folder;
  TqvxFlashAVCapture main;
  main.SetBounds(20, 20);
  main.LoadCaptureMovie(redStage(folder), "", -1.0, false);
  // No wave-out device is open, so nothing can deliver the sound blocks the step waits for.
  ASSERT_EQ(OpenWaveOutDeviceCount(), 0);
  int ticks = 0;
  // Returning true keeps the timer repeating, and its tick count shows the event loop still
  // dispatches while the step waits.
  EventLoop::main().addTimer(50, [&] {
    ++ticks;
    return true;
  });
  std::unique_ptr<TqvxFramesList> pictures;
  std::vector<std::uint8_t> sound;
  bool entered = false;
  std::int32_t state = -1;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(main.CaptureStep(pictures, sound, entered, state), 0.0);
  auto waited = std::chrono::steady_clock::now() - start;
  // The window allows the wait to end 50 ms early or up to a second late.
  EXPECT_GE(waited, std::chrono::milliseconds(kStepTimeoutMs - 50));
  EXPECT_LT(waited, std::chrono::milliseconds(kStepTimeoutMs + 1000));
  EXPECT_EQ(pictures->Count(), 0);
  EXPECT_TRUE(sound.empty());
  EXPECT_EQ(state, kCaptureUnconditional);
  // A 50 ms timer kept firing during the 2 s wait.
  EXPECT_GE(ticks, 20);
}

// With IsTransparent set, one step is expected to yield two pictures: the stage over black, then
// over white. The red background reads as pure black and pure white, so it is not drawn in a
// transparent capture.
TEST(CaptureRealModule, ATransparentCaptureRendersOverBlackAndOverWhite) {
  ASSERT_EQ(StartPlayerHost(), "");
  test::TempDir folder;
  TqvxFlashAVCapture silence;
  TqvxFlashAVCapture main;
  main.SetBounds(20, 20);
  main.IsTransparent = true;
  // The silent movie, loaded by the name "silence" on a second controller, supplies the sound
  // blocks that pace each step of the main controller.
  silence.LoadCaptureMovie("silence", "", -1.0, false);
  main.LoadCaptureMovie(redStage(folder), "", -1.0, false);
  std::unique_ptr<TqvxFramesList> pictures;
  std::vector<std::uint8_t> sound;
  bool entered = false;
  std::int32_t state = -1;
  EXPECT_GT(main.CaptureStep(pictures, sound, entered, state), 0.0);
  ASSERT_EQ(pictures->Count(), 2);
  // Pixel (10, 10), four bytes a pixel. The checks compare bytes 0 to 2 only, so channel order
  // does not matter here.
  const std::uint8_t* black = pictures->Item(0)->row(10) + 10 * 4;
  const std::uint8_t* white = pictures->Item(1)->row(10) + 10 * 4;
  EXPECT_EQ((std::vector<int>{black[0], black[1], black[2]}), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ((std::vector<int>{white[0], white[1], white[2]}), (std::vector<int>{255, 255, 255}));
  // The silent movie's blocks are silence.
  EXPECT_FALSE(sound.empty());
  // Counting the zero bytes and matching the size means every byte is zero.
  EXPECT_EQ(std::count(sound.begin(), sound.end(), 0), static_cast<long>(sound.size()));
}

// The main movie is loaded with true as its last argument, which this test relies on to get
// enter-frame reports.
TEST(CaptureRealModule, TheBuiltInEnterFrameMovieReportsFrames) {
  ASSERT_EQ(StartPlayerHost(), "");
  test::TempDir folder;
  TqvxFlashAVCapture silence;
  TqvxFlashAVCapture main;
  main.SetBounds(20, 20);
  silence.LoadCaptureMovie("silence", "", -1.0, false);
  main.LoadCaptureMovie(redStage(folder), "", -1.0, true);
  std::vector<bool> entered;
  for (int i = 0; i < 44; ++i) {  // about one second of sound
    std::unique_ptr<TqvxFramesList> pictures;
    std::vector<std::uint8_t> sound;
    bool frameEntered = false;
    std::int32_t state = 0;
    ASSERT_GT(main.CaptureStep(pictures, sound, frameEntered, state), 0.0);
    entered.push_back(frameEntered);
  }
  // At least the enter-frame movie's own 12 frames a second arrive, each
  // seen by one step. (A level runs at level 0's rate in the reference
  // player, which would make it 24 here.)
  EXPECT_GE(main.EnteredFrameCount(), 11u);
  // The upper bound leaves room for the 24-a-second rate noted above, plus slack.
  EXPECT_LE(main.EnteredFrameCount(), 27u);
  auto stepsThatSawOne = std::count(entered.begin(), entered.end(), true);
  EXPECT_GE(stepsThatSawOne, 10);
  // One step may see several frames, so fewer steps than frames is allowed. A step that reports a
  // frame needs a counted frame, with one of slack.
  EXPECT_LE(stepsThatSawOne, static_cast<long>(main.EnteredFrameCount()) + 1);
}

}  // namespace
}  // namespace rwt
