#include "flashhost/FlashPlayerHost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "flashhost/FakePlayerModuleFixture.h"
#include "flashhost/ImportInterception.h"
#include "platform/EventLoop.h"
#include "platform/MemoryStream.h"

namespace rwt {
namespace {

using namespace rwt::com;

// Asks the player rather than the host, so the result shows whether a setter reached the player.
std::string variable(TFlashPlayerHost& host, const std::string& name) {
  std::string value;
  host.Player()->GetVariable(name, &value);
  return value;
}

std::string playerText(TFlashPlayerHost& host, const std::string& name) {
  std::string value;
  host.Player()->get_StringProperty(name, &value);
  return value;
}

// Wraps the text in a MemoryStream so loading takes the stream path rather than the movie-path
// property.
void loadText(TFlashPlayerHost& host, const std::string& movie) {
  ComPtr<MemoryStream> stream(new MemoryStream(movie.data(), movie.size()));
  host.LoadMainMovieFromStream(stream.get());
}

// With no provider there is no player. Setters only fill the host's cache, and getters return
// those values or defaults (-1, true, 0). Play and frame capture do nothing, and no bitmap is
// produced.
TEST(FlashPlayerHost, WithoutAPlayerItIsAnEmptyPanel) {
  ReplaceCodeProvider(nullptr);
  TFlashPlayerHost host;
  EXPECT_FALSE(host.HasPlayer());
  EXPECT_EQ(host.FlashMajorVersion(), -1);
  host.SetMovie("/movies/a.swf");
  EXPECT_EQ(host.Movie(), "/movies/a.swf");
  host.SetFlashVars("a=1");
  EXPECT_EQ(host.FlashVars(), "a=1");
  EXPECT_EQ(host.BackgroundColor(), -1);
  EXPECT_TRUE(host.IsPlaying());
  EXPECT_EQ(host.CurrentFrame(), 0);
  EXPECT_EQ(host.ReadyState(), 0);
  host.Play();
  std::unique_ptr<PlatformBitmap> picture;
  EXPECT_FALSE(host.GetFrameBitmap(picture));
  EXPECT_EQ(picture, nullptr);
}

// The pointer from the export lets the test rewrite the version inside the loaded module, so each
// host built in the loop sees a different generation. Each case row lists which setters should
// reach the player. The version is put back to 10 after the loop so later tests see the usual
// value.
TEST(FlashPlayerHost, TheGenerationDecidesWhichCallsReachThePlayer) {
  test::useFakePlayerModule();
  auto* version = test::fakeModuleExport<std::int32_t*>("FakeFlashVersion");
  ASSERT_NE(version, nullptr);
  struct Case {
    std::int32_t flashVersion;
    bool flashVars, swRemote, stacking, setVariable, callFunction;
  };
  const Case cases[] = {
      {0x000A0002, true, true, false, true, true},    // 10 counts as 8
      {0x00090000, true, true, false, true, true},    // 9 counts as 8
      {0x00080000, true, true, false, true, true},
      {0x00060000, false, false, false, true, false},
      {0x00050000, false, true, true, true, false},
      {0x00030000, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    *version = c.flashVersion;
    TFlashPlayerHost host;
    ASSERT_TRUE(host.HasPlayer());
    host.SetFlashVars("v=1");
    host.SetTextProperty(TFlashPlayerHost::pSWRemote, "remote");
    host.SetTextProperty(TFlashPlayerHost::pStacking, "below");
    host.SetVariable("x", "7");
    // The major version sits in the high 16 bits, so 0x000A0002 >> 16 gives 10.
    std::string context = "version " + std::to_string(c.flashVersion >> 16);
    EXPECT_EQ(playerText(host, "FlashVars") == "v=1", c.flashVars) << context;
    EXPECT_EQ(playerText(host, "SWRemote") == "remote", c.swRemote) << context;
    EXPECT_EQ(playerText(host, "Stacking") == "below", c.stacking) << context;
    EXPECT_EQ(variable(host, "x") == "7", c.setVariable) << context;
    EXPECT_EQ(host.CallFunction("<f/>") == "called:<f/>", c.callFunction) << context;
    // The cache answers whatever the player was told.
    EXPECT_EQ(host.FlashVars(), "v=1") << context;
  }
  *version = 0x000A0002;
}

// The cache holds 3, but Quality() returns the player's 5.
TEST(FlashPlayerHost, GettersPreferThePlayersAnswerWithoutChangingTheCache) {
  test::useFakePlayerModule();
  TFlashPlayerHost host;
  host.SetQuality(3);
  host.Player()->put_Quality(5);
  EXPECT_EQ(host.Quality(), 5);
}

// The bounds are set before CreateWnd, so the captured frame is 20x10. A moviePieces value of 1
// means the whole stream arrived in one delivery, and the single entry in states shows one
// ready-state event, for state 4.
TEST(FlashPlayerHost, LoadsAMovieFromAStreamAndForwardsItsEvents) {
  test::useFakePlayerModule();
  TFlashPlayerHost host;
  host.SetBounds(20, 10);
  host.CreateWnd();
  std::vector<std::string> commands;
  std::vector<int> states;
  host.OnFSCommand = [&](TFlashPlayerHost&, const std::string& command, const std::string&) {
    commands.push_back(command);
  };
  host.OnReadyStateChange = [&](TFlashPlayerHost&, std::int32_t state) { states.push_back(state); };
  SetTimeSpeed(1.0);
  loadText(host, "FAKE fps=24 frames=5 sound=0\nfs 1 hello\n");
  EXPECT_EQ(variable(host, "movieBytes"), "FAKE fps=24 frames=5 sound=0\nfs 1 hello\n");
  EXPECT_EQ(variable(host, "moviePieces"), "1");
  EXPECT_EQ(host.ReadyState(), 4);
  EXPECT_EQ(states, std::vector<int>{4});
  std::unique_ptr<PlatformBitmap> picture;
  ASSERT_TRUE(host.GetFrameBitmap(picture));
  EXPECT_EQ(commands, std::vector<std::string>{"hello"});
  EXPECT_EQ(picture->width, 20);
  EXPECT_EQ(picture->height, 10);
  EXPECT_EQ(picture->bitsPerPixel, 24);
  EXPECT_EQ(variable(host, "size"), "20x10");
}

// At 32 bits per pixel each pixel takes 4 bytes, so row 5 plus 5*4 is the pixel in column 5. Its
// first three bytes are the colour channels. After the pair is rendered, both the cache and the
// player report -1 instead of 0x123456.
TEST(FlashPlayerHost, ThePairRendersOverBlackThenWhiteAndLeavesTheMoviesBackground) {
  test::useFakePlayerModule();
  TFlashPlayerHost host;
  host.SetBounds(8, 8);
  host.SetBackgroundColor(0x123456);
  std::unique_ptr<PlatformBitmap> first, second;
  ASSERT_TRUE(host.GetFrameBitmapPair(first, second));
  ASSERT_EQ(first->bitsPerPixel, 32);
  ASSERT_EQ(second->bitsPerPixel, 32);
  const std::uint8_t* black = first->row(5) + 5 * 4;
  const std::uint8_t* white = second->row(5) + 5 * 4;
  EXPECT_EQ(std::vector<int>(black, black + 3), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(std::vector<int>(white, white + 3), (std::vector<int>{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(host.BackgroundColor(), -1);
  std::int32_t playerColour = 0;
  host.Player()->get_BackgroundColor(&playerColour);
  EXPECT_EQ(playerColour, -1);
}

TEST(FlashPlayerHost, ThePlayersTimersTickThroughTheEventLoop) {
  EventLoop::main();
  test::useFakePlayerModule();
  TFlashPlayerHost host;
  host.CreateWnd();  // the stand-in asks for a 10 ms timer when activated
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < until && std::stoi(variable(host, "ticks")) < 3) {
    EventLoop::main().processPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GE(std::stoi(variable(host, "ticks")), 3);
}

// After the refused width, both the host's width and the player's size keep their previous values.
// The next acceptable size, 60x30, reaches the player.
TEST(FlashPlayerHost, ASizeThePlayerRefusesLeavesTheOldOne) {
  test::useFakePlayerModule();
  TFlashPlayerHost host;
  host.SetBounds(50, 40);
  host.CreateWnd();
  host.SetBounds(5000, 40);  // the stand-in refuses widths above 4000
  EXPECT_EQ(host.Width(), 50);
  host.SetBounds(60, 30);
  EXPECT_EQ(variable(host, "size"), "60x30");
}

}  // namespace
}  // namespace rwt
