#pragma once
// Bounds-checked reader of SWF bytes and bit fields. Every read past the end
// throws SwfError, so a truncated record can never read outside its tag.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "swf/SwfTypes.h"

namespace rwtplayer {

class SwfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SwfReader {
 public:
  explicit SwfReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u32();
  std::int16_t s16() { return static_cast<std::int16_t>(u16()); }
  double fixed8();   // 8.8
  double fixed16();  // 16.16
  float f32();
  std::uint32_t encodedU32();
  std::string string();  // null-terminated (an unterminated string ends at the data's end)
  std::span<const std::uint8_t> bytes(std::size_t count);
  std::span<const std::uint8_t> rest();
  void skip(std::size_t count) { bytes(count); }

  std::uint32_t ub(unsigned bits);
  std::int32_t sb(unsigned bits);
  double fb(unsigned bits) { return sb(bits) / 65536.0; }
  void align() { bitCount_ = 0; }

  Rect rect();
  Matrix matrix();
  ColorTransform colorTransform(bool withAlpha);
  Rgba rgb();
  Rgba rgba();
  Rgba argb();

  std::size_t position() const { return position_; }
  std::size_t remaining() const { return data_.size() - position_; }
  bool atEnd() const { return position_ >= data_.size(); }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
  std::uint8_t bitBuffer_ = 0;
  unsigned bitCount_ = 0;  // bits left in bitBuffer_
};

}  // namespace rwtplayer
