#pragma once
// The player control: hosts one player object made by the current code
// provider, forwards its events to handlers, exposes its properties and
// methods through a cache and a generation gate, loads movies from streams
// through the content manager and renders the current frame into bitmaps.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "flashhost/FlashPlayerHostBase.h"
#include "platform/Com.h"
#include "platform/PlatformBitmap.h"
#include "rwtplayer/FlashPlayer.h"

namespace rwt {

// A failed player call made by a method (properties swallow them).
class TOleError : public std::runtime_error {
 public:
  TOleError(const std::string& what, com::HRESULT status) : std::runtime_error(what), status_(status) {}
  com::HRESULT status() const { return status_; }

 private:
  com::HRESULT status_;
};

class TFlashPlayerHost : public IFlashPlayerHostBase {
 public:
  // Published properties, in the order of the control's table.
  enum TProperty {
    pMovie, pFrameNum, pPlaying, pQuality, pScaleMode, pAlignMode, pBackgroundColor, pLoop, pWMode, pSAlign,
    pMenu, pBase, pScale, pDeviceFont, pEmbedMovie, pBGColor, pQuality2, pSWRemote, pStacking, pFlashVars,
    pAllowScriptAccess, pMovieData, kPropertyCount
  };

  // Width and height 100; creates the player object through the current code
  // provider. Without a provider or a module the control is an empty panel.
  TFlashPlayerHost();
  virtual ~TFlashPlayerHost();
  TFlashPlayerHost(const TFlashPlayerHost&) = delete;
  TFlashPlayerHost& operator=(const TFlashPlayerHost&) = delete;

  bool HasPlayer() const { return static_cast<bool>(player_); }
  rwtplayer::IFlashPlayer* Player() const { return player_.get(); }

  // --- Window ------------------------------------------------------------------
  int Width() const { return width_; }
  int Height() const { return height_; }
  // A size the player refuses leaves the old one.
  void SetBounds(int width, int height);
  // Activates the player in place with the bounds (the window's creation).
  // Raises "OLE control activation failed" when the player refuses.
  void CreateWnd();
  bool HandleAllocated() const { return activated_; }
  bool Visible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  // Delivers a message to the control's window procedure and returns its answer.
  std::intptr_t SendMessage(rwtplayer::UINT message, rwtplayer::UINT_PTR wParam, std::intptr_t lParam);

  // --- Properties (cache first; the player answers in its generations) ----------
  // High 16 bits of FlashVersion, low byte; -1 without a player.
  int FlashMajorVersion();
  std::string Movie();
  void SetMovie(const std::string& url);
  std::int32_t FrameNum();
  void SetFrameNum(std::int32_t frame);
  bool Playing();
  void SetPlaying(bool playing);
  std::int32_t Quality();
  void SetQuality(std::int32_t quality);
  std::int32_t ScaleMode();
  void SetScaleMode(std::int32_t mode);
  std::int32_t AlignMode();
  void SetAlignMode(std::int32_t mode);
  std::int32_t BackgroundColor();
  void SetBackgroundColor(std::int32_t colour);
  bool Loop();
  void SetLoop(bool loop);
  bool Menu();
  void SetMenu(bool menu);
  bool DeviceFont();
  void SetDeviceFont(bool on);
  bool EmbedMovie();
  void SetEmbedMovie(bool on);
  // The text properties: WMode, SAlign, Base, Scale, BGColor, Quality2,
  // SWRemote, Stacking, FlashVars, AllowScriptAccess, MovieData.
  std::string TextProperty(TProperty property);
  void SetTextProperty(TProperty property, const std::string& value);
  std::string Base() { return TextProperty(pBase); }
  void SetBase(const std::string& base) { SetTextProperty(pBase, base); }
  std::string FlashVars() { return TextProperty(pFlashVars); }
  void SetFlashVars(const std::string& vars) { SetTextProperty(pFlashVars, vars); }
  std::string Scale() { return TextProperty(pScale); }
  void SetScale(const std::string& scale) { SetTextProperty(pScale, scale); }
  std::int32_t ReadyState();
  std::int32_t TotalFrames();
  bool StandardMenu = false;

  // --- Methods --------------------------------------------------------------------
  void SetZoomRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  void Zoom(std::int32_t factor);
  void Pan(std::int32_t x, std::int32_t y, std::int32_t mode);
  void Play();
  void Stop();
  void Back();
  void Forward();
  void Rewind();
  void StopPlay();
  void GotoFrame(std::int32_t frame);
  std::int32_t CurrentFrame();
  bool IsPlaying();
  std::int32_t PercentLoaded();
  bool FrameLoaded(std::int32_t frame);
  // Failures are swallowed, as for properties.
  void LoadMovie(std::int32_t layer, const std::string& url);
  void TGotoFrame(const std::string& target, std::int32_t frame);
  void TGotoLabel(const std::string& target, const std::string& label);
  std::int32_t TCurrentFrame(const std::string& target);
  std::string TCurrentLabel(const std::string& target);
  void TPlay(const std::string& target);
  void TStopPlay(const std::string& target);
  void SetVariable(const std::string& name, const std::string& value);
  std::string GetVariable(const std::string& name);
  void TSetProperty(const std::string& target, std::int32_t property, const std::string& value);
  std::string TGetProperty(const std::string& target, std::int32_t property);
  void TCallFrame(const std::string& target, std::int32_t frame);
  void TCallLabel(const std::string& target, const std::string& label);
  void TSetPropertyNum(const std::string& target, std::int32_t property, double value);
  double TGetPropertyNum(const std::string& target, std::int32_t property);
  double TGetPropertyAsNumber(const std::string& target, std::int32_t property);
  std::string CallFunction(const std::string& request);
  void SetReturnValue(const std::string& value);
  std::int32_t FlashVersion();

  // --- Movies from streams -------------------------------------------------------
  void LoadMainMovieFromStream(com::IStream* stream);
  void LoadLayerMovieFromStream(int layer, com::IStream* stream);
  // Whatever is written to the returned stream becomes the movie; release it when done.
  com::IStream* OpenMainMovieStream();
  com::IStream* OpenLayerMovieStream(int layer);

  // --- Rendering -------------------------------------------------------------------
  // One 24-bit rendering of the client size; false without a player.
  bool GetFrameBitmap(std::unique_ptr<PlatformBitmap>& bitmap);
  // Two 32-bit renderings: over black (BackgroundColor 0), then over white
  // (0xFFFFFF); BackgroundColor is -1 afterwards.
  bool GetFrameBitmapPair(std::unique_ptr<PlatformBitmap>& first, std::unique_ptr<PlatformBitmap>& second);

  // --- Events ---------------------------------------------------------------------
  std::function<void(TFlashPlayerHost& sender, std::int32_t newState)> OnReadyStateChange;
  std::function<void(TFlashPlayerHost& sender, std::int32_t percentDone)> OnProgress;
  std::function<void(TFlashPlayerHost& sender, const std::string& command, const std::string& args)> OnFSCommand;
  std::function<void(TFlashPlayerHost& sender, const std::string& request)> OnFlashCall;
  std::function<void(TFlashPlayerHost& sender, const std::string& url, com::IStream* stream)> OnLoadExternalResource;
  std::function<void(TFlashPlayerHost& sender, const std::string& url, com::IStream* stream, bool& handled)>
      OnLoadExternalResourceEx;

  // --- For the content manager ------------------------------------------------------
  void SetMovieUrl(const std::string& url) override { SetMovie(url); }
  void LoadMovieUrl(int layer, const std::string& url) override { LoadMovie(layer, url); }
  std::string GetBase() override { return Base(); }
  int RaiseLoadExternalResource(const std::string& url, com::IStream* stream) override;
  int RaiseLoadExternalResourceEx(const std::string& url, com::IStream* stream, bool& handled) override;

 protected:
  // The control's window procedure; the default hands every message to the player's.
  virtual std::intptr_t WndProc(rwtplayer::UINT message, rwtplayer::UINT_PTR wParam, std::intptr_t lParam);
  std::intptr_t DefaultHandler(rwtplayer::UINT message, rwtplayer::UINT_PTR wParam, std::intptr_t lParam);

 private:
  class TEventSink;
  struct TCachedValue {
    std::int32_t number = 0;
    bool flag = false;
    std::string text;
  };
  bool playerAnswers(TProperty property);
  TCachedValue readProperty(TProperty property);
  void writeProperty(TProperty property, const TCachedValue& value);
  int generation();

  com::ComPtr<rwtplayer::IFlashPlayer> player_;
  com::ComPtr<TEventSink> events_;
  bool connected_ = false;
  bool activated_ = false;
  bool visible_ = true;
  int width_ = 100;
  int height_ = 100;
  TCachedValue cache_[kPropertyCount];
  std::int32_t readyState_ = 0;
  std::int32_t totalFrames_ = 0;
};

}  // namespace rwt
