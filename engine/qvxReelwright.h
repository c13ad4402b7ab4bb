#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/CaptureDevice.h"
#include "engine/FrameCompositing.h"
#include "task/qvxReelwrightTask.h"
#include "ui/ConversionDriver.h"
#include "writers/qvxAudioEncoder.h"

namespace rwt {

class TqvxReelwright;

// The context of one conversion, handed to the media library as the
// converter's user data and to every conversion event.
struct TMclUserData : TFrameOverlays {
  TqvxReelwright* Owner = nullptr;
  TqvxReelwrightTaskItem* TaskItem = nullptr;
  const TqvxReelwrightSettings* Settings = nullptr;
  const TqvxFlashFileInfo* Source = nullptr;
  const TqvxAudioSettings* Audio = nullptr;
  const TqvxVideoSettings* Video = nullptr;
  std::unique_ptr<ICaptureDevice> MainCapture;
  std::unique_ptr<ICaptureDevice> SilenceCapture;
  TMclImage FrameImage;
  int32_t OutputWidth = 0;
  int32_t OutputHeight = 0;
  double ConsumedSeconds = 0;
  double CapturedSeconds = 0;
  double ElapsedSeconds = 0;
  double StepFrameRate = 0;
  double StartTick = 0;
  TMemoryStream HandedAudio;
  TMemoryStream PendingAudio;
  std::string ExternalAudioFile;
  std::unique_ptr<TqvxAudioEncoder> AudioEncoder;
  // Wall-clock milliseconds since when every step failed to give a picture
  // (negative while pictures come), and whether the run was ended for it.
  double NoPictureSince = -1;
  bool Stalled = false;
};
using PMclUserData = TMclUserData*;

// Validation codes of ValidateTask.
enum TqvxValidation : int32_t {
  kValid = 0,
  kSourceMissing = 2,
  kTargetNotDeletable = 3,
  kStopFrameOutOfRange = 6,
  kTargetFolderNotCreatable = 7,
  kConversionRunning = 8,
};

// Progress states of OnConvertingProgress.
enum TqvxStepState : int32_t {
  kStepNoPicture = -3,
  kStepAfterStop = -1,
  kStepSkipped = 0,
  kStepMovieStopped = 1,
  kStepCapturedByCommand = 2,
  kStepCaptured = 3,
};

// Runs one conversion task from start to end: validates it, starts the
// source player and a silent player that keeps the sound clock going,
// advances the source one sound block at a time and hands every composed
// picture and its sound to the output. Targets AVI, MPEG-1/2, MPEG-4, WMV,
// OGV, FLIC and HAV go through the media library.
class TqvxReelwright : public IConversionDriver {
 public:
  explicit TqvxReelwright(std::shared_ptr<ICaptureSystem> captures);
  ~TqvxReelwright() override;

  // --- IConversionDriver (the main window's view of the driver) ---
  bool LoadTask(const std::string& taskPath) override;
  int StageWidth() const override { return width_; }
  int StageHeight() const override { return height_; }
  double DurationOfConverting() const override { return taskItem_.Settings().DurationOfConverting; }
  std::vector<SummaryRow> Summary() const override;
  int32_t ExecuteTask() override { return ExecuteTask(taskItem_.Settings()); }
  void StopConversion() override;
  int32_t LastStatus() const override;
  std::string LastMessage() const override { return lastMessage_; }
  const PlatformBitmap* PreviewPicture() const override { return preview_.width > 0 ? &preview_ : nullptr; }

  // 1 when the conversion succeeded, 0 when it was refused or failed.
  int32_t ExecuteTask(const TqvxReelwrightSettings& settings);
  int32_t ValidateTask(const TqvxReelwrightSettings& settings);

  TqvxReelwrightTaskItem& TaskItem() { return taskItem_; }
  void SetSize(int width, int height) { width_ = width, height_ = height; }
  bool IsMuteWhileConverting() const { return mute_; }
  // Wall-clock time without any picture after which a run is given up.
  void SetStallTimeoutMs(double ms) { stallTimeoutMs_ = ms; }

  // Raised with every composed picture handed to the output (benchmarks
  // dump them; the picture is valid only during the call).
  std::function<void(const PlatformBitmap&)> OnFrameComposed;

  // Process-wide: true while a validated conversion runs.
  static bool ConversionActive();

  // Library callbacks (public for the C-style binding).
  void OnVideoSource(MclHandle converter, TMclUserData& context);
  void OnAudioSource(MclHandle converter, TMclUserData& context);
  void OnVideoFilter(MclHandle image, TMclUserData& context);

 private:
  struct StepOutcome {
    TCaptureStep step;
    int32_t state = kStepNoPicture;
  };
  std::unique_ptr<TMclUserData> CreateConversionContext(const TqvxReelwrightSettings& settings);
  void CommonStart(TMclUserData& context, bool libraryPath);
  StepOutcome CommonStep(TMclUserData& context);
  void RipSound(TMclUserData& context, const TMemoryStream& sound);
  PlatformBitmap ComposePicture(TMclUserData& context, TCaptureStep& step);
  void ReportProgress(TMclUserData& context, int32_t state);
  int32_t ConvertWithLibrary(const TqvxReelwrightSettings& settings);
  void ConfigureFormat(MclHandle converter, TMclUserData& context);
  ConversionTimes TimesOf(const TMclUserData& context) const;

  std::shared_ptr<ICaptureSystem> captures_;
  TqvxReelwrightTaskItem taskItem_;
  int width_ = 100;
  int height_ = 100;
  bool mute_ = false;
  double stallTimeoutMs_ = 30000;
  std::string lastMessage_;
  PlatformBitmap preview_{0, 0, 24};
};

// The plain-words line for a validation code or a library result.
std::string ConversionMessage(int32_t lastStatus, bool validation);

}  // namespace rwt
