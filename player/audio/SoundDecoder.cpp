/*
 * Decodes sound tag data into interleaved 16-bit stereo at kOutputRate through FFmpeg. Raw PCM
 * goes straight to a swresample context. Other codecs use an FFmpeg decoder, found first by
 * preferred name and then by codec id. The data reaches that decoder in one of three ways: through
 * the MP3 parser, as single Speex frames from speexFrames, or in fixed chunks. Every decoded frame
 * passes through ensureResampler, which rebuilds the resampler when the input format changes, and
 * then through resample, which appends to the output and caps it at maxFrames. flush drains
 * parser, decoder and resampler in that order, and decodeEventSound runs one decode and one flush
 * over a whole DefineSound.
 */
#include "player/audio/SoundDecoder.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace rwtplayer::audio {
namespace {

using swf::SoundCodec;

// Nellymoser and Speex are decoded as mono whatever the stereo flag says.
int codedChannels(const swf::SoundFormat& format) {
  switch (format.codec) {
    case SoundCodec::Nellymoser16k:
    case SoundCodec::Nellymoser8k:
    case SoundCodec::Nellymoser:
    case SoundCodec::Speex: return 1;
    default: return format.stereo ? 2 : 1;
  }
}

// The FFmpeg decoder of each compressed format; PCM is read directly.
struct CodecEntry {
  SoundCodec codec;
  AVCodecID id;
  const char* preferredName;  // a decoder to try first, by name
  std::size_t chunkBytes;  // largest packet handed to the decoder at once; 0: all
};
// 64 * 64 is 4096 bytes, that is 64 Nellymoser blocks of 64 bytes per packet.
constexpr CodecEntry kCodecs[] = {
    {SoundCodec::Adpcm, AV_CODEC_ID_ADPCM_SWF, nullptr, 0},
    {SoundCodec::Mp3, AV_CODEC_ID_MP3, nullptr, 0},
    {SoundCodec::Nellymoser16k, AV_CODEC_ID_NELLYMOSER, nullptr, 64 * 64},
    {SoundCodec::Nellymoser8k, AV_CODEC_ID_NELLYMOSER, nullptr, 64 * 64},
    {SoundCodec::Nellymoser, AV_CODEC_ID_NELLYMOSER, nullptr, 64 * 64},
    {SoundCodec::G711ALaw, AV_CODEC_ID_PCM_ALAW, nullptr, 4096},
    {SoundCodec::G711MuLaw, AV_CODEC_ID_PCM_MULAW, nullptr, 4096},
    {SoundCodec::Speex, AV_CODEC_ID_SPEEX, "libspeex", 0},
};

// Returns null for any codec not in the table, which leaves the decoder unusable.
const CodecEntry* codecEntryOf(SoundCodec codec) {
  for (const auto& entry : kCodecs)
    if (entry.codec == codec) return &entry;
  return nullptr;
}

// Speex frames one by one: the decoder takes a packet as ending where the
// byte padding after its first frame begins. Sizes in bits per frame,
// header bits included, by narrowband mode and by wideband layer mode.
std::vector<std::span<const std::uint8_t>> speexFrames(std::span<const std::uint8_t> data) {
  static constexpr int kNarrowBits[9] = {5, 43, 119, 160, 220, 300, 364, 492, 79};
  static constexpr int kWideBits[5] = {4, 36, 112, 192, 352};
  // Bits are read most significant first within each byte.
  auto bitAt = [&](std::size_t bit) { return (data[bit / 8] >> (7 - bit % 8)) & 1; };
  auto bitsAt = [&](std::size_t bit, int count) {
    unsigned value = 0;
    for (int i = 0; i < count; ++i) value = value << 1 | bitAt(bit + static_cast<std::size_t>(i));
    return value;
  };
  std::vector<std::span<const std::uint8_t>> frames;
  std::size_t totalBits = data.size() * 8;
  std::size_t start = 0;  // byte where the frame begins
  // A frame needs at least 5 bits: the zero flag and the 4-bit mode.
  while (start * 8 + 5 <= totalBits) {
    std::size_t bit = start * 8;
    if (bitAt(bit) != 0) break;  // a frame starts with its narrowband layer
    unsigned mode = bitsAt(bit + 1, 4);
    if (mode > 8) break;  // terminator or in-band data: the sound ends here
    bit += static_cast<std::size_t>(kNarrowBits[mode]);
    // Wideband layers follow, each flagged by a leading 1 bit.
    while (bit + 4 <= totalBits && bitAt(bit) == 1) {
      unsigned wide = bitsAt(bit + 1, 3);
      if (wide > 4) return frames;
      bit += static_cast<std::size_t>(kWideBits[wide]);
    }
    // Rounded up to a whole byte: mode 3 (160 bits) ends at byte 20, and mode 1 (43 bits) ends at
    // byte 6, skipping 5 padding bits.
    std::size_t end = (bit + 7) / 8;
    // A frame running past the data is dropped, together with anything after it.
    if (end > data.size()) break;
    frames.push_back(data.subspan(start, end - start));
    start = end;
  }
  return frames;
}

bool isRawPcm(SoundCodec codec) { return codec == SoundCodec::PcmNative || codec == SoundCodec::PcmLittleEndian; }

}  // namespace

// Example: a G.711 sound whose rate field says 44100 is decoded at 8000.
std::uint32_t codedRate(const swf::SoundFormat& format) {
  switch (format.codec) {
    case SoundCodec::Nellymoser16k:
    case SoundCodec::Speex: return 16000;
    case SoundCodec::Nellymoser8k:
    case SoundCodec::G711ALaw:  // telephone sound: 8 kHz whatever the rate field says
    case SoundCodec::G711MuLaw: return 8000;
    default: return format.rate;
  }
}

struct SoundDecoder::Impl {
  swf::SoundFormat format;
  const CodecEntry* entry = nullptr;
  AVCodecContext* context = nullptr;
  AVCodecParserContext* parser = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  // True once the decoder is ready; raw PCM is usable without any FFmpeg decoder.
  bool usable = false;

  SwrContext* swr = nullptr;
  // Input parameters of the current resampler, compared on every call to decide whether it can be
  // reused.
  int swrRate = 0;
  int swrChannels = 0;
  AVSampleFormat swrFormat = AV_SAMPLE_FMT_NONE;

  explicit Impl(const swf::SoundFormat& f) : format(f) {
    if (isRawPcm(format.codec)) {
      usable = true;
      return;
    }
    entry = codecEntryOf(format.codec);
    if (!entry) return;
    const AVCodec* codec = entry->preferredName ? avcodec_find_decoder_by_name(entry->preferredName) : nullptr;
    if (!codec) codec = avcodec_find_decoder(entry->id);
    if (!codec) return;
    context = avcodec_alloc_context3(codec);
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (!context || !packet || !frame) return;
    // The coded rate and channel count are set on the context before opening, so they apply even
    // when the data carries neither.
    context->sample_rate = static_cast<int>(codedRate(format));
    av_channel_layout_default(&context->ch_layout, codedChannels(format));
    if (avcodec_open2(context, codec, nullptr) < 0) return;
    if (entry->id == AV_CODEC_ID_MP3) parser = av_parser_init(AV_CODEC_ID_MP3);
    // MP3 needs its parser as well as the decoder; any failure above returns early and leaves
    // usable false.
    usable = entry->id != AV_CODEC_ID_MP3 || parser;
  }

  ~Impl() {
    swr_free(&swr);
    if (parser) av_parser_close(parser);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
  }

  bool ensureResampler(AVSampleFormat sampleFormat, int channels, int rate) {
    // Example: after 44100 Hz stereo frames, a 22050 Hz mono frame frees this resampler and builds
    // a new one.
    if (swr && sampleFormat == swrFormat && channels == swrChannels && rate == swrRate) return true;
    swr_free(&swr);
    // The old resampler is already freed, so a rejected format leaves none behind.
    if (channels < 1 || channels > 2 || rate < 1000 || rate > 192000) return false;
    AVChannelLayout in{};
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_default(&in, channels);
    if (swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, kOutputRate, &in, sampleFormat, rate, 0, nullptr) < 0) {
      swr_free(&swr);
      return false;
    }
    // Mono goes to both sides at full level, not spread at -3 dB.
    static constexpr double kMonoToStereo[2] = {1.0, 1.0};
    // Stride 1 with one input column gives both output channels a coefficient of 1.0.
    if ((channels == 1 && swr_set_matrix(swr, kMonoToStereo, 1) < 0) || swr_init(swr) < 0) {
      swr_free(&swr);
      return false;
    }
    swrFormat = sampleFormat;
    swrChannels = channels;
    swrRate = rate;
    return true;
  }

  // Resamples `samples` input samples (null input drains) and appends them.
  void resample(const std::uint8_t** planes, int samples, Pcm& out, std::size_t maxFrames) {
    if (!swr) return;
    // out holds two samples per frame, so have counts frames already written.
    std::size_t have = out.size() / 2;
    if (have >= maxFrames) return;
    int room = swr_get_out_samples(swr, samples);
    if (room <= 0) return;
    // out is grown by the most the resampler could produce and then cut back to what it made.
    // Example: with have 100, made 80 and maxFrames 150, 180 frames shrink to 150, so 300 samples
    // are kept.
    out.resize((have + static_cast<std::size_t>(room)) * 2);
    std::uint8_t* target = reinterpret_cast<std::uint8_t*>(out.data() + have * 2);
    int made = swr_convert(swr, &target, room, planes, samples);
    std::size_t keep = have + static_cast<std::size_t>(std::max(made, 0));
    out.resize(std::min(keep, maxFrames) * 2);
  }

  bool decodeRaw(std::span<const std::uint8_t> data, Pcm& out, std::size_t maxFrames) {
    int channels = format.stereo ? 2 : 1;
    std::size_t frameBytes = static_cast<std::size_t>(channels) * (format.is16Bit ? 2 : 1);
    // Cut to what the output limit can take (with a margin for resampling).
    std::uint64_t inputLimit = static_cast<std::uint64_t>(maxFrames) * format.rate / kOutputRate + 64;
    std::size_t samples = static_cast<std::size_t>(std::min<std::uint64_t>(data.size() / frameBytes, inputLimit));
    // A nonempty input shorter than one frame fails: one byte of 16-bit mono yields 0 samples and
    // returns false.
    if (samples == 0) return data.size() == 0;
    if (!ensureResampler(format.is16Bit ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_U8, channels, static_cast<int>(format.rate)))
      return false;
    // 16-bit samples are little-endian in both formats: "native" meant the
    // byte order of the authoring machine, which was little-endian.
    const std::uint8_t* planes[1] = {data.data()};
    // Input goes in pieces of at most 65536 frames, so each count fits the int the resampler
    // takes.
    std::size_t done = 0;
    while (done < samples) {
      int chunk = static_cast<int>(std::min<std::size_t>(samples - done, 65536));
      planes[0] = data.data() + done * frameBytes;
      resample(planes, chunk, out, maxFrames);
      done += static_cast<std::size_t>(chunk);
    }
    return true;
  }

  // Takes every frame the decoder has ready.
  bool receiveFrames(Pcm& out, std::size_t maxFrames) {
    // EAGAIN and EOF both mean no frame is ready now, which is success.
    while (true) {
      int status = avcodec_receive_frame(context, frame);
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return true;
      if (status < 0) return false;
      bool ok = ensureResampler(static_cast<AVSampleFormat>(frame->format), frame->ch_layout.nb_channels,
                                frame->sample_rate);
      if (ok) resample(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples, out, maxFrames);
      // The frame is released even on failure, so it can be reused by the next call.
      av_frame_unref(frame);
      if (!ok) return false;
    }
  }

  bool sendPacket(const std::uint8_t* bytes, std::size_t size, Pcm& out, std::size_t maxFrames) {
    // The bytes are copied into a fresh packet, because the source span belongs to the caller.
    if (av_new_packet(packet, static_cast<int>(size)) < 0) return false;
    std::copy(bytes, bytes + size, packet->data);
    int status = avcodec_send_packet(context, packet);
    av_packet_unref(packet);
    // Frames are taken even when the packet was refused, so earlier output still drains.
    bool received = receiveFrames(out, maxFrames);
    // A packet the decoder refuses is bad data; the stream goes on after it.
    return status >= 0 && received;
  }

  bool decodeCoded(std::span<const std::uint8_t> data, Pcm& out, std::size_t maxFrames) {
    if (data.empty()) return true;
    // Sizes are later cast to int, so larger input is refused rather than wrapped.
    if (data.size() > static_cast<std::size_t>(INT32_MAX / 2)) return false;
    bool ok = true;
    if (parser) {
      const std::uint8_t* bytes = data.data();
      int left = static_cast<int>(data.size());
      // Parsing stops once the output cap is reached; unread bytes are dropped.
      while (left > 0 && out.size() / 2 < maxFrames) {
        std::uint8_t* frameData = nullptr;
        int frameSize = 0;
        int used = av_parser_parse2(parser, context, &frameData, &frameSize, bytes, left, AV_NOPTS_VALUE,
                                    AV_NOPTS_VALUE, 0);
        if (used < 0) return false;
        bytes += used;
        left -= used;
        // sendPacket comes first in the expression, so every frame is still sent after an earlier
        // failure.
        if (frameSize > 0) ok = sendPacket(frameData, static_cast<std::size_t>(frameSize), out, maxFrames) && ok;
        else if (used == 0) break;
      }
      return ok;
    }
    if (entry->id == AV_CODEC_ID_SPEEX) {
      auto frames = speexFrames(data);
      for (auto frameBytes : frames) {
        if (out.size() / 2 >= maxFrames) break;
        ok = sendPacket(frameBytes.data(), frameBytes.size(), out, maxFrames) && ok;
      }
      // Data with no recognisable Speex frame counts as bad, even though no packet failed.
      return ok && !frames.empty();
    }
    // Chunk size 0 sends ADPCM as a single packet of the whole data.
    std::size_t chunk = entry->chunkBytes ? entry->chunkBytes : data.size();
    for (std::size_t pos = 0; pos < data.size() && out.size() / 2 < maxFrames; pos += chunk) {
      std::size_t size = std::min(chunk, data.size() - pos);
      // Example: 4100 bytes give a 4096-byte packet, then a 4-byte rest trimmed to 0, so the last
      // 4 bytes are dropped.
      if (entry->id == AV_CODEC_ID_NELLYMOSER) size -= size % 64;  // whole 64-byte blocks only
      if (size == 0) break;
      ok = sendPacket(data.data() + pos, size, out, maxFrames) && ok;
    }
    return ok;
  }
};

SoundDecoder::SoundDecoder(const swf::SoundFormat& format) : impl_(std::make_unique<Impl>(format)) {}
SoundDecoder::~SoundDecoder() = default;

bool SoundDecoder::usable() const { return impl_->usable; }

// Raw PCM is resampled directly; every other format goes through the FFmpeg decoder.
bool SoundDecoder::decode(std::span<const std::uint8_t> data, Pcm& out, std::size_t maxFrames) {
  if (!impl_->usable) return false;
  if (isRawPcm(impl_->format.codec)) return impl_->decodeRaw(data, out, maxFrames);
  return impl_->decodeCoded(data, out, maxFrames);
}

void SoundDecoder::flush(Pcm& out, std::size_t maxFrames) {
  if (!impl_->usable) return;
  if (impl_->context) {
    // Parsing with no input makes the parser give up the frame it still buffers.
    if (impl_->parser) {
      std::uint8_t* frameData = nullptr;
      int frameSize = 0;
      av_parser_parse2(impl_->parser, impl_->context, &frameData, &frameSize, nullptr, 0, AV_NOPTS_VALUE,
                       AV_NOPTS_VALUE, 0);
      if (frameSize > 0) impl_->sendPacket(frameData, static_cast<std::size_t>(frameSize), out, maxFrames);
    }
    // A null packet puts the decoder into draining, so receiveFrames gets its last frames.
    avcodec_send_packet(impl_->context, nullptr);
    impl_->receiveFrames(out, maxFrames);
    // After draining the decoder takes no packets until flushed, so this lets the same decoder
    // continue with new data.
    avcodec_flush_buffers(impl_->context);
  }
  // Null input with count 0 drains what the resampler still holds, for raw PCM as well.
  impl_->resample(nullptr, 0, out, maxFrames);
}

std::size_t SoundDecoder::heldFrames() const {
  if (!impl_->swr) return 0;
  // The delay is asked for in output-rate units, so it counts output frames.
  return static_cast<std::size_t>(std::max<std::int64_t>(swr_get_delay(impl_->swr, kOutputRate), 0));
}

std::size_t outputFramesFor(std::uint64_t samples, std::uint32_t rate) {
  if (rate == 0) return 0;
  // Rounds to the nearest frame: 11025 samples at 11025 Hz give 44100, and one sample at 8000 Hz
  // gives 48100 / 8000 = 6.
  return static_cast<std::size_t>((samples * kOutputRate + rate / 2) / rate);
}

std::optional<Pcm> decodeEventSound(const swf::DefineSound& sound) {
  auto data = sound.data;
  std::int64_t seekSamples = 0;
  if (sound.format.codec == SoundCodec::Mp3) {
    if (data.size() < 2) return std::nullopt;
    // MP3 event data begins with a signed little-endian 16-bit seek count; only a positive count
    // is skipped.
    seekSamples = static_cast<std::int16_t>(data[0] | (data[1] << 8));
    data = data.subspan(2);
  }
  SoundDecoder decoder(sound.format);
  if (!decoder.usable()) return std::nullopt;
  Pcm pcm;
  bool ok = decoder.decode(data, pcm);
  decoder.flush(pcm);
  // Output decoded before a fault is still returned; only empty output together with a failure
  // yields nullopt.
  if (pcm.empty() && !ok) return std::nullopt;

  std::uint32_t rate = codedRate(sound.format);
  if (seekSamples > 0) {
    // Example: 1152 seek samples at 22050 Hz give (1152 * 44100 + 11025) / 22050 = 2304 output
    // frames, never more than the output holds.
    std::size_t skip = std::min(outputFramesFor(static_cast<std::uint64_t>(seekSamples), rate), pcm.size() / 2);
    pcm.erase(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(skip * 2));
  }
  // Codecs that work in whole packets decode a little more than was
  // recorded; the sample count says where the sound ends.
  std::size_t stated = outputFramesFor(sound.sampleCount, rate);
  // A sample count of 0 leaves the output uncut.
  if (sound.sampleCount > 0 && stated < pcm.size() / 2) pcm.resize(stated * 2);
  return pcm;
}

}  // namespace rwtplayer::audio
