/*
 * Wraps TqvxFlashAVCapture in the driver's ICaptureDevice interface and hands such devices out
 * through an ICaptureSystem. The constructor copies one TCaptureConfig onto the player. GotoFrame,
 * Play and IsPlaying swallow std::exception from the player, while the other calls pass straight
 * through. CaptureStep repackages the player's out-parameters into a TCaptureStep.
 */
#include "engine/FlashCaptureSystem.h"

#include "engine/qvxFlashAVCapture.h"
#include "flashhost/ImportInterception.h"

namespace rwt {

namespace {

class FlashCaptureDevice : public ICaptureDevice {
 public:
  explicit FlashCaptureDevice(const TCaptureConfig& config) {
    capture_.SetBounds(config.Width, config.Height);
    capture_.SetVisible(config.Visible);
    capture_.SetLoop(config.Loop);
    // Scale and background are applied only to a visible player; an invisible one keeps the
    // player's own.
    if (config.Visible) {
      capture_.SetScale(config.Scale);
      capture_.SetBackgroundColor(config.BackgroundColor);
    }
    capture_.SequenceMode = config.SequenceMode;
    capture_.DurationOfWaitingForward = config.DurationOfWaitingForward;
    capture_.FSCommand_Capture_Start = config.FSCommand_Capture_Start;
    capture_.FSCommand_Capture_Pause = config.FSCommand_Capture_Pause;
    capture_.FSCommand_Capture_Resume = config.FSCommand_Capture_Resume;
    capture_.FSCommand_Capture_Stop = config.FSCommand_Capture_Stop;
    capture_.IsTransparent = config.IsTransparent;
    capture_.CaptureMode = config.CaptureMode;
  }

  void LoadCaptureMovie(const std::string& name, const std::string& vars, double timeSpeed,
                        bool withEnterFrame) override {
    capture_.LoadCaptureMovie(name, vars, timeSpeed, withEnterFrame);
  }
  void GotoFrame(int32_t frame) override {
    try {
      capture_.GotoFrame(frame);
    } catch (const std::exception&) {
      // A frame the player refuses leaves the movie where it is.
    }
  }
  void Play() override {
    try {
      capture_.Play();
    } catch (const std::exception&) {
      // Without a player there is nothing to start; the steps then fail.
    }
  }
  bool IsPlaying() override {
    try {
      return capture_.IsPlaying();
    } catch (const std::exception&) {
      return false;
    }
  }
  int32_t FrameNum() override { return capture_.FrameNum(); }
  void SetCaptureMute(bool mute) override { capture_.SetCaptureMute(mute); }

  // The player's return value becomes FrameRate. A list left null, or null entries in it, leave
  // Pictures shorter, so callers must check its size rather than assume one or two pictures.
  TCaptureStep CaptureStep() override {
    TCaptureStep out;
    std::unique_ptr<TqvxFramesList> pictures;
    out.FrameRate = capture_.CaptureStep(pictures, out.Sound, out.FrameEntered, out.State);
    if (pictures) {
      for (int i = 0; i < pictures->Count(); ++i) {
        // Moving the bitmaps out avoids copying pixels; the emptied list is destroyed on return.
        if (PlatformBitmap* picture = pictures->Item(i)) out.Pictures.push_back(std::move(*picture));
      }
    }
    return out;
  }

 private:
  TqvxFlashAVCapture capture_;
};

class FlashCaptureSystem : public ICaptureSystem {
 public:
  std::unique_ptr<ICaptureDevice> CreateCapture(const TCaptureConfig& config) override {
    return std::make_unique<FlashCaptureDevice>(config);
  }
  void SetWaveOutPaused(bool paused) override { rwt::SetWaveOutPaused(paused); }
};

}  // namespace

// Each call makes a new system; the players it creates share the process's sound devices through
// SetWaveOutPaused.
std::shared_ptr<ICaptureSystem> CreateFlashCaptureSystem() { return std::make_shared<FlashCaptureSystem>(); }

}  // namespace rwt
