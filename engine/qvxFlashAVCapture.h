#pragma once
// The player control extended for capture: loads a source, follows the
// movie's capture commands, keeps a halted movie moving forward when asked
// to, collects every sound block the player writes, and performs the capture
// step: release the sound devices, let the player write exactly one block,
// grab the picture that belongs to it, and return both.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/qvxFramesList.h"
#include "flashhost/FlashPlayerHost.h"
#include "task/qvxReelwrightType.h"

namespace rwt {

// Capture states: 0 not capturing, 1 stop requested, 2 capturing; a step
// outside the FSCommand sequence mode reports 3.
inline constexpr std::int32_t kCaptureIdle = 0;
inline constexpr std::int32_t kCaptureStopRequested = 1;
inline constexpr std::int32_t kCaptureRunning = 2;
inline constexpr std::int32_t kCaptureUnconditional = 3;

// The layer the enter-frame movie plays in.
inline constexpr int kEnterFrameLayer = 88;
// A step waits at most this long for the player's sound block.
inline constexpr unsigned kStepTimeoutMs = 2000;

inline constexpr const char* kBuiltInMovieType = "QVXRESOURCES";

class TqvxFlashAVCapture : public TFlashPlayerHost {
 public:
  using TCustomOnTimerEvent = std::function<void(TqvxFlashAVCapture& sender, std::uint32_t time)>;
  using TCustomOnEnterFrameEvent = std::function<void(TqvxFlashAVCapture& sender, std::uint32_t enteredFrameCount)>;

  TqvxFlashAVCapture();
  ~TqvxFlashAVCapture() override;

  // An existing SWF file (with the source's query part in variables), an FLV
  // file through an FLV player movie, or "silence" for the built-in looping
  // silent movie. Anything else loads nothing.
  void LoadCaptureMovie(const std::string& fileName, const std::string& variables, double timeSpeed,
                        bool withEnterFrameMovie);
  void UnloadCaptureMovie();

  // One step. Returns the step's frame rate (176 400 / sound bytes), 0 when no
  // block arrived within kStepTimeoutMs or no picture could be taken. The
  // caller owns the out objects.
  double CaptureStep(std::unique_ptr<TqvxFramesList>& pictures, std::vector<std::uint8_t>& sound,
                     bool& frameEntered, std::int32_t& state);

  // Silences (or not) what reaches the sound device; capture is unaffected.
  void SetCaptureMute(bool mute);
  void SetWaveOutPaused(bool paused);

  // --- Published -------------------------------------------------------------
  std::int32_t CaptureState = kCaptureIdle;
  bool FrameEntered = true;
  std::string FLVPlayer;
  bool IsSWFReady() const { return isSWFReady_; }
  bool IsFLVReady() const { return isFLVReady_; }
  double BufferTime = 0.0;
  std::uint32_t EnteredFrameCount() const { return enteredFrameCount_; }
  TqvxSequenceMode SequenceMode = smAlwaysForward;
  double DurationOfWaitingForward = 1.0;
  std::string FSCommand_Capture_Start = "qvx_cmd_capture_start";
  std::string FSCommand_Capture_Pause = "qvx_cmd_capture_pause";
  std::string FSCommand_Capture_Resume = "qvx_cmd_capture_resume";
  std::string FSCommand_Capture_Stop = "qvx_cmd_capture_stop";
  TqvxCaptureMode CaptureMode = cmSafe;
  bool IsTransparent = false;
  TCustomOnTimerEvent OnTimer;
  TCustomOnEnterFrameEvent OnEnterFrame;

  // The format of the sound device the player opened last.
  static std::uint32_t SampleRate();
  static std::uint16_t Channels();
  static std::uint16_t SampleBits();
  // Bytes of sound collected and not yet taken by a step.
  static std::size_t PendingSoundBytes();
  // The movie's capture commands (command only; args are not used).
  void HandleFSCommand(const std::string& command);

 protected:
  std::intptr_t WndProc(rwtplayer::UINT message, rwtplayer::UINT_PTR wParam, std::intptr_t lParam) override;

 private:
  void installHandlers();
  void waitForSilenceSound();
  void waitForward();
  bool isSWFReady_ = false;
  bool isFLVReady_ = false;
  std::uint32_t enteredFrameCount_ = 0;
  std::string temporaryPlayerFile_;
};

// The sound hooks of the capture, installed by LoadCaptureMovie.
void InstallCaptureSoundHooks();

}  // namespace rwt
