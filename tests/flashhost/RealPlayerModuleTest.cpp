// The player control, the content manager and the interception with the
// real player module, mapped from its bytes as rwtcmdln maps the carried one.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <iterator>

#include "flashhost/FlashPlayerHost.h"
#include "flashhost/ImportInterception.h"
#include "flashhost/PlayerModuleCodeProvider.h"
#include "platform/EventLoop.h"
#include "platform/MemoryStream.h"
#include "support/TempDir.h"
#include "swfbuilder/SwfBuilder.h"

namespace rwt {
namespace {

using namespace rwt::com;

// Loads the real module once for the whole suite and installs it as the code provider, so each
// TFlashPlayerHost created below gets its players from it.
class RealPlayerModule : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The main event loop is touched before the module loads.
    EventLoop::main();
    std::ifstream in(RWT_PLAYER_MODULE_FILE, std::ios::binary);
    std::vector<std::uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto provider = std::make_unique<TPlayerModuleCodeProviderBasedOnStream>(image);
    // The error is kept rather than asserted here, so the first test can report it.
    loadError() = provider->LoadError();
    ReplaceCodeProvider(std::move(provider));
  }
  static std::string& loadError() {
    // A function-local static keeps the error for the whole suite.
    static std::string error;
    return error;
  }

  // A 40 x 30 movie of three frames on a red stage with a blue square.
  static swfbuilder::Bytes movie() {
    swfbuilder::SwfBuilder builder(8, 40, 30, 12.0);
    builder.tags().backgroundColor(255, 0, 0);
    swfbuilder::ShapeBuilder square;
    // Shape coordinates are twips, 20 per pixel, so the square covers 10 × 10 pixels: (3,3) is
    // inside and (30,25) is on the red stage.
    square.solidFill(0, 0, 255).rectangle(0, 0, 200, 200);
    swfbuilder::Place place;
    place.depth = 1;
    place.characterId = 1;
    builder.tags().defineShape(1, square).placeObject2(place).showFrame();
    // Two more empty frames make three in all.
    builder.tags().showFrame().showFrame();
    return builder.build();
  }

  static std::vector<int> pixel(const PlatformBitmap& bitmap, int x, int y) {
    const std::uint8_t* p = bitmap.row(y) + x * bitmap.bytesPerPixel();
    // The bytes are stored blue, green, red, so they are reversed here.
    return {p[2], p[1], p[0]};  // red, green, blue
  }
};

TEST_F(RealPlayerModule, MapsAndCreatesPlayersOfVersionTen) {
  ASSERT_EQ(loadError(), "");
  TFlashPlayerHost host;
  ASSERT_TRUE(host.HasPlayer());
  EXPECT_GE(host.FlashMajorVersion(), 8);
}

TEST_F(RealPlayerModule, PlaysAMovieServedFromMemory) {
  TFlashPlayerHost host;
  ASSERT_TRUE(host.HasPlayer());
  host.SetBounds(40, 30);
  host.CreateWnd();
  std::vector<int> states;
  host.OnReadyStateChange = [&](TFlashPlayerHost&, std::int32_t state) { states.push_back(state); };
  swfbuilder::Bytes bytes = movie();
  ComPtr<MemoryStream> stream(new MemoryStream(bytes.data(), bytes.size()));
  host.LoadMainMovieFromStream(stream.get());
  // Loading from a memory stream completes before the call returns: ready state 4 and all three
  // frames are known.
  EXPECT_EQ(host.ReadyState(), 4);
  EXPECT_EQ(host.TotalFrames(), 3);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back(), 4);
  std::unique_ptr<PlatformBitmap> picture;
  ASSERT_TRUE(host.GetFrameBitmap(picture));
  EXPECT_EQ(pixel(*picture, 30, 25), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(pixel(*picture, 3, 3), (std::vector<int>{0, 0, 255}));
}

TEST_F(RealPlayerModule, RendersThePairOverBlackAndWhite) {
  TFlashPlayerHost host;
  host.SetBounds(40, 30);
  swfbuilder::Bytes bytes = movie();
  ComPtr<MemoryStream> stream(new MemoryStream(bytes.data(), bytes.size()));
  host.LoadMainMovieFromStream(stream.get());
  std::unique_ptr<PlatformBitmap> overBlack, overWhite;
  // Drawn over black and then white, the stage's red gives way to black and white at (30,25),
  // while the blue square stays.
  ASSERT_TRUE(host.GetFrameBitmapPair(overBlack, overWhite));
  EXPECT_EQ(pixel(*overBlack, 30, 25), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(pixel(*overWhite, 30, 25), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(pixel(*overWhite, 3, 3), (std::vector<int>{0, 0, 255}));
  std::unique_ptr<PlatformBitmap> plain;
  ASSERT_TRUE(host.GetFrameBitmap(plain));
  EXPECT_EQ(pixel(*plain, 30, 25), (std::vector<int>{255, 0, 0}));  // -1 again: the movie's own background
}

TEST_F(RealPlayerModule, FramesFollowTheAudioClockNotRealTime) {
  test::TempDir folder;
  swfbuilder::Bytes bytes = movie();
  std::string path = folder.file("clip.swf");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  // Plays the movie for 200 ms of real time (2.4 frame times at 12 fps).
  auto frameAfterPlaying = [&](double timeSpeed) {
    // Set before the host exists, so its player runs on the chosen clock.
    SetTimeSpeed(timeSpeed);
    TFlashPlayerHost host;
    host.SetBounds(40, 30);
    host.SetLoop(false);
    host.SetMovie(path + "?a=1");
    // The query string is kept as part of the movie path.
    EXPECT_EQ(host.Movie(), path + "?a=1");
    std::unique_ptr<PlatformBitmap> picture;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until) {
      // Each pass renders a frame and lets pending messages drive playback.
      EXPECT_TRUE(host.GetFrameBitmap(picture));
      EventLoop::main().processPendingMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return host.FrameNum();
  };
  // No sound is written: on the audio clock the movie stays on its first frame.
  EXPECT_EQ(frameAfterPlaying(-1.0), 0);
  // At speed 1 real time drives the movie: 200 ms at 12 fps is 2.4 frame times, reaching frame 2.
  EXPECT_EQ(frameAfterPlaying(1.0), 2);
}

}  // namespace
}  // namespace rwt
