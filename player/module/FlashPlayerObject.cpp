/*
 * Implements the player object a host drives. It keeps one Stage per numbered level, loads movie
 * bytes into them, advances their frames against the imported clock and composites them into the
 * host's bitmap. Draw, the heartbeat message and the frame timer all advance frames through
 * runDueFrames, which gives every loaded stage the same clock reading. Draw caches the composited
 * picture and redraws only when the size, background, scale mode, quality or a change signature
 * differ; the signature is built from generation_ and each stage's change count. Most entry points
 * take the process-wide player lock, and loads may complete after the call returns, so their
 * completion takes the lock again.
 */
#include "module/FlashPlayerObject.h"

#include <algorithm>
#include <cstring>

#include "core/SystemImports.h"
#include "module/MovieLoader.h"
#include "module/SoundBridge.h"
#include "rwtplayer/PlayerModule.h"

namespace rwtplayer {

using namespace rwt::com;

namespace {
inline constexpr std::int32_t kFlashVersion = 0x000A0000;  // 10.0
// The only timer id the player asks for; WndProc runs frames for WM_TIMER only with this id.
inline constexpr UINT_PTR kFrameTimerId = 1;

// Returns null when built without the script engine, so each Stage then gets no script host.
std::unique_ptr<ScriptHost> makeScriptHost(Stage& stage) {
#ifdef RWTPLAYER_HAVE_AVM1
  return createAvm1ScriptHost(stage);
#else
  (void)stage;
  return nullptr;
#endif
}
}  // namespace

FlashPlayerObject::FlashPlayerObject() = default;

FlashPlayerObject::~FlashPlayerObject() {
  // Stages are dropped under the lock, so the sound mixer, which reads stage state under the same
  // lock, does not see them mid-destruction.
  std::lock_guard lock(playerMutex());
  if (timerId_) imports::KillTimer(this, timerId_);
  levels_.clear();
}

HRESULT FlashPlayerObject::QueryInterface(const GUID& iid, void** object) {
  if (!object) return E_POINTER;
  // Only IUnknown and IFlashPlayer are answered, both with the same IFlashPlayer pointer and one
  // added reference.
  if (iid == IID_IUnknown || iid == IID_IFlashPlayer) {
    AddRef();
    *object = static_cast<IFlashPlayer*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// --- Hosting ---------------------------------------------------------------------

HRESULT FlashPlayerObject::Activate(std::int32_t width, std::int32_t height) {
  std::lock_guard lock(playerMutex());
  active_ = true;
  // SetSize re-enters the recursive lock. restartTimer needs active_ already true, otherwise it
  // leaves no timer.
  SetSize(width, height);
  restartTimer();
  return S_OK;
}

HRESULT FlashPlayerObject::SetSize(std::int32_t width, std::int32_t height) {
  std::lock_guard lock(playerMutex());
  // A negative size becomes 0, and Draw then fails unless the target bitmap brings its own size.
  width_ = std::clamp(width, 0, 16384);
  height_ = std::clamp(height, 0, 16384);
  return S_OK;
}

HRESULT FlashPlayerObject::Close() {
  std::lock_guard lock(playerMutex());
  if (timerId_) imports::KillTimer(this, timerId_);
  timerId_ = 0;
  levels_.clear();
  // Bumping generation_ moves the change signature, so the next Draw repaints even though the
  // emptied levels could otherwise match the cached picture.
  ++generation_;
  active_ = false;
  return S_OK;
}

HRESULT FlashPlayerObject::Advise(IFlashEvents* sink) {
  std::lock_guard lock(playerMutex());
  if (sink) sink->AddRef();
  // A null sink disconnects: events_ becomes empty, and every event raise checks it first.
  events_ = ComPtr<IFlashEvents>(sink);
  return S_OK;
}

void FlashPlayerObject::restartTimer() {
  if (timerId_) imports::KillTimer(this, timerId_);
  timerId_ = 0;
  Stage* main = level(0);
  // No timer while inactive or with no movie on level 0; Activate and installMovie call this again
  // once both hold.
  if (!active_ || !main || !main->loaded()) return;
  // The frame period in whole milliseconds, at least 1: at 24 fps, 1000/24 = 41.67 truncates to
  // 41. The timer only wakes the player, and advanceToClock decides from the clock how many frames
  // run, so the truncation does not drift playback.
  UINT interval = static_cast<UINT>(std::max(1.0, 1000.0 / main->frameRate()));
  timerId_ = imports::SetTimer(this, kFrameTimerId, interval);
}

void FlashPlayerObject::runDueFrames() {
  SoundFrameLock soundLock;
  // A single clock reading for all levels keeps them in step.
  DWORD now = imports::timeGetTime();
  for (auto& [layer, lvl] : levels_)
    if (lvl.stage && lvl.stage->loaded()) lvl.stage->advanceToClock(now);
}

std::uint64_t FlashPlayerObject::changeSignature() const {
  // Example: generation 2 with stage counts 5 and 7 gives 2*1000003+12 = 2000018. Loads, blanking
  // and Close bump generation_, and drawn changes bump a count, so the sum moves when the picture
  // may differ.
  std::uint64_t signature = generation_ * 1000003u;
  for (const auto& [layer, lvl] : levels_)
    if (lvl.stage) signature += lvl.stage->changeCount();
  return signature;
}

HRESULT FlashPlayerObject::Draw(rwt::PlatformBitmap& target) {
  std::lock_guard lock(playerMutex());
  // A target with its own size wins; only a sizeless target takes the activated size and gets
  // resized below, keeping its bit depth.
  int width = target.width > 0 ? target.width : width_;
  int height = target.height > 0 ? target.height : height_;
  // Scripts of the frames about to run may ask for the window size (Stage under noScale).
  for (const auto& [layer, lvl] : levels_)
    if (lvl.stage && width > 0 && height > 0) lvl.stage->setViewport(width, height);
  // Frames run before the size check, so a zero-sized draw still advances playback.
  runDueFrames();
  if (width <= 0 || height <= 0) return E_FAIL;
  if (target.width != width || target.height != height) target.resize(width, height, target.bitsPerPixel);

  std::uint64_t signature = changeSignature();
  // The scripts' scale mode and alignment are not compared here. setScriptScaleMode and
  // setScriptAlign invalidate their stage, which moves the signature instead.
  bool reuse = !picture_.empty() && pictureWidth_ == width && pictureHeight_ == height &&
               pictureChange_ == signature && pictureBackground_ == backgroundColor_ && pictureScaleMode_ == scaleMode_ &&
               pictureQuality_ == quality_;
  if (reuse) {
    ++reused_;
  } else {
    ++rendered_;
    // The picture is always 4 bytes per pixel, whatever the target depth; the copy at the end
    // converts it.
    pictureStride_ = width * 4;
    picture_.assign(static_cast<std::size_t>(pictureStride_) * height, 0);
    // first stays true until a loaded level renders. The first loaded level visited paints the
    // background, and the rest draw over it.
    bool first = true;
    for (const auto& [layer, lvl] : levels_) {
      if (!lvl.stage || !lvl.stage->loaded()) continue;
      RenderOptions options;
      options.width = width;
      options.height = height;
      // A scale mode the movie's scripts chose wins over the host's.
      int mode = lvl.stage->scriptScaleMode() >= 0 ? lvl.stage->scriptScaleMode() : scaleMode_;
      // The clamp keeps a script's out-of-range mode within the four ScaleMode values.
      options.scaleMode = static_cast<ScaleMode>(std::clamp(mode, 0, 3));
      options.align = lvl.stage->scriptAlign();
      // Example: 0x336699 gives r 0x33, g 0x66, b 0x99, because each shift is truncated to 8 bits.
      // A colour of -1 leaves options.background at its default.
      if (backgroundColor_ >= 0)
        options.background = Rgba{static_cast<std::uint8_t>(backgroundColor_ >> 16), static_cast<std::uint8_t>(backgroundColor_ >> 8),
                                  static_cast<std::uint8_t>(backgroundColor_), 255};
      if (!first) options.paintBackground = false;
      options.antialias = quality_ != 0 && quality_ != 2;  // low and auto-low draw without anti-aliasing
      renderer_.render(*lvl.stage, picture_.data(), pictureStride_, options);
      first = false;
    }
    if (first) {
      // Nothing loaded: the background colour (white unless set).
      std::uint32_t colour = backgroundColor_ >= 0 ? static_cast<std::uint32_t>(backgroundColor_) : 0xFFFFFFu;
      // The bytes follow the picture's blue, green, red, alpha order: 0xFF8000 becomes 00 80 FF
      // FF. The i + 3 < size test keeps the last write in bounds.
      for (std::size_t i = 0; i + 3 < picture_.size(); i += 4) {
        picture_[i] = colour & 0xFF;
        picture_[i + 1] = (colour >> 8) & 0xFF;
        picture_[i + 2] = (colour >> 16) & 0xFF;
        picture_[i + 3] = 0xFF;
      }
    }
    // The settings the reuse test compares are recorded only after a full render.
    pictureWidth_ = width;
    pictureHeight_ = height;
    pictureChange_ = signature;
    pictureBackground_ = backgroundColor_;
    pictureScaleMode_ = scaleMode_;
    pictureQuality_ = quality_;
  }
  // The picture is opaque: blue, green, red (and alpha 255) per pixel.
  int bytes = target.bytesPerPixel();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = picture_.data() + static_cast<std::size_t>(y) * pictureStride_;
    std::uint8_t* out = target.row(y);
    // 32-bit targets take whole rows with alpha forced to 255. Any other depth is written as 3
    // bytes per pixel, dropping alpha.
    if (bytes == 4) {
      std::memcpy(out, in, static_cast<std::size_t>(width) * 4);
      for (int x = 0; x < width; ++x) out[4 * x + 3] = 0xFF;
    } else {
      for (int x = 0; x < width; ++x) {
        out[3 * x] = in[4 * x];
        out[3 * x + 1] = in[4 * x + 1];
        out[3 * x + 2] = in[4 * x + 2];
      }
    }
  }
  return S_OK;
}

std::intptr_t FlashPlayerObject::WndProc(UINT message, UINT_PTR wParam, std::intptr_t lParam) {
  (void)lParam;
  std::lock_guard lock(playerMutex());
  // Any other message is ignored and also returns 0.
  if ((message == WM_PLAYER_HEARTBEAT && wParam == 1) || (message == WM_TIMER && wParam == kFrameTimerId)) {
    runDueFrames();
    return 0;
  }
  return 0;
}

// --- Loading ---------------------------------------------------------------------

Stage* FlashPlayerObject::level(std::int32_t layer) const {
  // Returns null for a level never created, and never creates one, unlike levelOrCreate.
  auto found = levels_.find(layer);
  return found == levels_.end() ? nullptr : found->second.stage.get();
}

Stage& FlashPlayerObject::levelOrCreate(std::int32_t layer) {
  // operator[] inserts an empty Level for a new number; the stage and its sinks are built once per
  // level.
  Level& lvl = levels_[layer];
  if (!lvl.stage) {
    lvl.stage = std::make_unique<Stage>();
    Stage* stage = lvl.stage.get();
    stage->traceSink = [this](const std::string& line) {
      if (events_) events_->Trace(line);
    };
    stage->fsCommandSink = [this](const std::string& command, const std::string& args) {
      if (events_) events_->FSCommand(command, args);
    };
    stage->fetchSink = [this](const std::string& url, Stage::FetchDone done) {
      // Relative names are found next to the first movie.
      std::string location = url;
      // base is level 0's URL, or empty without level 0. The count check keeps levels_[0] from
      // inserting here.
      const std::string& base = levels_.count(0) ? levels_[0].url : std::string();
      bool absolute = url.find("://") != std::string::npos || url.starts_with("/") || url.starts_with("file:");
      std::size_t slash = splitMovieUrl(base).location.find_last_of("/\\");
      // Example: base dir/movie.swf and url data.txt give dir/data.txt. A url containing ://, or
      // starting with / or file:, is kept as is, and so is any url when the base location has no
      // slash.
      if (!absolute && slash != std::string::npos) location = base.substr(0, slash + 1) + url;
      loadMovieData(location, [done](HRESULT status, std::vector<std::uint8_t> data) {
        // Empty data counts as failure even when the status reports success.
        bool ok = succeeded(status) && !data.empty();
        done(ok, std::move(data));
      });
    };
    // Every level gets the same sound sink, the one soundSink() returns.
    stage->setSoundSink(soundSink());
    stage->setScriptHost(makeScriptHost(*stage));
  }
  return *lvl.stage;
}

void FlashPlayerObject::setReadyState(std::int32_t state) {
  // The state is stored before the event, so a sink calling get_ReadyState inside
  // OnReadyStateChange sees the new value.
  readyState_ = state;
  if (events_) events_->OnReadyStateChange(state);
}

void FlashPlayerObject::installMovie(std::int32_t layer, const std::string& url, std::vector<std::uint8_t> data) {
  std::shared_ptr<MovieDefinition> movie;
  try {
    // A parse error and a null result take the same path: the level is left as it was, and level 0
    // reports ready state 0.
    movie = parseMovie(data);
  } catch (const SwfError&) {
    movie.reset();
  }
  if (!movie) {
    if (layer == 0) setReadyState(0);
    return;
  }
  // Only a parsed movie creates the level.
  Stage& stage = levelOrCreate(layer);
  stage.setLoop(loop_);
  // The assignment replaces earlier root variables, including any set through SetVariable before
  // the load. The query is applied after FlashVars, so FlashVars setting a to 1 and a query
  // setting a to 3 leave a = 3.
  stage.rootVariables() = parseVariables(strings_["FlashVars"]);
  for (auto& [name, value] : parseVariables(splitMovieUrl(url).query)) stage.rootVariables()[name] = value;
  stage.load(movie);
  levels_[layer].url = url;
  // Moves the signature even if the new stage's change count equals the old one's.
  ++generation_;
  // Only level 0 reports progress and ready state 4, and restarts the frame timer at the new
  // movie's rate.
  if (layer == 0) {
    if (events_) events_->OnProgress(100);
    setReadyState(4);
    restartTimer();
  }
}

void FlashPlayerObject::loadInto(std::int32_t layer, const std::string& url) {
  // A blank URL empties the level.
  if (url.find_first_not_of(' ') == std::string::npos) {
    if (layer == 0) {
      // Blanking level 0 clears every level, and sets readyState_ to 0 without raising an event.
      levels_.clear();
      readyState_ = 0;
    } else {
      levels_.erase(layer);
    }
    ++generation_;
    return;
  }
  if (layer == 0) setReadyState(1);
  MovieUrl parts = splitMovieUrl(url);
  // Release follows the scope of the inner lock guard, so a final release does not destroy the
  // object while that guard is still alive.
  AddRef();  // the load may complete later
  // Only the location part is fetched. The full url, query included, goes to installMovie for its
  // variables.
  loadMovieData(parts.location, [this, layer, url](HRESULT status, std::vector<std::uint8_t> data) {
    {
      // The mutex is recursive, so the completion may also run while the caller still holds the
      // lock.
      std::lock_guard lock(playerMutex());
      if (succeeded(status) && !data.empty())
        installMovie(layer, url, std::move(data));
      else if (layer == 0)
        setReadyState(0);
    }
    Release();
  });
}

HRESULT FlashPlayerObject::LoadMovieFromStream(std::int32_t layer, IStream* data) {
  if (!data) return E_POINTER;
  // The stream is read before the lock is taken, so a slow stream does not block frame runs or the
  // sound mixer.
  std::vector<std::uint8_t> bytes = readWholeStream(data);
  std::lock_guard lock(playerMutex());
  if (layer == 0) setReadyState(1);
  // Level 0 uses the URL last set through put_Movie or LoadMovie for its query variables; other
  // levels get none.
  installMovie(layer, layer == 0 ? movieUrl_ : std::string(), std::move(bytes));
  return S_OK;
}

HRESULT FlashPlayerObject::LoadMovie(std::int32_t layer, const std::string& url) {
  std::lock_guard lock(playerMutex());
  // Negative levels are refused. For level 0, the URL is also recorded for get_Movie to read back.
  if (layer < 0) return E_INVALIDARG;
  if (layer == 0) movieUrl_ = url;
  loadInto(layer, url);
  return S_OK;
}

// --- Properties ------------------------------------------------------------------

HRESULT FlashPlayerObject::get_ReadyState(std::int32_t* state) {
  if (!state) return E_POINTER;
  std::lock_guard lock(playerMutex());
  *state = readyState_;
  return S_OK;
}

HRESULT FlashPlayerObject::get_TotalFrames(std::int32_t* frames) {
  if (!frames) return E_POINTER;
  std::lock_guard lock(playerMutex());
  Stage* main = level(0);
  *frames = main && main->root() ? main->root()->totalFrames() : 0;
  return S_OK;
}

HRESULT FlashPlayerObject::get_Playing(bool* playing) { return IsPlaying(playing); }

HRESULT FlashPlayerObject::put_Playing(bool playing) { return playing ? Play() : Stop(); }

HRESULT FlashPlayerObject::get_Quality(std::int32_t* quality) {
  if (!quality) return E_POINTER;
  *quality = quality_;
  return S_OK;
}

HRESULT FlashPlayerObject::put_Quality(std::int32_t quality) {
  // Any value is stored. Draw treats 0 and 2 as no anti-aliasing and every other value as
  // anti-aliased.
  quality_ = quality;
  return S_OK;
}

HRESULT FlashPlayerObject::get_ScaleMode(std::int32_t* mode) {
  if (!mode) return E_POINTER;
  *mode = scaleMode_;
  return S_OK;
}

HRESULT FlashPlayerObject::put_ScaleMode(std::int32_t mode) {
  std::lock_guard lock(playerMutex());
  // Out-of-range modes are refused here. The Scale string property instead ignores names it does
  // not know.
  if (mode < 0 || mode > 3) return E_INVALIDARG;
  scaleMode_ = mode;
  return S_OK;
}

HRESULT FlashPlayerObject::get_AlignMode(std::int32_t* mode) {
  if (!mode) return E_POINTER;
  *mode = alignMode_;
  return S_OK;
}

HRESULT FlashPlayerObject::put_AlignMode(std::int32_t mode) {
  // Only stored and read back. Draw takes alignment from each stage's script setting.
  alignMode_ = mode;
  return S_OK;
}

HRESULT FlashPlayerObject::get_BackgroundColor(std::int32_t* colour) {
  if (!colour) return E_POINTER;
  std::lock_guard lock(playerMutex());
  // With no colour set, level 0's movie background is reported, or white without a movie, packed
  // as 0xRRGGBB.
  if (backgroundColor_ >= 0) {
    *colour = backgroundColor_;
  } else {
    Stage* main = level(0);
    Rgba bg = main && main->movie() ? main->movie()->background : Rgba{255, 255, 255, 255};
    *colour = (bg.r << 16) | (bg.g << 8) | bg.b;
  }
  return S_OK;
}

HRESULT FlashPlayerObject::put_BackgroundColor(std::int32_t colour) {
  std::lock_guard lock(playerMutex());
  // Negative means the movie's own colour. Other values keep their low 24 bits, so 0x7F123456
  // becomes 0x123456.
  backgroundColor_ = colour < 0 ? -1 : (colour & 0xFFFFFF);
  return S_OK;
}

HRESULT FlashPlayerObject::get_Loop(bool* loop) {
  if (!loop) return E_POINTER;
  *loop = loop_;
  return S_OK;
}

HRESULT FlashPlayerObject::put_Loop(bool loop) {
  std::lock_guard lock(playerMutex());
  // Also stored for stages loaded later, since installMovie applies loop_.
  loop_ = loop;
  for (auto& [layer, lvl] : levels_)
    if (lvl.stage) lvl.stage->setLoop(loop);
  return S_OK;
}

HRESULT FlashPlayerObject::get_Movie(std::string* url) {
  if (!url) return E_POINTER;
  std::lock_guard lock(playerMutex());
  *url = movieUrl_;
  return S_OK;
}

HRESULT FlashPlayerObject::put_Movie(const std::string& url) {
  std::lock_guard lock(playerMutex());
  movieUrl_ = url;
  // Loads into level 0, and a blank string empties every level.
  loadInto(0, url);
  return S_OK;
}

HRESULT FlashPlayerObject::get_FrameNum(std::int32_t* frame) { return CurrentFrame(frame); }

HRESULT FlashPlayerObject::put_FrameNum(std::int32_t frame) { return GotoFrame(frame); }

HRESULT FlashPlayerObject::get_StringProperty(const std::string& name, std::string* value) {
  if (!value) return E_POINTER;
  std::lock_guard lock(playerMutex());
  // Always read from the counters of rendered versus reused Draws, even if a value was put under
  // this name.
  if (name == "RenderStatistics") {
    *value = "rendered=" + std::to_string(rendered_) + " reused=" + std::to_string(reused_);
    return S_OK;
  }
  auto found = strings_.find(name);
  *value = found == strings_.end() ? std::string() : found->second;
  return S_OK;
}

HRESULT FlashPlayerObject::put_StringProperty(const std::string& name, const std::string& value) {
  std::lock_guard lock(playerMutex());
  strings_[name] = value;
  // Quality2 and Scale are also parsed without regard to case, so "AutoHigh" sets quality 3. A
  // value not in the table leaves the current setting, though the string itself is still stored.
  if (name == "Quality2") {
    std::string lower = value;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::pair<const char*, std::int32_t> qualities[] = {
        {"low", 0}, {"high", 1}, {"autolow", 2}, {"autohigh", 3}, {"medium", 4}, {"best", 5}};
    for (const auto& [text, quality] : qualities)
      if (lower == text) quality_ = quality;
  }
  if (name == "Scale") {
    std::string lower = value;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::pair<const char*, std::int32_t> modes[] = {
        {"showall", 0}, {"noborder", 1}, {"exactfit", 2}, {"noscale", 3}};
    for (const auto& [text, mode] : modes)
      if (lower == text) scaleMode_ = mode;
  }
  return S_OK;
}

HRESULT FlashPlayerObject::get_BoolProperty(const std::string& name, bool* value) {
  if (!value) return E_POINTER;
  std::lock_guard lock(playerMutex());
  auto found = bools_.find(name);
  *value = found == bools_.end() ? (name == "Menu" || name == "EmbedMovie" ? name == "Menu" : false) : found->second;
  return S_OK;
}

HRESULT FlashPlayerObject::put_BoolProperty(const std::string& name, bool value) {
  std::lock_guard lock(playerMutex());
  bools_[name] = value;
  return S_OK;
}

// --- Methods ---------------------------------------------------------------------

HRESULT FlashPlayerObject::SetZoomRect(std::int32_t, std::int32_t, std::int32_t, std::int32_t) { return S_OK; }
// Accepted and ignored, like SetZoomRect.
HRESULT FlashPlayerObject::Zoom(std::int32_t) { return S_OK; }
HRESULT FlashPlayerObject::Pan(std::int32_t, std::int32_t, std::int32_t) { return S_OK; }

HRESULT FlashPlayerObject::Play() {
  std::lock_guard lock(playerMutex());
  // Frame control acts only on level 0's root; with no movie it succeeds and does nothing.
  if (Stage* main = level(0); main && main->root()) main->root()->play();
  return S_OK;
}

HRESULT FlashPlayerObject::Stop() {
  std::lock_guard lock(playerMutex());
  if (Stage* main = level(0); main && main->root()) main->root()->stop();
  return S_OK;
}

HRESULT FlashPlayerObject::StopPlay() { return Stop(); }

HRESULT FlashPlayerObject::Back() {
  std::lock_guard lock(playerMutex());
  if (Stage* main = level(0); main && main->root()) {
    main->root()->prevFrame();
    // Runs the actions the step queued now, rather than at the next frame step.
    main->runActionQueue();
  }
  return S_OK;
}

HRESULT FlashPlayerObject::Forward() {
  std::lock_guard lock(playerMutex());
  if (Stage* main = level(0); main && main->root()) {
    main->root()->nextFrame();
    main->runActionQueue();
  }
  return S_OK;
}

HRESULT FlashPlayerObject::Rewind() {
  std::lock_guard lock(playerMutex());
  if (Stage* main = level(0); main && main->root()) {
    // Goes to the clip's first frame, one-based, with false as the second argument where GotoFrame
    // passes the playing state.
    main->root()->gotoFrame(1, false);
    main->runActionQueue();
  }
  return S_OK;
}

HRESULT FlashPlayerObject::GotoFrame(std::int32_t frame) {
  std::lock_guard lock(playerMutex());
  Stage* main = level(0);
  if (!main || !main->root()) return S_OK;
  MovieClip& root = *main->root();
  // Host frames are zero-based and clip frames one-based, so GotoFrame(0) goes to frame 1; the
  // playing state is kept.
  root.gotoFrame(frame + 1, root.playing());
  main->runActionQueue();
  return S_OK;
}

HRESULT FlashPlayerObject::CurrentFrame(std::int32_t* frame) {
  if (!frame) return E_POINTER;
  std::lock_guard lock(playerMutex());
  Stage* main = level(0);
  *frame = main && main->root() ? std::max(0, main->root()->currentFrame() - 1) : 0;
  return S_OK;
}

HRESULT FlashPlayerObject::IsPlaying(bool* playing) {
  if (!playing) return E_POINTER;
  std::lock_guard lock(playerMutex());
  Stage* main = level(0);
  *playing = main && main->root() && main->root()->playing();
  return S_OK;
}

HRESULT FlashPlayerObject::PercentLoaded(std::int32_t* percent) {
  if (!percent) return E_POINTER;
  std::lock_guard lock(playerMutex());
  *percent = readyState_ == 4 ? 100 : 0;
  return S_OK;
}

HRESULT FlashPlayerObject::FrameLoaded(std::int32_t frame, bool* loaded) {
  if (!loaded) return E_POINTER;
  std::int32_t total = 0;
  // get_TotalFrames takes the lock itself. Frames are zero-based, so with 10 frames only 0 to 9
  // read as loaded.
  get_TotalFrames(&total);
  *loaded = frame >= 0 && frame < total;
  return S_OK;
}

HRESULT FlashPlayerObject::FlashVersion(std::int32_t* version) {
  if (!version) return E_POINTER;
  *version = kFlashVersion;
  return S_OK;
}

MovieClip* FlashPlayerObject::resolveTarget(const std::string& target) const {
  // "/", "_level0", "/a/b", "_level0.a.b", "_levelN..."
  std::string path = target;
  int levelNumber = 0;
  // Example: "_level2.a/b" selects level 2's root, then child a, then a's child b. "/" and
  // "_level0" both give the root.
  if (path.rfind("_level", 0) == 0) {
    std::size_t end = 6;
    while (end < path.size() && std::isdigit(static_cast<unsigned char>(path[end]))) ++end;
    // At most six digits go to stoi, so a long digit run cannot overflow it, though every digit is
    // still skipped; "_level" with no digits means level 0.
    levelNumber = end > 6 ? std::stoi(path.substr(6, std::min<std::size_t>(end - 6, 6))) : 0;
    path = path.substr(end);
  }
  Stage* stage = level(levelNumber);
  if (!stage || !stage->root()) return nullptr;
  MovieClip* clip = stage->root();
  // Names match with case only for movies of version 7 or later.
  bool caseSensitive = stage->movie() && stage->movie()->version() >= 7;
  std::string name;
  auto step = [&]() -> bool {
    // An empty segment, from a leading, doubled or trailing separator, stays on the current clip.
    if (name.empty()) return true;
    DisplayObject* child = clip->childByName(name, caseSensitive);
    name.clear();
    // A missing name, or a child that is not a movie clip, fails the whole lookup.
    if (!child || child->kind() != DisplayKind::kMovieClip) return false;
    clip = static_cast<MovieClip*>(child);
    return true;
  };
  for (char c : path) {
    if (c == '/' || c == '.') {
      if (!step()) return nullptr;
    } else {
      name.push_back(c);
    }
  }
  return step() ? clip : nullptr;
}

HRESULT FlashPlayerObject::TGotoFrame(const std::string& target, std::int32_t frame) {
  std::lock_guard lock(playerMutex());
  if (MovieClip* clip = resolveTarget(target)) {
    clip->gotoFrame(frame + 1, clip->playing());
    // Runs the queue of the stage that owns the clip, which may be a level other than 0.
    clip->stage().runActionQueue();
  }
  return S_OK;
}

HRESULT FlashPlayerObject::TGotoLabel(const std::string& target, const std::string& label) {
  std::lock_guard lock(playerMutex());
  if (MovieClip* clip = resolveTarget(target)) {
    clip->gotoLabel(label, clip->playing());
    clip->stage().runActionQueue();
  }
  return S_OK;
}

HRESULT FlashPlayerObject::TCurrentFrame(const std::string& target, std::int32_t* frame) {
  if (!frame) return E_POINTER;
  std::lock_guard lock(playerMutex());
  MovieClip* clip = resolveTarget(target);
  *frame = clip ? std::max(0, clip->currentFrame() - 1) : 0;
  return S_OK;
}

HRESULT FlashPlayerObject::TCurrentLabel(const std::string& target, std::string* label) {
  if (!label) return E_POINTER;
  std::lock_guard lock(playerMutex());
  MovieClip* clip = resolveTarget(target);
  *label = clip ? clip->currentLabel() : std::string();
  return S_OK;
}

HRESULT FlashPlayerObject::TPlay(const std::string& target) {
  std::lock_guard lock(playerMutex());
  if (MovieClip* clip = resolveTarget(target)) clip->play();
  return S_OK;
}

HRESULT FlashPlayerObject::TStopPlay(const std::string& target) {
  std::lock_guard lock(playerMutex());
  if (MovieClip* clip = resolveTarget(target)) clip->stop();
  return S_OK;
}

HRESULT FlashPlayerObject::SetVariable(const std::string& name, const std::string& value) {
  std::lock_guard lock(playerMutex());
  // Writes only level 0's root-variable map, creating that level's stage if none exists; a later
  // load replaces the map.
  levelOrCreate(0).rootVariables()[name] = value;
  return S_OK;
}

HRESULT FlashPlayerObject::GetVariable(const std::string& name, std::string* value) {
  if (!value) return E_POINTER;
  std::lock_guard lock(playerMutex());
  Stage* main = level(0);
  value->clear();
  // Returns E_FAIL both without level 0 and for an unknown name, with value emptied in both cases.
  if (!main) return E_FAIL;
  auto found = main->rootVariables().find(name);
  if (found == main->rootVariables().end()) return E_FAIL;
  *value = found->second;
  return S_OK;
}

// Property access by number and frame calls return E_NOTIMPL, clearing or zeroing any out value.
HRESULT FlashPlayerObject::TSetProperty(const std::string&, std::int32_t, const std::string&) { return E_NOTIMPL; }
HRESULT FlashPlayerObject::TGetProperty(const std::string&, std::int32_t, std::string* value) {
  if (value) value->clear();
  return E_NOTIMPL;
}
HRESULT FlashPlayerObject::TCallFrame(const std::string&, std::int32_t) { return E_NOTIMPL; }
HRESULT FlashPlayerObject::TCallLabel(const std::string&, const std::string&) { return E_NOTIMPL; }
HRESULT FlashPlayerObject::TSetPropertyNum(const std::string&, std::int32_t, double) { return E_NOTIMPL; }
HRESULT FlashPlayerObject::TGetPropertyNum(const std::string&, std::int32_t, double* value) {
  if (value) *value = 0;
  return E_NOTIMPL;
}
HRESULT FlashPlayerObject::TGetPropertyAsNumber(const std::string&, std::int32_t, double* value) {
  if (value) *value = 0;
  return E_NOTIMPL;
}
HRESULT FlashPlayerObject::CallFunction(const std::string&, std::string* response) {
  // The response is emptied before E_NOTIMPL is returned.
  if (response) response->clear();
  return E_NOTIMPL;
}
HRESULT FlashPlayerObject::SetReturnValue(const std::string&) { return E_NOTIMPL; }

}  // namespace rwtplayer
