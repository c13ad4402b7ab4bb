/*
 * Turns PCM chunks into runs of whole MP3 frames with one LAME encoder set up in the constructor.
 * EncodeChunk encodes the chunk in fixed-size pieces, places the result after the frame held back
 * last time, scans it with TqvxMP3StreamReader and holds back the new last frame. FinishStream
 * flushes LAME, emits that held-back frame and ends the stream.
 */
#include "writers/qvxMP3DataCreator.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstring>

namespace rwt {

namespace {

// PCM is fed to the encoder in pieces of this many sample frames.
constexpr int kPieceFrames = 4608;
constexpr int kMaxBitRateKbps = 320;

lame_global_flags* flagsOf(void* lame) { return static_cast<lame_global_flags*>(lame); }

}  // namespace

void TqvxMP3DataCreator::LameDeleter::operator()(void* flags) const {
  lame_close(static_cast<lame_global_flags*>(flags));
}

TqvxMP3DataCreator::TqvxMP3DataCreator(int sampleRate, int bitRateKbps, int channels)
    : channels_(channels < 1 ? 1 : (channels > 2 ? 2 : channels)) {
  lame_global_flags* flags = lame_init();
  if (flags == nullptr) return;
  // Owned from here on, so every later return frees the handle.
  lameHolder_.reset(flags);
  lame_set_in_samplerate(flags, sampleRate);
  lame_set_out_samplerate(flags, sampleRate);
  lame_set_num_channels(flags, channels_);
  lame_set_mode(flags, channels_ == 1 ? MONO : STEREO);
  lame_set_VBR(flags, vbr_off);
  lame_set_brate(flags, bitRateKbps);
  lame_set_VBR_max_bitrate_kbps(flags, kMaxBitRateKbps);
  lame_set_error_protection(flags, 1);
  lame_set_bWriteVbrTag(flags, 0);
  lame_set_copyright(flags, 0);
  lame_set_original(flags, 0);
  lame_set_VBR_q(flags, 4);
  // A failed initialisation leaves the creator without an encoder: every
  // chunk then produces nothing.
  if (lame_init_params(flags) < 0) {
    lameHolder_.reset();
    return;
  }
  // Set only after lame_init_params succeeds, so IsReady and every encoding call see null on any
  // failure.
  lame_ = flags;
  // Worst-case output for one piece: 4608 × 5 / 4 + 7200 = 12960 bytes.
  encoded_.resize(kPieceFrames * 5 / 4 + 7200);
}

TqvxMP3DataCreator::~TqvxMP3DataCreator() = default;

void TqvxMP3DataCreator::Append(const unsigned char* bytes, int count) {
  if (count > 0) output_.insert(output_.end(), bytes, bytes + count);
}

const TMemoryStream* TqvxMP3DataCreator::EncodeChunk(const TMemoryStream& pcm, double& durationMs) {
  durationMs = 0;
  if (pcm.empty() || lame_ == nullptr || finished_) return nullptr;
  // The frame held back by the previous call goes first.
  output_ = carry_;
  const size_t frameBytes = 2 * channels_;
  const size_t pieceBytes = kPieceFrames * frameBytes;
  std::vector<short> piece(kPieceFrames * channels_);
  // Stereo pieces are 18432 bytes; 20002 bytes give pieces of 18432 and 1568 bytes, and the 2
  // trailing bytes, under one frame, are dropped.
  for (size_t offset = 0; offset + frameBytes <= pcm.size(); offset += pieceBytes) {
    size_t bytes = std::min(pieceBytes, (pcm.size() - offset) / frameBytes * frameBytes);
    std::memcpy(piece.data(), pcm.data() + offset, bytes);
    int frames = static_cast<int>(bytes / frameBytes);
    // Mono passes the same buffer as both left and right input.
    int produced = channels_ == 2
                       ? lame_encode_buffer_interleaved(flagsOf(lame_), piece.data(), frames,
                                                        encoded_.data(), static_cast<int>(encoded_.size()))
                       : lame_encode_buffer(flagsOf(lame_), piece.data(), piece.data(), frames,
                                            encoded_.data(), static_cast<int>(encoded_.size()));
    if (produced < 0) break;  // what was made so far is still framed and returned
    Append(encoded_.data(), produced);
  }
  if (output_.empty()) return nullptr;
  TqvxMP3StreamReader reader(output_);
  if (reader.IsValid() && reader.FrameCount() > 0) {
    // Duration() is the start time of the last frame, which equals the playing time of the frames
    // left once the carry is cut off the end.
    carry_ = reader.FrameBytes(reader.FrameCount() - 1);
    output_.resize(output_.size() - carry_.size());
    durationMs = static_cast<double>(reader.Duration());
  } else {
    // No frames or no sync: everything is returned and nothing is held back.
    carry_.clear();
  }
  return &output_;
}

const TMemoryStream* TqvxMP3DataCreator::FinishStream(double& durationMs) {
  durationMs = 0;
  if (lame_ == nullptr || finished_) return nullptr;
  // Set first, so later EncodeChunk and FinishStream calls return null.
  finished_ = true;
  output_ = carry_;
  carry_.clear();
  int produced = lame_encode_flush(flagsOf(lame_), encoded_.data(), static_cast<int>(encoded_.size()));
  if (produced > 0) Append(encoded_.data(), produced);
  if (output_.empty()) return nullptr;
  TqvxMP3StreamReader reader(output_);
  // Full durations, including the last frame, since nothing is held back here.
  for (size_t i = 0; i < reader.FrameCount(); ++i) durationMs += reader.Frame(i)->Header.FrameDuration();
  return &output_;
}

}  // namespace rwt
