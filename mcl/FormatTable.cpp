/*
 * Maps the library's file format numbers, nine format presets and video and audio codec codes onto
 * OutputSettings and FFmpeg codec IDs. applyFileFormat resets the fields a format owns to that
 * format's defaults from kFileFormats. applyPreset calls it first and then overrides from
 * kPresets, and applyVideoCodec on an MPG target goes back through applyPreset, so those paths
 * start again from format defaults. Video codes resolve through kVideoCodecNames before FFmpeg's
 * RIFF tables; audio tags other than plain PCM go straight to the RIFF audio table. Display names
 * follow the same order, local names first.
 */
#include "mcl/FormatTable.h"

#include <array>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace mcl {
namespace {

// Codes for the FLC target and for uncompressed frames, resolved through kVideoCodecNames before
// any RIFF lookup.
constexpr std::uint32_t kFlic = fourCC('F', 'L', 'C', ' ');
constexpr std::uint32_t kDib = fourCC('D', 'I', 'B', ' ');

// One row per file format applyFileFormat accepts; number is the same value fileFormatShortName
// indexes, so 6 is "AVI" in both tables.
struct FileFormatRow {
  int number;
  const char* shortName;
  const char* extension;
  const char* muxer;
  std::uint32_t videoCodec;
  std::int32_t audioCodec;  // wave format tag, 0 no sound
  std::int32_t bitRate;     // kbit/s
  int bitsPerPixel;
};

// Numbers absent here, such as 12, make applyFileFormat return false and fileFormatExtension
// return an empty string.
const FileFormatRow kFileFormats[] = {
    {5, "FLC", ".flc", "", kFlic, 0, 0, 24},
    {6, "AVI", ".avi", "avi", fourCC('X', 'V', 'I', 'D'), 1, 1500, 24},
    {7, "HAV", ".hav", "matroska", fourCC('F', 'F', 'V', '1'), 1, 0, 24},
    {11, "MPG", ".mpg", "mpeg", fourCC('m', 'p', 'g', '1'), 0x50, 4000, 24},
    {22, "MP4", ".mp4", "mp4", fourCC('H', '2', '6', '4'), 0xFF, 1500, 24},
    {25, "WMV", ".wmv", "asf", fourCC('W', 'M', 'V', '2'), 0x161, 1500, 24},
    {27, "OGV", ".ogv", "ogg", fourCC('t', 'h', 'e', 'o'), 0x566F, 1500, 24},
};

// Presets 0 to 8. Sizes 0 keep the current frame size; fixed presets also fix
// the frame rate to the TV standard's (29.97 NTSC, 25 PAL).
struct PresetRow {
  // Must be a number present in kFileFormats, since applyPreset ignores the result of
  // applyFileFormat.
  int fileFormat;
  const char* muxer;
  std::uint32_t videoCodec;
  int ntscWidth, ntscHeight, palWidth, palHeight;
  bool fixedPicture;
  // Same unit as FileFormatRow::bitRate, as both land in settings.bitRate; applyFileFormat leaves
  // min and max at 0.
  std::int32_t bitRate, minBitRate, maxBitRate;
  std::int32_t audioCodec;
  int sampleRate;  // 0 keeps the current rate
  int audioBitRate;
  // Used as the video codec name only for MPG presets.
  const char* name;
};

// Index is the preset number; presets 0 to 2 set fixedPicture, which applyPreset also uses to lock
// the audio rate.
const std::array<PresetRow, 9> kPresets = {{
    {11, "vcd", fourCC('m', 'p', 'g', '1'), 352, 240, 352, 288, true, 1150, 1150, 1150, 0x50, 44100, 224,
     "MPEG-1 VCD"},
    {11, "svcd", fourCC('m', 'p', 'g', '2'), 480, 480, 480, 576, true, 2500, 0, 2516, 0x50, 44100, 224,
     "MPEG-2 SVCD"},
    {11, "dvd", fourCC('m', 'p', 'g', '2'), 720, 480, 720, 576, true, 6000, 0, 9000, 0x2000, 48000, 448,
     "MPEG-2 DVD"},
    {6, "avi", fourCC('X', 'V', 'I', 'D'), 320, 240, 320, 240, false, 1500, 0, 0, 0x55, 0, 128,
     "MPEG-4 ASP (XVID)"},
    {6, "avi", fourCC('M', 'J', 'P', 'G'), 320, 240, 320, 240, false, 0, 0, 0, 1, 0, 0, "Motion JPEG"},
    {11, "mpeg", fourCC('m', 'p', 'g', '1'), 640, 480, 640, 480, false, 4000, 0, 0, 0x50, 0, 192,
     "MPEG-1"},
    {11, "vob", fourCC('m', 'p', 'g', '2'), 640, 480, 640, 480, false, 6000, 0, 0, 0x50, 0, 192,
     "MPEG-2"},
    {22, "mp4", fourCC('H', '2', '6', '4'), 320, 240, 320, 240, false, 1500, 0, 0, 0xFF, 0, 128,
     "H.264"},
    {25, "asf", fourCC('W', 'M', 'V', '2'), 320, 240, 320, 240, false, 1500, 0, 0, 0x161, 0, 128,
     "Windows Media Video 8"},
}};

// Order matters: fourCCOf returns the first row for a codec, so AV_CODEC_ID_MPEG4 gives the XVID
// code, not DIVX, FMP4 or 3IV2.
struct CodecNameRow {
  std::uint32_t fourcc;
  AVCodecID codec;
  const char* name;
};

// Codes we name ourselves or that FFmpeg's RIFF table does not know.
const CodecNameRow kVideoCodecNames[] = {
    {kDib, AV_CODEC_ID_RAWVIDEO, "Full Frames (Uncompressed)"},
    {kFlic, AV_CODEC_ID_FLIC, "Autodesk FLIC (FLC)"},
    {fourCC('X', 'V', 'I', 'D'), AV_CODEC_ID_MPEG4, "MPEG-4 ASP (XVID)"},
    {fourCC('D', 'I', 'V', 'X'), AV_CODEC_ID_MPEG4, "MPEG-4 ASP (DIVX)"},
    {fourCC('F', 'M', 'P', '4'), AV_CODEC_ID_MPEG4, "MPEG-4 ASP (FMP4)"},
    {fourCC('3', 'I', 'V', '2'), AV_CODEC_ID_MPEG4, "MPEG-4 ASP (3IV2)"},
    {fourCC('H', 'F', 'Y', 'U'), AV_CODEC_ID_HUFFYUV, "HuffYUV (alpha kept)"},
    {fourCC('M', 'J', 'P', 'G'), AV_CODEC_ID_MJPEG, "Motion JPEG"},
    {fourCC('H', '2', '6', '4'), AV_CODEC_ID_H264, "H.264 / AVC"},
    {fourCC('F', 'F', 'V', '1'), AV_CODEC_ID_FFV1, "FFV1 lossless (alpha kept)"},
    {fourCC('W', 'M', 'V', '2'), AV_CODEC_ID_WMV2, "Windows Media Video 8"},
    {fourCC('m', 'p', 'g', '1'), AV_CODEC_ID_MPEG1VIDEO, "MPEG-1 Video"},
    {fourCC('m', 'p', 'g', '2'), AV_CODEC_ID_MPEG2VIDEO, "MPEG-2 Video"},
    {fourCC('t', 'h', 'e', 'o'), AV_CODEC_ID_THEORA, "Theora"},
};

// Codes preferred when an FFmpeg codec has several RIFF codes.
const CodecNameRow* findVideoRow(std::uint32_t fourcc) {
  // Null for codes not listed, which sends callers on to the RIFF tables.
  for (const CodecNameRow& row : kVideoCodecNames)
    if (row.fourcc == fourcc) return &row;
  return nullptr;
}

struct AudioNameRow {
  std::int32_t tag;
  const char* name;
};

// Tags not listed fall back to FFmpeg's descriptor names in audioCodecDisplayName.
const AudioNameRow kAudioCodecNames[] = {
    {1, "Standard PCM"},          {17, "IMA ADPCM"},           {85, "MPEG Layer-III aka MP3"},
    {0x50, "MPEG Layer-II"},      {0x2000, "Dolby AC-3"},      {0xFF, "AAC"},
    {0x161, "Windows Media Audio 2"}, {0x566F, "Vorbis"},
};

// Null for unknown numbers; callers treat that as rejection or an empty extension.
const FileFormatRow* findFileFormat(int number) {
  for (const FileFormatRow& row : kFileFormats)
    if (row.number == number) return &row;
  return nullptr;
}

// av_codec_get_id and av_codec_get_tag take a null-terminated list of tag tables, so the single
// RIFF table is wrapped with a trailing null; the static array is built once on first use.
const AVCodecTag* const* riffVideoTags() {
  static const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
  return tags;
}

const AVCodecTag* const* riffAudioTags() {
  static const AVCodecTag* const tags[] = {avformat_get_riff_audio_tags(), nullptr};
  return tags;
}

void nameCodecs(OutputSettings& settings) {
  settings.videoCodecName = videoCodecDisplayName(settings.videoCodec);
  settings.audioCodecName = audioCodecDisplayName(settings.audioCodec);
}

}  // namespace

// Drops any preset: picture and audio-rate locks are cleared, quality becomes 75, audio 44100 Hz
// stereo 16-bit. Width, height, frame rate, TV standard and file names are not touched.
bool applyFileFormat(OutputSettings& settings, int fileFormat) {
  const FileFormatRow* row = findFileFormat(fileFormat);
  if (!row) return false;
  settings.fileFormat = row->number;
  settings.muxer = row->muxer;
  settings.preset = -1;
  settings.fixedPicture = false;
  settings.fixedAudioRate = false;
  settings.videoCodec = row->videoCodec;
  settings.bitsPerPixel = row->bitsPerPixel;
  settings.bitRate = row->bitRate;
  settings.minBitRate = 0;
  settings.maxBitRate = 0;
  settings.quality = 75.0;
  settings.audioCodec = row->audioCodec;
  settings.sampleRate = 44100;
  settings.channels = 2;
  settings.bitsPerSample = 16;
  // Tag 1 gets 0; any other tag, including 0 for no sound, gets 128.
  settings.audioBitRate = row->audioCodec == 1 ? 0 : 128;
  nameCodecs(settings);
  return true;
}

// Out-of-range presets return false without touching settings. tvStandard 1 picks NTSC; every
// other value is stored as 0 and picks PAL.
bool applyPreset(OutputSettings& settings, int preset, int tvStandard) {
  if (preset < 0 || preset >= static_cast<int>(kPresets.size())) return false;
  const PresetRow& row = kPresets[preset];
  // Resets to format defaults first, so a field the preset leaves alone keeps the format default.
  applyFileFormat(settings, row.fileFormat);
  const bool ntsc = tvStandard == 1;
  settings.muxer = row.muxer;
  settings.preset = preset;
  settings.tvStandard = ntsc ? 1 : 0;
  settings.fixedPicture = row.fixedPicture;
  settings.videoCodec = row.videoCodec;
  settings.width = ntsc ? row.ntscWidth : row.palWidth;
  settings.height = ntsc ? row.ntscHeight : row.palHeight;
  settings.bitsPerPixel = 24;
  // 30000 / 1001 is about 29.97.
  settings.frameRate = ntsc ? 30000.0 / 1001.0 : 25.0;
  settings.bitRate = row.bitRate;
  settings.minBitRate = row.minBitRate;
  settings.maxBitRate = row.maxBitRate;
  settings.audioCodec = row.audioCodec;
  // A row rate of 0 leaves the 44100 that applyFileFormat just set.
  if (row.sampleRate) settings.sampleRate = row.sampleRate;
  // Fixed-picture presets also lock the audio rate.
  settings.fixedAudioRate = row.fixedPicture;
  settings.audioBitRate = row.audioBitRate;
  nameCodecs(settings);
  // MPG presets replace the codec name with the preset name, so preset 1 shows "MPEG-2 SVCD"
  // instead of "MPEG-2 Video".
  if (row.fileFormat == 11) settings.videoCodecName = std::string(row.name);
  return true;
}

// Outside that branch codec is a four-character code: format 5 accepts only the FLC code, others
// any code videoCodecOf knows. A rejected code leaves settings unchanged.
bool applyVideoCodec(OutputSettings& settings, std::uint32_t codec) {
  if (settings.fileFormat == 11 && codec <= 8) {
    // An MPG target names its codecs by the MPEG presets of the MPG codec list.
    static const int kMpegPresets[] = {0, 1, 2, 5, 6};
    // Codecs 0 to 4 map to presets 0, 1, 2, 5, 6; 5 to 8 are used as preset numbers directly, so
    // codecs 7 and 8 hit non-MPG presets and are rejected below.
    int preset = codec < 5 ? kMpegPresets[codec] : static_cast<int>(codec);
    if (kPresets[preset].fileFormat != 11) return false;
    // applyPreset rewrites most fields, so the old settings are copied to restore what a free
    // preset should not change.
    OutputSettings kept = settings;
    applyPreset(settings, preset, settings.tvStandard);
    // Only a free preset gives back the caller's size and frame rate; a fixed one keeps its
    // TV-standard picture.
    if (!settings.fixedPicture) {
      settings.width = kept.width, settings.height = kept.height;
      settings.frameRate = kept.frameRate;
    }
    settings.videoFileName = kept.videoFileName;
    settings.audioFileName = kept.audioFileName;
    return true;
  }
  if (settings.fileFormat == 5) {
    if (codec != kFlic) return false;
  } else if (videoCodecOf(codec) == AV_CODEC_ID_NONE) {
    return false;
  }
  settings.videoCodec = codec;
  settings.videoCodecName = videoCodecDisplayName(codec);
  return true;
}

// Tag 0 is taken as plain PCM; validity is checked at the current bitsPerSample, so tag 1 is
// always accepted.
bool applyAudioCodec(OutputSettings& settings, std::int32_t waveFormatTag) {
  if (waveFormatTag == 0) waveFormatTag = 1;  // 0 asks for the plain PCM of the format
  if (audioCodecOf(waveFormatTag, settings.bitsPerSample) == AV_CODEC_ID_NONE) return false;
  settings.audioCodec = waveFormatTag;
  settings.audioCodecName = audioCodecDisplayName(waveFormatTag);
  return true;
}

std::string fileFormatExtension(int fileFormat) {
  const FileFormatRow* row = findFileFormat(fileFormat);
  return row ? row->extension : "";
}

// Index equals the file format number; 0 and anything above 27 give an empty name. It also names
// formats applyFileFormat rejects, such as 1, "TGA".
std::string fileFormatShortName(int fileFormat) {
  static const char* const kNames[] = {"",    "TGA", "PCX", "DIB", "GIF", "FLC", "AVI", "HAV", "JPG", "PNG",
                                       "TIF", "MPG", "WAV", "SGI", "RAS", "PNM", "BAY", "XPM", "MPA", "OGG",
                                       "CVR", "AC3", "MP4", "JP2", "M4A", "WMV", "WMA", "OGV"};
  if (fileFormat < 1 || fileFormat > 27) return "";
  return kNames[fileFormat];
}

// Local rows win over FFmpeg, so the DIB code maps to raw video whatever the RIFF table says; code
// 0 is rejected before the RIFF lookup.
AVCodecID videoCodecOf(std::uint32_t fourcc) {
  if (const CodecNameRow* row = findVideoRow(fourcc)) return row->codec;
  if (fourcc == 0) return AV_CODEC_ID_NONE;
  return av_codec_get_id(riffVideoTags(), fourcc);
}

// First matching local row, else the RIFF table's tag, which is 0 when FFmpeg has none.
std::uint32_t fourCCOf(AVCodecID codec) {
  for (const CodecNameRow& row : kVideoCodecNames)
    if (row.codec == codec) return row.fourcc;
  return av_codec_get_tag(riffVideoTags(), codec);
}

// Tag 1 splits by depth: 8 bits give unsigned 8-bit PCM, any other depth signed 16-bit
// little-endian. Tags of 0 or below are rejected before the cast to unsigned.
AVCodecID audioCodecOf(std::int32_t waveFormatTag, int bitsPerSample) {
  if (waveFormatTag == 1) return bitsPerSample == 8 ? AV_CODEC_ID_PCM_U8 : AV_CODEC_ID_PCM_S16LE;
  if (waveFormatTag <= 0) return AV_CODEC_ID_NONE;
  return av_codec_get_id(riffAudioTags(), static_cast<unsigned>(waveFormatTag));
}

// Uses only the RIFF table; kAudioCodecNames is not consulted, and 0 comes back when FFmpeg knows
// no tag.
std::int32_t waveFormatTagOf(AVCodecID codec) {
  return static_cast<std::int32_t>(av_codec_get_tag(riffAudioTags(), codec));
}

std::string fourCCText(std::uint32_t fourcc) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) {
    char c = static_cast<char>((fourcc >> (8 * i)) & 0xFF);
    text[i] = (c >= 32 && c < 127) ? c : '?';
  }
  return text;
}

// Local rows give a bare name; FFmpeg-resolved codes get the code appended, as "name (code)",
// using the descriptor's long name or else avcodec_get_name.
std::string videoCodecDisplayName(std::uint32_t fourcc) {
  if (const CodecNameRow* row = findVideoRow(fourcc)) return row->name;
  AVCodecID id = videoCodecOf(fourcc);
  if (id == AV_CODEC_ID_NONE) return "Unknown";
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
  std::string name = descriptor && descriptor->long_name ? descriptor->long_name : avcodec_get_name(id);
  return name + " (" + fourCCText(fourcc) + ")";
}

// Tag 0 means no sound and gives an empty name; unknown tags give "Unknown". Depth 16 is passed
// because only tag 1 depends on it, and tag 1 is caught by the local table first.
std::string audioCodecDisplayName(std::int32_t waveFormatTag) {
  if (waveFormatTag == 0) return "";
  for (const AudioNameRow& row : kAudioCodecNames)
    if (row.tag == waveFormatTag) return row.name;
  AVCodecID id = audioCodecOf(waveFormatTag, 16);
  if (id == AV_CODEC_ID_NONE) return "Unknown";
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
  return descriptor && descriptor->long_name ? descriptor->long_name : avcodec_get_name(id);
}

}  // namespace mcl
