/*
 * Tests the content manager that answers the player's URL binds and file opens. Memory paths carry
 * a control's identifier. Movie streams written by the host are read by the player through a
 * bind-status callback. Resource requests go to the control's load events, and ordinary URLs and
 * files are read from disk. Recorder stands in for the player's callback and logs each
 * notification as text. FakeControl logs the URLs the manager sends it and runs handlers set by
 * each test. The manager is one process-wide instance, so each test reads the next identifier
 * before opening a stream and removes its control at the end.
 */
#include "flashhost/ContentManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "support/TempDir.h"

namespace rwt {
namespace {

using namespace rwt::com;

// Records what the player's bind-status callback receives.
class Recorder : public RefCounted<IBindStatusCallback> {
 public:
  // Refuses every interface, so no other interface can be obtained from the recorder.
  HRESULT QueryInterface(const GUID&, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT OnStartBinding() override {
    events.push_back("start");
    return S_OK;
  }
  // Drains the whole stream on each call and logs "data:<bytes>:<total>", adding ":last" when the
  // piece is marked final. The total is the running count the manager passes, for example 5 after
  // "abc" and then "de".
  HRESULT OnDataAvailable(IStream* data, std::uint32_t total, bool last) override {
    std::string piece;
    char chunk[256];
    std::uint32_t got = 0;
    while (data->Read(chunk, sizeof chunk, &got) == S_OK && got != 0) piece.append(chunk, got);
    events.push_back("data:" + piece + ":" + std::to_string(total) + (last ? ":last" : ""));
    // With refuse set, the callback reports failure, and the provider then counts the write as
    // zero bytes.
    return refuse ? E_FAIL : S_OK;
  }
  HRESULT OnStopBinding(HRESULT status) override {
    events.push_back("stop:" + std::to_string(status));
    return S_OK;
  }
  std::vector<std::string> events;
  bool refuse = false;
};

// A player control as the content manager sees it.
class FakeControl : public IFlashPlayerHostBase {
 public:
  void SetMovieUrl(const std::string& url) override { calls.push_back("movie " + url); }
  void LoadMovieUrl(int layer, const std::string& url) override {
    calls.push_back("layer " + std::to_string(layer) + " " + url);
  }
  std::string GetBase() override { return base; }
  // Returns 1 when the test set no handler, and 0 once the handler has run.
  int RaiseLoadExternalResource(const std::string& url, IStream* stream) override {
    if (!onResource) return 1;
    onResource(url, stream);
    return 0;
  }
  // When the handler leaves handled false, the request goes on to the plain event, as the resource
  // test shows.
  int RaiseLoadExternalResourceEx(const std::string& url, IStream* stream, bool& handled) override {
    if (!onResourceEx) return 1;
    onResourceEx(url, stream, handled);
    return 0;
  }
  std::vector<std::string> calls;
  std::string base;
  std::function<void(const std::string&, IStream*)> onResource;
  std::function<void(const std::string&, IStream*, bool&)> onResourceEx;
};

// The recorder and the status BindToStorage returned. The status stays E_FAIL until a bind runs.
struct Bound {
  ComPtr<Recorder> recorder{new Recorder};
  HRESULT status = E_FAIL;
};

// Binds a URL the way the player does. It makes a moniker with the manager's CreateURLMoniker
// replacement, builds a bind context that holds the recorder, then asks BindToStorage for a
// stream.
Bound bindAsPlayer(const std::string& url) {
  Bound bound;
  ComPtr<IMoniker> moniker;
  EXPECT_EQ(TContentManager::CreateURLMonikerReplacement(nullptr, url.c_str(), moniker.put()), S_OK);
  ComPtr<BindContext> context(new BindContext);
  context->RegisterBindStatusCallback(bound.recorder.get());
  // The returned stream pointer is not kept. Data reaches the test only through the recorder.
  void* object = nullptr;
  bound.status = moniker->BindToStorage(context.get(), IID_IStream, &object);
  return bound;
}

// Builds a backslash memory path for a control identifier. For example, 12 and "movie.swf" give
// Z:\FromMemory\<marker>\12\movie.swf.
std::string memoryPath(int id, const std::string& rest) {
  return std::string("Z:\\FromMemory\\") + kMemoryPathMarker + "\\" + std::to_string(id) + "\\" + rest;
}

TEST(MemoryPath, ParsesIdentifierAndRelativePath) {
  struct Case {
    std::string url;
    bool isMemoryPath;
    int identifier;
    std::string relative;
  };
  const std::string m = kMemoryPathMarker;
  const Case cases[] = {
      {MakeMemoryPath(7), true, 7, kMemoryPathFileName},
      {memoryPath(12, "movie.swf"), true, 12, "movie.swf"},
      {"file:///Z:/FromMemory/" + m + "/3/img/a.jpg", true, 3, "img/a.jpg"},
      {"Z:/FromMemory/" + m + "/", false, 0, ""},       // nothing after the separator
      {"Z:/FromMemory/" + m, false, 0, ""},             // nothing after the marker
      {"Z:/FromMemory/" + m + "/5", false, 0, ""},      // no slash after the identifier
      {"Z:/FromMemory/" + m + "/x5/a.swf", false, 0, ""},  // not a number
      {"/home/user/movie.swf", false, 0, ""},
  };
  for (const Case& c : cases) {
    std::optional<TMemoryPath> parsed = ParseMemoryPath(c.url);
    ASSERT_EQ(parsed.has_value(), c.isMemoryPath) << c.url;
    if (!parsed) continue;
    EXPECT_EQ(parsed->identifier, c.identifier) << c.url;
    EXPECT_EQ(parsed->relativePath, c.relative) << c.url;
  }
}

// Two memory paths match when identifier and relative path agree exactly, whatever the separators
// or prefix. Case matters, and a memory path never equals a plain name.
TEST(MemoryPath, SameContentRule) {
  const std::string m = kMemoryPathMarker;
  EXPECT_TRUE(SameContent(memoryPath(4, "a.swf"), "file:///Z:/FromMemory/" + m + "/4/a.swf"));
  EXPECT_FALSE(SameContent(memoryPath(4, "a.swf"), memoryPath(5, "a.swf")));
  EXPECT_FALSE(SameContent(memoryPath(4, "a.swf"), memoryPath(4, "A.swf")));
  EXPECT_FALSE(SameContent(memoryPath(4, "a.swf"), "a.swf"));
  EXPECT_TRUE(SameContent("/x/y.swf", "/x/y.swf"));
  EXPECT_FALSE(SameContent("/x/y.swf", "/x/Y.swf"));
}

// Each movie stream first points the control at the priming path and then at a fresh memory path
// with the next identifier. A layer stream does the same through LoadMovieUrl, with its layer
// number.
TEST(ContentManager, OpeningMovieStreamsPointsThePlayerAtNewMemoryPaths) {
  FakeControl control;
  TContentManager& manager = TContentManager::Instance();
  int first = manager.NextIdentifier();
  ComPtr<IStream> a(manager.OpenMovieStream(&control, false, 0));
  ComPtr<IStream> b(manager.OpenMovieStream(&control, true, 88));
  EXPECT_EQ(control.calls, (std::vector<std::string>{
                               std::string("movie ") + kMemoryPathPriming,
                               "movie " + MakeMemoryPath(first),
                               std::string("layer 88 ") + kMemoryPathPriming,
                               "layer 88 " + MakeMemoryPath(first + 1),
                           }));
  manager.RemoveControl(&control);
}

// Bytes written before anyone binds are kept. At bind time they arrive as one piece marked last,
// followed by a stop with status 0.
TEST(ContentManager, DataWrittenBeforeTheBindArrivesInOnePieceThenTheEnd) {
  FakeControl control;
  TContentManager& manager = TContentManager::Instance();
  std::string path = MakeMemoryPath(manager.NextIdentifier());
  IStream* stream = manager.OpenMovieStream(&control, false, 0);
  stream->Write("abc", 3, nullptr);
  stream->Write("de", 2, nullptr);
  // The host releases its stream before the bind, yet the written data is still served.
  stream->Release();
  Bound bound = bindAsPlayer(path);
  EXPECT_EQ(bound.status, MK_S_ASYNCHRONOUS);
  EXPECT_EQ(bound.recorder->events, (std::vector<std::string>{"start", "data:abcde:5:last", "stop:0"}));
  manager.RemoveControl(&control);
}

// Once a bind is attached, each write is passed on at once with the running total. The stop comes
// only when the host releases its stream.
TEST(ContentManager, DataWrittenAfterTheBindArrivesWriteByWriteAndEndsWithTheStream) {
  FakeControl control;
  TContentManager& manager = TContentManager::Instance();
  std::string path = MakeMemoryPath(manager.NextIdentifier());
  IStream* stream = manager.OpenMovieStream(&control, false, 0);
  Bound bound = bindAsPlayer(path);
  EXPECT_EQ(bound.status, MK_S_ASYNCHRONOUS);
  // Nothing arrives, not even the start, before the first write.
  EXPECT_TRUE(bound.recorder->events.empty());
  stream->Write("abc", 3, nullptr);
  stream->Write("de", 2, nullptr);
  EXPECT_EQ(bound.recorder->events, (std::vector<std::string>{"start", "data:abc:3", "data:de:5"}));
  stream->Release();
  EXPECT_EQ(bound.recorder->events.back(), "stop:0");
  manager.RemoveControl(&control);
}

// Tests the provider alone. A write the callback refuses counts 0 bytes and stays held, so
// HasNoData is false.
TEST(ContentManager, DataTheCallbackRefusesIsReportedAsNotWritten) {
  ComPtr<TContentProvider> provider(new TContentProvider);
  ComPtr<Recorder> recorder(new Recorder);
  recorder->refuse = true;
  provider->AttachCallback(recorder.get());
  std::uint32_t written = 99;
  provider->Write("xyz", 3, &written);
  EXPECT_EQ(written, 0u);
  EXPECT_FALSE(provider->HasNoData());
}

// A resource asked for under a memory path goes to the owning control's load events, with the
// leading slash removed from the relative path.
TEST(ContentManager, AResourceOfAMemoryMovieGoesToTheControlsHandlers) {
  FakeControl control;
  TContentManager& manager = TContentManager::Instance();
  int id = manager.NextIdentifier();
  ComPtr<IStream> movie(manager.OpenMovieStream(&control, false, 0));

  // Handled by the extended event, which writes later and releases the stream.
  IStream* kept = nullptr;
  std::string askedFor;
  // The handler keeps the stream and writes after the bind has returned. The bytes reach the
  // recorder at that point, and the stop follows the release.
  control.onResourceEx = [&](const std::string& url, IStream* stream, bool& handled) {
    askedFor = url;
    kept = stream;
    handled = true;
  };
  Bound ex = bindAsPlayer(memoryPath(id, "/img/pic.jpg"));
  EXPECT_EQ(ex.status, MK_S_ASYNCHRONOUS);
  EXPECT_EQ(askedFor, "img/pic.jpg");
  ASSERT_NE(kept, nullptr);
  kept->Write("JPEG", 4, nullptr);
  kept->Release();
  EXPECT_EQ(ex.recorder->events, (std::vector<std::string>{"start", "data:JPEG:4", "stop:0"}));

  // Not handled there: the plain event's bytes are written in one piece.
  control.onResourceEx = [](const std::string&, IStream*, bool&) {};
  control.onResource = [](const std::string&, IStream* stream) { stream->Write("PNG!", 4, nullptr); };
  Bound plain = bindAsPlayer(memoryPath(id, "b.png"));
  EXPECT_EQ(plain.status, MK_S_ASYNCHRONOUS);
  EXPECT_EQ(plain.recorder->events, (std::vector<std::string>{"start", "data:PNG!:4", "stop:0"}));
  manager.RemoveControl(&control);
}

// With no handler set, the file is looked up under the control's base folder. "from base" is 9
// bytes, and a missing file gives MK_E_NOSTORAGE.
TEST(ContentManager, AnUnhandledResourceIsLoadedFromTheBaseFolder) {
  test::TempDir folder;
  test::writeFile(folder.file("c.txt"), "from base");
  FakeControl control;
  control.base = folder.path().string();
  TContentManager& manager = TContentManager::Instance();
  int id = manager.NextIdentifier();
  ComPtr<IStream> movie(manager.OpenMovieStream(&control, false, 0));
  Bound found = bindAsPlayer(memoryPath(id, "c.txt"));
  EXPECT_EQ(found.status, MK_S_ASYNCHRONOUS);
  EXPECT_EQ(found.recorder->events, (std::vector<std::string>{"start", "data:from base:9:last", "stop:0"}));
  Bound missing = bindAsPlayer(memoryPath(id, "none.txt"));
  EXPECT_EQ(missing.status, MK_E_NOSTORAGE);
  manager.RemoveControl(&control);
  // The control is gone: its memory paths can no longer be served.
  EXPECT_EQ(bindAsPlayer(memoryPath(id, "c.txt")).status, E_FAIL);
}

// A non-memory URL is read as a file with its query string ignored, here "?a=1". The priming path
// and missing files give MK_E_NOSTORAGE.
TEST(ContentManager, OrdinaryUrlsAreBoundThroughTheSystem) {
  test::TempDir folder;
  test::writeFile(folder.file("movie.swf"), "FWS");
  Bound file = bindAsPlayer(folder.file("movie.swf") + "?a=1");
  EXPECT_EQ(file.status, MK_S_ASYNCHRONOUS);
  EXPECT_EQ(file.recorder->events, (std::vector<std::string>{"start", "data:FWS:3:last", "stop:0"}));
  EXPECT_EQ(bindAsPlayer(kMemoryPathPriming).status, MK_E_NOSTORAGE);
  EXPECT_EQ(bindAsPlayer(folder.file("missing.swf")).status, MK_E_NOSTORAGE);
}

// The manager's CreateFile replacement opens a memory path's relative name in the control's base
// folder. Other names are passed through unchanged.
TEST(ContentManager, FileOpensOfMemoryPathsAreRedirectedToTheBaseFolder) {
  test::TempDir folder;
  test::writeFile(folder.file("data.bin"), "12345");
  test::writeFile(folder.file("other.bin"), "x");
  FakeControl control;
  control.base = folder.path().string();
  TContentManager& manager = TContentManager::Instance();
  int id = manager.NextIdentifier();
  ComPtr<IStream> movie(manager.OpenMovieStream(&control, false, 0));
  // Returns the opened file's size, or -1 when the open fails.
  auto sizeOf = [](const std::string& name) {
    rwtplayer::HANDLE file = TContentManager::CreateFileReplacement(name.c_str(), rwtplayer::GENERIC_READ, 1, nullptr,
                                                                    rwtplayer::OPEN_EXISTING, 0, nullptr);
    if (file == rwtplayer::INVALID_HANDLE_VALUE) return -1;
    auto size = static_cast<int>(sys::GetFileSize(file, nullptr));
    sys::CloseHandle(file);
    return size;
  };
  EXPECT_EQ(sizeOf(memoryPath(id, "data.bin")), 5);
  EXPECT_EQ(sizeOf(folder.file("other.bin")), 1);           // not a memory path
  EXPECT_EQ(sizeOf(memoryPath(id, "missing.bin")), -1);     // redirect failed, own name fails too
  EXPECT_EQ(sizeOf(memoryPath(id + 1000, "data.bin")), -1);  // no control of that identifier
  manager.RemoveControl(&control);
}

}  // namespace
}  // namespace rwt
