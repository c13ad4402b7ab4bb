// Reading the first picture of any file FFmpeg decodes, and writing images
// by extension.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>

#include "mcl/EncoderSetup.h"
#include "mcl/Handles.h"
#include "mcl/Image.h"
#include "mcl/Mcl.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

using mcl::Image;

// Deleters for unique_ptr, so each early return frees the FFmpeg objects already made.
struct InputCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameCloser {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketCloser {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScalerCloser {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// Returns false on any open, probe, decoder or conversion failure; image is assigned only at the
// end, so it stays untouched on failure.
bool decodeFirstPicture(const std::string& fileName, Image& image) {
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, fileName.c_str(), nullptr, nullptr) < 0) return false;
  std::unique_ptr<AVFormatContext, InputCloser> input(raw);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return false;
  const AVCodec* decoder = nullptr;
  // Picks the best video stream and its decoder; a file without video fails here.
  const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (stream < 0 || !decoder) return false;
  std::unique_ptr<AVCodecContext, CodecCloser> codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), input->streams[stream]->codecpar) < 0 ||
      avcodec_open2(codec.get(), decoder, nullptr) < 0)
    return false;
  std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
  bool got = false;
  // One receive per sent packet: if the decoder needs more input, got stays false and reading
  // continues. Packets of other streams are skipped.
  while (!got && av_read_frame(input.get(), packet.get()) >= 0) {
    if (packet->stream_index == stream && avcodec_send_packet(codec.get(), packet.get()) >= 0)
      got = avcodec_receive_frame(codec.get(), frame.get()) >= 0;
    av_packet_unref(packet.get());
  }
  // At end of file, a null packet drains a frame the decoder may still hold.
  if (!got) {
    avcodec_send_packet(codec.get(), nullptr);
    got = avcodec_receive_frame(codec.get(), frame.get()) >= 0;
  }
  // Same 32768 cap as MclImgCreate; a frame of zero size is rejected.
  if (!got || frame->width <= 0 || frame->height <= 0 || frame->width > 32768 || frame->height > 32768) return false;
  const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  const bool alpha = descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA);
  // Palette formats carry alpha in the palette (GIF, PNG with tRNS).
  const bool palette = descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_PAL);
  Image decoded;
  decoded.resize(frame->width, frame->height, 32);
  std::unique_ptr<SwsContext, ScalerCloser> scaler(
      sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                     frame->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!scaler) return false;
  std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(decoded.pixels.data())};
  const int outStride[1] = {frame->width * 4};
  sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, out, outStride);
  // Starts as 24-bit; only a format with alpha or a palette is scanned, and one pixel below full
  // alpha makes the image 32-bit.
  decoded.bitsPerPixel = 24;
  if (alpha || palette) {
    for (std::uint32_t p : decoded.pixels)
      if ((p >> 24) != 0xFF) {
        decoded.bitsPerPixel = 32;
        break;
      }
  }
  // A 24-bit Image keeps every alpha at 255, whatever the scaler wrote.
  if (decoded.bitsPerPixel == 24)
    for (std::uint32_t& p : decoded.pixels) p |= 0xFF000000u;
  image = std::move(decoded);
  return true;
}

// Lowercased with the dot, so "A.JPG" gives ".jpg"; a name without extension gives an empty
// string.
std::string lowerExtension(const std::string& fileName) {
  std::string extension = std::filesystem::path(fileName).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

struct ImageWriterRow {
  const char* extension;
  AVCodecID codec;
  const char* muxer;
};

// Both ".jpg" and ".jpeg" use MJPEG; GIF has its own muxer, the rest go through image2.
const ImageWriterRow kWriters[] = {
    {".jpg", AV_CODEC_ID_MJPEG, "image2"}, {".jpeg", AV_CODEC_ID_MJPEG, "image2"},
    {".bmp", AV_CODEC_ID_BMP, "image2"},   {".gif", AV_CODEC_ID_GIF, "gif"},
    {".pcx", AV_CODEC_ID_PCX, "image2"},   {".tif", AV_CODEC_ID_TIFF, "image2"},
    {".tiff", AV_CODEC_ID_TIFF, "image2"}, {".tga", AV_CODEC_ID_TARGA, "image2"},
    {".png", AV_CODEC_ID_PNG, "image2"},
};

// Encodes one frame with the encoder chosen by extension and writes it through the row's muxer.
// Returns MclErrorArgument for an unknown extension or empty image, MclErrorImageFile for encoder,
// file or write failures, MclErrorInternal for allocation failures.
int writePicture(const Image& image, const std::string& fileName, double quality) {
  const std::string extension = lowerExtension(fileName);
  const ImageWriterRow* row = nullptr;
  for (const ImageWriterRow& candidate : kWriters)
    if (extension == candidate.extension) row = &candidate;
  if (!row || image.empty()) return MclErrorArgument;
  const AVCodec* encoder = avcodec_find_encoder(row->codec);
  if (!encoder) return MclErrorImageFile;
  std::unique_ptr<AVCodecContext, CodecCloser> codec(avcodec_alloc_context3(encoder));
  if (!codec) return MclErrorInternal;
  codec->width = image.width;
  codec->height = image.height;
  // Any time base serves for a single frame at pts 0.
  codec->time_base = AVRational{1, 25};
  codec->pix_fmt = mcl::encoderPixelFormat(encoder, image.bitsPerPixel == 32);
  if (row->codec == AV_CODEC_ID_MJPEG) {
    // MJPEG overrides the chosen format with full-range YUV 4:2:0.
    codec->pix_fmt = AV_PIX_FMT_YUVJ420P;
    codec->color_range = AVCOL_RANGE_JPEG;
    const double q = (quality >= 0 && quality <= 100) ? quality : 85.0;
    codec->flags |= AV_CODEC_FLAG_QSCALE;
    // Quality 100 maps to qscale 1 and 0 to 31, linear between: 85 gives 1 + 15 * 30 / 100 = 5.5.
    // Out-of-range quality falls back to 85; global_quality takes the value in lambda units.
    codec->global_quality = static_cast<int>(FF_QP2LAMBDA * (1.0 + (100.0 - q) * 30.0 / 100.0));
    codec->qmin = 1;
    codec->qmax = 31;
  }
  if (avcodec_open2(codec.get(), encoder, nullptr) < 0) return MclErrorImageFile;
  std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
  frame->format = codec->pix_fmt;
  frame->width = image.width;
  frame->height = image.height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return MclErrorInternal;
  // Converts the unpadded BGRA rows into the frame's planes in the encoder's format.
  std::unique_ptr<SwsContext, ScalerCloser> scaler(sws_getContext(image.width, image.height, AV_PIX_FMT_BGRA,
                                                                  image.width, image.height, codec->pix_fmt,
                                                                  SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!scaler) return MclErrorImageFile;
  const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(image.pixels.data())};
  const int inStride[1] = {image.width * 4};
  sws_scale(scaler.get(), in, inStride, 0, image.height, frame->data, frame->linesize);
  frame->pts = 0;

  AVFormatContext* rawOutput = nullptr;
  if (avformat_alloc_output_context2(&rawOutput, nullptr, row->muxer, fileName.c_str()) < 0) return MclErrorInternal;
  // Closes the file, if opened, before freeing the context, so every return after this releases
  // both.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> output(rawOutput, [](AVFormatContext* c) {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  });
  AVStream* stream = avformat_new_stream(output.get(), nullptr);
  if (!stream) return MclErrorInternal;
  stream->time_base = codec->time_base;
  avcodec_parameters_from_context(stream->codecpar, codec.get());
  if (avio_open(&output->pb, fileName.c_str(), AVIO_FLAG_WRITE) < 0) return MclErrorImageFile;
  AVDictionary* options = nullptr;
  // update makes image2 treat the name as one plain file rather than a numbered pattern; loop -1
  // writes a GIF that plays once.
  if (std::string(row->muxer) == "image2") av_dict_set(&options, "update", "1", 0);
  if (std::string(row->muxer) == "gif") av_dict_set(&options, "loop", "-1", 0);
  int status = avformat_write_header(output.get(), &options);
  av_dict_free(&options);
  bool ok = status >= 0;
  std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
  // A null frame right after the picture puts the encoder in flush mode, so the loop below drains
  // every packet.
  ok = ok && avcodec_send_frame(codec.get(), frame.get()) >= 0 && avcodec_send_frame(codec.get(), nullptr) >= 0;
  while (ok) {
    int received = avcodec_receive_packet(codec.get(), packet.get());
    // EOF ends the drain; EAGAIN also stops it rather than spinning.
    if (received == AVERROR_EOF || received == AVERROR(EAGAIN)) break;
    if (received < 0) ok = false;
    else {
      av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
      packet->stream_index = 0;
      ok = av_write_frame(output.get(), packet.get()) >= 0;
      av_packet_unref(packet.get());
    }
  }
  // The trailer is written only if everything before succeeded.
  ok = ok && av_write_trailer(output.get()) >= 0;
  // Closes the file first so a failed file can be removed below.
  output.reset();
  if (!ok) {
    std::error_code ignored;
    // A partial file is removed; removal errors are ignored and the result stays
    // MclErrorImageFile.
    std::filesystem::remove(fileName, ignored);
    return MclErrorImageFile;
  }
  return MclOk;
}

}  // namespace

// Decodes into a temporary, so the handle's image is unchanged when the file cannot be read.
int MclSimpleReadFirstImage(MclHandle handle, const std::string& fileName) {
  Image* image = mcl::handles().get<Image>(handle);
  if (!image) return MclErrorHandle;
  mcl::quietFfmpeg();
  Image decoded;
  if (!decodeFirstPicture(fileName, decoded)) return MclErrorImageFile;
  *image = std::move(decoded);
  return MclOk;
}

// The unnamed third argument is ignored; quality matters only for JPEG.
int MclSimpleWriteImage(MclHandle handle, const std::string& fileName, std::int32_t, double quality) {
  Image* image = mcl::handles().get<Image>(handle);
  if (!image) return MclErrorHandle;
  mcl::quietFfmpeg();
  return writePicture(*image, fileName, quality);
}
