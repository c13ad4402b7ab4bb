/*
 * Builds the settings of one conversion task and keeps them in a task file. CreateFromSource
 * probes a source by its extension and then fills defaults in two passes: creation defaults
 * derived from the source info, then format defaults that may open a media library context and
 * read codec names, bitrates and quality back. LoadFromFile and SaveToFile share the visit
 * functions, which list each section's keys in file order and hand every field to a visitor.
 * SectionWriter turns each call into a store write and SectionReader into a store read, so one key
 * list serves both directions. Creating and loading both end by setting the item's loaded flag,
 * checked state, priority and copies of the source name and variables.
 */
#include "task/qvxReelwrightTask.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "mcl/Mcl.h"
#include "source/qvxFLVInfo.h"
#include "source/qvxSWFStreamReader.h"
#include "task/IniStore.h"

namespace rwt {

namespace fs = std::filesystem;

namespace {

// These are the task file's section names, matched by the store without regard to case.
constexpr const char* kIdentifier = "Identifier";
constexpr const char* kSource = "Source_FileInfo";
constexpr const char* kGeneral = "Target_GeneralSettings";
constexpr const char* kVideo = "Target_VideoSettings";
constexpr const char* kAudio = "Target_AudioSettings";

// The dot is kept and ASCII letters are lowered, so "clip.FLV" gives ".flv"; a name without a dot
// gives an empty string.
std::string lowerExtension(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// The folder part of a path with its trailing '/', or empty.
std::string folderOf(const std::string& path) {
  // Only '/' separates folders, so "a/b/c.swf" gives "a/b/" and a path without '/' gives empty
  // text.
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The part after the last '/', so "a/b/c.swf" gives "c.swf".
std::string nameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name with its extension (from the last '.') replaced or added.
std::string changeExtension(const std::string& name, const std::string& extension) {
  // Callers pass a bare name, so the dot is never a folder's: "c.swf" with ".avi" gives "c.avi",
  // and "c" gives "c.avi".
  std::size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + extension;
}

// A single-precision value as the double that its shortest decimal text
// names, so that 21.6f is written "21.6" and reads back as 21.6f.
double widen(float value) {
  // A direct conversion of 21.6f gives 21.6000003814697265625, while the shortest text gives the
  // double nearest 21.6. If parsing fails, the direct conversion stays.
  char text[32];
  auto written = std::to_chars(text, text + sizeof text, value);
  double wide = value;
  std::from_chars(text, written.ptr, wide);
  return wide;
}

// ---------------------------------------------------------------------------
// The keys of each section in file order, visited by the writer and the reader.

template <class V>
void visitSource(TqvxFlashFileInfo& s, V& v) {
  // A visitor must offer text, integer, code, boolean, real and hex; code carries the one-byte
  // enumerated fields.
  v.text(kSource, "FileName", s.FileName);
  v.text(kSource, "FileVars", s.FileVars);
  v.integer(kSource, "FileSize", s.FileSize);
  v.code(kSource, "FileFormat", s.FileFormat);
  v.code(kSource, "Version", s.Version);
  v.integer(kSource, "Width", s.Width);
  v.integer(kSource, "Height", s.Height);
  v.real(kSource, "FPS", s.FPS);
  v.integer(kSource, "FramesCount", s.FramesCount);
  v.real(kSource, "Duration", s.Duration);
}

template <class V>
void visitGeneral(TqvxReelwrightSettings& s, V& v) {
  v.boolean(kGeneral, "IsTaskChecked", s.IsTaskChecked);
  v.integer(kGeneral, "TaskPriority", s.TaskPriority);
  v.text(kGeneral, "TargetFilePath", s.TargetFilePath);
  v.text(kGeneral, "TargetFileName", s.TargetFileName);
  v.code(kGeneral, "TargetFileFormat", s.TargetFileFormat);
  v.boolean(kGeneral, "IsTransparent", s.IsTransparent);
  v.code(kGeneral, "CaptureMode", s.CaptureMode);
  v.code(kGeneral, "SequenceMode", s.SequenceMode);
  v.real(kGeneral, "DurationOfWaitingForward", s.DurationOfWaitingForward);
  v.integer(kGeneral, "FrameNumberOfStartConverting", s.FrameNumberOfStartConverting);
  v.integer(kGeneral, "FrameNumberOfStopConverting", s.FrameNumberOfStopConverting);
  v.real(kGeneral, "DurationBeforeStartConverting", s.DurationBeforeStartConverting);
  v.real(kGeneral, "DurationOfConverting", s.DurationOfConverting);
  v.text(kGeneral, "FSCommand_Capture_Start", s.FSCommand_Capture_Start);
  v.text(kGeneral, "FSCommand_Capture_Pause", s.FSCommand_Capture_Pause);
  v.text(kGeneral, "FSCommand_Capture_Resume", s.FSCommand_Capture_Resume);
  v.text(kGeneral, "FSCommand_Capture_Stop", s.FSCommand_Capture_Stop);
}

template <class V>
void visitVideo(TqvxVideoSettings& s, V& v) {
  // Video and audio both have CodecID and CodecName, and source and video both have Width, Height
  // and FPS; the section name keeps each pair apart.
  v.boolean(kVideo, "IsVideoIncluded", s.IsVideoIncluded);
  // This is the only hex key, which is why the visitors work on a THexIniStore.
  v.hex(kVideo, "StageBackgroundColor", s.StageBackgroundColor);
  v.integer(kVideo, "StageWidth", s.StageWidth);
  v.integer(kVideo, "StageHeight", s.StageHeight);
  v.boolean(kVideo, "IsFrameCropped", s.IsFrameCropped);
  v.integer(kVideo, "CropLeft", s.CropLeft);
  v.integer(kVideo, "CropTop", s.CropTop);
  v.integer(kVideo, "CropWidth", s.CropWidth);
  v.integer(kVideo, "CropHeight", s.CropHeight);
  v.boolean(kVideo, "IsWaterMarkIncluded", s.IsWaterMarkIncluded);
  v.text(kVideo, "WaterMarkImageFileName", s.WaterMarkImageFileName);
  v.code(kVideo, "WaterMarkImagePosition", s.WaterMarkImagePosition);
  v.integer(kVideo, "WaterMarkImageLeft", s.WaterMarkImageLeft);
  v.integer(kVideo, "WaterMarkImageTop", s.WaterMarkImageTop);
  v.text(kVideo, "WaterMarkText", s.WaterMarkText);
  v.code(kVideo, "WaterMarkTextPosition", s.WaterMarkTextPosition);
  v.integer(kVideo, "WaterMarkTextLeft", s.WaterMarkTextLeft);
  v.integer(kVideo, "WaterMarkTextTop", s.WaterMarkTextTop);
  v.text(kVideo, "WaterMarkTextFontName", s.WaterMarkTextFontName);
  v.integer(kVideo, "WaterMarkTextFontSize", s.WaterMarkTextFontSize);
  v.integer(kVideo, "WaterMarkTextFontStyle", s.WaterMarkTextFontStyle);
  v.code(kVideo, "WaterMarkTextFontColorR", s.WaterMarkTextFontColorR);
  v.code(kVideo, "WaterMarkTextFontColorG", s.WaterMarkTextFontColorG);
  v.code(kVideo, "WaterMarkTextFontColorB", s.WaterMarkTextFontColorB);
  v.integer(kVideo, "CodecID", s.CodecID);
  v.text(kVideo, "CodecName", s.CodecName);
  v.integer(kVideo, "Width", s.Width);
  v.integer(kVideo, "Height", s.Height);
  v.code(kVideo, "AspectRatioMode", s.AspectRatioMode);
  v.real(kVideo, "FPS", s.FPS);
  v.real(kVideo, "KeyFPS", s.KeyFPS);
  v.code(kVideo, "TVStandard", s.TVStandard);
  v.integer(kVideo, "Bitrate", s.Bitrate);
  v.integer(kVideo, "MinBitrate", s.MinBitrate);
  v.integer(kVideo, "MaxBitrate", s.MaxBitrate);
  v.real(kVideo, "Quality", s.Quality);
}

template <class V>
void visitAudio(TqvxAudioSettings& s, V& v) {
  v.boolean(kAudio, "IsAudioIncluded", s.IsAudioIncluded);
  v.boolean(kAudio, "IsExternalAudioFileUsed", s.IsExternalAudioFileUsed);
  v.text(kAudio, "ExternalAudioFileName", s.ExternalAudioFileName);
  v.boolean(kAudio, "IsAudioRipped", s.IsAudioRipped);
  v.text(kAudio, "RippedAudioFileName", s.RippedAudioFileName);
  v.boolean(kAudio, "IsMuteWhileConverting", s.IsMuteWhileConverting);
  v.integer(kAudio, "CodecID", s.CodecID);
  v.text(kAudio, "CodecName", s.CodecName);
  v.code(kAudio, "SampleRate", s.SampleRate);
  v.code(kAudio, "Channels", s.Channels);
  v.code(kAudio, "SampleBits", s.SampleBits);
  v.code(kAudio, "BitRate", s.BitRate);
}

// Sends each visited field to the typed store writer matching its visit call.
struct SectionWriter {
  THexIniStore& ini;
  void text(const char* section, const char* key, const std::string& value) { ini.WriteString(section, key, value); }
  void integer(const char* section, const char* key, int32_t value) { ini.WriteInteger(section, key, value); }
  template <class Code>
  void code(const char* section, const char* key, Code value) {
    // Enumerated values go out as their byte value, so the file holds a number from 0 to 255.
    ini.WriteInteger(section, key, static_cast<uint8_t>(value));
  }
  void boolean(const char* section, const char* key, bool value) { ini.WriteBool(section, key, value); }
  void real(const char* section, const char* key, double value) { ini.WriteFloat(section, key, value); }
  // Float fields are widened through their shortest text, so the file shows the digits the float
  // stands for.
  void real(const char* section, const char* key, float value) { ini.WriteFloat(section, key, widen(value)); }
  void hex(const char* section, const char* key, int32_t value) { ini.WriteHex(section, key, value); }
};

// Every key is read with the field's current value as its default.
struct SectionReader {
  THexIniStore& ini;
  // A missing text key keeps the field, but a key present with an empty value replaces it with
  // empty text.
  void text(const char* section, const char* key, std::string& value) { value = ini.ReadString(section, key, value); }
  void integer(const char* section, const char* key, int32_t& value) { value = ini.ReadInteger(section, key, value); }
  // A file value of 300 becomes 300 & 0xFF = 44, and text that does not parse keeps the field's
  // own byte.
  template <class Code>
  void code(const char* section, const char* key, Code& value) {
    // One-byte fields keep the low 8 bits of what the file holds.
    value = static_cast<Code>(static_cast<uint8_t>(ini.ReadInteger(section, key, static_cast<uint8_t>(value)) & 0xFF));
  }
  void boolean(const char* section, const char* key, bool& value) { value = ini.ReadBool(section, key, value); }
  void real(const char* section, const char* key, double& value) { value = ini.ReadFloat(section, key, value); }
  void real(const char* section, const char* key, float& value) {
    // The double read back is narrowed again, so "21.6" becomes 21.6f.
    value = static_cast<float>(ini.ReadFloat(section, key, value));
  }
  // A malformed value throws ConversionError here, which the loader turns into a failed load.
  void hex(const char* section, const char* key, int32_t& value) { value = ini.ReadHex(section, key, value); }
};

// Only a regular file counts; an empty path, a folder or an error while checking all give false.
bool fileExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && fs::is_regular_file(path, error);
}

// ---------------------------------------------------------------------------
// Media library defaults

// One media library context for the time of one step.
class MclContext {
 public:
  // Each context lives for one switch case and is freed when that block ends, and blocking copies
  // frees each handle once.
  MclContext() : handle_(MclCreate()) {}
  ~MclContext() { MclFree(handle_); }
  MclContext(const MclContext&) = delete;
  MclContext& operator=(const MclContext&) = delete;
  MclHandle get() const { return handle_; }

 private:
  MclHandle handle_;
};

// Packs four characters with the first one in the lowest byte.
constexpr uint32_t fourCC(const char (&code)[5]) {
  return uint32_t{static_cast<uint8_t>(code[0])} | (uint32_t{static_cast<uint8_t>(code[1])} << 8) |
         (uint32_t{static_cast<uint8_t>(code[2])} << 16) | (uint32_t{static_cast<uint8_t>(code[3])} << 24);
}

// Library file formats and presets that the target formats select.
constexpr int kMclFileFormatFLC = 5;
constexpr int kMclFileFormatAVI = 6;
constexpr int kMclFileFormatHAV = 7;
constexpr int kMclFileFormatOGV = 27;
constexpr int kMclPresetMP4 = 7;
constexpr int kMclPresetWMV = 8;

// The MPEG-1/2 presets by video codec number; other numbers take preset 0.
int mpegPreset(int32_t videoCodec) {
  // Codec numbers 0 to 4 select presets 0, 1, 2, 5 and 6, so codec 3 gives preset 5 and -1 or 7
  // gives 0.
  constexpr int presets[] = {0, 1, 2, 5, 6};
  return videoCodec >= 0 && videoCodec < 5 ? presets[videoCodec] : 0;
}

void libraryVideo(MclHandle mcl, TqvxVideoSettings& video, bool withQuality) {
  // Reads codec and bitrates back from the context, so format and codec must be set on it before
  // this call.
  video.CodecID = MclVideoGetCodec(mcl);
  video.CodecName = MclVideoGetCodecName(mcl);
  MclVideoGetBitRate(mcl, video.Bitrate, video.MinBitrate, video.MaxBitrate);
  // Quality is overwritten only when asked.
  if (withQuality) video.Quality = MclVideoGetQuality(mcl);
}

void libraryAudio(MclHandle mcl, TqvxAudioSettings& audio) {
  audio.CodecID = MclAudioGetCodec(mcl);
  audio.CodecName = MclAudioGetCodecName(mcl);
}

// 44K Hz, Stereo, 16 Bits, 128K Hz.
void standardAudioCodes(TqvxAudioSettings& audio) {
  audio.SampleRate = 0;
  audio.Channels = 1;
  audio.SampleBits = 1;
  audio.BitRate = 8;
}

// The wave format tags that AVI targets know by name.
void aviAudio(int32_t audioCodec, TqvxAudioSettings& audio) {
  // Codes 0 and 1 both give tag 1; other tags keep their number under the name "Unknown".
  switch (audioCodec) {
    case 0:
    case 1: audio.CodecID = 1; audio.CodecName = "Standard PCM"; break;
    case 17: audio.CodecID = 17; audio.CodecName = "IMA ADPCM"; break;
    case 85: audio.CodecID = 85; audio.CodecName = "MPEG Layer-III aka MP3"; break;
    default: audio.CodecID = audioCodec; audio.CodecName = "Unknown"; break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------

bool TqvxReelwrightTaskItem::CreateFromSource(const std::string& source, uint8_t format, int32_t videoCodec,
                                              int32_t audioCodec, int32_t priority) {
  // Clearing the flag first means any early return leaves the item not loaded, with whatever
  // source info was filled so far.
  loaded_ = false;
  std::string extension = lowerExtension(SplitSourcePath(source));
  // Source info must be filled before the defaults, which take stage size, frame count, duration
  // and target names from it.
  if (extension == ".swf" || extension == ".exe") {
    TqvxSWFStreamReader reader(source);
    if (!reader.Valid()) return false;
    reader.CopyInfo(settings_.Source);
  } else if (extension == ".flv" || extension == ".f4v") {
    TqvxFLVInfo probe;
    if (!probe.Probe(source)) return false;
    probe.Fill(source, settings_.Source);
  } else {
    return false;
  }

  // Exceptions from the media library or the default passes become a false return.
  try {
    ApplyDefaults(format, videoCodec, audioCodec);
  } catch (const std::exception&) {
    return false;
  }

  loaded_ = true;
  checked_ = true;
  // Negative priorities are stored as 0.
  priority_ = priority >= 0 ? priority : 0;
  reserved_ = 0;
  sourceFileName_ = settings_.Source.FileName;
  sourceVars_ = settings_.Source.FileVars;
  return true;
}

void TqvxReelwrightTaskItem::ApplyDefaults(uint8_t format, int32_t videoCodec, int32_t audioCodec) {
  // Creation defaults must run first, because the format pass reads the TV standard they set and
  // overwrites codec, rate and size fields on top of them.
  applyCreationDefaults();
  applyFormatDefaults(format, videoCodec, audioCodec);
}

void TqvxReelwrightTaskItem::applyCreationDefaults() {
  TqvxReelwrightSettings& s = settings_;
  const TqvxFlashFileInfo& source = s.Source;
  s.IsTaskChecked = true;
  s.TaskPriority = 0;
  s.CaptureMode = cmSafe;
  s.SequenceMode = source.FileFormat == skFLV ? smFSCommand : smAlwaysForward;
  s.DurationOfWaitingForward = 1.0;
  s.FSCommand_Capture_Start = "qvx_cmd_capture_start";
  s.FSCommand_Capture_Pause = "qvx_cmd_capture_pause";
  s.FSCommand_Capture_Resume = "qvx_cmd_capture_resume";
  s.FSCommand_Capture_Stop = "qvx_cmd_capture_stop";
  s.FrameNumberOfStartConverting = 1;
  s.DurationBeforeStartConverting = 0.0;
  // Converting covers the whole source, from frame 1 with no delay to the last frame and the full
  // duration.
  s.FrameNumberOfStopConverting = source.FramesCount;
  s.DurationOfConverting = source.Duration;

  // Codec, bitrate, frame rate and quality are left to the format pass; here only layout, crop,
  // watermark and size are set, all sized from the source.
  TqvxVideoSettings& video = s.Video;
  video.IsVideoIncluded = true;
  video.StageBackgroundColor = kNoColor;
  video.StageWidth = source.Width;
  video.StageHeight = source.Height;
  video.IsFrameCropped = false;
  video.CropLeft = 0;
  video.CropTop = 0;
  video.CropWidth = source.Width;
  video.CropHeight = source.Height;
  video.IsWaterMarkIncluded = false;
  video.WaterMarkImageFileName.clear();
  video.WaterMarkImagePosition = 0;
  video.WaterMarkImageLeft = 0;
  video.WaterMarkImageTop = 0;
  video.WaterMarkText = "Created by Reelwright Command Line";
  video.WaterMarkTextPosition = 5;  // BottomCenter
  video.WaterMarkTextLeft = 0;
  video.WaterMarkTextTop = 0;
  video.WaterMarkTextFontName = "Arial";
  video.WaterMarkTextFontSize = 18;
  video.WaterMarkTextFontStyle = 1;
  video.WaterMarkTextFontColorR = 192;
  video.WaterMarkTextFontColorG = 192;
  video.WaterMarkTextFontColorB = 192;
  video.Width = source.Width;
  video.Height = source.Height;
  video.AspectRatioMode = 4;  // Default
  video.TVStandard = 0;       // NTSC
  video.KeyFPS = 0;

  TqvxAudioSettings& audio = s.Audio;
  audio.IsAudioIncluded = true;
  audio.IsExternalAudioFileUsed = false;
  audio.ExternalAudioFileName.clear();
  audio.IsAudioRipped = false;
  // From "a/b/c.swf" this gives "a/b/Audio_c.mp3", beside the source.
  audio.RippedAudioFileName = folderOf(source.FileName) + "Audio_" + changeExtension(nameOf(source.FileName), ".mp3");
  audio.IsMuteWhileConverting = true;
}

void TqvxReelwrightTaskItem::applyFormatDefaults(uint8_t format, int32_t videoCodec, int32_t audioCodec) {
  // An out-of-range format leaves the creation defaults and the target path and name as they were.
  if (format >= kTargetFormatCount) return;
  TqvxReelwrightSettings& s = settings_;
  TqvxVideoSettings& video = s.Video;
  TqvxAudioSettings& audio = s.Audio;
  const TqvxFlashFileInfo& source = s.Source;

  std::string extension = TargetFormatExtension(format);
  // MPEG codecs 2 and 4 take ".mpeg" instead of the format's own extension, so "c.swf" becomes
  // "c.mpeg".
  if (format == tfMPEG && (videoCodec == 2 || videoCodec == 4)) extension = ".mpeg";
  s.TargetFilePath = folderOf(source.FileName);
  s.TargetFileName = changeExtension(nameOf(source.FileName), extension);
  s.TargetFileFormat = format;
  // Only GIF and HAV targets start transparent.
  s.IsTransparent = format == tfGIF || format == tfHAV;
  // This comes from the TV standard the creation pass set, not from the file.
  const int tvStandard = LibraryTVStandard(video.TVStandard);

  switch (format) {
    case tfAVI: {
      // Each branch configures the context and then reads the resulting codec name, bitrates and
      // quality back from it.
      MclContext mcl;
      switch (videoCodec) {
        case 0:
          MclVideoSetFileFormat(mcl.get(), kMclFileFormatAVI);
          MclVideoSetCodec(mcl.get(), fourCC("DIB "));
          // Codec 0 fixes the frame format at the source size with 24 bits per pixel.
          MclVideoSetFormat(mcl.get(), source.Width, source.Height, 24);
          break;
        case 1: MclSetFormatPreset(mcl.get(), 4, tvStandard); break;
        case 2: MclSetFormatPreset(mcl.get(), 3, tvStandard); break;
        case 3:
          MclVideoSetFileFormat(mcl.get(), kMclFileFormatAVI);
          MclVideoSetCodec(mcl.get(), fourCC("3IV2"));
          break;
        default:
          MclVideoSetFileFormat(mcl.get(), kMclFileFormatAVI);
          // Any other number is handed to the library as the codec code itself.
          MclVideoSetCodec(mcl.get(), static_cast<uint32_t>(videoCodec));
          break;
      }
      libraryVideo(mcl.get(), video, true);
      video.FPS = source.FPS;
      aviAudio(audioCodec, audio);
      standardAudioCodes(audio);
      break;
    }
    case tfMPEG: {
      MclContext mcl;
      MclSetFormatPreset(mcl.get(), mpegPreset(videoCodec), tvStandard);
      // The stored codec ID is the caller's number, but name, bitrates, quality, rate and frame
      // size come from the preset, so the target size can differ from the source.
      video.CodecID = videoCodec;
      video.CodecName = MclVideoGetCodecName(mcl.get());
      MclVideoGetBitRate(mcl.get(), video.Bitrate, video.MinBitrate, video.MaxBitrate);
      video.Quality = MclVideoGetQuality(mcl.get());
      // The library's frame rate is narrowed to float.
      video.FPS = static_cast<float>(MclVideoGetFrameRate(mcl.get()));
      int32_t bitsPerPixel = 0;
      MclVideoGetFormat(mcl.get(), video.Width, video.Height, bitsPerPixel);
      libraryAudio(mcl.get(), audio);
      standardAudioCodes(audio);
      break;
    }
    case tfMP4:
    case tfWMV:
    case tfOGV: {
      MclContext mcl;
      if (format == tfMP4) MclSetFormatPreset(mcl.get(), kMclPresetMP4, tvStandard);
      if (format == tfWMV) MclSetFormatPreset(mcl.get(), kMclPresetWMV, tvStandard);
      // OGV sets only the file format and no preset.
      if (format == tfOGV) MclVideoSetFileFormat(mcl.get(), kMclFileFormatOGV);
      libraryVideo(mcl.get(), video, true);
      video.FPS = source.FPS;
      libraryAudio(mcl.get(), audio);
      standardAudioCodes(audio);
      break;
    }
    case tfFLV:
      // FLV opens no library context; codec, bitrate and audio take fixed values.
      video.CodecID = 0;
      video.CodecName = "QVX";
      video.FPS = source.FPS;
      video.Bitrate = 800;
      video.Quality = 0;
      audio.CodecID = 85;
      audio.CodecName = "Lame MP3";
      standardAudioCodes(audio);
      break;
    case tfGIF:
      video.CodecID = 0;
      video.CodecName = "qvxGIF";
      // GIF runs at a fixed 12 frames per second with no audio, whatever the source rate.
      video.FPS = 12.0f;
      video.Quality = 0;
      audio.IsAudioIncluded = false;
      break;
    case tfImageSequence:
      // The codec name is not set here; only the number and quality change.
      video.CodecID = videoCodec;
      video.Quality = 85.0;
      audio.IsAudioIncluded = false;
      break;
    case tfFLIC:
    case tfHAV: {
      MclContext mcl;
      // FLIC targets drop audio, and HAV targets get tag 85 with the standard audio codes.
      MclVideoSetFileFormat(mcl.get(), format == tfFLIC ? kMclFileFormatFLC : kMclFileFormatHAV);
      libraryVideo(mcl.get(), video, true);
      video.FPS = source.FPS;
      if (format == tfFLIC) {
        audio.IsAudioIncluded = false;
      } else {
        audio.CodecID = 85;
        audio.CodecName = "MPEG Layer-III aka MP3";
        standardAudioCodes(audio);
      }
      break;
    }
    // Formats without a case keep the creation values for codec, rate and audio.
    default:
      break;
  }
}

bool TqvxReelwrightTaskItem::LoadFromFile(const std::string& path, int32_t priority) {
  loaded_ = false;
  // A missing path or a folder fails before any store is opened.
  if (!fileExists(path)) return false;
  try {
    // The store flushes in its destructor, so even a read rewrites a task file that has repeated
    // sections, without them.
    THexIniStore ini(path);
    // A file without the matching identifier is not a task file and fails the load.
    if (ini.ReadString(kIdentifier, "TaskFileID", "") != kTaskFileID) return false;
    SectionReader reader{ini};

    TqvxFlashFileInfo& source = settings_.Source;
    // Source info starts from a fresh value, so keys missing from the file carry nothing over from
    // an earlier task.
    source = TqvxFlashFileInfo{};
    source.FileFormat = skFLV;  // what a file without the key is taken for
    visitSource(source, reader);

    // These are the defaults for keys the general section lacks: unchecked, priority 0, and a
    // converting time equal to the source duration just read.
    settings_.IsTaskChecked = false;
    settings_.TaskPriority = 0;
    settings_.DurationOfConverting = source.Duration;
    visitGeneral(settings_, reader);

    // The named source must exist. The check comes before the video and audio reads, so those
    // settings stay untouched when it fails.
    if (!fileExists(source.FileName)) return false;
    // Video and audio are not reset, so their missing keys keep what the item held before; only
    // IsMuteWhileConverting gets a fresh default.
    visitVideo(settings_.Video, reader);
    settings_.Audio.IsMuteWhileConverting = true;
    visitAudio(settings_.Audio, reader);
  } catch (const std::exception&) {
    return false;
  }

  loaded_ = true;
  checked_ = settings_.IsTaskChecked;
  // A non-negative argument overrides the priority stored in the file.
  priority_ = priority >= 0 ? priority : settings_.TaskPriority;
  reserved_ = 0;
  sourceFileName_ = settings_.Source.FileName;
  sourceVars_ = settings_.Source.FileVars;
  return true;
}

int TqvxReelwrightTaskItem::SaveToFile(const std::string& path, bool deleteFirst, bool clearFirst) {
  std::error_code error;
  // A failed delete returns -1 before anything is written.
  if (deleteFirst && fs::exists(path, error)) {
    if (!fs::remove(path, error)) return -1;
  }
  // Construction loads any existing file. That load and the final flush sit outside the try, so
  // their IniFileError reaches the caller.
  THexIniStore ini(path);
  // Without clearing, sections and keys outside the visit lists survive, and listed keys are
  // replaced in place with their trailing comments kept.
  if (clearFirst) ini.ClearAllSections();
  try {
    SectionWriter writer{ini};
    // Written first, so in a new or cleared file the identifier section heads the file, followed
    // by the sections in visit order.
    ini.WriteString(kIdentifier, "TaskFileID", kTaskFileID);
    visitSource(settings_.Source, writer);
    visitGeneral(settings_, writer);
    visitVideo(settings_.Video, writer);
    visitAudio(settings_.Audio, writer);
  } catch (const std::exception&) {
    // What was written so far is still flushed below.
  }
  ini.UpdateFile();
  // 1 is returned whenever the flush does not throw.
  return 1;
}

}  // namespace rwt
