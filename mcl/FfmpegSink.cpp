// The sink for every FFmpeg container: AVI, HAV (Matroska), MPG, MP4, WMV, OGV.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "mcl/EncoderSetup.h"
#include "mcl/FormatTable.h"
#include "mcl/Image.h"
#include "mcl/Mcl.h"
#include "mcl/MediaSink.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace mcl {
namespace {

// Picks out the MPEG program-stream muxers, which get a larger max_delay in openFile.
bool isMpegProgramMuxer(const std::string& muxer) {
  return muxer == "mpeg" || muxer == "vcd" || muxer == "svcd" || muxer == "dvd" || muxer == "vob";
}

// Display aspect ratios of MclVideoSetAspectRatio.
AVRational displayAspect(int code) {
  // Codes outside 1 to 4 give a zero numerator, which openVideo takes as "leave the aspect unset".
  switch (code) {
    case 1: return {1, 1};
    case 2: return {4, 3};
    case 3: return {16, 9};
    case 4: return {221, 100};
    default: return {0, 1};
  }
}

// The calls run open, then writeVideo and writeAudio in any mix, then endVideo and finish; abort
// discards. When splitBytes is set, output rolls over into numbered part files. Each part gets
// fresh encoders and a fresh container, while the scaler, resampler, sound queue and frames live
// on across parts.
class FfmpegSink final : public MediaSink {
 public:
  FfmpegSink(const OutputSettings& settings, bool hasVideo, bool hasAudio)
      : settings_(settings), hasVideo_(hasVideo), hasAudio_(hasAudio) {}
  // closeFile(false) writes no trailer and removes nothing; only abort deletes the part files.
  ~FfmpegSink() override { closeFile(false); releaseConverters(); }

  int open() override {
    quietFfmpeg();
    if (settings_.videoFileName.empty()) return fail(MclErrorOutputFile, "no output file name");
    int result = openFile();
    // On failure abort frees whatever was opened and deletes any file already created.
    if (result != MclOk) abort();
    return result;
  }

  // The encoder may have snapped the asked rate to one it supports, so this can differ from
  // settings_.frameRate.
  double frameRate() const override { return av_q2d(frameRate_); }

  int writeVideo(const Image& picture, int count) override {
    if (!video_) return MclOk;
    // framesInFile_ > 0 ensures each part holds at least one frame before a rollover is
    // considered.
    if (settings_.splitBytes > 0 && framesInFile_ > 0 && avio_tell(output_->pb) >= settings_.splitBytes) {
      int result = rollOver();
      if (result != MclOk) return result;
    }
    if (av_frame_make_writable(videoFrame_) < 0) return fail(MclErrorInternal, "out of memory");
    const std::uint8_t* source = reinterpret_cast<const std::uint8_t*>(picture.pixels.data());
    int sourceStride = picture.width * 4;
    // The encoder may have accepted only a padded size, so the picture is widened to it first.
    if (picture.width != video_->width || picture.height != video_->height) {
      padPicture(picture);
      source = padded_.data();
      sourceStride = video_->width * 4;
    }
    const std::uint8_t* planes[1] = {source};
    const int strides[1] = {sourceStride};
    // Converts BGRA to the encoder's pixel format once; the same converted frame is then encoded
    // count times.
    sws_scale(scaler_, planes, strides, 0, video_->height, videoFrame_->data, videoFrame_->linesize);
    for (int i = 0; i < count; ++i) {
      // The video time base is the inverse frame rate, so the pts simply counts frames within this
      // part.
      videoFrame_->pts = framesInFile_;
      int result = encode(video_, videoStream_, videoFrame_);
      if (result != MclOk) return result;
      ++framesInFile_;
      ++framesTotal_;
    }
    // New video raises the truncation limit, so queued sound may now be encodable.
    return pumpAudio(false);
  }

  int writeAudio(const std::int16_t* samples, int sampleFrames, int sampleRate, int channels) override {
    if (!audio_) return MclOk;
    // The resampler is rebuilt whenever the caller's rate or channel count changes.
    if (!resampler_ || sampleRate != inRate_ || channels != inChannels_) {
      int result = setUpResampler(sampleRate, channels);
      if (result != MclOk) return result;
    }
    // This is an upper bound on output samples, including any the resampler still holds from
    // earlier calls.
    int room = swr_get_out_samples(resampler_, sampleFrames);
    if (av_audio_fifo_realloc(fifo_, av_audio_fifo_size(fifo_) + room) < 0) return fail(MclErrorInternal, "out of memory");
    // Packed formats use only planes[0]; planar ones take one pointer per channel.
    std::vector<std::uint8_t*> planes(8, nullptr);
    resampled_.resize(static_cast<std::size_t>(room) * audio_->ch_layout.nb_channels *
                      av_get_bytes_per_sample(audio_->sample_fmt));
    int planeCount = av_sample_fmt_is_planar(audio_->sample_fmt) ? audio_->ch_layout.nb_channels : 1;
    // For example, stereo planar float with room 1152 gives 9216 bytes, split into two 4608-byte
    // planes.
    std::size_t planeSize = resampled_.size() / planeCount;
    for (int p = 0; p < planeCount; ++p) planes[p] = resampled_.data() + p * planeSize;
    const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(samples)};
    int made = swr_convert(resampler_, planes.data(), room, in, sampleFrames);
    if (made < 0) return fail(MclErrorAudioEncode, "sound conversion failed");
    av_audio_fifo_write(fifo_, reinterpret_cast<void**>(planes.data()), made);
    return pumpAudio(false);
  }

  // Once video has ended, pumpAudio may emit a short chunk that lands exactly on the truncation
  // limit.
  int endVideo() override {
    videoEnded_ = true;
    return pumpAudio(false);
  }

  // The final pump flushes the queue up to the limit, and closeFile(true) then drains both
  // encoders and writes the trailer.
  int finish() override {
    int result = pumpAudio(true);
    if (result == MclOk) result = closeFile(true);
    return result;
  }

  void abort() override {
    closeFile(false);
    std::error_code ignored;
    // Only files opened through avio_open are listed, so trial runs and NOFILE muxers leave
    // nothing to delete.
    for (const std::string& file : files_) std::filesystem::remove(file, ignored);
    files_.clear();
  }

  std::string lastError() const override { return error_; }

 private:
  int fail(int code, const std::string& message) {
    error_ = message;
    return code;
  }

  // Opens one part, in a fixed order: the container context, then the streams, then the I/O, then
  // the header. Streams must exist before avformat_write_header. The per-part frame and sample
  // counters restart at zero.
  int openFile() {
    const std::string fileName = splitPartName(settings_.videoFileName, part_);
    if (avformat_alloc_output_context2(&output_, nullptr, settings_.muxer.c_str(), fileName.c_str()) < 0 || !output_)
      return fail(MclErrorFileFormat, "unknown container " + settings_.muxer);
    if (hasVideo_) {
      int result = openVideo();
      if (result != MclOk) return result;
    }
    if (hasAudio_ && settings_.audioCodec != 0) {
      int result = openAudio();
      if (result != MclOk) return result;
    }
    // A trial run writes into a memory buffer, which closeFile throws away.
    if (settings_.trialOnly) {
      if (avio_open_dyn_buf(&output_->pb) < 0) return fail(MclErrorInternal, "out of memory");
    } else if (!(output_->oformat->flags & AVFMT_NOFILE)) {
      if (avio_open(&output_->pb, fileName.c_str(), AVIO_FLAG_WRITE) < 0)
        return fail(MclErrorOutputFile, "cannot create " + fileName);
      files_.push_back(fileName);
    }
    AVDictionary* options = nullptr;
    // These muxer options must be in place before avformat_write_header, which consumes the
    // dictionary.
    if (settings_.muxer == "vcd") av_dict_set(&options, "muxrate", "1411200", 0);
    if (settings_.muxer == "dvd") av_dict_set(&options, "muxrate", "10080000", 0);
    if (settings_.muxer == "vcd" || settings_.muxer == "svcd") output_->packet_size = 2324;
    if (settings_.muxer == "dvd") output_->packet_size = 2048;
    if (isMpegProgramMuxer(settings_.muxer)) output_->max_delay = 700000;
    int status = avformat_write_header(output_, &options);
    av_dict_free(&options);
    if (status < 0) return fail(MclErrorOutputFile, "cannot write the header of " + fileName);
    // Until this is set, pumpAudio encodes nothing and closeFile writes no trailer.
    headerWritten_ = true;
    framesInFile_ = 0;
    samplesInFile_ = 0;
    return MclOk;
  }

  // For example, 29.97 becomes 2997/100; if the encoder lists rates such as 30000/1001, it snaps
  // to the nearest one.
  AVRational chooseFrameRate(const AVCodec* encoder) {
    AVRational rate = av_d2q(settings_.frameRate, 100000);
    if (encoder->supported_framerates) {
      int best = av_find_nearest_q_idx(rate, encoder->supported_framerates);
      rate = encoder->supported_framerates[best];
    }
    return rate;
  }

  // Bit rates in settings are in kbit/s and are multiplied by 1000. Without a bit rate, quality 0
  // to 100 maps to each encoder's scale. For libx264, crf is 18 at quality 100, 34.5 at 50 and 51
  // at 0. For other non-Theora encoders, qscale runs from 2 at quality 100 to 31 at 0.
  void configureRate(AVCodecContext* c) {
    const AVCodecID id = c->codec_id;
    const bool lossless = id == AV_CODEC_ID_RAWVIDEO || id == AV_CODEC_ID_FFV1 || id == AV_CODEC_ID_HUFFYUV ||
                          id == AV_CODEC_ID_FFVHUFF;
    if (lossless) return;
    if (settings_.bitRate > 0) {
      c->bit_rate = static_cast<std::int64_t>(settings_.bitRate) * 1000;
      if (settings_.minBitRate > 0) c->rc_min_rate = static_cast<std::int64_t>(settings_.minBitRate) * 1000;
      if (settings_.maxBitRate > 0) {
        c->rc_max_rate = static_cast<std::int64_t>(settings_.maxBitRate) * 1000;
        // A buffer size is set only together with a maximum rate; vcd gets the smaller one.
        c->rc_buffer_size = settings_.muxer == "vcd" ? 327680 : 1835008;
      }
      return;
    }
    const double quality = std::clamp(settings_.quality, 0.0, 100.0);
    if (std::strcmp(c->codec->name, "libx264") == 0) {
      av_opt_set_double(c->priv_data, "crf", 18.0 + (100.0 - quality) * 0.33, 0);
    } else if (id == AV_CODEC_ID_THEORA) {
      c->flags |= AV_CODEC_FLAG_QSCALE;
      // Theora's scale runs the other way: quality 100 gives qscale 10.
      c->global_quality = static_cast<int>(FF_QP2LAMBDA * quality / 10.0);
    } else {
      c->flags |= AV_CODEC_FLAG_QSCALE;
      c->global_quality = static_cast<int>(FF_QP2LAMBDA * (2.0 + (100.0 - quality) * 29.0 / 100.0));
    }
  }

  // The callback runs for every encoder and size attempt, so frameRate_ ends up holding the value
  // chosen for the context that finally opened.
  int openVideo() {
    const AVCodecID codecId = videoCodecOf(settings_.videoCodec);
    const bool keepAlpha = settings_.bitsPerPixel == 32;
    OpenedEncoder opened = openVideoEncoder(codecId, settings_.width, settings_.height, keepAlpha,
                                            [&](AVCodecContext* c) {
      frameRate_ = chooseFrameRate(c->codec);
      c->framerate = frameRate_;
      c->time_base = av_inv_q(frameRate_);
      // A thread count of 0 lets libavcodec choose.
      c->thread_count = 0;
      if (settings_.keyFrameRate > 0) c->gop_size = settings_.keyFrameRate;
      else if (settings_.fixedPicture) c->gop_size = settings_.tvStandard == 1 ? 18 : 15;
      AVRational aspect = displayAspect(settings_.aspect);
      if (aspect.num > 0)
        c->sample_aspect_ratio = av_div_q(aspect, AVRational{settings_.width, settings_.height});
      configureRate(c);
      // Containers that carry global headers need the codec's setup data in extradata rather than
      // in-stream.
      if (output_->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
      return true;
    });
    if (!opened.context) return fail(MclErrorVideoCodec, "no video encoder accepts this codec, size and depth");
    video_ = opened.context;
    videoStream_ = avformat_new_stream(output_, nullptr);
    if (!videoStream_) return fail(MclErrorInternal, "out of memory");
    videoStream_->time_base = video_->time_base;
    videoStream_->avg_frame_rate = frameRate_;
    videoStream_->sample_aspect_ratio = video_->sample_aspect_ratio;
    // Copied after avcodec_open2, so extradata produced while opening reaches the stream.
    avcodec_parameters_from_context(videoStream_->codecpar, video_);
    const bool riffContainer = settings_.muxer == "avi" || settings_.muxer == "asf";
    if (riffContainer && settings_.videoCodec != fourCC('D', 'I', 'B', ' ')) {
      const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
      // The caller's fourCC is kept as the tag only when FFmpeg's RIFF table maps it to the same
      // codec.
      if (av_codec_get_id(tags, settings_.videoCodec) == codecId) videoStream_->codecpar->codec_tag = settings_.videoCodec;
    }
    // avformat_query_codec returns 0 only when the muxer cannot store the codec; a negative
    // "unknown" passes.
    if (avformat_query_codec(output_->oformat, codecId, FF_COMPLIANCE_NORMAL) == 0)
      return fail(MclErrorVideoCodec, "the container does not take this video codec");
    if (!videoFrame_) videoFrame_ = av_frame_alloc();
    if (!videoFrame_) return fail(MclErrorInternal, "out of memory");
    // The frame is reused across parts, so old buffers are dropped before it is sized for the new
    // encoder.
    av_frame_unref(videoFrame_);
    videoFrame_->format = video_->pix_fmt;
    videoFrame_->width = video_->width;
    videoFrame_->height = video_->height;
    if (av_frame_get_buffer(videoFrame_, 0) < 0) return fail(MclErrorInternal, "out of memory");
    // The scaler is built for the first part and reused by later parts.
    if (!scaler_) {
      scaler_ = sws_getContext(video_->width, video_->height, AV_PIX_FMT_BGRA, video_->width, video_->height,
                               video_->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
      if (!scaler_) return fail(MclErrorInternal, "no pixel conversion to the encoder's format");
    }
    return MclOk;
  }

  // The sample format prefers S16 and otherwise takes the encoder's first listed format. The rate
  // is the supported one nearest to settings_.sampleRate. Codec, stream and chunk size are set per
  // part, while the queue and frame are allocated once.
  int openAudio() {
    const AVCodecID codecId = audioCodecOf(settings_.audioCodec, settings_.bitsPerSample);
    const AVCodec* encoder = audioEncoderFor(codecId);
    if (!encoder) return fail(MclErrorAudioCodec, "no encoder for this audio codec");
    if (avformat_query_codec(output_->oformat, codecId, FF_COMPLIANCE_NORMAL) == 0)
      return fail(MclErrorAudioCodec, "the container does not take this audio codec");
    audio_ = avcodec_alloc_context3(encoder);
    if (!audio_) return fail(MclErrorInternal, "out of memory");
    audio_->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    if (encoder->sample_fmts)
      for (const AVSampleFormat* f = encoder->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_S16) audio_->sample_fmt = AV_SAMPLE_FMT_S16;
    int rate = settings_.sampleRate;
    if (encoder->supported_samplerates) {
      int best = encoder->supported_samplerates[0];
      // The list ends at 0; for example, asking 44000 from {48000, 44100} gives 44100.
      for (const int* r = encoder->supported_samplerates; *r; ++r)
        if (std::abs(*r - rate) < std::abs(best - rate)) best = *r;
      rate = best;
    }
    audio_->sample_rate = rate;
    av_channel_layout_default(&audio_->ch_layout, settings_.channels);
    // With a time base of 1/rate, audio pts values count samples.
    audio_->time_base = AVRational{1, rate};
    const auto* descriptor = avcodec_descriptor_get(codecId);
    const bool lossless = descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS);
    // No bit rate is set for lossless codecs or for IMA ADPCM.
    if (!lossless && codecId != AV_CODEC_ID_ADPCM_IMA_WAV && settings_.audioBitRate > 0)
      audio_->bit_rate = static_cast<std::int64_t>(settings_.audioBitRate) * 1000;
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(audio_, encoder, nullptr) < 0)
      return fail(MclErrorAudioCodec, "the audio encoder refuses this format");
    audioStream_ = avformat_new_stream(output_, nullptr);
    if (!audioStream_) return fail(MclErrorInternal, "out of memory");
    audioStream_->time_base = audio_->time_base;
    avcodec_parameters_from_context(audioStream_->codecpar, audio_);
    // A frame_size of 0 means the encoder takes any length; 1024 then serves as the chunk.
    chunk_ = audio_->frame_size > 0 ? audio_->frame_size : 1024;
    // The queue starts at four chunks and grows in writeAudio as needed.
    if (!fifo_) fifo_ = av_audio_fifo_alloc(audio_->sample_fmt, audio_->ch_layout.nb_channels, chunk_ * 4);
    if (!fifo_) return fail(MclErrorInternal, "out of memory");
    if (!audioFrame_) audioFrame_ = av_frame_alloc();
    if (!audioFrame_) return fail(MclErrorInternal, "out of memory");
    return MclOk;
  }

  int setUpResampler(int sampleRate, int channels) {
    swr_free(&resampler_);
    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, channels);
    // Converts interleaved S16 at the caller's rate and default layout into the encoder's format,
    // rate and layout.
    if (swr_alloc_set_opts2(&resampler_, &audio_->ch_layout, audio_->sample_fmt, audio_->sample_rate, &inLayout,
                            AV_SAMPLE_FMT_S16, sampleRate, 0, nullptr) < 0 ||
        swr_init(resampler_) < 0)
      return fail(MclErrorAudioEncode, "no sound conversion to the encoder's format");
    inRate_ = sampleRate;
    inChannels_ = channels;
    return MclOk;
  }

  // Copies the picture into the padded frame size, repeating the last column and row.
  void padPicture(const Image& picture) {
    // For example, a 321x241 picture padded to 322x242 gets one repeated column and one repeated
    // row.
    const int w = video_->width, h = video_->height;
    padded_.resize(static_cast<std::size_t>(w) * h * 4);
    auto* out = reinterpret_cast<std::uint32_t*>(padded_.data());
    for (int y = 0; y < h; ++y) {
      const std::uint32_t* in = picture.row(std::min(y, picture.height - 1));
      std::uint32_t* row = out + static_cast<std::size_t>(y) * w;
      std::memcpy(row, in, static_cast<std::size_t>(picture.width) * 4);
      for (int x = picture.width; x < w; ++x) row[x] = in[picture.width - 1];
    }
  }

  // Samples the audio may reach in this file: all of them, or (truncated)
  // no more than the video written so far.
  std::int64_t audioLimit(bool splitting) const {
    // Without video, or when neither truncating nor splitting, the sound has no limit.
    if (!video_ || (!settings_.truncateAudio && !splitting)) return std::numeric_limits<std::int64_t>::max();
    // Converts frames to samples: 10 frames at 25 fps and 44100 Hz give 17640.
    return av_rescale_q(framesInFile_, video_->time_base, AVRational{1, audio_->sample_rate});
  }

  // Encodes what the sound queue holds: whole encoder frames, and a last
  // partial one only at the end of a file or at the truncation point.
  int pumpAudio(bool final, bool splitting = false) {
    // Before a header exists, samples simply stay queued.
    if (!audio_ || !headerWritten_) return MclOk;
    const std::int64_t limit = audioLimit(splitting);
    for (;;) {
      const std::int64_t room = limit - samplesInFile_;
      // Each pass takes whichever is smallest: what is queued, the room left before the limit, or
      // one chunk.
      const int take = static_cast<int>(std::min<std::int64_t>({av_audio_fifo_size(fifo_), room, chunk_}));
      if (take <= 0) break;
      // For example, with a 1152-sample chunk and 500 queued mid-stream, nothing is encoded yet.
      if (take < chunk_ && !(final || splitting || (videoEnded_ && take == room))) break;
      int result = encodeAudioChunk(take);
      if (result != MclOk) return result;
      // A short chunk empties the queue or reaches the limit, so nothing more is possible this
      // call.
      if (take < chunk_) break;
    }
    if (final) av_audio_fifo_reset(fifo_);  // sound beyond the truncation point is dropped
    return MclOk;
  }

  int encodeAudioChunk(int take) {
    const bool variable = audio_->frame_size == 0 ||
                          (audio_->codec->capabilities & (AV_CODEC_CAP_VARIABLE_FRAME_SIZE | AV_CODEC_CAP_SMALL_LAST_FRAME));
    const int frameSamples = variable ? take : chunk_;
    av_frame_unref(audioFrame_);
    audioFrame_->nb_samples = frameSamples;
    audioFrame_->format = audio_->sample_fmt;
    audioFrame_->sample_rate = audio_->sample_rate;
    av_channel_layout_copy(&audioFrame_->ch_layout, &audio_->ch_layout);
    if (av_frame_get_buffer(audioFrame_, 0) < 0) return fail(MclErrorInternal, "out of memory");
    // For example, take 300 with a fixed 1152-sample frame adds 852 samples of silence.
    if (frameSamples > take)
      av_samples_set_silence(audioFrame_->extended_data, take, frameSamples - take, audio_->ch_layout.nb_channels,
                             audio_->sample_fmt);
    av_audio_fifo_read(fifo_, reinterpret_cast<void**>(audioFrame_->extended_data), take);
    // The pts uses the count before adding take, and the padding silence is not counted.
    audioFrame_->pts = samplesInFile_;
    samplesInFile_ += take;
    return encode(audio_, audioStream_, audioFrame_);
  }

  // A null frame switches the encoder into draining mode. EAGAIN means it needs more input and EOF
  // means the drain is complete; every packet received in between is written.
  int encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
    const bool isVideo = codec == video_;
    if (avcodec_send_frame(codec, frame) < 0)
      return fail(isVideo ? MclErrorVideoEncode : MclErrorAudioEncode, "the encoder refused a frame");
    AVPacket* packet = av_packet_alloc();
    if (!packet) return fail(MclErrorInternal, "out of memory");
    int result = MclOk;
    for (;;) {
      int status = avcodec_receive_packet(codec, packet);
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) break;
      if (status < 0) {
        result = fail(isVideo ? MclErrorVideoEncode : MclErrorAudioEncode, "the encoder failed");
        break;
      }
      // The header may have changed the stream's time base, so timestamps move from the codec's
      // time base to the stream's.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(output_, packet) < 0) {
        result = fail(MclErrorOutputFile, "cannot write to the output file");
        break;
      }
    }
    av_packet_free(&packet);
    return result;
  }

  // Ends the current file and continues in the next numbered one.
  int rollOver() {
    int result = pumpAudio(false, true);
    if (result == MclOk) result = closeFile(true);
    if (result != MclOk) return result;
    ++part_;
    return openFile();
  }

  // With complete set, both encoders are drained and the trailer written; in every case codecs,
  // I/O and the container are freed.
  int closeFile(bool complete) {
    int result = MclOk;
    if (output_ && headerWritten_ && complete) {
      if (video_) result = encode(video_, videoStream_, nullptr);
      if (result == MclOk && audio_) result = encode(audio_, audioStream_, nullptr);
      if (result == MclOk && av_write_trailer(output_) < 0) result = fail(MclErrorOutputFile, "cannot finish the output file");
    }
    headerWritten_ = false;
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    if (output_) {
      // A dynamic buffer must be closed with avio_close_dyn_buf, which returns the bytes for
      // freeing.
      if (output_->pb && settings_.trialOnly) {
        std::uint8_t* buffer = nullptr;
        avio_close_dyn_buf(output_->pb, &buffer);
        av_free(buffer);
        output_->pb = nullptr;
      }
      if (output_->pb) avio_closep(&output_->pb);
      avformat_free_context(output_);
      output_ = nullptr;
    }
    videoStream_ = audioStream_ = nullptr;
    return result;
  }

  void releaseConverters() {
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    swr_free(&resampler_);
    if (fifo_) av_audio_fifo_free(fifo_);
    fifo_ = nullptr;
    av_frame_free(&videoFrame_);
    av_frame_free(&audioFrame_);
  }

  OutputSettings settings_;
  bool hasVideo_;
  bool hasAudio_;
  std::string error_;
  // The paths of created part files, which abort deletes.
  std::vector<std::string> files_;
  int part_ = 1;

  AVFormatContext* output_ = nullptr;
  bool headerWritten_ = false;
  AVCodecContext* video_ = nullptr;
  AVStream* videoStream_ = nullptr;
  AVRational frameRate_{25, 1};
  AVFrame* videoFrame_ = nullptr;
  SwsContext* scaler_ = nullptr;
  std::vector<std::uint8_t> padded_;
  // This restarts at each part; framesTotal_ counts across all parts.
  std::int64_t framesInFile_ = 0;
  std::int64_t framesTotal_ = 0;
  bool videoEnded_ = false;

  AVCodecContext* audio_ = nullptr;
  AVStream* audioStream_ = nullptr;
  AVFrame* audioFrame_ = nullptr;
  SwrContext* resampler_ = nullptr;
  AVAudioFifo* fifo_ = nullptr;
  std::vector<std::uint8_t> resampled_;
  // The input rate and channel count the current resampler was built for.
  int inRate_ = 0;
  int inChannels_ = 0;
  int chunk_ = 1024;
  // The count of samples handed to the audio encoder in this part; it is the next audio pts.
  std::int64_t samplesInFile_ = 0;
};

}  // namespace

std::unique_ptr<MediaSink> createFfmpegSink(const OutputSettings& settings, bool hasVideo, bool hasAudio) {
  return std::make_unique<FfmpegSink>(settings, hasVideo, hasAudio);
}

}  // namespace mcl
