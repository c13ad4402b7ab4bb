#pragma once
// The file formats and format presets of the library, as tables, and the
// mapping of four-character codes and wave format tags to FFmpeg codecs.
#include <cstdint>
#include <string>

#include "mcl/OutputSettings.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace mcl {

// Resets settings to the defaults of a file format; false when unknown.
bool applyFileFormat(OutputSettings& settings, int fileFormat);
// Applies a format preset (0 to 8) with a TV standard (1 NTSC, 0 PAL).
bool applyPreset(OutputSettings& settings, int preset, int tvStandard);
// Sets the video codec; MPG targets also take MPEG preset numbers.
bool applyVideoCodec(OutputSettings& settings, std::uint32_t codec);
bool applyAudioCodec(OutputSettings& settings, std::int32_t waveFormatTag);

std::string fileFormatExtension(int fileFormat);
std::string fileFormatShortName(int fileFormat);

// The FFmpeg codec of a four-character code (AV_CODEC_ID_NONE when unknown).
AVCodecID videoCodecOf(std::uint32_t fourcc);
// The preferred four-character code for an FFmpeg video codec (0 when none).
std::uint32_t fourCCOf(AVCodecID codec);
AVCodecID audioCodecOf(std::int32_t waveFormatTag, int bitsPerSample);
std::int32_t waveFormatTagOf(AVCodecID codec);
std::string videoCodecDisplayName(std::uint32_t fourcc);
std::string audioCodecDisplayName(std::int32_t waveFormatTag);
std::string fourCCText(std::uint32_t fourcc);

}  // namespace mcl
