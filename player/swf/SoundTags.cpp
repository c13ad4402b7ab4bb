/*
 * Turns the bodies of the sound tags into plain records without decoding any audio. Each public
 * parser builds a local Reader over the body. Once a read runs past the end, the Reader marks
 * itself failed, and every later numeric read returns 0. So a parser can read all its fields and
 * then check ok() once before answering nullopt. formatOf unpacks the shared format byte, and
 * readSoundInfo reads the optional-field record used by parseSoundInfo, StartSound, StartSound2
 * and ButtonSound. The data spans in DefineSound and SoundStreamBlock point into the caller's
 * body, so that body must outlive them.
 */
#include "player/swf/SoundTags.h"

namespace rwtplayer::swf {
namespace {

// Little-endian reader that remembers whether it ever ran past the end.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  std::size_t position() const { return pos_; }
  // After a failure the rest is empty, so a truncated body never yields a data span.
  std::span<const std::uint8_t> rest() const { return ok_ ? bytes_.subspan(pos_) : std::span<const std::uint8_t>{}; }

  std::uint8_t u8() {
    if (!need(1)) return 0;
    return bytes_[pos_++];
  }
  std::uint16_t u16() {
    if (!need(2)) return 0;
    std::uint16_t v = static_cast<std::uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
  // The low half is read first, so bytes 78 56 34 12 give 0x12345678; a failure in either half
  // fails the reader.
  std::uint32_t u32() {
    std::uint32_t low = u16();
    std::uint32_t high = u16();
    return low | (high << 16);
  }
  // The terminating zero is consumed but not copied. With no zero before the end, the reader fails
  // and the position does not move.
  std::optional<std::string> string() {
    for (std::size_t end = pos_; end < bytes_.size(); ++end) {
      if (bytes_[end] == 0) {
        std::string text(reinterpret_cast<const char*>(bytes_.data() + pos_), end - pos_);
        pos_ = end + 1;
        return text;
      }
    }
    ok_ = false;
    return std::nullopt;
  }

 private:
  bool need(std::size_t n) {
    // Comparing against the bytes left, rather than pos_ + n, cannot overflow; once failed, every
    // later call fails.
    if (!ok_ || bytes_.size() - pos_ < n) {
      ok_ = false;
      return false;
    }
    return true;
  }

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// The 8-bit format byte shared by DefineSound and the stream heads:
// codec (4 bits), rate (2), 16-bit (1), stereo (1).
SoundFormat formatOf(std::uint8_t bits) {
  SoundFormat format;
  // The codec nibble is taken as it stands. For example, 0x2E gives codec 2 (Mp3), rate field 3
  // (44100 Hz), 16-bit and mono.
  format.codec = static_cast<SoundCodec>(bits >> 4);
  format.rate = soundRateOf((bits >> 2) & 3);
  format.is16Bit = (bits & 2) != 0;
  format.stereo = (bits & 1) != 0;
  return format;
}

std::optional<SoundInfo> readSoundInfo(Reader& in) {
  SoundInfo info;
  // Bits 0x20 and 0x10 are sync flags, and the low four bits select optional fields, read in this
  // order: in point, out point, loop count, envelope. Absent fields keep their defaults, so
  // loopCount stays 1.
  std::uint8_t flags = in.u8();
  info.syncStop = flags & 0x20;
  info.syncNoMultiple = flags & 0x10;
  if (flags & 0x01) info.inPoint = in.u32();
  if (flags & 0x02) info.outPoint = in.u32();
  if (flags & 0x04) info.loopCount = in.u16();
  if (flags & 0x08) {
    std::uint8_t points = in.u8();
    // The loop stops early once the reader has failed; any failure makes the whole record nullopt.
    for (unsigned i = 0; i < points && in.ok(); ++i) {
      SoundEnvelopePoint point;
      point.pos44 = in.u32();
      point.left = in.u16();
      point.right = in.u16();
      info.envelope.push_back(point);
    }
  }
  if (!in.ok()) return std::nullopt;
  return info;
}

}  // namespace

std::uint32_t soundRateOf(unsigned rateField) {
  static constexpr std::uint32_t kRates[4] = {5512, 11025, 22050, 44100};
  // Masking to two bits means any input picks one of the four rates.
  return kRates[rateField & 3];
}

std::optional<SoundInfo> parseSoundInfo(std::span<const std::uint8_t> bytes, std::size_t* used) {
  Reader in(bytes);
  auto info = readSoundInfo(in);
  // used receives the number of bytes consumed, and only on success.
  if (info && used) *used = in.position();
  return info;
}

std::optional<DefineSound> parseDefineSound(std::span<const std::uint8_t> body) {
  Reader in(body);
  DefineSound tag;
  tag.soundId = in.u16();
  tag.format = formatOf(in.u8());
  tag.sampleCount = in.u32();
  if (!in.ok()) return std::nullopt;
  // The data is everything after the 7-byte head and points into body.
  tag.data = in.rest();
  return tag;
}

std::optional<StartSound> parseStartSound(std::span<const std::uint8_t> body) {
  Reader in(body);
  StartSound tag;
  tag.soundId = in.u16();
  auto info = readSoundInfo(in);
  if (!info) return std::nullopt;
  tag.info = std::move(*info);
  return tag;
}

std::optional<StartSound2> parseStartSound2(std::span<const std::uint8_t> body) {
  Reader in(body);
  StartSound2 tag;
  auto name = in.string();
  if (!name) return std::nullopt;
  tag.className = std::move(*name);
  auto info = readSoundInfo(in);
  if (!info) return std::nullopt;
  tag.info = std::move(*info);
  return tag;
}

std::optional<SoundStreamHead> parseSoundStreamHead(std::span<const std::uint8_t> body) {
  Reader in(body);
  SoundStreamHead tag;
  // Only the low nibble is kept, so the playback codec always reads as 0 while rate, size and
  // channels come from the byte.
  tag.playback = formatOf(in.u8() & 0x0F);
  tag.stream = formatOf(in.u8());
  tag.sampleCount = in.u16();
  if (!in.ok()) return std::nullopt;
  // Movies often end the head without the latency field; it then counts as 0.
  if (tag.stream.codec == SoundCodec::Mp3 && in.rest().size() >= 2) tag.latencySeek = in.s16();
  return tag;
}

std::optional<SoundStreamBlock> parseSoundStreamBlock(std::span<const std::uint8_t> body, SoundCodec codec) {
  Reader in(body);
  SoundStreamBlock block;
  // Only MP3 blocks carry the 4-byte prefix; for other codecs the block takes the whole body and
  // never fails.
  if (codec == SoundCodec::Mp3) {
    block.sampleCount = in.u16();
    block.seekSamples = in.s16();
    if (!in.ok()) return std::nullopt;
  }
  block.data = in.rest();
  return block;
}

std::optional<ButtonSound> parseButtonSound(std::span<const std::uint8_t> body) {
  Reader in(body);
  ButtonSound tag;
  tag.buttonId = in.u16();
  // The four transitions are read in fixed order: each is a sound id, followed by sound info only
  // when the id is nonzero. A failure anywhere drops the whole tag.
  for (auto& entry : tag.transitions) {
    entry.soundId = in.u16();
    if (!in.ok()) return std::nullopt;
    if (entry.soundId == 0) continue;
    auto info = readSoundInfo(in);
    if (!info) return std::nullopt;
    entry.info = std::move(*info);
  }
  return tag;
}

}  // namespace rwtplayer::swf
