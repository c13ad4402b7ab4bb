#include "mcl/AudioFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace mcl {

struct AudioFileReader::State {
  AVFormatContext* input = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* resampler = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int stream = -1;
  bool inputEnded = false;
  bool drained = false;

  ~State() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    swr_free(&resampler);
    avcodec_free_context(&codec);
    avformat_close_input(&input);
  }
};

AudioFileReader::AudioFileReader() = default;
AudioFileReader::~AudioFileReader() = default;

bool AudioFileReader::open(const std::string& fileName, std::string& error) {
  state_ = std::make_unique<State>();
  State& s = *state_;
  if (avformat_open_input(&s.input, fileName.c_str(), nullptr, nullptr) < 0) {
    error = "cannot open the audio file " + fileName;
    return false;
  }
  if (avformat_find_stream_info(s.input, nullptr) < 0) {
    error = "cannot read the audio file " + fileName;
    return false;
  }
  const AVCodec* decoder = nullptr;
  s.stream = av_find_best_stream(s.input, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (s.stream < 0 || !decoder) {
    error = "no sound in " + fileName;
    return false;
  }
  s.codec = avcodec_alloc_context3(decoder);
  if (!s.codec || avcodec_parameters_to_context(s.codec, s.input->streams[s.stream]->codecpar) < 0 ||
      avcodec_open2(s.codec, decoder, nullptr) < 0) {
    error = "cannot decode the sound of " + fileName;
    return false;
  }
  sampleRate_ = s.codec->sample_rate;
  channels_ = s.codec->ch_layout.nb_channels >= 2 ? 2 : 1;
  if (sampleRate_ <= 0 || s.codec->ch_layout.nb_channels <= 0) {
    error = "invalid sound format in " + fileName;
    return false;
  }
  AVChannelLayout outLayout;
  av_channel_layout_default(&outLayout, channels_);
  if (swr_alloc_set_opts2(&s.resampler, &outLayout, AV_SAMPLE_FMT_S16, sampleRate_, &s.codec->ch_layout,
                          s.codec->sample_fmt, s.codec->sample_rate, 0, nullptr) < 0 ||
      swr_init(s.resampler) < 0) {
    error = "cannot convert the sound of " + fileName;
    return false;
  }
  s.frame = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (!s.frame || !s.packet) {
    error = "out of memory";
    return false;
  }
  return true;
}

bool AudioFileReader::read(std::vector<std::int16_t>& samples) {
  samples.clear();
  if (!state_ || !state_->codec || state_->drained) return false;
  State& s = *state_;
  auto append = [&](const std::uint8_t** in, int count) {
    const int room = swr_get_out_samples(s.resampler, count);
    if (room <= 0) return;
    const std::size_t offset = samples.size();
    samples.resize(offset + static_cast<std::size_t>(room) * channels_);
    auto* out = reinterpret_cast<std::uint8_t*>(samples.data() + offset);
    const int made = swr_convert(s.resampler, &out, room, in, count);
    samples.resize(offset + static_cast<std::size_t>(made > 0 ? made : 0) * channels_);
  };
  const std::size_t wanted = static_cast<std::size_t>(sampleRate_) * channels_;  // about a second
  while (samples.size() < wanted) {
    const int status = avcodec_receive_frame(s.codec, s.frame);
    if (status >= 0) {
      append(const_cast<const std::uint8_t**>(s.frame->extended_data), s.frame->nb_samples);
      av_frame_unref(s.frame);
      continue;
    }
    if (status == AVERROR_EOF) {
      append(nullptr, 0);  // what the resampler still holds
      s.drained = true;
      break;
    }
    if (status != AVERROR(EAGAIN)) {
      // A decoder that fails for good ends the sound here.
      s.drained = true;
      break;
    }
    if (s.inputEnded) continue;
    if (av_read_frame(s.input, s.packet) < 0) {
      s.inputEnded = true;
      avcodec_send_packet(s.codec, nullptr);
      continue;
    }
    // A damaged packet is left out; the rest of the sound still counts.
    if (s.packet->stream_index == s.stream) avcodec_send_packet(s.codec, s.packet);
    av_packet_unref(s.packet);
  }
  return !samples.empty();
}

}  // namespace mcl
