/*
 * Declares the host-facing player class, which implements IFlashPlayer with reference counting
 * from RefCounted and keeps one Stage per numbered layer in levels_. Every host call returns an
 * HRESULT and passes its result back through a pointer parameter. The property getters and setters
 * sit beside the state they name: quality, modes, colour, loop, movie URL, and named string and
 * bool values. The picture* fields hold the stored pixels together with the size, settings and
 * change value they were made with, and generation_ and changeSignature feed that comparison.
 */
#pragma once
// The player object the host drives: movie loading through the imports, the
// frame clock, drawing with picture reuse, events, properties and methods.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Stage.h"
#include "render/Renderer.h"
#include "rwtplayer/FlashPlayer.h"

namespace rwtplayer {

// QueryInterface is the only IUnknown member overridden here; AddRef and Release come from
// RefCounted.
class FlashPlayerObject : public rwt::com::RefCounted<IFlashPlayer> {
 public:
  FlashPlayerObject();
  ~FlashPlayerObject() override;

  HRESULT QueryInterface(const rwt::com::GUID& iid, void** object) override;

  HRESULT Activate(std::int32_t width, std::int32_t height) override;
  HRESULT SetSize(std::int32_t width, std::int32_t height) override;
  HRESULT Close() override;
  HRESULT Advise(IFlashEvents* sink) override;
  HRESULT Draw(rwt::PlatformBitmap& target) override;
  std::intptr_t WndProc(UINT message, UINT_PTR wParam, std::intptr_t lParam) override;
  // Takes the movie's bytes from a host stream for one layer, while LoadMovie and put_Movie take a
  // URL.
  HRESULT LoadMovieFromStream(std::int32_t layer, rwt::com::IStream* data) override;

  HRESULT get_ReadyState(std::int32_t* state) override;
  HRESULT get_TotalFrames(std::int32_t* frames) override;
  HRESULT get_Playing(bool* playing) override;
  HRESULT put_Playing(bool playing) override;
  HRESULT get_Quality(std::int32_t* quality) override;
  HRESULT put_Quality(std::int32_t quality) override;
  HRESULT get_ScaleMode(std::int32_t* mode) override;
  HRESULT put_ScaleMode(std::int32_t mode) override;
  HRESULT get_AlignMode(std::int32_t* mode) override;
  HRESULT put_AlignMode(std::int32_t mode) override;
  HRESULT get_BackgroundColor(std::int32_t* colour) override;
  HRESULT put_BackgroundColor(std::int32_t colour) override;
  HRESULT get_Loop(bool* loop) override;
  HRESULT put_Loop(bool loop) override;
  HRESULT get_Movie(std::string* url) override;
  HRESULT put_Movie(const std::string& url) override;
  HRESULT get_FrameNum(std::int32_t* frame) override;
  HRESULT put_FrameNum(std::int32_t frame) override;
  HRESULT get_StringProperty(const std::string& name, std::string* value) override;
  HRESULT put_StringProperty(const std::string& name, const std::string& value) override;
  HRESULT get_BoolProperty(const std::string& name, bool* value) override;
  HRESULT put_BoolProperty(const std::string& name, bool value) override;

  HRESULT SetZoomRect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) override;
  HRESULT Zoom(std::int32_t factor) override;
  HRESULT Pan(std::int32_t x, std::int32_t y, std::int32_t mode) override;
  HRESULT Play() override;
  HRESULT Stop() override;
  HRESULT Back() override;
  HRESULT Forward() override;
  HRESULT Rewind() override;
  HRESULT StopPlay() override;
  HRESULT GotoFrame(std::int32_t frame) override;
  HRESULT CurrentFrame(std::int32_t* frame) override;
  HRESULT IsPlaying(bool* playing) override;
  HRESULT PercentLoaded(std::int32_t* percent) override;
  HRESULT FrameLoaded(std::int32_t frame, bool* loaded) override;
  HRESULT FlashVersion(std::int32_t* version) override;
  HRESULT LoadMovie(std::int32_t layer, const std::string& url) override;
  HRESULT TGotoFrame(const std::string& target, std::int32_t frame) override;
  HRESULT TGotoLabel(const std::string& target, const std::string& label) override;
  HRESULT TCurrentFrame(const std::string& target, std::int32_t* frame) override;
  HRESULT TCurrentLabel(const std::string& target, std::string* label) override;
  HRESULT TPlay(const std::string& target) override;
  HRESULT TStopPlay(const std::string& target) override;
  HRESULT SetVariable(const std::string& name, const std::string& value) override;
  HRESULT GetVariable(const std::string& name, std::string* value) override;
  HRESULT TSetProperty(const std::string& target, std::int32_t property, const std::string& value) override;
  HRESULT TGetProperty(const std::string& target, std::int32_t property, std::string* value) override;
  HRESULT TCallFrame(const std::string& target, std::int32_t frame) override;
  HRESULT TCallLabel(const std::string& target, const std::string& label) override;
  HRESULT TSetPropertyNum(const std::string& target, std::int32_t property, double value) override;
  HRESULT TGetPropertyNum(const std::string& target, std::int32_t property, double* value) override;
  HRESULT TGetPropertyAsNumber(const std::string& target, std::int32_t property, double* value) override;
  HRESULT CallFunction(const std::string& request, std::string* response) override;
  HRESULT SetReturnValue(const std::string& value) override;

  // How many pictures were rendered and how many reused (for benchmarks).
  std::uint64_t picturesRendered() const { return rendered_; }
  std::uint64_t picturesReused() const { return reused_; }

 private:
  // One loaded layer. The Stage is owned through unique_ptr, so replacing or erasing a Level
  // destroys its stage, and url keeps the location it came from.
  struct Level {
    std::unique_ptr<Stage> stage;
    std::string url;
  };
  // level can be const and gives a pointer. levelOrCreate may add an entry to levels_, so it is
  // non-const and returns a reference, which can never be null.
  Stage* level(std::int32_t layer) const;
  Stage& levelOrCreate(std::int32_t layer);
  void loadInto(std::int32_t layer, const std::string& url);
  // The bytes are taken by value, so a caller can move a loaded buffer in without copying it.
  void installMovie(std::int32_t layer, const std::string& url, std::vector<std::uint8_t> data);
  void runDueFrames();
  void restartTimer();
  MovieClip* resolveTarget(const std::string& target) const;
  void setReadyState(std::int32_t state);

  // std::map orders layers by number, so iterating levels_ visits lower layers before higher ones.
  std::map<std::int32_t, Level> levels_;
  Renderer renderer_;
  // Holds the sink from Advise through ComPtr, which starts empty until a sink is given.
  rwt::com::ComPtr<IFlashEvents> events_;
  std::int32_t width_ = 0, height_ = 0;
  bool active_ = false;
  std::int32_t readyState_ = 0;
  std::string movieUrl_;
  std::int32_t quality_ = 1, scaleMode_ = 0, alignMode_ = 0, backgroundColor_ = -1;
  bool loop_ = true;
  // strings_ and bools_ are separate maps keyed by name, so the same name can carry a string and a
  // bool at once.
  std::map<std::string, std::string> strings_;
  std::map<std::string, bool> bools_;
  UINT_PTR timerId_ = 0;

  // The last picture, reused while nothing changed.
  std::vector<std::uint8_t> picture_;
  int pictureStride_ = 0;
  int pictureWidth_ = 0, pictureHeight_ = 0;
  std::uint64_t pictureChange_ = 0;
  // Its -2 and the -1 values below differ from the defaults of backgroundColor_ (-1), scaleMode_
  // (0) and quality_ (1), so before a picture is stored these fields match none of the starting
  // settings.
  std::int32_t pictureBackground_ = -2;
  std::int32_t pictureScaleMode_ = -1;
  std::int32_t pictureQuality_ = -1;
  std::uint64_t rendered_ = 0, reused_ = 0;
  std::uint64_t generation_ = 0;  // counts loads and unloads, for picture reuse
  // Returns a value of the same type as pictureChange_, so the two can be compared directly.
  std::uint64_t changeSignature() const;
};

}  // namespace rwtplayer
