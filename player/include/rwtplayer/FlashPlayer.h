#pragma once
// The player object: what the host's player control drives. Conventions of the
// reference control: FlashVersion has the major version in its high 16 bits;
// FrameNum, CurrentFrame and GotoFrame are zero-based; TotalFrames counts
// frames; ReadyState is 4 when the movie is loaded; Movie reads back the URL
// last set.
#include <cstdint>
#include <string>

#include "platform/Com.h"
#include "platform/PlatformBitmap.h"
#include "rwtplayer/WinTypes.h"

namespace rwtplayer {

using rwt::com::HRESULT;

// Dispatch identifiers of the player's events.
inline constexpr int kEventFSCommand = 150;
inline constexpr int kEventFlashCall = 197;
inline constexpr int kEventReadyStateChange = -609;
inline constexpr int kEventProgress = 1958;

// The host's event sink. Events are raised on the thread that drives the
// player (the host's main thread), from inside the player's calls.
struct IFlashEvents : rwt::com::IUnknown {
  virtual void OnReadyStateChange(std::int32_t newState) = 0;             // -609
  virtual void OnProgress(std::int32_t percentDone) = 0;                  // 1958
  virtual void FSCommand(const std::string& command, const std::string& args) = 0;  // 150
  virtual void FlashCall(const std::string& request) = 0;                 // 197
  // A trace() line of the movie's scripts (hosts that do not log them ignore it).
  virtual void Trace(const std::string& line) { (void)line; }
};

struct IFlashPlayer : rwt::com::IUnknown {
  // --- Hosting -----------------------------------------------------------
  // In-place activation with the host's bounds; the stage is drawn at this size.
  virtual HRESULT Activate(std::int32_t width, std::int32_t height) = 0;
  virtual HRESULT SetSize(std::int32_t width, std::int32_t height) = 0;
  virtual HRESULT Close() = 0;
  // Connects (or, with nullptr, disconnects) the event sink.
  virtual HRESULT Advise(IFlashEvents* sink) = 0;
  // Runs the frames due at the imported clock, then draws the stage into a
  // 24- or 32-bit bitmap of the activated size.
  virtual HRESULT Draw(rwt::PlatformBitmap& target) = 0;
  // The heartbeat (WM_PLAYER_HEARTBEAT, wParam 1) and WM_TIMER ticks of timers
  // the player asked for through SetTimer.
  virtual std::intptr_t WndProc(UINT message, UINT_PTR wParam, std::intptr_t lParam) = 0;
  // Loads the movie from a stream the host fills (the data may arrive in pieces).
  virtual HRESULT LoadMovieFromStream(std::int32_t layer, rwt::com::IStream* data) = 0;

  // --- Properties ----------------------------------------------------------
  virtual HRESULT get_ReadyState(std::int32_t* state) = 0;
  virtual HRESULT get_TotalFrames(std::int32_t* frames) = 0;
  virtual HRESULT get_Playing(bool* playing) = 0;
  virtual HRESULT put_Playing(bool playing) = 0;
  virtual HRESULT get_Quality(std::int32_t* quality) = 0;
  virtual HRESULT put_Quality(std::int32_t quality) = 0;
  // 0 showAll (default), 1 noBorder, 2 exactFit, 3 noScale.
  virtual HRESULT get_ScaleMode(std::int32_t* mode) = 0;
  virtual HRESULT put_ScaleMode(std::int32_t mode) = 0;
  virtual HRESULT get_AlignMode(std::int32_t* mode) = 0;
  virtual HRESULT put_AlignMode(std::int32_t mode) = 0;
  // 0x00RRGGBB; -1 means the movie's own background colour.
  virtual HRESULT get_BackgroundColor(std::int32_t* colour) = 0;
  virtual HRESULT put_BackgroundColor(std::int32_t colour) = 0;
  virtual HRESULT get_Loop(bool* loop) = 0;
  virtual HRESULT put_Loop(bool loop) = 0;
  virtual HRESULT get_Movie(std::string* url) = 0;
  // Setting the movie starts loading it through the imported URL and file functions.
  virtual HRESULT put_Movie(const std::string& url) = 0;
  virtual HRESULT get_FrameNum(std::int32_t* frame) = 0;
  virtual HRESULT put_FrameNum(std::int32_t frame) = 0;
  // String properties by name: WMode, SAlign, Base, Scale, BGColor, Quality2,
  // SWRemote, Stacking, FlashVars, AllowScriptAccess, MovieData.
  virtual HRESULT get_StringProperty(const std::string& name, std::string* value) = 0;
  virtual HRESULT put_StringProperty(const std::string& name, const std::string& value) = 0;
  // Boolean properties by name: Menu, DeviceFont, EmbedMovie.
  virtual HRESULT get_BoolProperty(const std::string& name, bool* value) = 0;
  virtual HRESULT put_BoolProperty(const std::string& name, bool value) = 0;

  // --- Methods ---------------------------------------------------------------
  virtual HRESULT SetZoomRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) = 0;
  virtual HRESULT Zoom(std::int32_t factor) = 0;
  virtual HRESULT Pan(std::int32_t x, std::int32_t y, std::int32_t mode) = 0;
  virtual HRESULT Play() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Back() = 0;
  virtual HRESULT Forward() = 0;
  virtual HRESULT Rewind() = 0;
  virtual HRESULT StopPlay() = 0;
  virtual HRESULT GotoFrame(std::int32_t frame) = 0;
  virtual HRESULT CurrentFrame(std::int32_t* frame) = 0;
  virtual HRESULT IsPlaying(bool* playing) = 0;
  virtual HRESULT PercentLoaded(std::int32_t* percent) = 0;
  virtual HRESULT FrameLoaded(std::int32_t frame, bool* loaded) = 0;
  virtual HRESULT FlashVersion(std::int32_t* version) = 0;
  virtual HRESULT LoadMovie(std::int32_t layer, const std::string& url) = 0;
  virtual HRESULT TGotoFrame(const std::string& target, std::int32_t frame) = 0;
  virtual HRESULT TGotoLabel(const std::string& target, const std::string& label) = 0;
  virtual HRESULT TCurrentFrame(const std::string& target, std::int32_t* frame) = 0;
  virtual HRESULT TCurrentLabel(const std::string& target, std::string* label) = 0;
  virtual HRESULT TPlay(const std::string& target) = 0;
  virtual HRESULT TStopPlay(const std::string& target) = 0;
  virtual HRESULT SetVariable(const std::string& name, const std::string& value) = 0;
  virtual HRESULT GetVariable(const std::string& name, std::string* value) = 0;
  virtual HRESULT TSetProperty(const std::string& target, std::int32_t property, const std::string& value) = 0;
  virtual HRESULT TGetProperty(const std::string& target, std::int32_t property, std::string* value) = 0;
  virtual HRESULT TCallFrame(const std::string& target, std::int32_t frame) = 0;
  virtual HRESULT TCallLabel(const std::string& target, const std::string& label) = 0;
  virtual HRESULT TSetPropertyNum(const std::string& target, std::int32_t property, double value) = 0;
  virtual HRESULT TGetPropertyNum(const std::string& target, std::int32_t property, double* value) = 0;
  virtual HRESULT TGetPropertyAsNumber(const std::string& target, std::int32_t property, double* value) = 0;
  virtual HRESULT CallFunction(const std::string& request, std::string* response) = 0;
  virtual HRESULT SetReturnValue(const std::string& value) = 0;
};

}  // namespace rwtplayer
