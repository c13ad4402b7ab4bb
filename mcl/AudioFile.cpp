/*
 * Decodes the best audio stream of a file with FFmpeg and converts it through libswresample into
 * interleaved signed 16-bit samples at the stream's own rate. The output is stereo when the stream
 * has two or more channels and mono otherwise. Each FFmpeg object is held by a unique_ptr with a
 * small deleter, so an early return frees whatever has been made so far. Packets of the chosen
 * stream go to the decoder, and the drain lambda converts every ready frame and appends it to
 * samples. After the input ends, the decoder and then the resampler are flushed. Each failure
 * writes a message naming the file to error and returns false; so does a file that yields no
 * samples.
 */
#include "mcl/AudioFile.h"

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace mcl {
namespace {

// Deleters for the unique_ptrs below. The FFmpeg free functions take a pointer to the pointer, so
// each one passes the address of its own local copy.
struct FormatCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct SwrCloser {
  void operator()(SwrContext* context) const { swr_free(&context); }
};
struct FrameCloser {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketCloser {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

}  // namespace

bool decodeAudioFile(const std::string& fileName, std::vector<std::int16_t>& samples, int& sampleRate,
                     int& channels, std::string& error) {
  // Samples start empty, so the emptiness check at the end reflects this file only.
  samples.clear();
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, fileName.c_str(), nullptr, nullptr) < 0) {
    error = "cannot open the audio file " + fileName;
    return false;
  }
  // Ownership is taken only after a successful open, because a failed avformat_open_input has
  // already released the context itself.
  std::unique_ptr<AVFormatContext, FormatCloser> input(raw);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) {
    error = "cannot read the audio file " + fileName;
    return false;
  }
  const AVCodec* decoder = nullptr;
  // Besides the stream index, the call reports the decoder for that stream, and the codec context
  // below is built from that decoder.
  int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (stream < 0 || !decoder) {
    error = "no sound in " + fileName;
    return false;
  }
  std::unique_ptr<AVCodecContext, CodecCloser> codec(avcodec_alloc_context3(decoder));
  if (!codec || avcodec_parameters_to_context(codec.get(), input->streams[stream]->codecpar) < 0 ||
      avcodec_open2(codec.get(), decoder, nullptr) < 0) {
    error = "cannot decode the sound of " + fileName;
    return false;
  }
  sampleRate = codec->sample_rate;
  // For example, a 6-channel stream gives 2 and a 1-channel stream gives 1. The check below uses
  // the source count, so a stream that reports 0 channels is rejected even though channels was set
  // to 1.
  channels = codec->ch_layout.nb_channels >= 2 ? 2 : 1;
  if (sampleRate <= 0 || codec->ch_layout.nb_channels <= 0) {
    error = "invalid sound format in " + fileName;
    return false;
  }
  AVChannelLayout outLayout;
  // The standard mono or stereo layout for the count chosen above. The resampler changes the
  // layout and the sample format but keeps the rate.
  av_channel_layout_default(&outLayout, channels);
  SwrContext* rawSwr = nullptr;
  if (swr_alloc_set_opts2(&rawSwr, &outLayout, AV_SAMPLE_FMT_S16, sampleRate, &codec->ch_layout, codec->sample_fmt,
                          codec->sample_rate, 0, nullptr) < 0 ||
      swr_init(rawSwr) < 0) {
    // The unique_ptr does not hold the context yet, so it is freed by hand here.
    swr_free(&rawSwr);
    error = "cannot convert the sound of " + fileName;
    return false;
  }
  std::unique_ptr<SwrContext, SwrCloser> swr(rawSwr);
  std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());

  // Returns true once the decoder wants more input or has ended, and false on a decode or
  // conversion error.
  auto drain = [&]() -> bool {
    for (;;) {
      int status = avcodec_receive_frame(codec.get(), frame.get());
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
      if (status < 0) return false;
      // room is an upper bound on the output frames for this input, counting what the resampler
      // has buffered. The vector grows by room times channels and is cut back to what was made;
      // for example, room 1100 in stereo grows it by 2200 values, and made 1024 keeps 2048.
      int room = swr_get_out_samples(swr.get(), frame->nb_samples);
      std::size_t offset = samples.size();
      samples.resize(offset + static_cast<std::size_t>(room) * channels);
      // S16 output is a single interleaved plane, so the resampler writes straight into the
      // vector.
      auto* out = reinterpret_cast<std::uint8_t*>(samples.data() + offset);
      int made = swr_convert(swr.get(), &out, room, const_cast<const std::uint8_t**>(frame->extended_data),
                             frame->nb_samples);
      if (made < 0) return false;
      samples.resize(offset + static_cast<std::size_t>(made) * channels);
      // The frame is unreferenced before the next receive reuses it.
      av_frame_unref(frame.get());
    }
  };

  // A failing drain stops the reading, but the flushing below still runs.
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    if (packet->stream_index == stream) {
      // A damaged packet is left out; the rest of the sound still counts.
      if (avcodec_send_packet(codec.get(), packet.get()) >= 0 && !drain()) {
        av_packet_unref(packet.get());
        break;
      }
    }
    av_packet_unref(packet.get());
  }
  // A null packet puts the decoder into draining mode, so the next drain collects the frames it
  // still holds.
  avcodec_send_packet(codec.get(), nullptr);
  drain();
  // What the resampler still holds.
  int room = swr_get_out_samples(swr.get(), 0);
  if (room > 0) {
    std::size_t offset = samples.size();
    samples.resize(offset + static_cast<std::size_t>(room) * channels);
    auto* out = reinterpret_cast<std::uint8_t*>(samples.data() + offset);
    // A null input with a count of 0 makes the resampler flush its delayed samples.
    int made = swr_convert(swr.get(), &out, room, nullptr, 0);
    // A negative result adds nothing.
    samples.resize(offset + static_cast<std::size_t>(std::max(made, 0)) * channels);
  }
  if (samples.empty()) {
    error = "no decodable sound in " + fileName;
    return false;
  }
  return true;
}

}  // namespace mcl
