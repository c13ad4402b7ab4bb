/*
 * Implements SwfReader over one span. Byte reads go through u8 or bytes, which both call align
 * first, so a partly used bit byte is dropped before any byte field. Bit fields (ub, sb, fb) are
 * read most significant bit first from bitBuffer_, pulling a new byte only when its bits run out.
 * rect, matrix and colorTransform read their bit-packed layouts this way and align at both ends,
 * so the next field starts on a byte. Multi-byte values are little-endian and built from u8, and
 * overruns throw SwfError, except in string, which stops at the data's end.
 */
#include "swf/SwfReader.h"

#include <cstring>

namespace rwtplayer {

std::uint8_t SwfReader::u8() {
  align();
  if (position_ >= data_.size()) throw SwfError("record runs past the end of its tag");
  return data_[position_++];
}

std::uint16_t SwfReader::u16() {
  // The low byte is read in its own statement so that it is certain to come before the high byte.
  std::uint16_t low = u8();
  return static_cast<std::uint16_t>(low | (u8() << 8));
}

std::uint32_t SwfReader::u32() {
  std::uint32_t low = u16();
  return low | (static_cast<std::uint32_t>(u16()) << 16);
}

// This is signed 8.8 fixed point: 0xFF80 is -128, which gives -0.5.
double SwfReader::fixed8() { return static_cast<std::int16_t>(u16()) / 256.0; }

double SwfReader::fixed16() { return static_cast<std::int32_t>(u32()) / 65536.0; }

float SwfReader::f32() {
  std::uint32_t bits = u32();
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Each byte carries 7 bits, lowest group first, and a set high bit means another byte follows, up
// to 5 bytes; 96 01 gives 0x16 + (1 << 7) = 150.
std::uint32_t SwfReader::encodedU32() {
  std::uint32_t value = 0;
  for (int i = 0; i < 5; ++i) {
    std::uint8_t byte = u8();
    value |= static_cast<std::uint32_t>(byte & 0x7F) << (7 * i);
    if (!(byte & 0x80)) break;
  }
  return value;
}

std::string SwfReader::string() {
  align();
  std::string out;
  while (position_ < data_.size()) {
    char c = static_cast<char>(data_[position_++]);
    if (c == 0) return out;
    out.push_back(c);
  }
  return out;
}

std::span<const std::uint8_t> SwfReader::bytes(std::size_t count) {
  align();
  // Comparing against the bytes left means a huge count cannot wrap the position.
  if (count > data_.size() - position_) throw SwfError("record runs past the end of its tag");
  auto out = data_.subspan(position_, count);
  position_ += count;
  return out;
}

std::span<const std::uint8_t> SwfReader::rest() { return bytes(remaining()); }

// Reading 5 bits from a fresh byte 0xB4 (10110100) gives 10110 = 22 and leaves 3 bits buffered; a
// width of 0 returns 0 without consuming anything.
std::uint32_t SwfReader::ub(unsigned bits) {
  if (bits > 32) throw SwfError("bit field wider than 32 bits");
  std::uint32_t value = 0;
  while (bits > 0) {
    if (bitCount_ == 0) {
      if (position_ >= data_.size()) throw SwfError("bit field runs past the end of its tag");
      bitBuffer_ = data_[position_++];
      bitCount_ = 8;
    }
    unsigned take = bits < bitCount_ ? bits : bitCount_;
    unsigned shift = bitCount_ - take;
    // This takes the highest take bits of those still unread in the buffer.
    std::uint32_t chunk = (bitBuffer_ >> shift) & ((1u << take) - 1);
    value = take == 32 ? chunk : (value << take) | chunk;
    bitCount_ -= take;
    bits -= take;
  }
  return value;
}

std::int32_t SwfReader::sb(unsigned bits) {
  if (bits == 0) return 0;
  std::uint32_t value = ub(bits);
  // Sign extension from the top field bit: the 5-bit value 30 (11110) becomes -2; a 32-bit field
  // needs none.
  if (bits < 32 && (value & (1u << (bits - 1)))) value |= ~((1u << bits) - 1);
  return static_cast<std::int32_t>(value);
}

Rect SwfReader::rect() {
  align();
  // The 5-bit width is shared by all four fields. A width of 15 makes 5 + 60 = 65 bits, which is 9
  // bytes after align.
  unsigned bits = ub(5);
  Rect r;
  r.xMin = sb(bits);
  r.xMax = sb(bits);
  r.yMin = sb(bits);
  r.yMax = sb(bits);
  align();
  return r;
}

Matrix SwfReader::matrix() {
  align();
  Matrix m;
  // Scale and rotate pairs each appear only when their flag is set, otherwise a, d stay 1 and b, c
  // stay 0; the translate width is always present.
  if (ub(1)) {
    unsigned bits = ub(5);
    m.a = fb(bits);
    m.d = fb(bits);
  }
  if (ub(1)) {
    unsigned bits = ub(5);
    m.b = fb(bits);
    m.c = fb(bits);
  }
  unsigned bits = ub(5);
  m.tx = sb(bits);
  m.ty = sb(bits);
  align();
  return m;
}

ColorTransform SwfReader::colorTransform(bool withAlpha) {
  align();
  // The add flag precedes the mul flag in the bits, but multiplier values come first. Multipliers
  // are 8.8 fixed point, so 256 means 1.0.
  bool hasAdd = ub(1);
  bool hasMul = ub(1);
  unsigned bits = ub(4);
  ColorTransform cx;
  if (hasMul) {
    cx.rMul = sb(bits) / 256.0;
    cx.gMul = sb(bits) / 256.0;
    cx.bMul = sb(bits) / 256.0;
    if (withAlpha) cx.aMul = sb(bits) / 256.0;
  }
  if (hasAdd) {
    cx.rAdd = sb(bits);
    cx.gAdd = sb(bits);
    cx.bAdd = sb(bits);
    if (withAlpha) cx.aAdd = sb(bits);
  }
  align();
  return cx;
}

Rgba SwfReader::rgb() {
  Rgba c;
  c.r = u8();
  c.g = u8();
  c.b = u8();
  return c;
}

Rgba SwfReader::rgba() {
  Rgba c = rgb();
  c.a = u8();
  return c;
}

Rgba SwfReader::argb() {
  Rgba c;
  c.a = u8();
  c.r = u8();
  c.g = u8();
  c.b = u8();
  return c;
}

}  // namespace rwtplayer
