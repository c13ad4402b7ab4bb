/*
 * Implements the player control. The constructor asks the current code provider for a player
 * object, subscribes an event sink to it and routes its messages through WndProc. Properties go
 * through readProperty and writeProperty: a per-property cache is always kept, and the player is
 * asked only when its generation is marked in kProperties. Methods are gated by a minimum
 * generation, and check turns refusals into TOleError. Stream-loaded movies are handed to the
 * TContentManager singleton. Rendering activates the player if needed and draws into fresh
 * PlatformBitmaps.
 */
#include "flashhost/FlashPlayerHost.h"

#include <algorithm>

#include "flashhost/ContentManager.h"
#include "flashhost/PlayerModuleCodeProvider.h"
#include "platform/Timers.h"
#include "rwtplayer/PlayerModule.h"

namespace rwt {

using namespace rwt::com;

namespace {

// Picks the generic accessor in the default branches: Boolean properties use get/put_BoolProperty
// and all others use the string pair. Integer properties all have named cases, so they never reach
// those branches.
enum class TPropertyKind { Integer, Boolean, Text };

// Player generations (major version capped at 8) as bit sets.
constexpr unsigned kGen3to8 = 0x1F8;
// Bit n stands for generation n, so this set is 0x1B0. Generation 6 tests bit 6, which is clear,
// so SWRemote is served from the cache alone under it.
constexpr unsigned kGen4578 = (1u << 4) | (1u << 5) | (1u << 7) | (1u << 8);
// Only generation 5 reads and writes Stacking through the player.
constexpr unsigned kGen5 = 1u << 5;
// FlashVars, AllowScriptAccess and MovieData reach the player only from generation 7, which also
// covers every later major version because generation() caps at 8.
constexpr unsigned kGen7and8 = (1u << 7) | (1u << 8);

// name is passed to the generic Bool/String accessors. generations is the bit set that
// playerAnswers tests against the current generation.
struct TPropertyInfo {
  const char* name;
  TPropertyKind kind;
  unsigned generations;
};

// Indexed directly by TProperty, so the rows must stay in the enum's order. Inserting a row
// elsewhere would send every later property to the wrong name and kind.
constexpr TPropertyInfo kProperties[TFlashPlayerHost::kPropertyCount] = {
    {"Movie", TPropertyKind::Text, kGen3to8},
    {"FrameNum", TPropertyKind::Integer, kGen3to8},
    {"Playing", TPropertyKind::Boolean, kGen3to8},
    {"Quality", TPropertyKind::Integer, kGen3to8},
    {"ScaleMode", TPropertyKind::Integer, kGen3to8},
    {"AlignMode", TPropertyKind::Integer, kGen3to8},
    {"BackgroundColor", TPropertyKind::Integer, kGen3to8},
    {"Loop", TPropertyKind::Boolean, kGen3to8},
    {"WMode", TPropertyKind::Text, kGen3to8},
    {"SAlign", TPropertyKind::Text, kGen3to8},
    {"Menu", TPropertyKind::Boolean, kGen3to8},
    {"Base", TPropertyKind::Text, kGen3to8},
    {"Scale", TPropertyKind::Text, kGen3to8},
    {"DeviceFont", TPropertyKind::Boolean, kGen3to8},
    {"EmbedMovie", TPropertyKind::Boolean, kGen3to8},
    {"BGColor", TPropertyKind::Text, kGen3to8},
    {"Quality2", TPropertyKind::Text, kGen3to8},
    {"SWRemote", TPropertyKind::Text, kGen4578},
    {"Stacking", TPropertyKind::Text, kGen5},
    {"FlashVars", TPropertyKind::Text, kGen7and8},
    {"AllowScriptAccess", TPropertyKind::Text, kGen7and8},
    {"MovieData", TPropertyKind::Text, kGen7and8},
};

// Used by the gated methods only. Property accessors ignore player status codes instead of raising
// them.
void check(HRESULT status, const char* call) {
  if (failed(status)) throw TOleError(std::string("The player refused ") + call, status);
}

}  // namespace

// Forwards the player's events to the control's handlers.
class TFlashPlayerHost::TEventSink : public RefCounted<rwtplayer::IFlashEvents> {
 public:
  // host_ is a plain back pointer and does not own the control. The sink is reference-counted and
  // can outlive it.
  explicit TEventSink(TFlashPlayerHost* host) : host_(host) {}
  // Called from the host's destructor, so events arriving after that are dropped instead of
  // reaching a destroyed control.
  void detach() { host_ = nullptr; }

  // Answers only IUnknown and IFlashEvents. Each successful query adds a reference that the caller
  // must release, and a failed one nulls *object.
  HRESULT QueryInterface(const GUID& iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == rwtplayer::IID_IFlashEvents) {
      AddRef();
      *object = static_cast<rwtplayer::IFlashEvents*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // An event without a handler is accepted silently.
  void OnReadyStateChange(std::int32_t newState) override {
    // Each forwarder passes the control itself as sender, so one handler can serve several
    // controls.
    if (host_ != nullptr && host_->OnReadyStateChange) host_->OnReadyStateChange(*host_, newState);
  }
  void OnProgress(std::int32_t percentDone) override {
    if (host_ != nullptr && host_->OnProgress) host_->OnProgress(*host_, percentDone);
  }
  void FSCommand(const std::string& command, const std::string& args) override {
    if (host_ != nullptr && host_->OnFSCommand) host_->OnFSCommand(*host_, command, args);
  }
  void FlashCall(const std::string& request) override {
    if (host_ != nullptr && host_->OnFlashCall) host_->OnFlashCall(*host_, request);
  }

 private:
  TFlashPlayerHost* host_;
};

// With no code provider, or when CreateInstance yields nothing, player_ stays empty. Every
// property then serves the cache and every gated method returns its default.
TFlashPlayerHost::TFlashPlayerHost() {
  // -1 is the BackgroundColor default, the same value GetFrameBitmapPair restores after its two
  // renderings.
  cache_[pBackgroundColor].number = -1;
  TPlayerModuleCodeProvider* provider = CurrentCodeProvider();
  if (provider == nullptr) return;
  void* object = nullptr;
  provider->CreateInstance(rwtplayer::IID_IFlashPlayer, &object);
  if (object == nullptr) return;
  player_ = ComPtr<rwtplayer::IFlashPlayer>(static_cast<rwtplayer::IFlashPlayer*>(object));
  events_ = ComPtr<TEventSink>(new TEventSink(this));
  // Remembered so the destructor unsubscribes only when subscribing worked.
  connected_ = succeeded(player_->Advise(events_.get()));
  // The player's timers name the player object as their owner.
  sys::setMessageTarget(player_.get(), [this](rwtplayer::UINT message, rwtplayer::UINT_PTR wParam,
                                              std::intptr_t lParam) { return WndProc(message, wParam, lParam); });
}

// Runs in an order that stops callbacks before the player closes. The control leaves the content
// manager, the sink is detached and the message target (whose lambda captures this) is removed,
// then the player is unadvised and closed.
TFlashPlayerHost::~TFlashPlayerHost() {
  // Each clean-up step is guarded so that a failure does not stop the others.
  try {
    TContentManager::Instance().RemoveControl(this);
  } catch (...) {
  }
  if (events_) events_->detach();
  if (!player_) return;
  sys::removeMessageTarget(player_.get());
  try {
    if (connected_) player_->Advise(nullptr);
  } catch (...) {
  }
  try {
    player_->Close();
  } catch (...) {
  }
}

// --- Window -------------------------------------------------------------------------

void TFlashPlayerHost::SetBounds(int width, int height) {
  // Sizes are clamped to at least 1, so SetBounds(0, -5) stores 1 by 1.
  width = std::max(width, 1);
  height = std::max(height, 1);
  // Before activation the size is only stored for CreateWnd. After activation it is stored only if
  // the player accepts it.
  if (player_ && activated_ && failed(player_->SetSize(width, height))) return;
  width_ = width;
  height_ = height;
}

void TFlashPlayerHost::CreateWnd() {
  // Repeated calls do nothing, and without a player no window is made.
  if (activated_ || !player_) return;
  if (failed(player_->Activate(width_, height_))) throw TOleError("OLE control activation failed", E_FAIL);
  // Set only after a successful Activate, so a refused activation can be tried again.
  activated_ = true;
}

std::intptr_t TFlashPlayerHost::SendMessage(rwtplayer::UINT message, rwtplayer::UINT_PTR wParam,
                                            std::intptr_t lParam) {
  // Goes through the virtual WndProc so a subclass's override sees messages sent this way too.
  return WndProc(message, wParam, lParam);
}

std::intptr_t TFlashPlayerHost::WndProc(rwtplayer::UINT message, rwtplayer::UINT_PTR wParam, std::intptr_t lParam) {
  return DefaultHandler(message, wParam, lParam);
}

std::intptr_t TFlashPlayerHost::DefaultHandler(rwtplayer::UINT message, rwtplayer::UINT_PTR wParam,
                                               std::intptr_t lParam) {
  // Without a player every message is answered with 0.
  if (!player_) return 0;
  return player_->WndProc(message, wParam, lParam);
}

// --- Properties -----------------------------------------------------------------------

std::int32_t TFlashPlayerHost::FlashVersion() {
  // Starts at 0, which is returned without a player.
  std::int32_t version = 0;
  if (player_) player_->FlashVersion(&version);
  return version;
}

int TFlashPlayerHost::FlashMajorVersion() {
  if (!player_) return -1;
  // The unsigned cast keeps the shift free of sign bits. Version 0x00080000 gives 8, and
  // 0x000A0000 gives 10, which generation() caps to 8.
  return (static_cast<std::uint32_t>(FlashVersion()) >> 16) & 0xFF;
}

// Capping at 8 makes every newer player use the generation-8 rows of the table and gates. Without
// a player this is -1.
int TFlashPlayerHost::generation() { return std::min(FlashMajorVersion(), 8); }

bool TFlashPlayerHost::playerAnswers(TProperty property) {
  if (!player_) return false;
  int gen = generation();
  // gen must be non-negative before it is used as a shift count. A version of 0 gives generation
  // 0, whose bit is in no set, so such a player is never asked.
  return gen >= 0 && (kProperties[property].generations & (1u << gen)) != 0;
}

TFlashPlayerHost::TCachedValue TFlashPlayerHost::readProperty(TProperty property) {
  // A player's answer is returned but never stored back, so cache_ holds only what was last
  // written.
  TCachedValue value = cache_[property];
  if (!playerAnswers(property)) return value;
  // A refused read leaves the cached answer.
  try {
    rwtplayer::IFlashPlayer& p = *player_.get();
    // answer starts as the cached value so fields the getter does not touch keep cached contents.
    // It replaces the result only on success, and a throwing getter also leaves the cached value.
    TCachedValue answer = value;
    HRESULT status = E_FAIL;
    switch (property) {
      case pMovie: status = p.get_Movie(&answer.text); break;
      case pFrameNum: status = p.get_FrameNum(&answer.number); break;
      case pPlaying: status = p.get_Playing(&answer.flag); break;
      case pQuality: status = p.get_Quality(&answer.number); break;
      case pScaleMode: status = p.get_ScaleMode(&answer.number); break;
      case pAlignMode: status = p.get_AlignMode(&answer.number); break;
      case pBackgroundColor: status = p.get_BackgroundColor(&answer.number); break;
      case pLoop: status = p.get_Loop(&answer.flag); break;
      // Reached only by Boolean and Text properties, which the player looks up by their table
      // name.
      default:
        if (kProperties[property].kind == TPropertyKind::Boolean) {
          status = p.get_BoolProperty(kProperties[property].name, &answer.flag);
        } else {
          status = p.get_StringProperty(kProperties[property].name, &answer.text);
        }
    }
    if (succeeded(status)) value = answer;
  } catch (...) {
  }
  return value;
}

void TFlashPlayerHost::writeProperty(TProperty property, const TCachedValue& value) {
  // The cache is updated before and regardless of the player, and every put's status is ignored. A
  // refused write therefore still changes what later reads return when the player does not answer.
  cache_[property] = value;
  if (!playerAnswers(property)) return;
  try {
    rwtplayer::IFlashPlayer& p = *player_.get();
    switch (property) {
      case pMovie: p.put_Movie(value.text); break;
      case pFrameNum: p.put_FrameNum(value.number); break;
      case pPlaying: p.put_Playing(value.flag); break;
      case pQuality: p.put_Quality(value.number); break;
      case pScaleMode: p.put_ScaleMode(value.number); break;
      case pAlignMode: p.put_AlignMode(value.number); break;
      case pBackgroundColor: p.put_BackgroundColor(value.number); break;
      case pLoop: p.put_Loop(value.flag); break;
      default:
        if (kProperties[property].kind == TPropertyKind::Boolean) {
          p.put_BoolProperty(kProperties[property].name, value.flag);
        } else {
          p.put_StringProperty(kProperties[property].name, value.text);
        }
    }
  } catch (...) {
    // Player errors inside property accessors are swallowed.
  }
}

// Each setter builds a fresh TCachedValue, so the unused fields are written as 0, false or empty.
// This is harmless because each property reads only its own field.
#define RWT_TEXT_PROPERTY(Getter, Setter, Id)                                      \
  std::string TFlashPlayerHost::Getter() { return readProperty(Id).text; }         \
  void TFlashPlayerHost::Setter(const std::string& value) {                        \
    TCachedValue v;                                                                \
    v.text = value;                                                                \
    writeProperty(Id, v);                                                          \
  }
#define RWT_NUMBER_PROPERTY(Getter, Setter, Id)                                    \
  std::int32_t TFlashPlayerHost::Getter() { return readProperty(Id).number; }      \
  void TFlashPlayerHost::Setter(std::int32_t value) {                              \
    TCachedValue v;                                                                \
    v.number = value;                                                              \
    writeProperty(Id, v);                                                          \
  }
#define RWT_FLAG_PROPERTY(Getter, Setter, Id)                                      \
  bool TFlashPlayerHost::Getter() { return readProperty(Id).flag; }                \
  void TFlashPlayerHost::Setter(bool value) {                                      \
    TCachedValue v;                                                                \
    v.flag = value;                                                                \
    writeProperty(Id, v);                                                          \
  }

RWT_TEXT_PROPERTY(Movie, SetMovie, pMovie)
RWT_NUMBER_PROPERTY(FrameNum, SetFrameNum, pFrameNum)
RWT_FLAG_PROPERTY(Playing, SetPlaying, pPlaying)
RWT_NUMBER_PROPERTY(Quality, SetQuality, pQuality)
RWT_NUMBER_PROPERTY(ScaleMode, SetScaleMode, pScaleMode)
RWT_NUMBER_PROPERTY(AlignMode, SetAlignMode, pAlignMode)
RWT_NUMBER_PROPERTY(BackgroundColor, SetBackgroundColor, pBackgroundColor)
RWT_FLAG_PROPERTY(Loop, SetLoop, pLoop)
RWT_FLAG_PROPERTY(Menu, SetMenu, pMenu)
RWT_FLAG_PROPERTY(DeviceFont, SetDeviceFont, pDeviceFont)
RWT_FLAG_PROPERTY(EmbedMovie, SetEmbedMovie, pEmbedMovie)

std::string TFlashPlayerHost::TextProperty(TProperty property) { return readProperty(property).text; }

// Serves the text properties that have no named accessor, through the same cache and gate.
void TFlashPlayerHost::SetTextProperty(TProperty property, const std::string& value) {
  TCachedValue v;
  v.text = value;
  writeProperty(property, v);
}

std::int32_t TFlashPlayerHost::ReadyState() {
  // readyState_ is the answer without a player or below generation 3. Otherwise the player's
  // getter writes into the same variable.
  std::int32_t state = readyState_;
  if (player_ && generation() >= 3) player_->get_ReadyState(&state);
  return state;
}

std::int32_t TFlashPlayerHost::TotalFrames() {
  std::int32_t frames = totalFrames_;
  // Same fallback as ReadyState: totalFrames_ unless a player of generation 3 or more answers.
  if (player_ && generation() >= 3) player_->get_TotalFrames(&frames);
  return frames;
}

// --- Methods ---------------------------------------------------------------------------
// Each is made from the generation given; below it nothing happens and the
// default answer stands. Refusals are raised to the caller.

#define RWT_GATED(minGen) \
  if (!player_ || generation() < (minGen)) return

void TFlashPlayerHost::SetZoomRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
  // Below generation 3 the call is silently skipped. From then on a refusal raises TOleError.
  RWT_GATED(3);
  check(player_->SetZoomRect(l, t, r, b), "SetZoomRect");
}
void TFlashPlayerHost::Zoom(std::int32_t factor) {
  RWT_GATED(3);
  check(player_->Zoom(factor), "Zoom");
}
void TFlashPlayerHost::Pan(std::int32_t x, std::int32_t y, std::int32_t mode) {
  RWT_GATED(3);
  check(player_->Pan(x, y, mode), "Pan");
}
void TFlashPlayerHost::Play() {
  RWT_GATED(3);
  check(player_->Play(), "Play");
}
void TFlashPlayerHost::Stop() {
  RWT_GATED(3);
  check(player_->Stop(), "Stop");
}
void TFlashPlayerHost::Back() {
  RWT_GATED(3);
  check(player_->Back(), "Back");
}
void TFlashPlayerHost::Forward() {
  RWT_GATED(3);
  check(player_->Forward(), "Forward");
}
void TFlashPlayerHost::Rewind() {
  RWT_GATED(3);
  check(player_->Rewind(), "Rewind");
}
void TFlashPlayerHost::StopPlay() {
  RWT_GATED(3);
  check(player_->StopPlay(), "StopPlay");
}
void TFlashPlayerHost::GotoFrame(std::int32_t frame) {
  RWT_GATED(3);
  check(player_->GotoFrame(frame), "GotoFrame");
}
std::int32_t TFlashPlayerHost::CurrentFrame() {
  std::int32_t frame = 0;
  // RWT_GATED ends in a bare return, so the word after it becomes the returned value. Here that is
  // frame, still 0 when gated.
  RWT_GATED(3) frame;
  check(player_->CurrentFrame(&frame), "CurrentFrame");
  return frame;
}
bool TFlashPlayerHost::IsPlaying() {
  // Below generation 3 IsPlaying answers true, not false.
  bool playing = true;
  RWT_GATED(3) playing;
  check(player_->IsPlaying(&playing), "IsPlaying");
  return playing;
}
std::int32_t TFlashPlayerHost::PercentLoaded() {
  std::int32_t percent = 0;
  RWT_GATED(3) percent;
  check(player_->PercentLoaded(&percent), "PercentLoaded");
  return percent;
}
bool TFlashPlayerHost::FrameLoaded(std::int32_t frame) {
  bool loaded = true;
  // Like IsPlaying, a gated FrameLoaded reports true, so callers waiting for a frame do not stall.
  RWT_GATED(3) loaded;
  check(player_->FrameLoaded(frame, &loaded), "FrameLoaded");
  return loaded;
}
void TFlashPlayerHost::LoadMovie(std::int32_t layer, const std::string& url) {
  RWT_GATED(3);
  try {
    // Not passed through check: the player's status is ignored and exceptions are swallowed.
    player_->LoadMovie(layer, url);
  } catch (...) {
    // Swallowed like the property accessors' errors.
  }
}
void TFlashPlayerHost::TGotoFrame(const std::string& target, std::int32_t frame) {
  RWT_GATED(3);
  check(player_->TGotoFrame(target, frame), "TGotoFrame");
}
void TFlashPlayerHost::TGotoLabel(const std::string& target, const std::string& label) {
  RWT_GATED(3);
  check(player_->TGotoLabel(target, label), "TGotoLabel");
}
std::int32_t TFlashPlayerHost::TCurrentFrame(const std::string& target) {
  std::int32_t frame = 0;
  RWT_GATED(3) frame;
  check(player_->TCurrentFrame(target, &frame), "TCurrentFrame");
  return frame;
}
std::string TFlashPlayerHost::TCurrentLabel(const std::string& target) {
  std::string label;
  RWT_GATED(3) label;
  check(player_->TCurrentLabel(target, &label), "TCurrentLabel");
  return label;
}
void TFlashPlayerHost::TPlay(const std::string& target) {
  RWT_GATED(3);
  check(player_->TPlay(target), "TPlay");
}
void TFlashPlayerHost::TStopPlay(const std::string& target) {
  RWT_GATED(3);
  check(player_->TStopPlay(target), "TStopPlay");
}
void TFlashPlayerHost::SetVariable(const std::string& name, const std::string& value) {
  // The variable and property methods need generation 4, one above the timeline methods.
  RWT_GATED(4);
  check(player_->SetVariable(name, value), "SetVariable");
}
std::string TFlashPlayerHost::GetVariable(const std::string& name) {
  std::string value;
  RWT_GATED(4) value;
  check(player_->GetVariable(name, &value), "GetVariable");
  return value;
}
void TFlashPlayerHost::TSetProperty(const std::string& target, std::int32_t property, const std::string& value) {
  RWT_GATED(4);
  check(player_->TSetProperty(target, property, value), "TSetProperty");
}
std::string TFlashPlayerHost::TGetProperty(const std::string& target, std::int32_t property) {
  std::string value;
  RWT_GATED(4) value;
  check(player_->TGetProperty(target, property, &value), "TGetProperty");
  return value;
}
void TFlashPlayerHost::TCallFrame(const std::string& target, std::int32_t frame) {
  RWT_GATED(4);
  check(player_->TCallFrame(target, frame), "TCallFrame");
}
void TFlashPlayerHost::TCallLabel(const std::string& target, const std::string& label) {
  RWT_GATED(4);
  check(player_->TCallLabel(target, label), "TCallLabel");
}
void TFlashPlayerHost::TSetPropertyNum(const std::string& target, std::int32_t property, double value) {
  RWT_GATED(4);
  check(player_->TSetPropertyNum(target, property, value), "TSetPropertyNum");
}
double TFlashPlayerHost::TGetPropertyNum(const std::string& target, std::int32_t property) {
  double value = 0;
  RWT_GATED(4) value;
  check(player_->TGetPropertyNum(target, property, &value), "TGetPropertyNum");
  return value;
}
double TFlashPlayerHost::TGetPropertyAsNumber(const std::string& target, std::int32_t property) {
  double value = 0;
  // Needs generation 7, whereas TGetPropertyNum works from generation 4.
  RWT_GATED(7) value;
  check(player_->TGetPropertyAsNumber(target, property, &value), "TGetPropertyAsNumber");
  return value;
}
std::string TFlashPlayerHost::CallFunction(const std::string& request) {
  std::string response;
  // CallFunction and SetReturnValue need generation 8, the highest generation() can return.
  RWT_GATED(8) response;
  check(player_->CallFunction(request, &response), "CallFunction");
  return response;
}
void TFlashPlayerHost::SetReturnValue(const std::string& value) {
  RWT_GATED(8);
  check(player_->SetReturnValue(value), "SetReturnValue");
}

// --- Movies from streams ----------------------------------------------------------------

void TFlashPlayerHost::LoadMainMovieFromStream(IStream* stream) {
  // intoLayer false selects the main movie, and the layer argument is passed as 0.
  TContentManager::Instance().LoadMovieFromStream(this, false, stream, 0);
}

void TFlashPlayerHost::LoadLayerMovieFromStream(int layer, IStream* stream) {
  TContentManager::Instance().LoadMovieFromStream(this, true, stream, layer);
}

IStream* TFlashPlayerHost::OpenMainMovieStream() { return TContentManager::Instance().OpenMovieStream(this, false, 0); }

IStream* TFlashPlayerHost::OpenLayerMovieStream(int layer) {
  return TContentManager::Instance().OpenMovieStream(this, true, layer);
}

int TFlashPlayerHost::RaiseLoadExternalResource(const std::string& url, IStream* stream) {
  // Returns 1 when no handler is set and 0 once the handler has run. A missing handler is thus
  // distinguishable from a handled call.
  if (!OnLoadExternalResource) return 1;
  OnLoadExternalResource(*this, url, stream);
  return 0;
}

int TFlashPlayerHost::RaiseLoadExternalResourceEx(const std::string& url, IStream* stream, bool& handled) {
  // Same as above; the handler reports through handled whether it dealt with the resource.
  if (!OnLoadExternalResourceEx) return 1;
  OnLoadExternalResourceEx(*this, url, stream, handled);
  return 0;
}

// --- Rendering --------------------------------------------------------------------------

bool TFlashPlayerHost::GetFrameBitmap(std::unique_ptr<PlatformBitmap>& bitmap) {
  // Cleared first, so any failure leaves the caller with no bitmap.
  bitmap.reset();
  if (!player_) return false;
  try {
    // Activates lazily. A refused activation throws TOleError, which the catch below turns into
    // false.
    CreateWnd();
    // The bitmap uses the stored bounds, which are at least 1 by 1.
    auto rendering = std::make_unique<PlatformBitmap>(width_, height_, 24);
    if (failed(player_->Draw(*rendering))) return false;
    bitmap = std::move(rendering);
    return true;
  } catch (...) {
    return false;
  }
}

bool TFlashPlayerHost::GetFrameBitmapPair(std::unique_ptr<PlatformBitmap>& first,
                                          std::unique_ptr<PlatformBitmap>& second) {
  first.reset();
  second.reset();
  if (!player_) return false;
  try {
    CreateWnd();
    // Over black, then over white: the alpha merge needs a true rendering
    // over white whatever the movie's own background colour is.
    SetBackgroundColor(0);
    auto overBlack = std::make_unique<PlatformBitmap>(width_, height_, 32);
    bool drawn = succeeded(player_->Draw(*overBlack));
    SetBackgroundColor(0xFFFFFF);
    auto overWhite = std::make_unique<PlatformBitmap>(width_, height_, 32);
    // The short-circuit skips the second Draw when the first failed, but the colour is still reset
    // below.
    drawn = drawn && succeeded(player_->Draw(*overWhite));
    // Restores the constructor's default of -1, not any colour set before the call.
    SetBackgroundColor(-1);
    if (!drawn) return false;
    first = std::move(overBlack);
    second = std::move(overWhite);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace rwt
