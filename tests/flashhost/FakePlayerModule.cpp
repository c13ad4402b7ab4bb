// A small stand-in for the player module, built as a shared library for the
// host's tests. It exports what the real module exports and reaches clocks,
// timers, sound, files and URLs only through its import table, like the real
// one. Its "movies" are text:
//   FAKE fps=<n> frames=<n> sound=<0|1>
//   fs <frame> <command>      FSCommand when timeline frame <frame> (1-based) is entered
//   stop <frame>              the timeline halts on entering <frame>
//   load <relative path>      asks for a resource through a URL moniker
//   open <relative path>      opens a file through CreateFileA
// Any SWF ("FWS"/"CWS") loaded as the main movie plays as a one-frame 30 fps
// movie with sound (the silent movie); in a layer it sends
// "qvx_msg_enterframe" on every frame the main timeline enters.
// Each frame draws the background colour with a 2 x 2 square at the top-left
// whose blue and green bytes hold the frame number.
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "rwtplayer/FlashPlayer.h"
#include "rwtplayer/PlayerModule.h"

using namespace rwtplayer;
using namespace rwt::com;

namespace {

timeGetTime_t importTimeGetTime;
GetTickCount_t importGetTickCount;
SetTimer_t importSetTimer;
KillTimer_t importKillTimer;
waveOutOpen_t importWaveOutOpen;
waveOutPrepareHeader_t importPrepare;
waveOutUnprepareHeader_t importUnprepare;
waveOutWrite_t importWrite;
waveOutReset_t importReset;
waveOutClose_t importClose;
CreateURLMoniker_t importCreateURLMoniker;
CreateFileA_t importCreateFileA;
ReadFile_t importReadFile;
GetFileSize_t importGetFileSize;
CloseHandle_t importCloseHandle;
// Listed in ImportTable under a name of its own. No code in the module calls through it.
void* importMissing;
// Bound only by loaders that offer it: notes the entry point's calls.
void (*importTestProbe)(const char* what);

template <typename Interface>
HRESULT queryFor(Interface* self, const GUID& wanted, const GUID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == wanted) {
    self->AddRef();
    *object = self;
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// --- Sound: one process-wide mixer --------------------------------------------------

constexpr DWORD kBlockBytes = 4096;

// Feeds the sound device from one thread, using two 4096-byte buffers. The device's completion
// callback hands a buffer back, and the thread refills and writes it. The first movie with sound
// starts it, and module detach stops it.
class Mixer {
 public:
  // Does nothing if a device is already open, so every movie with sound shares one stream.
  void start() {
    std::unique_lock lock(mutex_);
    if (device_ != nullptr) return;
    // 16-bit stereo PCM at 44100 Hz: 4 bytes per sample frame and 176400 bytes per second. One
    // block is therefore 1024 sample frames, about 23.2 ms.
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    HWAVEOUT device = nullptr;
    // The lock is dropped around the open, because the completion callback takes the same mutex.
    lock.unlock();
    MMRESULT status = importWaveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(&Mixer::done),
                                        reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
    lock.lock();
    // A failed open leaves device_ null, so a later start tries again.
    if (status != MMSYSERR_NOERROR) return;
    device_ = device;
    stopping_ = false;
    for (auto& header : headers_) {
      std::memset(&header, 0, sizeof header);
      header.dwBufferLength = kBlockBytes;
    }
    for (int i = 0; i < 2; ++i) {
      headers_[i].lpData = buffers_[i];
      importPrepare(device_, &headers_[i], sizeof(WAVEHDR));
    }
    // Both buffers start free, so the thread writes both at once and one stays queued behind the
    // one playing.
    free_ = 2;
    thread_ = std::thread([this] { run(); });
  }

  // The thread is stopped first, so nothing writes while the device resets. Then the buffers are
  // unprepared and the device is closed.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      if (device_ == nullptr) return;
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    importReset(device_);
    // The reset completes the queued buffers on the sink's thread.
    for (int tries = 0; tries < 1000; ++tries) {
      // Unprepare fails while a buffer is still queued, so it is retried for up to about a second.
      if (importUnprepare(device_, &headers_[0], sizeof(WAVEHDR)) == MMSYSERR_NOERROR &&
          importUnprepare(device_, &headers_[1], sizeof(WAVEHDR)) == MMSYSERR_NOERROR) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    while (importClose(device_) != MMSYSERR_NOERROR) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Cleared last, so a later start opens a new device.
    device_ = nullptr;
  }

 private:
  // Each WOM_DONE returns one buffer to the free count and wakes the thread.
  static void done(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
    if (message != WOM_DONE) return;
    auto* self = reinterpret_cast<Mixer*>(instance);
    {
      std::lock_guard lock(self->mutex_);
      ++self->free_;
    }
    self->wake_.notify_all();
  }

  // Waits for a free buffer, fills the next one in turn with a constant sample, and writes it.
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || free_ > 0; });
      if (stopping_) return;
      --free_;
      WAVEHDR& header = headers_[next_];
      next_ = (next_ + 1) % 2;
      // The sample value runs from 1 to 1000 and wraps, so it is never zero. Block 0 holds 1s, and
      // block 1000 holds 1s again.
      auto value = static_cast<std::int16_t>(blocks_ % 1000 + 1);
      auto* samples = reinterpret_cast<std::int16_t*>(header.lpData);
      for (DWORD i = 0; i < kBlockBytes / 2; ++i) samples[i] = value;
      ++blocks_;
      lock.unlock();
      // Written without the lock, so the completion callback, which locks the mutex, can run
      // meanwhile.
      importWrite(device_, &header, sizeof(WAVEHDR));
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  HWAVEOUT device_ = nullptr;
  WAVEHDR headers_[2]{};
  char buffers_[2][kBlockBytes]{};
  int free_ = 0;
  int next_ = 0;
  bool stopping_ = false;
  unsigned long long blocks_ = 0;
};

// Created on first use and never deleted, so no destructor runs at exit and stop stays callable
// from the detach path.
Mixer& mixer() {
  static Mixer* instance = new Mixer;
  return *instance;
}

// --- Loading through monikers ----------------------------------------------------------

class Collector : public RefCounted<IBindStatusCallback> {
 public:
  HRESULT QueryInterface(const GUID& iid, void** object) override {
    return queryFor<IBindStatusCallback>(this, IID_IBindStatusCallback, iid, object);
  }
  HRESULT OnStartBinding() override {
    ++starts;
    return S_OK;
  }
  // Appends every piece to bytes and counts both the pieces and the ones marked last. The player
  // exposes these counts so the tests can see how the host delivered a movie.
  HRESULT OnDataAvailable(IStream* data, std::uint32_t, bool last) override {
    ++pieces;
    if (last) ++lastPieces;
    char chunk[4096];
    std::uint32_t got = 0;
    while (data->Read(chunk, sizeof chunk, &got) == S_OK && got != 0) bytes.append(chunk, got);
    return S_OK;
  }
  // stopped is what the player checks to learn that a bind has finished, whether during
  // BindToStorage or later.
  HRESULT OnStopBinding(HRESULT status) override {
    stopped = true;
    stopStatus = status;
    return S_OK;
  }
  std::string bytes;
  int starts = 0, pieces = 0, lastPieces = 0;
  bool stopped = false;
  HRESULT stopStatus = S_OK;
};

class FakeBindCtx : public RefCounted<IBindCtx> {
 public:
  HRESULT QueryInterface(const GUID& iid, void** object) override {
    return queryFor<IBindCtx>(this, IID_IBindCtx, iid, object);
  }
  // AddRef before Release keeps a callback that is registered twice alive.
  HRESULT RegisterBindStatusCallback(IBindStatusCallback* callback) override {
    if (callback != nullptr) callback->AddRef();
    if (callback_ != nullptr) callback_->Release();
    callback_ = callback;
    return S_OK;
  }
  HRESULT RevokeBindStatusCallback(IBindStatusCallback*) override { return S_OK; }
  IBindStatusCallback* BindStatusCallback() override { return callback_; }

 protected:
  // Drops the one reference it holds on the registered callback.
  ~FakeBindCtx() override {
    if (callback_ != nullptr) callback_->Release();
  }

 private:
  IBindStatusCallback* callback_ = nullptr;
};

// A bind in progress: the moniker, the collector being filled, and BindToStorage's status. An
// empty collector means no moniker was made.
struct Binding {
  ComPtr<IMoniker> moniker;
  ComPtr<Collector> collector;
  HRESULT status = E_FAIL;
};

// Binds url for a stream into a fresh collector. context, when given, is the moniker that relative
// names resolve against. The data may already be complete on return or may arrive later, which the
// player detects through collector->stopped.
Binding bind(IMoniker* context, const std::string& url) {
  Binding result;
  if (importCreateURLMoniker(context, url.c_str(), result.moniker.put()) != S_OK || !result.moniker) return result;
  result.collector = ComPtr<Collector>(new Collector);
  ComPtr<FakeBindCtx> bindContext(new FakeBindCtx);
  bindContext->RegisterBindStatusCallback(result.collector.get());
  void* unused = nullptr;
  result.status = result.moniker->BindToStorage(bindContext.get(), IID_IStream, &unused);
  return result;
}

// --- The player object ------------------------------------------------------------------

struct Script {
  // FSCommands keyed by 1-based timeline frame. One frame may carry several, and they are sent in
  // the order written.
  std::multimap<int, std::string> commands;
  // 1-based frames on whose entry the timeline halts.
  std::map<int, bool> stops;
};

// Plays text movies on the imported clock. Frames are entered lazily, whenever a call runs
// advance, not by the timer itself.
class FakePlayer : public RefCounted<IFlashPlayer> {
 public:
  HRESULT QueryInterface(const GUID& iid, void** object) override {
    return queryFor<IFlashPlayer>(this, IID_IFlashPlayer, iid, object);
  }

  HRESULT Activate(std::int32_t width, std::int32_t height) override {
    width_ = width;
    height_ = height;
    // A 10 ms timer with id 1 on the player. WndProc counts WM_TIMER messages.
    timer_ = importSetTimer(static_cast<IFlashPlayer*>(this), 1, 10, nullptr);
    return S_OK;
  }
  HRESULT SetSize(std::int32_t width, std::int32_t height) override {
    // Widths over 4000 are refused, and the old size is kept.
    if (width > 4000) return E_FAIL;
    width_ = width;
    height_ = height;
    return S_OK;
  }
  HRESULT Close() override {
    if (timer_ != 0) importKillTimer(static_cast<IFlashPlayer*>(this), timer_);
    timer_ = 0;
    return S_OK;
  }
  HRESULT Advise(IFlashEvents* sink) override {
    if (sink != nullptr) sink->AddRef();
    if (sink_ != nullptr) sink_->Release();
    sink_ = sink;
    return S_OK;
  }
  // Advances first, so the picture shows the frame due now. The 2 x 2 marker holds the frame's low
  // byte in the first byte and its high byte in the second; frame 300, for example, gives 0x2C and
  // 0x01. Other pixels take the background colour, or 0x336699 when none is set, with its low byte
  // first.
  HRESULT Draw(rwt::PlatformBitmap& target) override {
    advance();
    ++draws_;
    std::int32_t colour = background_ == -1 ? 0x336699 : background_;
    int bytes = target.bytesPerPixel();
    for (int y = 0; y < target.height; ++y) {
      std::uint8_t* row = target.row(y);
      for (int x = 0; x < target.width; ++x) {
        std::uint8_t* pixel = row + x * bytes;
        bool marker = x < 2 && y < 2;
        pixel[0] = marker ? static_cast<std::uint8_t>(frame_ & 0xFF) : static_cast<std::uint8_t>(colour & 0xFF);
        pixel[1] = marker ? static_cast<std::uint8_t>(frame_ >> 8) : static_cast<std::uint8_t>((colour >> 8) & 0xFF);
        pixel[2] = marker ? 0 : static_cast<std::uint8_t>((colour >> 16) & 0xFF);
        if (bytes == 4) pixel[3] = 0xFF;
      }
    }
    return S_OK;
  }
  // Every message advances the timeline. Heartbeats and timer ticks are also counted.
  std::intptr_t WndProc(UINT message, UINT_PTR wParam, std::intptr_t) override {
    if (message == WM_PLAYER_HEARTBEAT) {
      ++heartbeats_;
      lastHeartbeatParam_ = static_cast<int>(wParam);
    }
    if (message == WM_TIMER) ++ticks_;
    advance();
    return 0;
  }
  // Loading from a stream is not offered, so movies come only by URL.
  HRESULT LoadMovieFromStream(std::int32_t, IStream*) override { return E_NOTIMPL; }

  HRESULT get_ReadyState(std::int32_t* state) override {
    *state = loaded_ ? 4 : 0;
    return S_OK;
  }
  HRESULT get_TotalFrames(std::int32_t* frames) override {
    *frames = frames_;
    return S_OK;
  }
  HRESULT get_Playing(bool* playing) override {
    *playing = playing_;
    return S_OK;
  }
  // Routed through Play and Stop, so the clock rebase and the final advance happen.
  HRESULT put_Playing(bool playing) override { return playing ? Play() : Stop(); }
  HRESULT get_Quality(std::int32_t* quality) override {
    *quality = quality_;
    return S_OK;
  }
  HRESULT put_Quality(std::int32_t quality) override {
    quality_ = quality;
    return S_OK;
  }
  HRESULT get_ScaleMode(std::int32_t* mode) override {
    *mode = 0;
    return S_OK;
  }
  HRESULT put_ScaleMode(std::int32_t) override { return S_OK; }
  HRESULT get_AlignMode(std::int32_t* mode) override {
    *mode = 0;
    return S_OK;
  }
  HRESULT put_AlignMode(std::int32_t) override { return S_OK; }
  HRESULT get_BackgroundColor(std::int32_t* colour) override {
    *colour = background_;
    return S_OK;
  }
  HRESULT put_BackgroundColor(std::int32_t colour) override {
    background_ = colour;
    return S_OK;
  }
  HRESULT get_Loop(bool* loop) override {
    *loop = loop_;
    return S_OK;
  }
  HRESULT put_Loop(bool loop) override {
    loop_ = loop;
    return S_OK;
  }
  HRESULT get_Movie(std::string* url) override {
    *url = movie_;
    return S_OK;
  }
  // Any new URL unloads the current movie, and a single space or empty string just leaves it
  // unloaded. Otherwise the movie loads at once if the bind finishes now, or on a later advance if
  // it finishes later.
  HRESULT put_Movie(const std::string& url) override {
    movie_ = url;
    loaded_ = false;
    playing_ = false;
    if (url == " " || url.empty()) return S_OK;
    Binding binding = bind(nullptr, url);
    ++moviesRequested_;
    if (binding.collector) {
      pending_ = binding;
      finishLoadIfComplete();
    }
    return S_OK;
  }
  HRESULT get_FrameNum(std::int32_t* frame) override {
    // Reading the frame number first advances the timeline to the present.
    advance();
    *frame = frame_;
    return S_OK;
  }
  HRESULT put_FrameNum(std::int32_t frame) override { return GotoFrame(frame); }
  HRESULT get_StringProperty(const std::string& name, std::string* value) override {
    auto found = strings_.find(name);
    *value = found == strings_.end() ? std::string() : found->second;
    return S_OK;
  }
  HRESULT put_StringProperty(const std::string& name, const std::string& value) override {
    strings_[name] = value;
    return S_OK;
  }
  HRESULT get_BoolProperty(const std::string& name, bool* value) override {
    *value = bools_[name];
    return S_OK;
  }
  HRESULT put_BoolProperty(const std::string& name, bool value) override {
    bools_[name] = value;
    return S_OK;
  }

  HRESULT SetZoomRect(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override { return S_OK; }
  HRESULT Zoom(std::int32_t) override { return S_OK; }
  HRESULT Pan(std::int32_t, std::int32_t, std::int32_t) override { return S_OK; }
  // A call before loading does nothing. Restarting rebases the clock on the current frame, so time
  // spent stopped does not count toward the next frames.
  HRESULT Play() override {
    if (!loaded_) return S_OK;
    if (!playing_) {
      playing_ = true;
      base_ = importTimeGetTime();
      baseFrame_ = frame_;
    }
    return S_OK;
  }
  // Advances first, so frames that fell due before the stop are entered.
  HRESULT Stop() override {
    advance();
    playing_ = false;
    return S_OK;
  }
  HRESULT Back() override { return GotoFrame(frame_ > 0 ? frame_ - 1 : 0); }
  // Enters the next frame, with its FSCommands and stops, but never wraps past the last frame.
  HRESULT Forward() override {
    ++forwards_;
    if (frame_ + 1 < frames_) enter(frame_ + 1);
    return S_OK;
  }
  HRESULT Rewind() override { return GotoFrame(0); }
  HRESULT StopPlay() override { return Stop(); }
  // Sets the frame directly. No FSCommands are sent, and the clock base stays as it was.
  HRESULT GotoFrame(std::int32_t frame) override {
    if (frame < 0 || frame >= frames_) return E_FAIL;
    frame_ = frame;
    return S_OK;
  }
  HRESULT CurrentFrame(std::int32_t* frame) override { return get_FrameNum(frame); }
  HRESULT IsPlaying(bool* playing) override {
    advance();
    *playing = playing_;
    return S_OK;
  }
  HRESULT PercentLoaded(std::int32_t* percent) override {
    *percent = loaded_ ? 100 : 0;
    return S_OK;
  }
  HRESULT FrameLoaded(std::int32_t, bool* loaded) override {
    *loaded = loaded_;
    return S_OK;
  }
  HRESULT FlashVersion(std::int32_t* version) override;
  // A single space empties the layer. Any other URL is bound, and its bytes land in layerMovies_
  // on a later advance once the bind has stopped.
  HRESULT LoadMovie(std::int32_t layer, const std::string& url) override {
    layerUrls_[layer] = url;
    if (url == " ") {
      layerMovies_.erase(layer);
      return S_OK;
    }
    Binding binding = bind(nullptr, url);
    if (binding.collector) layerBindings_[layer] = binding;
    return S_OK;
  }
  HRESULT TGotoFrame(const std::string&, std::int32_t) override { return S_OK; }
  HRESULT TGotoLabel(const std::string&, const std::string&) override { return S_OK; }
  HRESULT TCurrentFrame(const std::string&, std::int32_t* frame) override {
    *frame = frame_;
    return S_OK;
  }
  HRESULT TCurrentLabel(const std::string&, std::string* label) override {
    *label = "";
    return S_OK;
  }
  HRESULT TPlay(const std::string&) override { return S_OK; }
  HRESULT TStopPlay(const std::string&) override { return S_OK; }
  HRESULT SetVariable(const std::string& name, const std::string& value) override {
    strings_["var:" + name] = value;
    return S_OK;
  }
  // Introspection for the tests.
  HRESULT GetVariable(const std::string& name, std::string* value) override {
    advance();
    if (name == "movieBytes") *value = movieBytes_;
    else if (name == "movieStarts") *value = std::to_string(movieStarts_);
    else if (name == "moviePieces") *value = std::to_string(moviePieces_);
    else if (name == "movieLastPieces") *value = std::to_string(movieLastPieces_);
    else if (name == "moviesRequested") *value = std::to_string(moviesRequested_);
    else if (name == "heartbeats") *value = std::to_string(heartbeats_);
    else if (name == "lastHeartbeatParam") *value = std::to_string(lastHeartbeatParam_);
    else if (name == "ticks") *value = std::to_string(ticks_);
    else if (name == "forwards") *value = std::to_string(forwards_);
    else if (name == "draws") *value = std::to_string(draws_);
    else if (name == "size") *value = std::to_string(width_) + "x" + std::to_string(height_);
    else if (name.rfind("layerUrl", 0) == 0) *value = layerUrls_[std::stoi(name.substr(8))];
    else if (name.rfind("layerBytes", 0) == 0) *value = layerMovies_[std::stoi(name.substr(10))];
    else if (name.rfind("resource:", 0) == 0) *value = resources_[name.substr(9)];
    else if (name.rfind("opened:", 0) == 0) *value = opened_[name.substr(7)];
    else *value = strings_["var:" + name];
    return S_OK;
  }
  HRESULT TSetProperty(const std::string&, std::int32_t, const std::string&) override { return S_OK; }
  HRESULT TGetProperty(const std::string&, std::int32_t, std::string* value) override {
    *value = "";
    return S_OK;
  }
  HRESULT TCallFrame(const std::string&, std::int32_t) override { return S_OK; }
  HRESULT TCallLabel(const std::string&, const std::string&) override { return S_OK; }
  HRESULT TSetPropertyNum(const std::string&, std::int32_t, double) override { return S_OK; }
  HRESULT TGetPropertyNum(const std::string&, std::int32_t, double* value) override {
    *value = 0;
    return S_OK;
  }
  HRESULT TGetPropertyAsNumber(const std::string&, std::int32_t, double* value) override {
    *value = 0;
    return S_OK;
  }
  HRESULT CallFunction(const std::string& request, std::string* response) override {
    *response = "called:" + request;
    return S_OK;
  }
  HRESULT SetReturnValue(const std::string&) override { return S_OK; }

 protected:
  // Close kills the timer before the sink is released.
  ~FakePlayer() override {
    Close();
    if (sink_ != nullptr) sink_->Release();
  }

 private:
  // Completes a main-movie load once its bind has stopped. It keeps the bind's counts, parses the
  // text, starts playing from frame 0 at the current time and reports ready state 4. Entering
  // frame 0 is left to the next advance, so its FSCommands reach the sink after the ready-state
  // change.
  void finishLoadIfComplete() {
    if (!pending_.collector || !pending_.collector->stopped) return;
    Binding binding = pending_;
    pending_ = Binding{};
    movieBytes_ = binding.collector->bytes;
    movieStarts_ = binding.collector->starts;
    moviePieces_ = binding.collector->pieces;
    movieLastPieces_ = binding.collector->lastPieces;
    parse(binding);
    loaded_ = true;
    frame_ = 0;
    playing_ = true;
    base_ = importTimeGetTime();
    baseFrame_ = 0;
    if (sink_ != nullptr) sink_->OnReadyStateChange(4);
    enterFirst_ = true;
  }

  // An SWF becomes a one-frame 30 fps movie with sound. Text is read line by line: unknown words
  // are ignored, and missing settings stay at 30 fps and 1 frame.
  void parse(const Binding& binding) {
    script_ = Script{};
    const std::string& text = binding.collector->bytes;
    bool swf = text.size() >= 3 && (text.compare(0, 3, "FWS") == 0 || text.compare(0, 3, "CWS") == 0);
    fps_ = 30;
    frames_ = 1;
    sound_ = swf;
    if (swf) return;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string word;
      words >> word;
      if (word == "FAKE") {
        std::string setting;
        while (words >> setting) {
          std::size_t equals = setting.find('=');
          if (equals == std::string::npos) continue;
          int value = std::stoi(setting.substr(equals + 1));
          std::string key = setting.substr(0, equals);
          if (key == "fps") fps_ = value;
          if (key == "frames") frames_ = value;
          if (key == "sound") sound_ = value != 0;
        }
      } else if (word == "fs") {
        int frame = 0;
        std::string command;
        words >> frame >> command;
        script_.commands.emplace(frame, command);
      } else if (word == "stop") {
        int frame = 0;
        words >> frame;
        script_.stops[frame] = true;
      } else if (word == "load") {
        std::string path;
        words >> path;
        // Resources are bound at load time, relative to the movie's moniker and folder. A failed
        // moniker is recorded as "<no moniker>".
        Binding resource = bind(binding.moniker.get(), folderOf(movie_) + path);
        resources_[path] = resource.collector ? resource.collector->bytes : std::string("<no moniker>");
        resourceStatus_[path] = resource.status;
      } else if (word == "open") {
        std::string path;
        words >> path;
        openFile(folderOf(movie_) + path, path);
      }
    }
  }

  // Keeps the last separator, so "C:\a\b.swf" gives "C:\a\". A name with no separator gives an
  // empty folder.
  static std::string folderOf(const std::string& url) {
    std::size_t cut = url.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : url.substr(0, cut + 1);
  }

  // The file's bytes go into opened_ under the name written in the script. A failed open records
  // "<failed>".
  void openFile(const std::string& name, const std::string& key) {
    HANDLE file = importCreateFileA(name.c_str(), GENERIC_READ, 1, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      opened_[key] = "<failed>";
      return;
    }
    // Reads at most the reported size and keeps only what ReadFile delivered.
    DWORD size = importGetFileSize(file, nullptr);
    std::string bytes(size, '\0');
    DWORD got = 0;
    importReadFile(file, bytes.data(), size, &got, nullptr);
    bytes.resize(got);
    importCloseHandle(file);
    opened_[key] = bytes;
  }

  // Enters a zero-based frame, while script entries are 1-based, hence frame + 1. A movie in layer
  // 88 makes every entered frame send qvx_msg_enterframe. A stop entry halts playing after the
  // frame's commands have been sent.
  void enter(int frame) {
    frame_ = frame;
    for (auto [it, end] = script_.commands.equal_range(frame + 1); it != end; ++it) {
      if (sink_ != nullptr) sink_->FSCommand(it->second, "");
    }
    if (layerMovies_.count(88) != 0 && sink_ != nullptr) sink_->FSCommand("qvx_msg_enterframe", "");
    if (script_.stops.count(frame + 1) != 0) playing_ = false;
  }

  // Runs every frame due at the imported clock.
  void advance() {
    // Layer binds that have finished hand their bytes to layerMovies_ and are then cleared.
    for (auto& [layer, binding] : layerBindings_) {
      if (binding.collector && binding.collector->stopped) {
        layerMovies_[layer] = binding.collector->bytes;
        binding = Binding{};
      }
    }
    finishLoadIfComplete();
    if (!loaded_) return;
    // The first advance after a load starts the mixer for movies with sound, then enters frame 0.
    if (enterFirst_) {
      enterFirst_ = false;
      if (sound_) mixer().start();
      enter(0);
    }
    if (!playing_) return;
    DWORD now = importTimeGetTime();
    for (;;) {
      // Frame n is due at base_ + (n - baseFrame_) * 1000 / fps ms. Example: 24 fps, base_ 1000 on
      // frame 0, now 1100. Frame 1 (due 1041.7) and frame 2 (due 1083.3) are entered; frame 3 (due
      // 1125) is not.
      double due = base_ + (frame_ - baseFrame_ + 1) * 1000.0 / fps_;
      if (static_cast<double>(now) < due) break;
      if (frame_ + 1 >= frames_) {
        // The last frame: a one-frame or non-looping movie stays on it.
        base_ = due;
        baseFrame_ = frame_;
        // A looping movie instead restarts at frame 0 from that base, so frame 1 falls due one
        // period later.
        if (!loop_ || frames_ == 1) continue;
        baseFrame_ = 0;
        enter(0);
        continue;
      }
      enter(frame_ + 1);
      // A stop entry on the frame just entered ends the catch-up.
      if (!playing_) break;
    }
  }

  IFlashEvents* sink_ = nullptr;
  std::int32_t width_ = 0, height_ = 0;
  UINT_PTR timer_ = 0;
  std::string movie_;
  Binding pending_;
  std::map<int, Binding> layerBindings_;
  std::map<int, std::string> layerMovies_;
  std::map<int, std::string> layerUrls_;
  std::map<std::string, std::string> resources_;
  std::map<std::string, HRESULT> resourceStatus_;
  std::map<std::string, std::string> opened_;
  std::map<std::string, std::string> strings_;
  std::map<std::string, bool> bools_;
  std::string movieBytes_;
  int movieStarts_ = 0, moviePieces_ = 0, movieLastPieces_ = 0, moviesRequested_ = 0;
  Script script_;
  // loop_ starts true, so text movies wrap unless the host clears it.
  bool loaded_ = false, playing_ = false, loop_ = true, sound_ = false, enterFirst_ = false;
  int fps_ = 30, frames_ = 1, frame_ = 0, baseFrame_ = 0;
  // Clock time in ms at which baseFrame_ began. It is a double so due times keep their fractions.
  double base_ = 0;
  std::int32_t background_ = -1, quality_ = 1;
  int heartbeats_ = 0, lastHeartbeatParam_ = 0, ticks_ = 0, forwards_ = 0, draws_ = 0;
};

class Factory : public RefCounted<IClassFactory> {
 public:
  HRESULT QueryInterface(const GUID& iid, void** object) override {
    return queryFor<IClassFactory>(this, IID_IClassFactory, iid, object);
  }
  // Aggregation is refused. The new player is released here whatever QueryInterface returned, so a
  // failed query leaves no pointer to it outside.
  HRESULT CreateInstance(IUnknown* outer, const GUID& iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return E_INVALIDARG;
    auto* player = new FakePlayer;
    HRESULT status = player->QueryInterface(iid, object);
    player->Release();
    return status;
  }
  HRESULT LockServer(bool) override { return S_OK; }
};

}  // namespace

extern "C" {

// Read by the tests: how often the entry point ran, and the version to report.
__attribute__((visibility("default"))) int FakeAttachCount = 0;
__attribute__((visibility("default"))) int FakeDetachCount = 0;
__attribute__((visibility("default"))) std::int32_t FakeFlashVersion = 0x000A0002;

// The names the loader resolves, each with the slot it fills. The null entry ends the table, and
// FakeImportAddress walks the same table.
__attribute__((visibility("default"))) ImportEntry ImportTable[] = {
    {"timeGetTime", reinterpret_cast<void**>(&importTimeGetTime)},
    {"GetTickCount", reinterpret_cast<void**>(&importGetTickCount)},
    {"SetTimer", reinterpret_cast<void**>(&importSetTimer)},
    {"KillTimer", reinterpret_cast<void**>(&importKillTimer)},
    {"waveOutOpen", reinterpret_cast<void**>(&importWaveOutOpen)},
    {"waveOutPrepareHeader", reinterpret_cast<void**>(&importPrepare)},
    {"waveOutUnprepareHeader", reinterpret_cast<void**>(&importUnprepare)},
    {"waveOutWrite", reinterpret_cast<void**>(&importWrite)},
    {"waveOutReset", reinterpret_cast<void**>(&importReset)},
    {"waveOutClose", reinterpret_cast<void**>(&importClose)},
    {"CreateURLMoniker", reinterpret_cast<void**>(&importCreateURLMoniker)},
    {"CreateFileA", reinterpret_cast<void**>(&importCreateFileA)},
    {"ReadFile", reinterpret_cast<void**>(&importReadFile)},
    {"GetFileSize", reinterpret_cast<void**>(&importGetFileSize)},
    {"CloseHandle", reinterpret_cast<void**>(&importCloseHandle)},
    {"NoSuchPlatformFunction", &importMissing},
    {"TestProbe", reinterpret_cast<void**>(&importTestProbe)},
    {nullptr, nullptr},
};

// The address bound to an import slot, by name.
__attribute__((visibility("default"))) void* FakeImportAddress(const char* name) {
  // Returns what the loader wrote into the named slot, or null for a name not in the table.
  for (ImportEntry* entry = ImportTable; entry->name != nullptr; ++entry) {
    if (std::strcmp(entry->name, name) == 0) return *entry->slot;
  }
  return nullptr;
}

// Counts attach and detach and reports each through TestProbe when that slot is bound. Detach also
// stops the mixer's thread and closes its device. Always returns 1.
__attribute__((visibility("default"))) int DllMain(void*, unsigned reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    ++FakeAttachCount;
    if (importTestProbe != nullptr) importTestProbe("attach");
  }
  if (reason == DLL_PROCESS_DETACH) {
    ++FakeDetachCount;
    if (importTestProbe != nullptr) importTestProbe("detach");
    mixer().stop();
  }
  return 1;
}

// Serves only the player class. Any other class id gives CLASS_E_CLASSNOTAVAILABLE with the object
// set to null.
__attribute__((visibility("default"))) HRESULT DllGetClassObject(const GUID& clsid, const GUID& iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!(clsid == CLSID_FlashPlayer)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new Factory;
  HRESULT status = factory->QueryInterface(iid, object);
  factory->Release();
  return status;
}

}  // extern "C"

namespace {
// Reports the exported FakeFlashVersion, which the tests may change before asking.
HRESULT FakePlayer::FlashVersion(std::int32_t* version) {
  *version = FakeFlashVersion;
  return S_OK;
}
}  // namespace
