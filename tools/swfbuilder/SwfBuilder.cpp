/*
 * Assembles SWF files in memory. BitWriter packs most-significant-bit-first bit fields and
 * little-endian integers into a byte vector, and the record writers size each signed field to the
 * fewest bits that hold its widest value. ShapeBuilder collects fills, line styles and pen records
 * and encodes them as a shape body. TagWriter wraps bodies in tag headers, counts ShowFrame tags
 * and can nest as a sprite timeline. SwfBuilder puts the stage rectangle, frame rate and frame
 * count before the tags, ends them and writes the header, optionally zlib-compressed.
 */
#include "swfbuilder/SwfBuilder.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

namespace swfbuilder {

// --- BitWriter ---------------------------------------------------------------

void BitWriter::ub(unsigned bits, std::uint32_t value) {
  // Emits the low bits of value, highest first. A fresh zero byte is appended whenever the
  // previous one is full or align() was called, and only 1 bits are ORed in. For example, ub(5,
  // 14) after an align writes 01110 into the top of a new byte and leaves bitPosition_ at 5.
  for (unsigned i = bits; i-- > 0;) {
    if (bitPosition_ == 0) out_.push_back(0);
    if ((value >> i) & 1u) out_.back() |= static_cast<std::uint8_t>(0x80u >> bitPosition_);
    bitPosition_ = (bitPosition_ + 1) % 8;
  }
}

// Two's complement survives because ub keeps only the low bits of the unsigned pattern: sb(3, -2)
// writes 110.
void BitWriter::sb(unsigned bits, std::int32_t value) { ub(bits, static_cast<std::uint32_t>(value)); }

// 16.16 fixed point: 1.5 becomes 98304.
void BitWriter::fb(unsigned bits, double value) { sb(bits, static_cast<std::int32_t>(std::lround(value * 65536.0))); }

// Only resets the position, so the next write starts a new byte; the partly filled byte keeps its
// zero padding bits.
void BitWriter::align() { bitPosition_ = 0; }

// Byte writes align first, so integers written after bit fields never straddle a byte.
void BitWriter::u8(std::uint8_t value) {
  align();
  out_.push_back(value);
}

void BitWriter::u16(std::uint16_t value) {
  u8(value & 0xFF);
  u8(value >> 8);
}

void BitWriter::u32(std::uint32_t value) {
  u16(value & 0xFFFF);
  u16(value >> 16);
}

void BitWriter::bytes(const Bytes& data) {
  align();
  out_.insert(out_.end(), data.begin(), data.end());
}

// Strings are written NUL-terminated, so a NUL inside text ends it early for a reader.
void BitWriter::string(const std::string& text) {
  align();
  out_.insert(out_.end(), text.begin(), text.end());
  out_.push_back(0);
}

// Aligns before returning, so the caller gets whole bytes.
const Bytes& BitWriter::data() {
  align();
  return out_;
}

// Counts bits for a signed field including the sign bit. Negatives use the bitwise complement, so
// -4 (100) needs 3 bits like 3 (011), and both 0 and -1 need 1.
unsigned BitWriter::signedBits(std::int32_t value) {
  std::uint32_t magnitude = value < 0 ? static_cast<std::uint32_t>(~value) : static_cast<std::uint32_t>(value);
  return unsignedBits(magnitude) + 1;
}

// Returns 0 for 0, which the shape encoder relies on for empty style lists.
unsigned BitWriter::unsignedBits(std::uint32_t value) {
  unsigned bits = 0;
  while (value) {
    ++bits;
    value >>= 1;
  }
  return bits;
}

// --- Records -------------------------------------------------------------------

void writeRect(BitWriter& out, const Rect& rect) {
  // A 320x240 px stage is 6400x4800 twips; 6400 needs 13 magnitude bits plus a sign, so all four
  // fields use 14 bits, and 5+56 bits pad to 8 bytes.
  unsigned bits = std::max({BitWriter::signedBits(rect.xMin), BitWriter::signedBits(rect.xMax),
                            BitWriter::signedBits(rect.yMin), BitWriter::signedBits(rect.yMax)});
  out.align();
  out.ub(5, bits);
  out.sb(bits, rect.xMin);
  out.sb(bits, rect.xMax);
  out.sb(bits, rect.yMin);
  out.sb(bits, rect.yMax);
  out.align();
}

// Bit count of a value once scaled to 16.16 fixed point, matching what fb writes.
static unsigned fixedBits(double value) {
  return BitWriter::signedBits(static_cast<std::int32_t>(std::lround(value * 65536.0)));
}

void writeMatrix(BitWriter& out, const Matrix& m) {
  out.align();
  // Scale and rotate blocks are flag-guarded and left out at their identity values of 1 and 0.
  bool hasScale = m.a != 1 || m.d != 1;
  out.ub(1, hasScale);
  if (hasScale) {
    unsigned bits = std::max(fixedBits(m.a), fixedBits(m.d));
    out.ub(5, bits);
    out.fb(bits, m.a);
    out.fb(bits, m.d);
  }
  bool hasRotate = m.b != 0 || m.c != 0;
  out.ub(1, hasRotate);
  if (hasRotate) {
    unsigned bits = std::max(fixedBits(m.b), fixedBits(m.c));
    out.ub(5, bits);
    out.fb(bits, m.b);
    out.fb(bits, m.c);
  }
  unsigned bits = std::max(BitWriter::signedBits(m.tx), BitWriter::signedBits(m.ty));
  // A zero translation is written as a 0-bit count with no fields, since signedBits(0) would still
  // give 1.
  if (m.tx == 0 && m.ty == 0) bits = 0;
  out.ub(5, bits);
  out.sb(bits, m.tx);
  out.sb(bits, m.ty);
  out.align();
}

void writeColorTransform(BitWriter& out, const ColorTransform& cx, bool withAlpha) {
  out.align();
  // Alpha terms are only looked at when withAlpha is set, so without it an alpha-only change
  // writes no terms.
  bool hasAdd = cx.redAdd || cx.greenAdd || cx.blueAdd || (withAlpha && cx.alphaAdd);
  // 256 is the multiplier treated as unchanged. The bit count starts at 1 and grows to fit the
  // widest included term; 256 itself needs 10 bits.
  bool hasMul = cx.redMul != 256 || cx.greenMul != 256 || cx.blueMul != 256 || (withAlpha && cx.alphaMul != 256);
  out.ub(1, hasAdd);
  out.ub(1, hasMul);
  unsigned bits = 1;
  auto consider = [&bits](std::int32_t v) { bits = std::max(bits, BitWriter::signedBits(v)); };
  if (hasMul) { consider(cx.redMul); consider(cx.greenMul); consider(cx.blueMul); if (withAlpha) consider(cx.alphaMul); }
  if (hasAdd) { consider(cx.redAdd); consider(cx.greenAdd); consider(cx.blueAdd); if (withAlpha) consider(cx.alphaAdd); }
  out.ub(4, bits);
  if (hasMul) {
    out.sb(bits, cx.redMul);
    out.sb(bits, cx.greenMul);
    out.sb(bits, cx.blueMul);
    if (withAlpha) out.sb(bits, cx.alphaMul);
  }
  if (hasAdd) {
    out.sb(bits, cx.redAdd);
    out.sb(bits, cx.greenAdd);
    out.sb(bits, cx.blueAdd);
    if (withAlpha) out.sb(bits, cx.alphaAdd);
  }
  out.align();
}

// --- ShapeBuilder ----------------------------------------------------------------

ShapeBuilder& ShapeBuilder::solidFill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  fills_.push_back({false, {}, r, g, b, a});
  return *this;
}

ShapeBuilder& ShapeBuilder::rawFill(const Bytes& fillStyle) {
  fills_.push_back({true, fillStyle, 0, 0, 0, 0});
  return *this;
}

ShapeBuilder& ShapeBuilder::lineStyle(std::uint16_t width, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                      std::uint8_t a) {
  lines_.push_back({width, r, g, b, a});
  // The first line style added before any drawing becomes the pending style, so paths drawn
  // without use() are stroked with style 1.
  if (pendingLine_ == 0 && records_.empty()) pendingLine_ = 1;
  return *this;
}

ShapeBuilder& ShapeBuilder::use(unsigned fill0, unsigned fill1, unsigned line) {
  Record record{Record::kStyle};
  record.fill0 = fill0;
  record.fill1 = fill1;
  record.line = line;
  records_.push_back(record);
  return *this;
}

// Bounds take in every pen point, including curve control points, so they can be wider than the
// drawn curve.
void ShapeBuilder::grow(std::int32_t x, std::int32_t y) {
  if (!hasBounds_) {
    bounds_ = {x, x, y, y};
    hasBounds_ = true;
    return;
  }
  bounds_.xMin = std::min(bounds_.xMin, x);
  bounds_.xMax = std::max(bounds_.xMax, x);
  bounds_.yMin = std::min(bounds_.yMin, y);
  bounds_.yMax = std::max(bounds_.yMax, y);
}

ShapeBuilder& ShapeBuilder::moveTo(std::int32_t x, std::int32_t y) {
  Record record{Record::kMove, x, y};
  records_.push_back(record);
  grow(x, y);
  return *this;
}

ShapeBuilder& ShapeBuilder::lineTo(std::int32_t x, std::int32_t y) {
  records_.push_back({Record::kLine, x, y});
  grow(x, y);
  return *this;
}

ShapeBuilder& ShapeBuilder::curveTo(std::int32_t cx, std::int32_t cy, std::int32_t x, std::int32_t y) {
  records_.push_back({Record::kCurve, cx, cy, x, y});
  grow(cx, cy);
  grow(x, y);
  return *this;
}

ShapeBuilder& ShapeBuilder::rectangle(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  // Style indices are 1-based with 0 meaning none, so the rectangle uses the first fill on the
  // fill1 side and the first line style, if any exist.
  use(0, fills_.empty() ? 0 : 1, lines_.empty() ? 0 : 1);
  moveTo(x, y).lineTo(x + w, y).lineTo(x + w, y + h).lineTo(x, y + h).lineTo(x, y);
  return *this;
}

Bytes ShapeBuilder::build(std::uint16_t id, int version) const {
  BitWriter out;
  out.u16(id);
  std::int32_t pad = 0;
  // Lines straddle the path, so the outer bounds grow by half the widest line width; width 40 adds
  // 20 twips on each side.
  for (const Line& line : lines_) pad = std::max<std::int32_t>(pad, line.width / 2);
  Rect outer{bounds_.xMin - pad, bounds_.xMax + pad, bounds_.yMin - pad, bounds_.yMax + pad};
  writeRect(out, outer);
  // Version 4 shapes also carry the unpadded edge bounds, followed by one flags byte.
  if (version >= 4) {
    writeRect(out, bounds_);
    out.u8(0);  // reserved, winding rule, scaling flags
  }
  bool alpha = version >= 3;
  // From 255 fills on, in version 2 and up, the count is the 0xFF escape followed by a 16-bit
  // count.
  if (fills_.size() >= 255 && version >= 2) {
    out.u8(0xFF);
    out.u16(static_cast<std::uint16_t>(fills_.size()));
  } else {
    out.u8(static_cast<std::uint8_t>(fills_.size()));
  }
  for (const Fill& fill : fills_) {
    // Raw fills are copied unchanged, so they must already be a complete fill style record.
    if (fill.raw) {
      out.bytes(fill.rawBytes);
      continue;
    }
    // Fill type byte 0 marks a solid colour; alpha is written only from version 3 on.
    out.u8(0x00);
    out.u8(fill.r);
    out.u8(fill.g);
    out.u8(fill.b);
    if (alpha) out.u8(fill.a);
  }
  out.u8(static_cast<std::uint8_t>(lines_.size()));
  for (const Line& line : lines_) {
    out.u16(line.width);
    if (version >= 4) {
      out.u8(0);  // round caps and joins, no fill, scaling normally
      out.u8(0);
    }
    out.u8(line.r);
    out.u8(line.g);
    out.u8(line.b);
    if (alpha) out.u8(line.a);
  }
  // Index fields get just enough bits for the largest index: 1 fill needs 1 bit, and 2 or 3 fills
  // need 2. With no styles the width is 0 and no index bits are written.
  unsigned fillBits = BitWriter::unsignedBits(static_cast<std::uint32_t>(fills_.size()));
  unsigned lineBits = BitWriter::unsignedBits(static_cast<std::uint32_t>(lines_.size()));
  out.ub(4, fillBits);
  out.ub(4, lineBits);

  std::int32_t penX = 0, penY = 0;
  bool styleSent = false;
  // Until a style record is met, the pending styles apply, forced to 0 when their list is empty.
  unsigned fill0 = pendingFill0_, fill1 = fills_.empty() ? 0 : pendingFill1_, line = lines_.empty() ? 0 : pendingLine_;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const Record& r = records_[i];
    // A style record writes nothing itself; it only makes the next move or edge be preceded by a
    // style-change record carrying the new indices.
    if (r.kind == Record::kStyle) {
      fill0 = r.fill0;
      fill1 = r.fill1;
      line = r.line;
      styleSent = false;
      continue;
    }
    // A style-change record goes out for every move and for the first edge after a style change.
    // Without a move, the loop falls through and encodes the edge as well.
    if (r.kind == Record::kMove || !styleSent) {
      bool move = r.kind == Record::kMove;
      // Type bit 0 marks a non-edge record. The flags follow for new styles, line, fill 1, fill 0
      // and move, and their fields are written in the reverse order: move, fill 0, fill 1, line.
      out.ub(1, 0);
      out.ub(1, 0);  // no new styles
      out.ub(1, lineBits > 0);
      out.ub(1, fillBits > 0);
      out.ub(1, fillBits > 0);
      out.ub(1, move);
      if (move) {
        unsigned bits = std::max(BitWriter::signedBits(r.a), BitWriter::signedBits(r.b));
        out.ub(5, bits);
        out.sb(bits, r.a);
        out.sb(bits, r.b);
        // Move coordinates are absolute, so the pen is set to them rather than offset.
        penX = r.a;
        penY = r.b;
      }
      if (fillBits) {
        out.ub(fillBits, fill0);
        out.ub(fillBits, fill1);
      }
      if (lineBits) out.ub(lineBits, line);
      styleSent = true;
      if (move) continue;
    }
    if (r.kind == Record::kLine) {
      // Edges store deltas from the pen. For a 960-twip side, dx = 960 needs 11 bits, so the 4-bit
      // field holds 9; the minimum of 2 keeps that field from going negative.
      std::int32_t dx = r.a - penX, dy = r.b - penY;
      unsigned bits = std::max({BitWriter::signedBits(dx), BitWriter::signedBits(dy), 2u});
      out.ub(1, 1);
      out.ub(1, 1);
      out.ub(4, bits - 2);
      out.ub(1, 1);  // general line
      out.sb(bits, dx);
      out.sb(bits, dy);
      penX = r.a;
      penY = r.b;
    } else if (r.kind == Record::kCurve) {
      // The control point is relative to the pen and the anchor is relative to the control point,
      // so the pen ends at the anchor.
      std::int32_t cdx = r.a - penX, cdy = r.b - penY, adx = r.c - r.a, ady = r.d - r.b;
      unsigned bits = std::max({BitWriter::signedBits(cdx), BitWriter::signedBits(cdy), BitWriter::signedBits(adx),
                                BitWriter::signedBits(ady), 2u});
      out.ub(1, 1);
      out.ub(1, 0);
      out.ub(4, bits - 2);
      out.sb(bits, cdx);
      out.sb(bits, cdy);
      out.sb(bits, adx);
      out.sb(bits, ady);
      penX = r.c;
      penY = r.d;
    }
  }
  // Six zero bits make a non-edge record with every flag clear, which ends the shape; data() then
  // pads the byte.
  out.ub(6, 0);  // end of shape
  return out.data();
}

// --- TagWriter -------------------------------------------------------------------

TagWriter& TagWriter::tag(std::uint16_t code, const Bytes& body) {
  BitWriter header;
  // Bodies under 63 bytes get the short header, with the length in the low 6 bits. Longer bodies,
  // and the listed bitmap tags at any size, use the 0x3F marker followed by a 32-bit length.
  if (body.size() < 0x3F && code != kDefineBitsLossless && code != kDefineBitsLossless2 && code != kDefineBits &&
      code != kDefineBitsJPEG2 && code != kDefineBitsJPEG3) {
    header.u16(static_cast<std::uint16_t>((code << 6) | body.size()));
  } else {
    header.u16(static_cast<std::uint16_t>((code << 6) | 0x3F));
    header.u32(static_cast<std::uint32_t>(body.size()));
  }
  const Bytes& head = header.data();
  out_.insert(out_.end(), head.begin(), head.end());
  out_.insert(out_.end(), body.begin(), body.end());
  // ShowFrame tags are counted so that defineSprite and SwfBuilder::build can fill in the frame
  // count.
  if (code == kShowFrame) ++frames_;
  return *this;
}

TagWriter& TagWriter::backgroundColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return tag(kSetBackgroundColor, {r, g, b}); }

TagWriter& TagWriter::fileAttributes(std::uint32_t flags) {
  BitWriter body;
  body.u32(flags);
  return tag(kFileAttributes, body.data());
}

TagWriter& TagWriter::frameLabel(const std::string& label, bool anchor) {
  BitWriter body;
  body.string(label);
  if (anchor) body.u8(1);
  return tag(kFrameLabel, body.data());
}

TagWriter& TagWriter::defineShape(std::uint16_t id, const ShapeBuilder& shape, int version) {
  // Versions are clamped to 1 to 4, and index 0 repeats DefineShape. The same clamped value
  // selects both the tag code and the shape encoding.
  static constexpr std::uint16_t codes[] = {kDefineShape, kDefineShape, kDefineShape2, kDefineShape3, kDefineShape4};
  return tag(codes[std::clamp(version, 1, 4)], shape.build(id, std::clamp(version, 1, 4)));
}

TagWriter& TagWriter::placeObject(std::uint16_t characterId, std::uint16_t depth, const Matrix& matrix) {
  BitWriter body;
  body.u16(characterId);
  body.u16(depth);
  writeMatrix(body, matrix);
  return tag(kPlaceObject, body.data());
}

TagWriter& TagWriter::placeObject2(const Place& place) {
  BitWriter body;
  // Each optional field sets its flag bit. Only the flagged fields follow the depth, in the fixed
  // order below.
  std::uint8_t flags = 0;
  if (place.clipDepth) flags |= 0x40;
  if (place.name) flags |= 0x20;
  if (place.ratio) flags |= 0x10;
  if (place.colorTransform) flags |= 0x08;
  if (place.matrix) flags |= 0x04;
  if (place.characterId) flags |= 0x02;
  if (place.move) flags |= 0x01;
  body.u8(flags);
  body.u16(place.depth);
  if (place.characterId) body.u16(*place.characterId);
  if (place.matrix) writeMatrix(body, *place.matrix);
  if (place.colorTransform) writeColorTransform(body, *place.colorTransform, true);
  if (place.ratio) body.u16(*place.ratio);
  if (place.name) body.string(*place.name);
  if (place.clipDepth) body.u16(*place.clipDepth);
  return tag(kPlaceObject2, body.data());
}

TagWriter& TagWriter::removeObject(std::uint16_t characterId, std::uint16_t depth) {
  BitWriter body;
  body.u16(characterId);
  body.u16(depth);
  return tag(kRemoveObject, body.data());
}

TagWriter& TagWriter::removeObject2(std::uint16_t depth) {
  BitWriter body;
  body.u16(depth);
  return tag(kRemoveObject2, body.data());
}

TagWriter& TagWriter::doAction(const Bytes& actions) {
  // The action list gets a terminating zero byte, so callers pass actions without it.
  Bytes body = actions;
  body.push_back(0);
  return tag(kDoAction, body);
}

TagWriter& TagWriter::doInitAction(std::uint16_t spriteId, const Bytes& actions) {
  BitWriter body;
  body.u16(spriteId);
  body.bytes(actions);
  body.u8(0);
  return tag(kDoInitAction, body.data());
}

TagWriter& TagWriter::defineSprite(std::uint16_t id, const TagWriter& timeline) {
  BitWriter body;
  body.u16(id);
  // The frame count comes from the ShowFrame tags counted in the nested writer.
  body.u16(static_cast<std::uint16_t>(timeline.frameCount()));
  body.bytes(timeline.bytes());
  // A zero 16-bit header is the End tag (code 0, length 0), which closes the sprite's timeline.
  body.u16(0);  // End
  return tag(kDefineSprite, body.data());
}

TagWriter& TagWriter::exportAsset(std::uint16_t id, const std::string& name) {
  BitWriter body;
  // The count field is always 1: one export per tag.
  body.u16(1);
  body.u16(id);
  body.string(name);
  return tag(kExportAssets, body.data());
}

// --- SwfBuilder ------------------------------------------------------------------

SwfBuilder::SwfBuilder(int version, int widthPx, int heightPx, double fps)
    : version_(version), stage_{0, widthPx * 20, 0, heightPx * 20}, fps_(fps) {}

Bytes SwfBuilder::build() const {
  BitWriter body;
  writeRect(body, stage_);
  // The frame rate is 8.8 fixed point: 25 fps becomes 6400, and 29.97 becomes 7672.
  body.u16(static_cast<std::uint16_t>(std::lround(fps_ * 256.0)));
  // A non-negative frameCount_ overrides the counted ShowFrame tags.
  body.u16(static_cast<std::uint16_t>(frameCount_ >= 0 ? frameCount_ : tags_.frameCount()));
  body.bytes(tags_.bytes());
  body.u16(0);  // End
  const Bytes& rest = body.data();

  Bytes out = {static_cast<std::uint8_t>(compressed_ ? 'C' : 'F'), 'W', 'S', static_cast<std::uint8_t>(version_)};
  // The length counts the 8-byte header plus the uncompressed body, and is computed before any
  // compression.
  std::uint32_t length = static_cast<std::uint32_t>(8 + rest.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  if (!compressed_) {
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  }
  // compressBound sizes a buffer that compress2 can always fill. compress2 then shrinks packedSize
  // to the bytes actually written, and only those are appended after the 8-byte header.
  uLongf packedSize = compressBound(static_cast<uLong>(rest.size()));
  Bytes packed(packedSize);
  if (compress2(packed.data(), &packedSize, rest.data(), static_cast<uLong>(rest.size()), 9) != Z_OK)
    throw std::runtime_error("zlib compression failed");
  out.insert(out.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packedSize));
  return out;
}

void SwfBuilder::save(const std::string& path) const {
  Bytes data = build();
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // A failed stream state after the write becomes an exception; the file may already be partly
  // written.
  if (!file) throw std::runtime_error("cannot write " + path);
}

// --- Actions ---------------------------------------------------------------------

Bytes actionPushString(const std::string& text) {
  // Layout: one opcode byte, then a 16-bit length covering the type byte, text and terminator
  // (text size + 2), then type byte 0 and the NUL-terminated text.
  Bytes out = {0x96};
  std::uint16_t length = static_cast<std::uint16_t>(text.size() + 2);
  out.push_back(length & 0xFF);
  out.push_back(length >> 8);
  out.push_back(0);  // string
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
  return out;
}

Bytes actionTrace(const std::string& text) {
  Bytes out = actionPushString(text);
  out.push_back(0x26);
  return out;
}

// Single-byte actions with no length field.
Bytes actionStop() { return {0x07}; }
Bytes actionPlay() { return {0x06}; }

}  // namespace swfbuilder
