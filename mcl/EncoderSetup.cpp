/*
 * Chooses and opens FFmpeg encoders. openVideoEncoder walks the non-experimental encoders of a
 * codec, software ones ahead of hardware ones. For each encoder it tries frame sizes rounded up to
 * growing alignments, takes the pixel format from encoderPixelFormat, and passes the context to
 * the caller's configure callback before avcodec_open2. The first context that opens is returned.
 * audioEncoderFor prefers a named encoder and falls back to FFmpeg's default for the codec id.
 */
#include "mcl/EncoderSetup.h"

#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

namespace mcl {

void quietFfmpeg() {
  static std::once_flag once;
  // call_once makes concurrent first callers set the level exactly once.
  std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

namespace {

bool supports(const AVCodec* encoder, AVPixelFormat format) {
  if (!encoder->pix_fmts) return false;
  for (const AVPixelFormat* p = encoder->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
    if (*p == format) return true;
  return false;
}

bool isLossless(AVCodecID codec) {
  return codec == AV_CODEC_ID_RAWVIDEO || codec == AV_CODEC_ID_FFV1 || codec == AV_CODEC_ID_HUFFYUV ||
         codec == AV_CODEC_ID_FFVHUFF || codec == AV_CODEC_ID_UTVIDEO || codec == AV_CODEC_ID_PNG;
}

std::vector<const AVCodec*> videoEncoders(AVCodecID codec) {
  std::vector<const AVCodec*> software, hardware;
  void* state = nullptr;
  while (const AVCodec* c = av_codec_iterate(&state)) {
    if (c->id != codec || !av_codec_is_encoder(c) || c->type != AVMEDIA_TYPE_VIDEO) continue;
    if (c->capabilities & AV_CODEC_CAP_EXPERIMENTAL) continue;
    (c->capabilities & AV_CODEC_CAP_HARDWARE ? hardware : software).push_back(c);
  }
  // av_codec_iterate order is kept within each group; hardware encoders are appended after all
  // software ones.
  software.insert(software.end(), hardware.begin(), hardware.end());
  return software;
}

}  // namespace

AVPixelFormat encoderPixelFormat(const AVCodec* encoder, bool keepAlpha) {
  if (!encoder->pix_fmts) return keepAlpha ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
  if (keepAlpha) {
    if (supports(encoder, AV_PIX_FMT_BGRA)) return AV_PIX_FMT_BGRA;
    int lossAlpha = 1;
    // The 1 tells FFmpeg the source has alpha, so formats that keep it lose least.
    return avcodec_find_best_pix_fmt_of_list(encoder->pix_fmts, AV_PIX_FMT_BGRA, lossAlpha, nullptr);
  }
  // Delivery codecs get the 4:2:0 layout every player decodes; lossless ones
  // keep the colours.
  if (!isLossless(encoder->id)) {
    // YUVJ420P is the fallback for encoders that list only the full-range variant.
    if (supports(encoder, AV_PIX_FMT_YUV420P)) return AV_PIX_FMT_YUV420P;
    if (supports(encoder, AV_PIX_FMT_YUVJ420P)) return AV_PIX_FMT_YUVJ420P;
  }
  if (supports(encoder, AV_PIX_FMT_BGR24)) return AV_PIX_FMT_BGR24;
  return avcodec_find_best_pix_fmt_of_list(encoder->pix_fmts, AV_PIX_FMT_BGR24, 0, nullptr);
}

OpenedEncoder openVideoEncoder(AVCodecID codec, int width, int height, bool keepAlpha,
                               const std::function<bool(AVCodecContext*)>& configure) {
  quietFfmpeg();
  OpenedEncoder opened;
  static const int kAlignments[] = {1, 2, 4, 8, 16};
  for (const AVCodec* encoder : videoEncoders(codec)) {
    int lastWidth = 0, lastHeight = 0;
    for (int align : kAlignments) {
      // Rounds up to a multiple of align, e.g. width 321 gives 321, 322, 324, 328 and 336.
      int w = (width + align - 1) / align * align;
      int h = (height + align - 1) / align * align;
      // Sizes already aligned repeat, e.g. 320x240 is the same at every alignment, so it is tried
      // only once.
      if (w == lastWidth && h == lastHeight) continue;
      lastWidth = w, lastHeight = h;
      AVCodecContext* context = avcodec_alloc_context3(encoder);
      if (!context) return opened;
      context->width = w;
      context->height = h;
      context->pix_fmt = encoderPixelFormat(encoder, keepAlpha);
      context->time_base = AVRational{1, 25};
      context->framerate = AVRational{25, 1};
      // A refused or failed context is freed and the next size, then the next encoder, is tried.
      if (!configure(context) || avcodec_open2(context, encoder, nullptr) < 0) {
        avcodec_free_context(&context);
        continue;
      }
      opened.context = context;
      opened.encoder = encoder;
      opened.width = w;
      opened.height = h;
      return opened;
    }
  }
  return opened;
}

const AVCodec* audioEncoderFor(AVCodecID codec) {
  const char* preferred = nullptr;
  if (codec == AV_CODEC_ID_MP3) preferred = "libmp3lame";
  if (codec == AV_CODEC_ID_VORBIS) preferred = "libvorbis";
  if (codec == AV_CODEC_ID_AAC) preferred = "aac";
  if (preferred)
    if (const AVCodec* encoder = avcodec_find_encoder_by_name(preferred)) return encoder;
  // Reached when no name is preferred or the named encoder is not built in.
  return avcodec_find_encoder(codec);
}

}  // namespace mcl
