#pragma once
#include <cstdint>
#include <string>

#include "source/qvxFlashFileInfo.h"

namespace rwt {

// ---------------------------------------------------------------------------
// Setting codes. Each is one byte; a code without a row of its vocabulary
// (out of range) has an empty display text.

// How the capture advances the movie (key SequenceMode).
enum TqvxSequenceMode : uint8_t { smAlwaysForward = 0, smInteractive = 1, smFSCommand = 2 };
// How pictures are taken (key CaptureMode).
enum TqvxCaptureMode : uint8_t { cmSafe = 0, cmEveryFrame = 1 };

// Target formats 0 to 9.
constexpr uint8_t kTargetFormatCount = 10;
enum TqvxTargetFormat : uint8_t {
  tfAVI = 0, tfMPEG = 1, tfMP4 = 2, tfWMV = 3, tfOGV = 4,
  tfFLV = 5, tfGIF = 6, tfImageSequence = 7, tfFLIC = 8, tfHAV = 9,
};

std::string SourceKindText(uint8_t code);
std::string TargetFormatText(uint8_t code);
// ".avi", ".mpg", ...; empty for codes above 9.
std::string TargetFormatExtension(uint8_t code);
std::string SequenceModeText(uint8_t code);
std::string CaptureModeText(uint8_t code);
std::string TVStandardText(uint8_t code);
std::string AspectRatioModeText(uint8_t code);
std::string PositionText(uint8_t code);
std::string SampleRateText(uint8_t code);
std::string ChannelsText(uint8_t code);
std::string SampleBitsText(uint8_t code);
std::string AudioBitRateText(uint8_t code);

// The task's TV standard code (0 NTSC, 1 PAL) as the media library takes it
// (NTSC 1, PAL 0).
int LibraryTVStandard(uint8_t code);

// Display formatters of the settings summary.
std::string IntegerText(int64_t value);
// 15-digit general form with the locale's decimal separator; "Unknown" for
// values that have no such form (infinite or not a number).
std::string FloatText(double value);
std::string BooleanText(bool value);
// "None" for an empty path, else "name@folder/" (/m/intro.swf gives intro.swf@/m/).
std::string FileText(const std::string& path);

// ---------------------------------------------------------------------------
// Settings records. Fields carry the names of their task-file keys.

constexpr int32_t kNoColor = 0x1FFFFFFF;

struct TqvxVideoSettings {
  bool IsVideoIncluded = false;
  int32_t StageBackgroundColor = 0;  // kNoColor: none
  int32_t StageWidth = 0;
  int32_t StageHeight = 0;
  bool IsFrameCropped = false;
  int32_t CropLeft = 0;
  int32_t CropTop = 0;
  int32_t CropWidth = 0;
  int32_t CropHeight = 0;
  bool IsWaterMarkIncluded = false;
  std::string WaterMarkImageFileName;
  uint8_t WaterMarkImagePosition = 0;
  int32_t WaterMarkImageLeft = 0;  // with position 7
  int32_t WaterMarkImageTop = 0;
  std::string WaterMarkText;
  uint8_t WaterMarkTextPosition = 0;
  int32_t WaterMarkTextLeft = 0;  // with position 7
  int32_t WaterMarkTextTop = 0;
  std::string WaterMarkTextFontName;
  int32_t WaterMarkTextFontSize = 0;   // points
  int32_t WaterMarkTextFontStyle = 0;  // style bits
  uint8_t WaterMarkTextFontColorR = 0;
  uint8_t WaterMarkTextFontColorG = 0;
  uint8_t WaterMarkTextFontColorB = 0;
  int32_t CodecID = 0;
  std::string CodecName;
  int32_t Width = 0;  // output frame
  int32_t Height = 0;
  uint8_t AspectRatioMode = 0;
  float FPS = 0;
  float KeyFPS = 0;
  uint8_t TVStandard = 0;
  int32_t Bitrate = 0;  // as the media library reports it
  int32_t MinBitrate = 0;
  int32_t MaxBitrate = 0;
  double Quality = 0;  // percent
};

struct TqvxAudioSettings {
  bool IsAudioIncluded = false;
  bool IsExternalAudioFileUsed = false;
  std::string ExternalAudioFileName;
  bool IsAudioRipped = false;
  std::string RippedAudioFileName;
  bool IsMuteWhileConverting = false;
  int32_t CodecID = 0;  // for AVI targets a wave format tag
  std::string CodecName;
  uint8_t SampleRate = 0;
  uint8_t Channels = 0;
  uint8_t SampleBits = 0;
  uint8_t BitRate = 0;  // a code, not kbit/s
};

struct TqvxReelwrightSettings {
  TqvxFlashFileInfo Source;
  bool IsTaskChecked = false;
  int32_t TaskPriority = 0;
  std::string TargetFilePath;  // ends in '/'
  std::string TargetFileName;
  uint8_t TargetFileFormat = 0;
  bool IsTransparent = false;
  TqvxCaptureMode CaptureMode = cmSafe;
  TqvxSequenceMode SequenceMode = smAlwaysForward;
  double DurationOfWaitingForward = 0;  // seconds
  std::string FSCommand_Capture_Start;
  std::string FSCommand_Capture_Pause;
  std::string FSCommand_Capture_Resume;
  std::string FSCommand_Capture_Stop;
  int32_t FrameNumberOfStartConverting = 0;
  double DurationBeforeStartConverting = 0;  // seconds
  int32_t FrameNumberOfStopConverting = 0;
  double DurationOfConverting = 0;  // seconds of movie time
  TqvxAudioSettings Audio;
  TqvxVideoSettings Video;
};

}  // namespace rwt
