/*
 * Maps one-byte setting codes to display texts and target-format extensions through fixed tables,
 * and formats integers, floats, booleans and paths for the settings summary. Every lookup checks
 * its code against the size of its table, so an out-of-range code yields an empty string. The
 * target-format table pairs each text with its extension, so both lookups use the same index.
 */
#include "task/qvxReelwrightType.h"

#include <cmath>
#include <filesystem>
#include <span>

#include "platform/FloatText.h"

namespace rwt {

namespace {

// The span takes its size from the array passed in, so adding a row widens the valid range with no
// other change; code 3 on the three-row sequence-mode table gives an empty string.
std::string textOf(std::span<const char* const> texts, uint8_t code) {
  return code < texts.size() ? std::string(texts[code]) : std::string();
}

constexpr const char* kSourceKinds[] = {"Uncompressed SWF", "Compressed SWF", "Uncompressed EXE SWF",
                                        "Compressed EXE SWF", "FLV", "Invalid"};

struct TargetFormatRow {
  const char* text;
  const char* extension;
};
// The array is sized by kTargetFormatCount, so the compiler rejects more rows than that. Row order
// must follow the TqvxTargetFormat values, because the code is used directly as the index.
constexpr TargetFormatRow kTargetFormats[kTargetFormatCount] = {
    {"Windows Audio Video Interleaved", ".avi"},
    {"Moving Pictures Expert Group, MPEG-1 and MPEG-2", ".mpg"},
    {"Moving Pictures Expert Group, MPEG-4", ".mp4"},
    {"Windows Media Video", ".wmv"},
    {"Ogg Vorbis Vudio", ".ogv"},
    {"Flash Video", ".flv"},
    {"Animated GIF", ".gif"},
    {"Image Sequence", ".img"},
    {"Autodesk FLIC/FLIC-Pro", ".flc"},
    {"High quality Audio Video", ".hav"},
};

constexpr const char* kSequenceModes[] = {"Always Forward", "Interactive", "FSCommand"};
constexpr const char* kCaptureModes[] = {"Safe Mode", "Every Frame Mode"};
constexpr const char* kTVStandards[] = {"NTSC", "PAL"};
constexpr const char* kAspectRatioModes[] = {"VGA 1:1",  "TV 4:3",      "WideTV 16:9", "Cinema 2.21:1",
                                             "Default", "Keep Source", "Customizing"};
constexpr const char* kPositions[] = {"Center",     "TopLeft",      "TopCenter",   "TopRight",
                                      "BottomLeft", "BottomCenter", "BottomRight", "Customizing"};
constexpr const char* kSampleRates[] = {"44K Hz", "22K Hz", "11K Hz"};
constexpr const char* kChannels[] = {"Mono", "Stereo", "JSereo", "DualChannel"};
constexpr const char* kSampleBits[] = {"8 Bits", "16 Bits"};
constexpr const char* kAudioBitRates[] = {"32K Hz",  "40K Hz",  "48K Hz",  "56K Hz",  "64K Hz",
                                          "80K Hz",  "96K Hz",  "112K Hz", "128K Hz", "160K Hz",
                                          "192K Hz", "224K Hz", "256K Hz", "320K Hz", "Auto"};

}  // namespace

std::string SourceKindText(uint8_t code) { return textOf(kSourceKinds, code); }

std::string TargetFormatText(uint8_t code) {
  return code < kTargetFormatCount ? kTargetFormats[code].text : "";
}

std::string TargetFormatExtension(uint8_t code) {
  return code < kTargetFormatCount ? kTargetFormats[code].extension : "";
}

std::string SequenceModeText(uint8_t code) { return textOf(kSequenceModes, code); }
std::string CaptureModeText(uint8_t code) { return textOf(kCaptureModes, code); }
std::string TVStandardText(uint8_t code) { return textOf(kTVStandards, code); }
std::string AspectRatioModeText(uint8_t code) { return textOf(kAspectRatioModes, code); }
std::string PositionText(uint8_t code) { return textOf(kPositions, code); }
std::string SampleRateText(uint8_t code) { return textOf(kSampleRates, code); }
std::string ChannelsText(uint8_t code) { return textOf(kChannels, code); }
std::string SampleBitsText(uint8_t code) { return textOf(kSampleBits, code); }
std::string AudioBitRateText(uint8_t code) { return textOf(kAudioBitRates, code); }

// Any code other than 1 gives 1, so an out-of-range code reaches the library the same way NTSC (0)
// does.
int LibraryTVStandard(uint8_t code) { return code == 1 ? 0 : 1; }

std::string IntegerText(int64_t value) { return std::to_string(value); }

std::string FloatText(double value) {
  // The check comes before formatFloat, so NaN and infinities never reach it; 1.0/0.0 shows as
  // Unknown.
  if (!std::isfinite(value)) return "Unknown";
  return formatFloat(value);
}

std::string BooleanText(bool value) { return value ? "True" : "False"; }

std::string FileText(const std::string& path) {
  if (path.empty()) return "None";
  std::size_t slash = path.rfind('/');
  // A path without '/' keeps the whole text as the name, with an empty folder: intro.swf gives
  // intro.swf@.
  if (slash == std::string::npos) return path + "@";
  // The folder keeps its trailing slash: /m/intro.swf splits after index 2 into intro.swf and /m/.
  return path.substr(slash + 1) + "@" + path.substr(0, slash + 1);
}

}  // namespace rwt
