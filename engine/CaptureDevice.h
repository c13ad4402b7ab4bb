#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/PlatformBitmap.h"
#include "task/qvxReelwrightType.h"
#include "writers/qvxMP3StreamReader.h"

namespace rwt {

// How the driver sets up one capture player.
struct TCaptureConfig {
  int Width = 100;
  int Height = 100;
  bool Visible = true;
  bool Loop = false;
  std::string Scale = "exactFit";
  int32_t BackgroundColor = -1;  // 0xRRGGBB, -1 the movie's own
  TqvxSequenceMode SequenceMode = smAlwaysForward;
  double DurationOfWaitingForward = 1.0;
  std::string FSCommand_Capture_Start = "qvx_cmd_capture_start";
  std::string FSCommand_Capture_Pause = "qvx_cmd_capture_pause";
  std::string FSCommand_Capture_Resume = "qvx_cmd_capture_resume";
  std::string FSCommand_Capture_Stop = "qvx_cmd_capture_stop";
  bool IsTransparent = false;
  TqvxCaptureMode CaptureMode = cmSafe;
};

// What one capture step gives: the step's frame rate (the inverse of its
// sound block's duration; 0 or less when no picture could be taken), one
// picture (two for transparent captures: over black, then over white), the
// block's 44 100 Hz 16-bit stereo sound and the movie's capture state.
struct TCaptureStep {
  double FrameRate = 0;
  std::vector<PlatformBitmap> Pictures;
  TMemoryStream Sound;
  int32_t State = 0;
  bool FrameEntered = false;
};

// One capture player as the driver uses it.
class ICaptureDevice {
 public:
  virtual ~ICaptureDevice() = default;
  virtual void LoadCaptureMovie(const std::string& name, const std::string& vars, double timeSpeed,
                                bool withEnterFrame) = 0;
  virtual void GotoFrame(int32_t frame) = 0;
  virtual void Play() = 0;
  virtual bool IsPlaying() = 0;
  virtual int32_t FrameNum() = 0;
  virtual void SetCaptureMute(bool mute) = 0;
  virtual TCaptureStep CaptureStep() = 0;
};

// Makes the capture players of a conversion and controls the process-wide
// sound devices they write to.
class ICaptureSystem {
 public:
  virtual ~ICaptureSystem() = default;
  virtual std::unique_ptr<ICaptureDevice> CreateCapture(const TCaptureConfig& config) = 0;
  virtual void SetWaveOutPaused(bool paused) = 0;
};

}  // namespace rwt
