#include "engine/qvxFlashAVCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <tuple>
#include <vector>

#include "flashhost/FakePlayerModuleFixture.h"
#include "flashhost/ImportInterception.h"
#include "platform/EventLoop.h"
#include "platform/WaveOut.h"
#include "support/TempDir.h"

namespace rwt {
namespace {

// One step as the probe reports it.
struct Step {
  // The value CaptureStep returned. It is 0 when the step timed out.
  double frameRate;
  std::size_t soundBytes;
  std::int32_t frameNum;
  std::int32_t state;
  // FNV-1a hash of the first picture's pixels, or 0 when the step gave no picture.
  std::uint32_t checksum;
  // Compares every field, so two convert runs can be checked for equality as whole vectors.
  bool operator==(const Step& other) const {
    return std::tie(frameRate, soundBytes, frameNum, state, checksum) ==
           std::tie(other.frameRate, other.soundBytes, other.frameNum, other.state, other.checksum);
  }
};

// 32-bit FNV-1a over the pixel bytes with the standard offset basis and prime. Any changed byte
// almost surely changes the sum.
std::uint32_t checksum(const PlatformBitmap& bitmap) {
  std::uint32_t sum = 2166136261u;
  for (std::uint8_t byte : bitmap.pixels) sum = (sum ^ byte) * 16777619u;
  return sum;
}

class CaptureTest : public ::testing::Test {
 protected:
  // Runs once before the first case. EventLoop::main() is called first, so the main loop exists
  // before any capture object is built.
  static void SetUpTestSuite() {
    EventLoop::main();
    test::useFakePlayerModule();
  }

  // Each call writes a new numbered file (movie1.swf, movie2.swf, and so on) in the fixture's
  // folder, so loads within one case never reuse a path.
  std::string movieFile(const std::string& text) {
    std::string path = folder_.file("movie" + std::to_string(++movies_) + ".swf");
    test::writeFile(path, text);
    return path;
  }

  // Performs one CaptureStep and, after it, records the FrameNum the capture reports.
  Step step(TqvxFlashAVCapture& capture) {
    std::unique_ptr<TqvxFramesList> pictures;
    std::vector<std::uint8_t> sound;
    bool entered = false;
    Step result{};
    result.frameRate = capture.CaptureStep(pictures, sound, entered, result.state);
    result.soundBytes = sound.size();
    // Read after the step, so it is the frame shown at the clock the step ended on.
    result.frameNum = capture.FrameNum();
    if (pictures && pictures->Count() > 0) result.checksum = checksum(*pictures->Item(0));
    return result;
  }

  // The silent movie first, then the source, both on the audio clock.
  std::vector<Step> convert(const std::string& movie, int steps, TqvxSequenceMode mode = smAlwaysForward) {
    // Declared before main, so it is destroyed after main and the silent movie outlives the
    // capture under test.
    TqvxFlashAVCapture silence;
    TqvxFlashAVCapture main;
    main.SetBounds(32, 24);
    main.SequenceMode = mode;
    silence.SetLoop(true);
    silence.LoadCaptureMovie("silence", "", -1.0, false);
    main.LoadCaptureMovie(movie, "", -1.0, false);
    std::vector<Step> result;
    for (int i = 0; i < steps; ++i) result.push_back(step(main));
    return result;
  }

  test::TempDir folder_;
  int movies_ = 0;
};

TEST_F(CaptureTest, EachStepCarriesOneBlockAndTheFrameDueAtItsClock) {
  std::string movie = movieFile("FAKE fps=24 frames=1000 sound=0\n");
  std::vector<Step> steps = convert(movie, 120);
  ASSERT_EQ(steps.size(), 120u);
  EXPECT_GT(steps[0].soundBytes, 0u);
  for (std::size_t i = 1; i < steps.size(); ++i) {
    int number = static_cast<int>(i) + 1;
    EXPECT_EQ(steps[i].soundBytes, 4096u) << "step " << number;
    // 176400 bytes per second over 4096 bytes per step is about 43.07 steps per second.
    // CaptureStep returns this once a step holds exactly one block.
    EXPECT_DOUBLE_EQ(steps[i].frameRate, 176400.0 / 4096) << "step " << number;
    EXPECT_EQ(steps[i].state, kCaptureUnconditional);
    // The clock after step n is n blocks; the player reads it in whole
    // milliseconds, so frame floor(trunc(n * 1024 / 44.1) * 24 / 1000) shows.
    int clockMs = number * 1024000 / 44100;
    // Step 2: 2048000 / 44100 = 46 ms, and 46 * 24 / 1000 = 1. Step 10: 232 ms, which gives
    // FrameNum 5.
    EXPECT_EQ(steps[i].frameNum, clockMs * 24 / 1000) << "step " << number;
  }
}

TEST_F(CaptureTest, ConvertingTwiceGivesTheSamePicturesAndFrames) {
  std::string movie = movieFile("FAKE fps=30 frames=50 sound=0\n");
  std::vector<Step> first = convert(movie, 80);
  std::vector<Step> second = convert(movie, 80);
  // The first step also carries the blocks written before it, which only the
  // first run in a process has; every other figure must match.
  first[0].soundBytes = second[0].soundBytes = 0;
  first[0].frameRate = second[0].frameRate = 0;
  EXPECT_EQ(first, second);
}

TEST_F(CaptureTest, TheMoviesCaptureCommandsDecideTheStateInFSCommandMode) {
  std::string movie = movieFile(
      "FAKE fps=24 frames=100 sound=0\nfs 2 qvx_cmd_capture_start\nfs 10 QVX_CMD_CAPTURE_STOP\n");
  std::vector<Step> steps = convert(movie, 30, smFSCommand);
  bool sawEachState[3] = {false, false, false};
  for (const Step& s : steps) {
    // State 0 before FrameNum 1, where the start runs. State 2 while capturing, up to FrameNum 8.
    // State 1 from the stop at FrameNum 9 on.
    std::int32_t expected = s.frameNum < 1 ? 0 : s.frameNum < 9 ? 2 : 1;
    EXPECT_EQ(s.state, expected) << "FrameNum " << s.frameNum;
    if (s.state >= 0 && s.state <= 2) sawEachState[s.state] = true;
  }
  // 30 steps reach about FrameNum 16, which is past the stop, so all three states must have
  // appeared.
  EXPECT_TRUE(sawEachState[0] && sawEachState[1] && sawEachState[2]);
}

TEST_F(CaptureTest, CommandsAreComparedLowerCasedAndConfiguredNamesAsStored) {
  TqvxFlashAVCapture capture;
  struct Case {
    const char* command;
    std::int32_t state;
  };
  // The incoming command is lower-cased, but configured names are matched as stored.
  capture.FSCommand_Capture_Start = "MyStart";
  capture.FSCommand_Capture_Stop = "mystop";
  // Each case starts from the state the previous one left. Pause gives 0, resume gives 2 and stop
  // gives 1. "mystop" and "MYSTOP" both match the lower-case stop name. "unknown" leaves the 1 in
  // place.
  const Case cases[] = {
      {"qvx_cmd_capture_start", 2}, {"qvx_cmd_capture_pause", 0}, {"QVX_CMD_CAPTURE_RESUME", 2},
      {"qvx_cmd_capture_stop", 1},  {"MyStart", 1},              // the configured name has capitals: never matches
      {"mystop", 1},                {"qvx_cmd_capture_start", 2}, {"MYSTOP", 1}, {"unknown", 1},
  };
  for (const Case& c : cases) {
    capture.HandleFSCommand(c.command);
    EXPECT_EQ(capture.CaptureState, c.state) << c.command;
  }
  // Once the stored name is lower case, the same capitalised command matches and starts the
  // capture.
  capture.FSCommand_Capture_Start = "mystart";
  capture.HandleFSCommand("MyStart");
  EXPECT_EQ(capture.CaptureState, 2);

  std::uint32_t lastCount = 0;
  // The handler receives the running count of entered frames.
  capture.OnEnterFrame = [&](TqvxFlashAVCapture&, std::uint32_t count) { lastCount = count; };
  // Cleared first, so the assertion below shows that the messages set it.
  capture.FrameEntered = false;
  capture.HandleFSCommand("qvx_msg_enterframe");
  capture.HandleFSCommand("qvx_msg_enterframe");
  EXPECT_TRUE(capture.FrameEntered);
  EXPECT_EQ(capture.EnteredFrameCount(), 2u);
  EXPECT_EQ(lastCount, 2u);
  // This message is what makes IsFLVReady report true.
  capture.HandleFSCommand("qvx_msg_flv_playing");
  EXPECT_TRUE(capture.IsFLVReady());
}

TEST_F(CaptureTest, AHaltedMovieIsPushedOnAfterTheWaitUnlessInteractive) {
  // "stop 3" halts the timeline on entering frame 3, which is FrameNum 2.
  std::string movie = movieFile("FAKE fps=24 frames=100 sound=0\nstop 3\n");
  // 0.2 s of sound is about 9 blocks.
  for (TqvxSequenceMode mode : {smAlwaysForward, smInteractive}) {
    TqvxFlashAVCapture silence;
    TqvxFlashAVCapture main;
    main.SequenceMode = mode;
    main.DurationOfWaitingForward = 0.2;
    silence.LoadCaptureMovie("silence", "", -1.0, false);
    main.LoadCaptureMovie(movie, "", -1.0, false);
    std::vector<Step> steps;
    for (int i = 0; i < 40; ++i) steps.push_back(step(main));
    if (mode == smInteractive) {
      // In interactive mode nothing pushes the halted movie on, so after 40 steps it still sits on
      // FrameNum 2.
      EXPECT_EQ(steps.back().frameNum, 2);
      continue;
    }
    // Halted on frame 3 (FrameNum 2) at step 4; pushed on once the wait is over.
    auto firstBeyond = std::find_if(steps.begin(), steps.end(), [](const Step& s) { return s.frameNum > 2; });
    ASSERT_NE(firstBeyond, steps.end());
    long index = firstBeyond - steps.begin();
    // About 8.6 blocks of waiting, counted from step 4, where the halt shows. The bounds let the
    // wait end one step early or a few steps late.
    EXPECT_GE(index, 4 + 8);
    EXPECT_LE(index, 4 + 12);
  }
}

TEST_F(CaptureTest, WithoutSoundAStepTimesOutAndTheLoopStaysResponsive) {
  std::string movie = movieFile("FAKE fps=24 frames=10 sound=0\n");
  if (OpenWaveOutDeviceCount() != 0) GTEST_SKIP() << "a sound device is open already; run this case alone";
  TqvxFlashAVCapture main;
  // No silent movie is loaded and this text movie has sound=0, so no block arrives and the step
  // has to wait out its timeout.
  main.LoadCaptureMovie(movie, "", -1.0, false);
  bool ran = false;
  // Posted before the step. If it runs, CaptureStep kept serving the event loop while it waited.
  EventLoop::main().post([&] { ran = true; });
  auto start = std::chrono::steady_clock::now();
  Step result = step(main);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.frameRate, 0.0);
  EXPECT_EQ(result.soundBytes, 0u);
  EXPECT_EQ(result.checksum, 0u);
  EXPECT_TRUE(ran);
  // The timeout is about 2 s, and the upper bound leaves room for a slow machine.
  EXPECT_GE(waited, std::chrono::milliseconds(1900));
  EXPECT_LT(waited, std::chrono::milliseconds(3500));
}

TEST_F(CaptureTest, ATransparentStepHoldsTheRenderingsOverBlackAndOverWhite) {
  std::string movie = movieFile("FAKE fps=24 frames=10 sound=0\n");
  TqvxFlashAVCapture silence;
  TqvxFlashAVCapture main;
  main.SetBounds(8, 8);
  // A transparent capture yields two pictures per step.
  main.IsTransparent = true;
  silence.LoadCaptureMovie("silence", "", -1.0, false);
  main.LoadCaptureMovie(movie, "", -1.0, false);
  std::unique_ptr<TqvxFramesList> pictures;
  std::vector<std::uint8_t> sound;
  bool entered = false;
  std::int32_t state = 0;
  EXPECT_GT(main.CaptureStep(pictures, sound, entered, state), 0.0);
  ASSERT_EQ(pictures->Count(), 2);
  // Row 4, column 4, at 4 bytes per pixel. The first byte is 0x00 in the rendering over black and
  // 0xFF in the one over white.
  EXPECT_EQ(pictures->Item(0)->row(4)[4 * 4], 0x00);
  EXPECT_EQ(pictures->Item(1)->row(4)[4 * 4], 0xFF);
  // A transparent capture reports no background colour, -1.
  EXPECT_EQ(main.BackgroundColor(), -1);
}

TEST_F(CaptureTest, MutingSilencesTheDeviceButNotTheCapture) {
  std::string movie = movieFile("FAKE fps=24 frames=10 sound=0\n");
  TqvxFlashAVCapture silence;
  TqvxFlashAVCapture main;
  silence.LoadCaptureMovie("silence", "", -1.0, false);
  main.LoadCaptureMovie(movie, "", -1.0, false);
  main.SetCaptureMute(true);
  std::unique_ptr<TqvxFramesList> pictures;
  std::vector<std::uint8_t> sound;
  bool entered = false;
  std::int32_t state = 0;
  main.CaptureStep(pictures, sound, entered, state);
  // The second step holds exactly one block. The first step could also carry blocks written before
  // it.
  main.CaptureStep(pictures, sound, entered, state);
  ASSERT_EQ(sound.size(), 4096u);
  EXPECT_NE(sound[0], 0);  // the stand-in writes non-zero samples
  std::vector<std::uint8_t> device(4096, 0xAA);
  // The device's last buffer is copied over bytes preset to 0xAA. All zeros shows that the device
  // got silence while the capture kept the real samples.
  EXPECT_EQ(sys::lastBufferWritten(device.data(), 4096), 4096u);
  EXPECT_EQ(device, std::vector<std::uint8_t>(4096, 0));
  main.SetCaptureMute(false);
}

TEST_F(CaptureTest, TheEnterFrameMovieReportsEveryFrame) {
  std::string movie = movieFile("FAKE fps=24 frames=100 sound=0\n");
  TqvxFlashAVCapture silence;
  TqvxFlashAVCapture main;
  silence.LoadCaptureMovie("silence", "", -1.0, false);
  // The final true loads the enter-frame movie into layer 88. Its bytes begin with the
  // uncompressed SWF signature.
  main.LoadCaptureMovie(movie, "", -1.0, true);
  std::string layer;
  main.Player()->GetVariable("layerBytes88", &layer);
  EXPECT_EQ(layer.substr(0, 3), "FWS");
  for (int i = 0; i < 12; ++i) step(main);
  // 12 blocks are 0.279 s: frames 2 to 7 were entered after the layer arrived.
  EXPECT_GE(main.EnteredFrameCount(), 5u);
  EXPECT_LE(main.EnteredFrameCount(), 7u);
}

TEST_F(CaptureTest, LoadingPassesTheQueryAndUnloadingClearsTheMovie) {
  std::string movie = movieFile("FAKE fps=24 frames=10 sound=0\n");
  TqvxFlashAVCapture main;
  // The query string is appended to the movie URL given to the player.
  main.LoadCaptureMovie(movie, "?a=1", -1.0, false);
  EXPECT_EQ(main.Movie(), movie + "?a=1");
  EXPECT_EQ(main.ReadyState(), 4);
  EXPECT_TRUE(main.IsSWFReady());
  main.CaptureState = 2;
  main.UnloadCaptureMovie();
  EXPECT_EQ(main.Movie(), " ");
  EXPECT_EQ(main.CaptureState, 0);
  EXPECT_FALSE(main.IsSWFReady());
  // A name that is neither a file nor "silence" loads nothing.
  main.LoadCaptureMovie(folder_.file("missing.swf"), "", -1.0, false);
  EXPECT_EQ(main.Movie(), " ");
}

}  // namespace
}  // namespace rwt
