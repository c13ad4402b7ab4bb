// The player module as a host sees it: loaded with dlopen, driven through
// its exports, its player object and its import table.
#include <dlfcn.h>
#include <cstring>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>

#include "ProbeHost.h"
#include "rwtplayer/FlashPlayer.h"
#include "rwtplayer/PlayerModule.h"
#include "support/TempDir.h"
#include "swfbuilder/SwfBuilder.h"

using namespace rwtplayer;
using rwt::com::ComPtr;

namespace {

// The module lives in the lib folder next to the test binary folder.
std::string modulePath() { return std::string(RWT_BIN_DIR) + "/../lib/librwtplayer.so"; }

probe::ProbeHost& host() {
  // One probe host serves all tests, so the module is loaded once and its mapping outlives each
  // test.
  static probe::ProbeHost instance(modulePath());
  return instance;
}

// A player object of the module the probe host loaded (same mapping).
ComPtr<IFlashPlayer> newPlayer() {
  // RTLD_NOLOAD finds only a module already mapped by the probe host, so the factory and players
  // come from that same copy. The dlclose below drops only this extra handle.
  void* library = ::dlopen(modulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(library, nullptr);
  using GetClassObject = rwt::com::HRESULT (*)(const rwt::com::GUID&, const rwt::com::GUID&, void**);
  auto get = reinterpret_cast<GetClassObject>(::dlsym(library, kDllGetClassObjectName));
  ComPtr<rwt::com::IClassFactory> factory;
  EXPECT_EQ(get(CLSID_FlashPlayer, rwt::com::IID_IClassFactory, reinterpret_cast<void**>(factory.put())), rwt::com::S_OK);
  ComPtr<IFlashPlayer> player;
  EXPECT_EQ(factory->CreateInstance(nullptr, IID_IFlashPlayer, reinterpret_cast<void**>(player.put())), rwt::com::S_OK);
  ::dlclose(library);
  return player;
}

// Frame k places a square at x = 10 k pixels on a white stage of 100 x 50.
std::string movingSquare(const rwt::test::TempDir& dir, int frames, bool moving = true) {
  swfbuilder::SwfBuilder movie(8, 100, 50, 10);
  swfbuilder::ShapeBuilder square;
  square.solidFill(255, 0, 0).rectangle(0, 0, 200, 200);
  movie.tags().backgroundColor(255, 255, 255).defineShape(1, square);
  movie.tags().placeObject2(swfbuilder::Place().at(1).character(1)).showFrame();
  for (int k = 1; k < frames; ++k) {
    // Moving frames shift the square by 200 twips per frame, which is 10 pixels at 20 twips per
    // pixel. With moving false every frame is identical.
    if (moving) movie.tags().placeObject2(swfbuilder::Place().at(1).moved().transform(swfbuilder::Matrix::translate(200 * k, 0)));
    movie.tags().showFrame();
  }
  std::string path = dir.file("movie.swf");
  movie.save(path);
  return path;
}

}  // namespace

TEST(PlayerModuleTest, ProbeRunsTicksOnTheVirtualClock) {
  ASSERT_TRUE(host().ok()) << host().error();
  rwt::test::TempDir dir;
  std::string path = movingSquare(dir, 8);
  probe::RunOptions options;
  options.ticks = 4;
  probe::RunResult result = host().run(path, options);
  ASSERT_TRUE(result.loaded) << result.error;
  // Four ticks run frames 0 to 3, so the square sits at x 30 to 40 pixels.
  EXPECT_EQ(result.currentFrame, 3);  // zero-based: tick 4 shows the fourth frame
  ASSERT_EQ(result.picture.width, 100);
  // Pixels are 4 bytes in blue, green, red, alpha order, so red means byte 2 is 255 and byte 0 is
  // 0.
  auto red = [&](int x) { return result.picture.row(5)[4 * x + 2] == 255 && result.picture.row(5)[4 * x] == 0; };
  EXPECT_TRUE(red(35));   // the square is at 30..40 in frame 4
  EXPECT_FALSE(red(25));
  EXPECT_TRUE(result.traces.empty());

  options.width = 200;  // twice the size, same place
  options.height = 100;
  result = host().run(path, options);
  // At twice the size the square covers x 60 to 80, so x 70 is red and x 50 is still white.
  EXPECT_EQ(result.picture.row(10)[4 * 70 + 2], 255);
  EXPECT_EQ(result.picture.row(10)[4 * 50], 255);  // white left of the square
}

TEST(PlayerModuleTest, UnchangedPicturesAreReused) {
  rwt::test::TempDir dir;
  probe::RunOptions options;
  options.ticks = 6;
  probe::RunResult still = host().run(movingSquare(dir, 6, false), options);
  EXPECT_EQ(still.picturesRendered, 1u);  // six frames, nothing moves
  EXPECT_EQ(still.picturesReused, 5u);
  EXPECT_EQ(still.picture.row(2)[2], 255);  // the reused picture is the square's
  probe::RunResult moving = host().run(movingSquare(dir, 6, true), options);
  EXPECT_EQ(moving.picturesRendered, 6u);
  EXPECT_EQ(moving.picturesReused, 0u);

  // A new size or background colour is a new picture.
  ComPtr<IFlashPlayer> player = newPlayer();
  player->Activate(100, 50);
  player->put_Movie(movingSquare(dir, 6, false));
  rwt::PlatformBitmap picture(100, 50, 24);
  player->Draw(picture);
  // The second identical Draw reuses the picture. The background change and the larger bitmap each
  // force a render, which gives 3 rendered and 1 reused.
  player->Draw(picture);
  player->put_BackgroundColor(0);
  player->Draw(picture);
  rwt::PlatformBitmap larger(120, 60, 24);
  player->Draw(larger);
  std::string statistics;
  player->get_StringProperty("RenderStatistics", &statistics);
  EXPECT_EQ(statistics, "rendered=3 reused=1");
  player->Close();
}

TEST(PlayerModuleTest, PlayerObjectConventions) {
  ASSERT_TRUE(host().ok());
  rwt::test::TempDir dir;
  std::string path = movingSquare(dir, 5);
  ComPtr<IFlashPlayer> player = newPlayer();
  // Starts at -1 so that a getter which writes nothing would show.
  std::int32_t value = -1;
  player->FlashVersion(&value);
  EXPECT_EQ(value, 0x000A0000);
  player->get_ReadyState(&value);
  EXPECT_EQ(value, 0);
  player->put_StringProperty("FlashVars", "b=2&c=x%20y");
  // FlashVars are set before the movie so both sources of variables are present at load. The query
  // stays part of the Movie property.
  player->put_Movie(path + "?a=1&b=3");
  std::string text;
  player->get_Movie(&text);
  EXPECT_EQ(text, path + "?a=1&b=3");
  player->get_ReadyState(&value);
  EXPECT_EQ(value, 4);
  player->get_TotalFrames(&value);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(player->GetVariable("a", &text), rwt::com::S_OK);
  EXPECT_EQ(text, "1");
  player->GetVariable("b", &text);
  EXPECT_EQ(text, "3");  // the URL's query wins over FlashVars
  player->GetVariable("c", &text);
  // %20 in FlashVars decodes to a space.
  EXPECT_EQ(text, "x y");
  player->Activate(100, 50);
  rwt::PlatformBitmap picture(100, 50, 32);
  player->Draw(picture);
  player->CurrentFrame(&value);
  EXPECT_EQ(value, 0);
  player->GotoFrame(3);
  player->CurrentFrame(&value);
  EXPECT_EQ(value, 3);
  player->Back();
  player->get_FrameNum(&value);
  EXPECT_EQ(value, 2);
  player->Rewind();
  player->CurrentFrame(&value);
  EXPECT_EQ(value, 0);
  // After these jumps the movie is not playing.
  bool playing = true;
  player->IsPlaying(&playing);
  EXPECT_FALSE(playing);
  // "/" and "_level0" both name the root, so a frame set through one reads back through the other.
  player->TGotoFrame("/", 4);
  player->TCurrentFrame("_level0", &value);
  EXPECT_EQ(value, 4);
  player->put_BackgroundColor(0x000000);
  player->Draw(picture);
  // Byte 1 is green: it is 0 under a black background at a spot the movie leaves uncovered.
  EXPECT_EQ(picture.row(40)[4 * 90 + 1], 0);  // black where the movie's white was
  EXPECT_EQ(picture.row(40)[4 * 90 + 3], 255);
  // -1 drops the override, and the movie's own white returns.
  player->put_BackgroundColor(-1);
  player->Draw(picture);
  EXPECT_EQ(picture.row(40)[4 * 90 + 1], 255);
  player->put_Movie(" ");  // a blank movie unloads
  player->get_TotalFrames(&value);
  EXPECT_EQ(value, 0);
  player->Close();
}

TEST(PlayerModuleTest, MissingFilesAndEmptyImportSlotsFailSafely) {
  ASSERT_TRUE(host().ok());
  ComPtr<IFlashPlayer> player = newPlayer();
  // A missing file leaves ready state 0.
  player->put_Movie("/nonexistent/movie.swf");
  std::int32_t state = -1;
  player->get_ReadyState(&state);
  EXPECT_EQ(state, 0);
  player->put_Movie("http://example.invalid/movie.swf");  // the probe serves no URLs
  player->get_ReadyState(&state);
  EXPECT_EQ(state, 0);

  // Empty every slot: the player must still answer (no clock, no files).
  void* library = ::dlopen(modulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  auto* table = static_cast<ImportEntry*>(::dlsym(library, kImportTableName));
  ASSERT_NE(table, nullptr);
  std::vector<void*> saved;
  // The table ends at the first entry with a null name. Every slot is saved so it can be put back
  // for the other tests sharing the module.
  for (ImportEntry* entry = table; entry->name; ++entry) {
    saved.push_back(*entry->slot);
    *entry->slot = nullptr;
  }
  rwt::test::TempDir dir;
  std::string path = movingSquare(dir, 3);
  ComPtr<IFlashPlayer> bare = newPlayer();
  bare->Activate(100, 50);
  bare->put_Movie(path);
  bare->get_ReadyState(&state);
  EXPECT_EQ(state, 0);  // no CreateFileA: nothing loads
  rwt::PlatformBitmap picture(100, 50, 24);
  EXPECT_EQ(bare->Draw(picture), rwt::com::S_OK);
  EXPECT_EQ(picture.row(0)[0], 255);  // white when nothing is loaded
  // A heartbeat with every import slot empty must still be handled.
  bare->WndProc(WM_PLAYER_HEARTBEAT, 1, 0);
  bare->Close();
  std::size_t i = 0;
  // Restores the slots in the same order they were saved.
  for (ImportEntry* entry = table; entry->name; ++entry) *entry->slot = saved[i++];
  ::dlclose(library);
}

namespace {

using namespace rwt::com;

class MemoryStream : public RefCounted<IStream> {
 public:
  explicit MemoryStream(std::vector<std::uint8_t> data) : data_(std::move(data)) {}
  HRESULT QueryInterface(const GUID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT Read(void* buffer, std::uint32_t size, std::uint32_t* bytesRead) override {
    // Copies at most what remains after position_, so reads past the end give zero bytes.
    std::size_t n = std::min<std::size_t>(size, data_.size() - position_);
    std::memcpy(buffer, data_.data() + position_, n);
    position_ += n;
    *bytesRead = static_cast<std::uint32_t>(n);
    // S_FALSE marks the end of the data, once nothing was copied.
    return n == 0 ? S_FALSE : S_OK;
  }
  HRESULT Write(const void*, std::uint32_t, std::uint32_t*) override { return E_NOTIMPL; }

 private:
  std::vector<std::uint8_t> data_;
  std::size_t position_ = 0;
};

// Serves one movie through the bind-status callback, at once or when told.
struct Served {
  std::vector<std::uint8_t> movie;
  bool asynchronous = false;
  std::string lastUrl;
  ComPtr<IBindStatusCallback> pending;
  // Hands the movie to the callback in two streams. The size argument is half the length first,
  // then the whole length together with the last-chunk flag.
  void deliver(IBindStatusCallback* callback) {
    std::size_t half = movie.size() / 2;
    callback->OnStartBinding();
    ComPtr<MemoryStream> first(new MemoryStream({movie.begin(), movie.begin() + static_cast<std::ptrdiff_t>(half)}));
    callback->OnDataAvailable(first.get(), static_cast<std::uint32_t>(half), false);
    ComPtr<MemoryStream> second(new MemoryStream({movie.begin() + static_cast<std::ptrdiff_t>(half), movie.end()}));
    callback->OnDataAvailable(second.get(), static_cast<std::uint32_t>(movie.size()), true);
    callback->OnStopBinding(S_OK);
  }
};
// This is global because fakeCreateUrlMoniker sits in the import slot as a plain function pointer
// and has no other way to reach the test's data.
Served served;

class FakeMoniker : public RefCounted<IMoniker> {
 public:
  HRESULT QueryInterface(const GUID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT BindToStorage(IBindCtx* context, const GUID&, void** object) override {
    *object = nullptr;
    IBindStatusCallback* callback = context->BindStatusCallback();
    // Without a callback in the bind context there is nothing to deliver to.
    if (!callback) return E_FAIL;
    if (served.asynchronous) {
      // In asynchronous mode the callback is kept, with a reference of its own, in served.pending
      // until the test delivers.
      callback->AddRef();
      served.pending = ComPtr<IBindStatusCallback>(callback);
      return MK_S_ASYNCHRONOUS;
    }
    served.deliver(callback);
    return S_OK;
  }
  const char* DisplayName() override { return "fake"; }
};

HRESULT fakeCreateUrlMoniker(IMoniker*, const char* url, IMoniker** moniker) {
  // Records the URL the player asked for, so the test can see what became of the query.
  served.lastUrl = url;
  *moniker = new FakeMoniker;
  return S_OK;
}

void** importSlot(const char* name) {
  void* library = ::dlopen(modulePath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  // The table is used after the dlclose below; it stays valid because the probe host keeps the
  // module mapped.
  auto* table = static_cast<ImportEntry*>(::dlsym(library, kImportTableName));
  ::dlclose(library);
  // Returns null when no entry carries the name.
  for (ImportEntry* entry = table; entry->name; ++entry)
    if (std::string(entry->name) == name) return entry->slot;
  return nullptr;
}

}  // namespace

TEST(PlayerModuleTest, MoviesArriveThroughUrlMonikersAndStreams) {
  ASSERT_TRUE(host().ok());
  rwt::test::TempDir dir;
  std::ifstream file(movingSquare(dir, 7), std::ios::binary);
  served.movie.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  void** slot = importSlot("CreateURLMoniker");
  ASSERT_NE(slot, nullptr);
  // Saves the real moniker function. Until it is put back after the loop, the player's URL loads
  // reach fakeCreateUrlMoniker.
  void* saved = *slot;
  *slot = reinterpret_cast<void*>(&fakeCreateUrlMoniker);

  for (bool asynchronous : {false, true}) {
    served.asynchronous = asynchronous;
    ComPtr<IFlashPlayer> player = newPlayer();
    player->put_Movie("http://server/movie.swf?x=5");
    EXPECT_EQ(served.lastUrl, "http://server/movie.swf");  // the query stays with the player
    std::int32_t state = -1, frames = 0;
    player->get_ReadyState(&state);
    if (asynchronous) {
      EXPECT_EQ(state, 1);  // loading
      ASSERT_TRUE(served.pending);
      // Delivering through the saved callback completes the load, which moves the ready state to
      // 4.
      served.deliver(served.pending.get());
      // Clears the held callback before the next round or the end of the test.
      served.pending = ComPtr<IBindStatusCallback>();
      player->get_ReadyState(&state);
    }
    EXPECT_EQ(state, 4) << asynchronous;
    player->get_TotalFrames(&frames);
    EXPECT_EQ(frames, 7);
    std::string x;
    player->GetVariable("x", &x);
    // The query held back from the moniker still becomes the variable x.
    EXPECT_EQ(x, "5");
    player->Close();
  }
  *slot = saved;

  // A stream the host fills.
  ComPtr<IFlashPlayer> player = newPlayer();
  ComPtr<MemoryStream> stream(new MemoryStream(served.movie));
  EXPECT_EQ(player->LoadMovieFromStream(0, stream.get()), S_OK);
  std::int32_t frames = 0;
  player->get_TotalFrames(&frames);
  EXPECT_EQ(frames, 7);
  ComPtr<MemoryStream> garbage(new MemoryStream({'n', 'o', 't', ' ', 'a', ' ', 'm', 'o', 'v', 'i', 'e'}));
  ComPtr<IFlashPlayer> other = newPlayer();
  // Bytes that are not a movie leave the other player at ready state 0.
  other->LoadMovieFromStream(0, garbage.get());
  std::int32_t state = -1;
  other->get_ReadyState(&state);
  EXPECT_EQ(state, 0);
  player->Close();
  other->Close();
}
