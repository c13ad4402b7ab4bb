// Codec lists: the video codecs a file format can take here, each tried at
// the asked frame size and depth.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "mcl/EncoderSetup.h"
#include "mcl/FormatTable.h"
#include "mcl/Handles.h"
#include "mcl/Image.h"
#include "mcl/Mcl.h"
#include "mcl/MediaSink.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// One row of a codec list. For MPG the id is an index into the preset table; for the other formats
// it is the FourCC. usable holds the trial encode's result.
struct CodecEntry {
  std::int32_t id = 0;
  std::string name;
  bool usable = false;
};

// Owned by the handle table and filled once, when the list is created.
struct CodecList {
  std::vector<CodecEntry> entries;
};

// Encodes one grey frame into memory with the given settings.
bool trialEncode(mcl::OutputSettings settings) {
  // The trial sink is opened with video only. Its file name carries the format's extension.
  settings.trialOnly = true;
  settings.videoFileName = "trial" + mcl::fileFormatExtension(settings.fileFormat);
  std::unique_ptr<mcl::MediaSink> sink = mcl::createSink(settings, true, false);
  if (!sink || sink->open() != MclOk) return false;
  mcl::Image picture;
  picture.resize(settings.width, settings.height, settings.bitsPerPixel);
  std::fill(picture.pixels.begin(), picture.pixels.end(), 0xFF808080u);
  // The picture is written as two frames. Any failure aborts the sink, so the codec is listed as
  // not usable.
  if (sink->writeVideo(picture, 2) != MclOk || sink->finish() != MclOk) {
    sink->abort();
    return false;
  }
  return true;
}

// The video codecs FFmpeg has encoders for, once each, in FFmpeg's order.
std::vector<AVCodecID> encodableVideoCodecs() {
  std::vector<AVCodecID> codecs;
  std::set<AVCodecID> seen;
  void* state = nullptr;
  // Several encoders can share one codec id; the set keeps only the first one met.
  while (const AVCodec* codec = av_codec_iterate(&state)) {
    if (!av_codec_is_encoder(codec) || codec->type != AVMEDIA_TYPE_VIDEO) continue;
    // Experimental encoders are left out of the list.
    if (codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) continue;
    if (seen.insert(codec->id).second) codecs.push_back(codec->id);
  }
  return codecs;
}

void listMpegPresets(CodecList& list, int width, int height, int bitsPerPixel) {
  // The entry id is the position in this table, not the preset number; for example, id 3 means
  // preset 5.
  static const int kPresets[] = {0, 1, 2, 5, 6};
  for (int id = 0; id < 5; ++id) {
    mcl::OutputSettings settings;
    mcl::applyPreset(settings, kPresets[id], 0);
    // Fixed-picture presets keep their own frame size, and only the depth is changed.
    if (!settings.fixedPicture) settings.width = width, settings.height = height;
    settings.bitsPerPixel = bitsPerPixel;
    list.entries.push_back({id, settings.videoCodecName, trialEncode(settings)});
  }
}

void listContainerCodecs(CodecList& list, int fileFormat, int width, int height, int bitsPerPixel) {
  mcl::OutputSettings base;
  mcl::applyFileFormat(base, fileFormat);
  // The muxer is looked up by the name the file format sets. Without a muxer the list stays empty.
  const AVOutputFormat* muxer = av_guess_format(base.muxer.c_str(), nullptr, nullptr);
  if (!muxer) return;
  for (AVCodecID codec : encodableVideoCodecs()) {
    std::uint32_t fourcc = mcl::fourCCOf(codec);
    if (fourcc == 0) continue;  // no number to name it by
    // For AVI, every codec that has a FourCC is tried. The other formats try only codecs for which
    // the muxer's query returns 1.
    if (fileFormat != MclFormatAVI && avformat_query_codec(muxer, codec, FF_COMPLIANCE_NORMAL) != 1) continue;
    mcl::OutputSettings settings = base;
    settings.videoCodec = fourcc;
    settings.width = width;
    settings.height = height;
    settings.bitsPerPixel = bitsPerPixel;
    // The trial uses a fixed 25 frames per second, whatever the caller's rate.
    settings.frameRate = 25.0;
    list.entries.push_back({static_cast<std::int32_t>(fourcc), mcl::videoCodecDisplayName(fourcc), trialEncode(settings)});
  }
}

}  // namespace

MclHandle MclCodecsVideoCreate(int fileFormat, int width, int height, int bitsPerPixel) {
  // Returns 0, meaning no handle, for a non-positive size, a depth other than 24 or 32, or an
  // unknown format.
  if (width <= 0 || height <= 0 || (bitsPerPixel != 24 && bitsPerPixel != 32)) return 0;
  mcl::quietFfmpeg();
  auto list = std::make_unique<CodecList>();
  switch (fileFormat) {
    case MclFormatMPG:
      listMpegPresets(*list, width, height, bitsPerPixel);
      break;
    case MclFormatAVI:
    case MclFormatMP4:
    case MclFormatWMV:
    case MclFormatOGV:
    case MclFormatHAV:
      listContainerCodecs(*list, fileFormat, width, height, bitsPerPixel);
      break;
    case MclFormatFLC:
      // FLC has a single entry with no trial encode. It is usable only when both sides fit in
      // 65535.
      list->entries.push_back({static_cast<std::int32_t>(mcl::fourCC('F', 'L', 'C', ' ')),
                               mcl::videoCodecDisplayName(mcl::fourCC('F', 'L', 'C', ' ')), width <= 65535 && height <= 65535});
      break;
    default:
      return 0;
  }
  // Every trial runs here, so the Get calls only read the stored results.
  return mcl::handles().add(std::move(list));
}

int MclCodecsGetCount(MclHandle codecs) {
  CodecList* list = mcl::handles().get<CodecList>(codecs);
  // An unknown handle counts as an empty list.
  return list ? static_cast<int>(list->entries.size()) : 0;
}

int MclCodecsGetInfo(MclHandle codecs, int index, std::int32_t& codecId, std::string& name, bool& usable) {
  CodecList* list = mcl::handles().get<CodecList>(codecs);
  if (!list) return MclErrorHandle;
  // index must lie from 0 to count minus 1.
  if (index < 0 || index >= static_cast<int>(list->entries.size())) return MclErrorArgument;
  const CodecEntry& entry = list->entries[static_cast<std::size_t>(index)];
  codecId = entry.id;
  name = entry.name;
  usable = entry.usable;
  return MclOk;
}

void MclCodecsFree(MclHandle codecs) { mcl::handles().remove<CodecList>(codecs); }
