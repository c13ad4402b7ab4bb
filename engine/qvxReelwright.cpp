/*
 * Drives one conversion through the media library. A task is loaded and validated, then a per-run
 * context ties the settings to two capture players, the source and a looping silent one, along
 * with overlays and an audio encoder. MclConvert then pulls data through the video and audio
 * source callbacks; each runs a capture step on the source player and, from the step's state and
 * the stop limits, hands the library a composed frame or sound, skips, or finishes the source. The
 * callbacks check the process-wide gConversionActive flag to stop. StopConversion, a stall, a stop
 * command or a reached limit clears it, and the callbacks then finish their sources.
 */
#include "engine/qvxReelwright.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "engine/qvxReelwrightAlpha.h"
#include "platform/EventLoop.h"
#include "ui/SettingsSummary.h"

namespace fs = std::filesystem;

namespace rwt {

namespace {

// Process-wide state of the driver: one conversion at a time.
bool gConversionActive = false;
// Holds the validation code or library result of the most recent run, shared by every driver
// instance.
int32_t gLastStatus = 0;
// Guards the pending sound between the library's video and audio requests.
std::recursive_mutex gPendingAudioLock;

constexpr double kBytesPerSecond = 176400.0;  // 44 100 Hz, 16-bit stereo
constexpr double kPlayWaitMs = 2000;          // how long a player may take to start playing
// This is 2^31 bytes, the split size given to the library for AVI and HAV targets.
constexpr double kSplitBytes = 2147483648.0;

// These tables are indexed by the stored setting codes. Channel code 0 means one channel and codes
// 1 to 3 mean two; sample-rate code 2 is 11 025 Hz.
constexpr int kSampleRates[] = {44100, 22050, 11025};
constexpr int kChannels[] = {1, 2, 2, 2};
constexpr int kSampleBits[] = {8, 16};
constexpr int kAudioBitRates[] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr int kMpegPresets[] = {0, 1, 2, 5, 6};  // by MPEG CodecID
constexpr uint32_t kCodecHFYU = 0x55594648;
constexpr uint32_t kCodecDIB = 0x20424944;

// An out-of-range code returns the fallback instead of reading past the table, so audioBitRate(14)
// gives 128, the same as audioBitRate(8).
template <class T, size_t N>
T fromTable(const T (&table)[N], unsigned index, T fallback) {
  return index < N ? table[index] : fallback;
}

int audioBitRate(uint8_t code) { return fromTable(kAudioBitRates, code, 128); }

// Returns milliseconds on the steady clock, used only in differences: play waits, stall timing and
// elapsed time.
double tickMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Example: 321 gives 324 and 320 stays 320. This is used for the WMV and OGV frame sizes and for
// most AVI ones.
int32_t roundUp4(int32_t value) { return (value + 3) / 4 * 4; }

void pump() { EventLoop::main().processPendingMessages(); }

// Returns the context pointer set with MclSetUserData in ConvertWithLibrary; it is valid only
// while that run's context lives.
TMclUserData& contextOf(MclHandle converter) { return *static_cast<TMclUserData*>(MclGetUserData(converter)); }

// Each source callback recovers the run's context from the converter and forwards the request to
// the owning driver's handler.
void videoSourceCallback(MclHandle converter) {
  TMclUserData& context = contextOf(converter);
  context.Owner->OnVideoSource(converter, context);
}
void audioSourceCallback(MclHandle converter) {
  TMclUserData& context = contextOf(converter);
  context.Owner->OnAudioSource(converter, context);
}
void videoFilterCallback(MclHandle converter, MclHandle image) {
  TMclUserData& context = contextOf(converter);
  context.Owner->OnVideoFilter(image, context);
}
void audioFilterCallback(MclHandle, std::int16_t*, int) {}
void progressCallback(MclHandle, double, double) {}

// The first error the library reports, for the run's message.
thread_local std::string tLibraryError;
// Keeps only the first error as the message followed by " (code N)", and always tells the library
// to abort.
void errorCallback(MclHandle, int code, const char* message, int& action) {
  if (tLibraryError.empty())
    tLibraryError = std::string(message != nullptr ? message : "") + " (code " + std::to_string(code) + ")";
  action = MclActionAbort;
}

// Turns a library result into text; unlisted codes, including negative ones, fall to the default
// text with the number.
std::string libraryResultText(int32_t result) {
  switch (result) {
    case MclOk: return "The conversion finished.";
    case MclErrorFileFormat: return "The media library does not know the target format or preset.";
    case MclErrorVideoCodec: return "The video codec cannot be used for this target.";
    case MclErrorAudioCodec: return "The audio codec cannot be used for this target.";
    case MclErrorOutputFile: return "The target file cannot be created or written.";
    case MclErrorVideoEncode: return "The video encoder failed.";
    case MclErrorAudioEncode: return "The audio encoder failed.";
    case MclErrorAudioFile: return "The external audio file cannot be decoded.";
    case MclErrorNoSource: return "The task includes neither video nor audio.";
    case 99: return "The conversion was aborted after an error.";
    default: return "The media library failed with code " + std::to_string(result) + ".";
  }
}

}  // namespace

// With validation false, the status is read as a library result; otherwise it is read as a
// ValidateTask code.
std::string ConversionMessage(int32_t lastStatus, bool validation) {
  if (!validation) return libraryResultText(lastStatus);
  switch (lastStatus) {
    case kValid: return "The task is valid.";
    case kSourceMissing: return "The source file does not exist.";
    case kTargetNotDeletable: return "The target file exists and cannot be deleted.";
    case kStopFrameOutOfRange: return "The stop frame is below the start frame or beyond the movie's last frame.";
    case kTargetFolderNotCreatable: return "The target folder does not exist and cannot be created.";
    case kConversionRunning: return "A conversion is already running.";
    default: return "The task was refused with code " + std::to_string(lastStatus) + ".";
  }
}

// The conversion flag is process-wide, so constructing or destroying any driver clears it.
TqvxReelwright::TqvxReelwright(std::shared_ptr<ICaptureSystem> captures) : captures_(std::move(captures)) {
  gConversionActive = false;
}

TqvxReelwright::~TqvxReelwright() { gConversionActive = false; }

bool TqvxReelwright::ConversionActive() { return gConversionActive; }

int32_t TqvxReelwright::LastStatus() const { return gLastStatus; }

// Only clears the flag. The run ends at the next source requests, which finish the video source
// and, once the pending sound has been handed over, the audio source.
void TqvxReelwright::StopConversion() { gConversionActive = false; }

bool TqvxReelwright::LoadTask(const std::string& taskPath) {
  if (!taskItem_.LoadFromFile(taskPath, 1)) {
    lastMessage_ = "The task file cannot be loaded: its identifier, source file or values are wrong.";
    return false;
  }
  SetSize(taskItem_.Settings().Video.StageWidth, taskItem_.Settings().Video.StageHeight);
  return true;
}

std::vector<SummaryRow> TqvxReelwright::Summary() const { return SettingsSummaryRows(taskItem_.Settings()); }

// Returns the first failure in a fixed order: a running conversion, a missing source, the target
// folder (created when missing), the frame range, then an existing target.
int32_t TqvxReelwright::ValidateTask(const TqvxReelwrightSettings& settings) {
  if (gConversionActive) return kConversionRunning;
  std::error_code error;
  if (!fs::is_regular_file(settings.Source.FileName, error)) return kSourceMissing;
  fs::path target = fs::path(settings.TargetFilePath + settings.TargetFileName);
  fs::path folder = target.parent_path();
  if (!folder.empty() && !fs::is_directory(folder, error)) {
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder, error)) return kTargetFolderNotCreatable;
  }
  // Example: start 10 with stop 5, or stop 300 in a 250-frame source, is refused; a stop equal to
  // the start passes.
  if (settings.FrameNumberOfStopConverting < settings.FrameNumberOfStartConverting ||
      settings.FrameNumberOfStopConverting > settings.Source.FramesCount)
    return kStopFrameOutOfRange;
  // Last, so that a refused task never costs the user an existing file.
  if (fs::exists(target, error)) {
    fs::remove(target, error);
    if (fs::exists(target, error)) return kTargetNotDeletable;
  }
  return kValid;
}

// Only the listed formats go to the library; any other returns 0 with a message and leaves
// gLastStatus unchanged.
int32_t TqvxReelwright::ExecuteTask(const TqvxReelwrightSettings& settings) {
  switch (settings.TargetFileFormat) {
    case tfAVI:
    case tfMPEG:
    case tfMP4:
    case tfWMV:
    case tfOGV:
    case tfFLIC:
    case tfHAV:
      return ConvertWithLibrary(settings);
    default:
      lastMessage_ = "The target format " + TargetFormatText(settings.TargetFileFormat) +
                     " is not converted by this build.";
      return 0;
  }
}

// Builds the per-run context: pointers into settings (which must outlive it), the overlays, both
// capture players, the output size and the audio encoder.
std::unique_ptr<TMclUserData> TqvxReelwright::CreateConversionContext(const TqvxReelwrightSettings& settings) {
  auto context = std::make_unique<TMclUserData>();
  TMclUserData& c = *context;
  c.Owner = this;
  c.TaskItem = &taskItem_;
  c.Settings = &settings;
  c.Source = &settings.Source;
  c.Audio = &settings.Audio;
  c.Video = &settings.Video;
  // Starts with an empty 24-bit library image; each delivered frame replaces it.
  c.FrameImage.Reset(MclImgCreate(0, 0, 24));
  PrepareOverlays(c, settings.Video, settings.Source);

  TCaptureConfig main;
  main.Width = width_;
  main.Height = height_;
  main.Visible = true;
  main.Loop = false;
  main.Scale = "exactFit";
  // Example: a stored 0x00112233 becomes 0x332211, and kNoColor gives -1.
  const int32_t stage = settings.Video.StageBackgroundColor;
  // The stage colour is stored as 0x00BBGGRR; the player takes 0xRRGGBB.
  main.BackgroundColor =
      stage == kNoColor ? -1 : ((stage & 0xFF) << 16) | (stage & 0xFF00) | ((stage >> 16) & 0xFF);
  main.SequenceMode = settings.SequenceMode;
  main.DurationOfWaitingForward = settings.DurationOfWaitingForward;
  main.FSCommand_Capture_Start = settings.FSCommand_Capture_Start;
  main.FSCommand_Capture_Pause = settings.FSCommand_Capture_Pause;
  main.FSCommand_Capture_Resume = settings.FSCommand_Capture_Resume;
  main.FSCommand_Capture_Stop = settings.FSCommand_Capture_Stop;
  main.IsTransparent = settings.IsTransparent;
  main.CaptureMode = settings.CaptureMode;
  c.MainCapture = captures_->CreateCapture(main);

  // The silent player is hidden, loops and always moves forward; its size and colour stay at the
  // config defaults.
  TCaptureConfig silence;
  silence.Visible = false;
  silence.Loop = true;
  silence.SequenceMode = smAlwaysForward;
  c.SilenceCapture = captures_->CreateCapture(silence);

  // When cropping, the output takes the crop size, because CropPicture cuts every picture to that
  // rectangle.
  if (settings.Video.IsFrameCropped) {
    c.OutputWidth = settings.Video.CropWidth;
    c.OutputHeight = settings.Video.CropHeight;
  } else {
    c.OutputWidth = settings.Video.Width;
    c.OutputHeight = settings.Video.Height;
  }
  c.ExternalAudioFile = settings.Audio.ExternalAudioFileName;
  // An empty rip file name is passed when ripping is off; the bit-rate code goes through the table
  // with 128 as the fallback.
  c.AudioEncoder = std::make_unique<TqvxAudioEncoder>(
      settings.Audio.IsAudioRipped ? settings.Audio.RippedAudioFileName : "", audioBitRate(settings.Audio.BitRate));
  return context;
}

ConversionTimes TqvxReelwright::TimesOf(const TMclUserData& c) const {
  return {c.ConsumedSeconds, c.CapturedSeconds, c.ElapsedSeconds};
}

void TqvxReelwright::ReportProgress(TMclUserData& context, int32_t state) {
  if (OnConvertingProgress) OnConvertingProgress(TimesOf(context), state);
}

// Loads the silent player before the source, seeks to the start frame when it is above 1, and
// applies muting; on the library path it then starts both players in turn.
void TqvxReelwright::CommonStart(TMclUserData& c, bool libraryPath) {
  c.SilenceCapture->LoadCaptureMovie("silence", "", -1.0, false);
  c.MainCapture->LoadCaptureMovie(c.Source->FileName, c.Source->FileVars, -1.0, false);
  if (c.Settings->FrameNumberOfStartConverting > 1) {
    c.MainCapture->GotoFrame(c.Settings->FrameNumberOfStartConverting);
    // Off the library path, the source plays right after the seek; on it, playing starts in the
    // bounded loop below.
    if (!libraryPath) c.MainCapture->Play();
  }
  mute_ = c.Audio->IsMuteWhileConverting;
  c.MainCapture->SetCaptureMute(mute_);
  if (OnConvertingBegin) OnConvertingBegin(TimesOf(c));
  if (libraryPath) {
    // A player that never starts must not hold the run: the wait is bounded.
    for (ICaptureDevice* player : {c.SilenceCapture.get(), c.MainCapture.get()}) {
      player->Play();
      double since = tickMs();
      while (!player->IsPlaying() && tickMs() - since < kPlayWaitMs) pump();
    }
  }
  // Taken after the players have started, so elapsed times leave out the start-up waits.
  c.StartTick = tickMs();
}

// Runs one step on the source player and classifies it. Every step's sound counts toward
// ConsumedSeconds, even a step without a picture.
TqvxReelwright::StepOutcome TqvxReelwright::CommonStep(TMclUserData& c) {
  StepOutcome out;
  c.MainCapture->SetCaptureMute(mute_);
  out.step = c.MainCapture->CaptureStep();
  // Example: a 7 056-byte block is 0.04 s of 44.1 kHz 16-bit stereo.
  const double seconds = out.step.Sound.size() / kBytesPerSecond;
  c.ConsumedSeconds += seconds;
  if (out.step.FrameRate <= 0 || out.step.Pictures.empty()) {
    // Steps that keep failing end the run instead of running forever.
    double now = tickMs();
    // The stall clock starts at the first failing step and is reset by the next good one; failures
    // spanning stallTimeoutMs_ mark the run stalled and clear the flag.
    if (c.NoPictureSince < 0) {
      c.NoPictureSince = now;
    } else if (now - c.NoPictureSince >= stallTimeoutMs_) {
      c.Stalled = true;
      gConversionActive = false;
    }
    out.state = kStepNoPicture;
    return out;
  }
  c.NoPictureSince = -1;
  int32_t state = out.step.State;
  // Sound before the start delay is consumed but not kept: with DurationBeforeStartConverting 2
  // and 0.04 s blocks, about the first 50 steps are skipped. Steps captured by command are never
  // turned into skips.
  if (state == kStepCaptured && c.ConsumedSeconds < c.Settings->DurationBeforeStartConverting) state = kStepSkipped;
  // A stopped movie clears the flag, so the audio source finishes too once its pending sound is
  // handed over.
  if (state == kStepMovieStopped) gConversionActive = false;
  if (state == kStepCapturedByCommand || state == kStepCaptured) {
    c.StepFrameRate = out.step.FrameRate;
    c.CapturedSeconds += seconds;
    // Elapsed time is refreshed only on captured steps, so skipped and failed steps do not move
    // it.
    c.ElapsedSeconds = (tickMs() - c.StartTick) / 1000.0;
  }
  out.state = state;
  return out;
}

// Writes the step's sound to the rip file, as an MP3 chunk when the encoder yields one or as raw
// data in WAV mode; other modes write nothing.
void TqvxReelwright::RipSound(TMclUserData& c, const TMemoryStream& sound) {
  if (!c.Audio->IsAudioRipped || sound.empty() || !c.AudioEncoder) return;
  if (c.AudioEncoder->RipMode() == TqvxAudioEncoder::kRipMp3) {
    double durationMs = 0;
    if (const TMemoryStream* mp3 = c.AudioEncoder->EncodeChunk(sound, durationMs)) c.AudioEncoder->WriteRip(*mp3);
  } else if (c.AudioEncoder->RipMode() == TqvxAudioEncoder::kRipWav) {
    c.AudioEncoder->WriteRip(sound);
  }
}

// Crops and watermarks every picture, then merges a two-picture step into one picture with alpha.
// It needs at least one picture, which CommonStep guarantees for every state except
// kStepNoPicture.
PlatformBitmap TqvxReelwright::ComposePicture(TMclUserData& c, TCaptureStep& step) {
  for (PlatformBitmap& picture : step.Pictures) {
    CropPicture(picture, *c.Video);
    if (c.HasOverlay) DrawOverlays(picture, c);
  }
  if (step.Pictures.size() >= 2) return AlphaFromPair(step.Pictures[0], step.Pictures[1]);
  return std::move(step.Pictures[0]);
}

void TqvxReelwright::OnVideoSource(MclHandle converter, TMclUserData& c) {
  // Steps without a usable picture are taken again here rather than
  // answered with a skip: the library then asks for sound until the video
  // catches up, and a skipping video source would never be asked again.
  for (;;) {
    // Once the flag is cleared, the video source finishes and reports kStepAfterStop; this is
    // where StopConversion and a stall take effect for video.
    if (!gConversionActive) {
      MclSourceFinished(converter);
      ReportProgress(c, kStepAfterStop);
      pump();
      return;
    }
    StepOutcome out = CommonStep(c);
    if (out.state == kStepNoPicture) {
      ReportProgress(c, out.state);
      pump();
      continue;
    }
    // A skipped step also drops any queued sound, so the kept sound starts with the first
    // delivered frame.
    if (out.state == kStepSkipped) {
      {
        std::lock_guard lock(gPendingAudioLock);
        c.PendingAudio.clear();
      }
      ReportProgress(c, out.state);
      pump();
      continue;
    }
    if (out.state == kStepMovieStopped) {
      gConversionActive = false;
      MclSourceFinished(converter);
    } else {
      const TqvxReelwrightSettings& s = *c.Settings;
      // DurationOfConverting above 0 caps captured seconds, and a stop frame of 2 or more ends at
      // that frame. With a 10 s limit, the step that takes CapturedSeconds past 10 ends the run,
      // and its frame is not delivered.
      if ((s.DurationOfConverting > 0 && c.CapturedSeconds > s.DurationOfConverting) ||
          (s.FrameNumberOfStopConverting >= 2 && c.MainCapture->FrameNum() >= s.FrameNumberOfStopConverting)) {
        gConversionActive = false;
        MclSourceFinished(converter);
      } else {
        // With an external audio file, captured sound is not queued, but it can still be ripped.
        if (!c.Audio->IsExternalAudioFileUsed) {
          std::lock_guard lock(gPendingAudioLock);
          c.PendingAudio.insert(c.PendingAudio.end(), out.step.Sound.begin(), out.step.Sound.end());
        }
        RipSound(c, out.step.Sound);
        PlatformBitmap picture = ComposePicture(c, out.step);
        if (OnFrameComposed) OnFrameComposed(picture);
        // The library image is replaced on every frame; Reset frees the previous handle.
        c.FrameImage.Reset(ImageFromPicture(picture));
        MclSourceSetImage(converter, c.FrameImage.Get());
        MclSourceSetFrameRate(converter, out.step.FrameRate);
        // The composed picture is kept as the preview after ImageFromPicture has copied it for the
        // library.
        preview_ = std::move(picture);
      }
    }
    ReportProgress(c, out.state);
    pump();
    return;
  }
}

// Answers the library's sound requests: an external file is handed over once; otherwise queued
// sound is handed over, or the source skips while the run is active and finishes after it.
void TqvxReelwright::OnAudioSource(MclHandle converter, TMclUserData& c) {
  if (c.Audio->IsExternalAudioFileUsed) {
    std::error_code error;
    if (gConversionActive && !c.ExternalAudioFile.empty() && fs::is_regular_file(c.ExternalAudioFile, error)) {
      MclSourceSetFile(converter, c.ExternalAudioFile);
      // Cleared so the next request finishes the source.
      c.ExternalAudioFile.clear();
    } else {
      MclSourceFinished(converter);
    }
    pump();
    return;
  }
  if (gConversionActive && !c.Video->IsVideoIncluded) {
    // Without a video source nothing else runs the steps: the sound
    // request does, so that a sound-only task captures and ends.
    StepOutcome out = CommonStep(c);
    if (out.state == kStepCaptured || out.state == kStepCapturedByCommand) {
      const TqvxReelwrightSettings& s = *c.Settings;
      if (s.DurationOfConverting > 0 && c.CapturedSeconds > s.DurationOfConverting) {
        gConversionActive = false;
      } else {
        std::lock_guard lock(gPendingAudioLock);
        c.PendingAudio.insert(c.PendingAudio.end(), out.step.Sound.begin(), out.step.Sound.end());
        RipSound(c, out.step.Sound);
      }
    }
    ReportProgress(c, out.state);
  }
  {
    std::lock_guard lock(gPendingAudioLock);
    if (!c.PendingAudio.empty()) {
      // Sound already captured is handed over even after a stop, so the
      // output keeps the sound of every frame it has.
      c.HandedAudio = std::move(c.PendingAudio);
      // The moved-from vector is cleared so it is certainly empty for the next step's sound.
      c.PendingAudio.clear();
      // The sample count is bytes / 4 for 16-bit stereo, so 7 056 bytes give 1 764 samples at 44
      // 100 Hz.
      MclSourceSetSamples(converter, c.HandedAudio.data(), static_cast<int>(c.HandedAudio.size() / 4), 44100, 2, 16);
    } else if (!gConversionActive) {
      MclSourceFinished(converter);
    } else {
      MclSourceSkip(converter);
    }
  }
  pump();
}

// Runs on each image the library filters. For MPEG, only codec IDs 3 and above with aspect modes 4
// to 6 are passed on, and since mode 4 leaves the image as it is, only modes 5 and 6 change it;
// other formats always go through FitAspect.
void TqvxReelwright::OnVideoFilter(MclHandle image, TMclUserData& c) {
  const TqvxVideoSettings& v = *c.Video;
  if (c.Settings->TargetFileFormat == tfMPEG &&
      !(v.CodecID >= 3 && v.AspectRatioMode >= 4 && v.AspectRatioMode <= 6))
    return;
  FitAspect(image, v.AspectRatioMode, c.Source->Width, c.Source->Height);
}

// Sets the container, codecs, frame size and rates for each target. Non-transparent, non-DIB AVI,
// WMV and OGV use sizes rounded up to 4, while the others use the exact output size.
void TqvxReelwright::ConfigureFormat(MclHandle m, TMclUserData& c) {
  const TqvxVideoSettings& v = *c.Video;
  const TqvxAudioSettings& a = *c.Audio;
  const int32_t W = c.OutputWidth, H = c.OutputHeight;
  const int32_t W4 = roundUp4(W), H4 = roundUp4(H);
  const int tv = LibraryTVStandard(v.TVStandard);
  const bool transparent = c.Settings->IsTransparent;
  auto videoRates = [&] {
    MclVideoSetFrameRate(m, v.FPS);
    MclVideoSetKeyFrameRate(m, static_cast<int>(std::nearbyint(v.KeyFPS)));
    MclVideoSetBitRate(m, v.Bitrate, v.MinBitrate, v.MaxBitrate);
    MclVideoSetQuality(m, v.Quality);
  };
  auto audioFormat = [&] {
    MclAudioSetFormat(m, fromTable(kSampleRates, a.SampleRate, 44100), fromTable(kChannels, a.Channels, 2),
                      fromTable(kSampleBits, a.SampleBits, 16));
    MclAudioSetBitRate(m, audioBitRate(a.BitRate));
  };
  switch (c.Settings->TargetFileFormat) {
    case tfAVI:
      MclVideoSetFileFormat(m, MclFormatAVI);
      // Transparent output and the kCodecDIB choice both take 32-bit frames at the exact size; any
      // other codec gets 24-bit frames at the rounded size.
      if (transparent) {
        MclVideoSetCodec(m, kCodecHFYU);
        MclVideoSetFormat(m, W, H, 32);
      } else if (static_cast<uint32_t>(v.CodecID) == kCodecDIB) {
        MclVideoSetCodec(m, kCodecDIB);
        MclVideoSetFormat(m, W, H, 32);
      } else {
        MclVideoSetCodec(m, static_cast<uint32_t>(v.CodecID));
        MclVideoSetFormat(m, W4, H4, 24);
      }
      videoRates();
      MclAudioSetCodec(m, a.CodecID);
      audioFormat();
      MclSetSplitting(m, kSplitBytes);
      break;
    case tfMPEG:
      // The preset comes from the codec ID: ID 3 gives preset 5 and IDs above 4 give 0. IDs 3 and
      // 4 then get the exact size and 25 or 30000/1001 (about 29.97) fps.
      MclSetFormatPreset(m, fromTable(kMpegPresets, static_cast<unsigned>(v.CodecID), 0), tv);
      if (v.CodecID == 3 || v.CodecID == 4) {
        MclVideoSetFormat(m, W, H, 24);
        MclVideoSetFrameRate(m, v.CodecID == 3 ? 25.0 : 30000.0 / 1001.0);
      }
      audioFormat();
      // Aspect modes 0 to 3 become 1 to 4, and higher modes become 1.
      MclVideoSetAspectRatio(m, v.AspectRatioMode > 3 ? 1 : v.AspectRatioMode + 1);
      break;
    case tfMP4:
      MclSetFormatPreset(m, 7, tv);
      MclVideoSetFormat(m, W, H, 24);
      videoRates();
      audioFormat();
      break;
    case tfWMV:
      MclSetFormatPreset(m, 8, tv);
      MclVideoSetFormat(m, W4, H4, 24);
      videoRates();
      audioFormat();
      break;
    case tfOGV:
      MclVideoSetFileFormat(m, MclFormatOGV);
      MclVideoSetFormat(m, W4, H4, 24);
      videoRates();
      audioFormat();
      break;
    case tfFLIC:
      MclVideoSetFileFormat(m, MclFormatFLC);
      MclVideoSetFormat(m, W, H, 24);
      MclVideoSetFrameRate(m, v.FPS);
      break;
    case tfHAV:
      MclVideoSetFileFormat(m, MclFormatHAV);
      MclVideoSetFormat(m, W, H, transparent ? 32 : 24);
      MclVideoSetFrameRate(m, v.FPS);
      MclSetSplitting(m, kSplitBytes);
      break;
    default:
      break;
  }
}

int32_t TqvxReelwright::ConvertWithLibrary(const TqvxReelwrightSettings& settings) {
  // A refused task stores its validation code as the last status and starts nothing.
  int32_t code = ValidateTask(settings);
  gLastStatus = code;
  if (code != kValid) {
    lastMessage_ = ConversionMessage(code, true);
    return 0;
  }
  // Set before the context and players exist; the clean-up at the end clears it on every path.
  gConversionActive = true;
  // Cleared for each run, so an error from a previous run on this thread is not reported again.
  tLibraryError.clear();
  const std::string output = settings.TargetFilePath + settings.TargetFileName;
  std::string ripFile;
  MclHandle converter = MclCreate();
  std::unique_ptr<TMclUserData> context;
  bool succeeded = false;
  try {
    context = CreateConversionContext(settings);
    // The rip file name is read early so a failed run can delete the file after the encoder is
    // gone.
    if (context->AudioEncoder) ripFile = context->AudioEncoder->RipFileName();
    // The context must outlive MclConvert, because every callback reaches it through this pointer.
    MclSetUserData(converter, context.get());
    if (settings.Video.IsVideoIncluded) {
      MclAssignVideoSource(converter, videoSourceCallback);
      MclAssignVideoFunc(converter, videoFilterCallback);
      MclVideoSetFileName(converter, output);
      MclVideoSetKeepDuration(converter, true);
    }
    if (settings.Audio.IsAudioIncluded) {
      MclAssignAudioSource(converter, audioSourceCallback);
      MclAssignAudioFunc(converter, audioFilterCallback);
      MclAudioSetFileName(converter, output);
      MclAudioSetTruncateToVideo(converter, true);
    }
    MclAssignProgress(converter, progressCallback);
    MclAssignError(converter, errorCallback);
    ConfigureFormat(converter, *context);

    CommonStart(*context, true);
    // Returns only when the library is done; the source callbacks run the capture steps during
    // this call.
    int32_t result = MclConvert(converter);
    // Sound output is paused as soon as the library returns.
    captures_->SetWaveOutPaused(true);
    context->ElapsedSeconds = (tickMs() - context->StartTick) / 1000.0;
    // Results 20 to 22 are reported as 99, whose text says the conversion was aborted after an
    // error.
    if (result >= 20 && result <= 22) result = 99;
    gLastStatus = result;
    if (OnConvertingEnd) OnConvertingEnd(TimesOf(*context), result);
    if (context->Stalled) {
      lastMessage_ = "No picture could be captured for " + std::to_string(static_cast<int>(stallTimeoutMs_ / 1000)) +
                     " seconds in a row; the conversion was ended.";
    } else {
      lastMessage_ = libraryResultText(result);
      if (result != MclOk && !tLibraryError.empty()) lastMessage_ += " " + tLibraryError;
    }
    // A stall counts as a failure even when the library finished normally.
    succeeded = result == MclOk && !context->Stalled;
  } catch (const std::exception& error) {
    // Any standard exception from setup or the run becomes the message, and the clean-up below
    // still runs.
    lastMessage_ = error.what();
    succeeded = false;
  }
  // Freed piece by piece: one failing clean-up must not stop the others.
  if (context) {
    auto guarded = [](auto&& release) {
      try {
        release();
      } catch (...) {
      }
    };
    guarded([&] { context->FrameImage.Reset(); });
    guarded([&] { context->WatermarkImage.Reset(); });
    guarded([&] { context->WatermarkTextImage.Reset(); });
    // The source player goes first, then the silent one that kept the
    // sound device open; the messages they leave are run in between.
    guarded([&] { context->MainCapture.reset(); });
    guarded([&] { pump(); });
    guarded([&] { context->SilenceCapture.reset(); });
    guarded([&] { pump(); });
    guarded([&] { context->AudioEncoder.reset(); });
    context.reset();
  }
  // The converter is freed after its context, whether the run succeeded or not.
  MclFree(converter);
  gConversionActive = false;
  if (!succeeded) {
    // A failed run leaves no half-written output behind.
    std::error_code error;
    // The error_code overload means a missing output or rip file raises no exception.
    fs::remove(output, error);
    if (!ripFile.empty()) fs::remove(ripFile, error);
  }
  return succeeded ? 1 : 0;
}

}  // namespace rwt
