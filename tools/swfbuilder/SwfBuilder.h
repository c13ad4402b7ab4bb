#pragma once
// Builds small SWF movies in code, for test fixtures: header, raw tags by code
// and body, and helpers for the common records (rectangles, matrices, colour
// transforms, shapes, sprites, PlaceObject, ShowFrame, DoAction).
//
//   swfbuilder::SwfBuilder movie(8, 100, 100, 12.0);
//   movie.tags().backgroundColor(255, 255, 255);
//   swfbuilder::ShapeBuilder square;
//   square.solidFill(255, 0, 0).moveTo(0, 0).lineTo(200, 0).lineTo(200, 200).lineTo(0, 200).lineTo(0, 0);
//   movie.tags().defineShape(1, square).placeObject2({.depth = 1, .characterId = 1}).showFrame();
//   std::vector<std::uint8_t> bytes = movie.build();
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace swfbuilder {

using Bytes = std::vector<std::uint8_t>;

// Tag codes used by the helpers (and handy for raw tags).
enum TagCode : std::uint16_t {
  kEnd = 0, kShowFrame = 1, kDefineShape = 2, kPlaceObject = 4, kRemoveObject = 5, kDefineBits = 6,
  kDefineButton = 7, kJPEGTables = 8, kSetBackgroundColor = 9, kDefineFont = 10, kDefineText = 11,
  kDoAction = 12, kDefineSound = 14, kStartSound = 15, kSoundStreamHead = 18, kSoundStreamBlock = 19,
  kDefineBitsLossless = 20, kDefineBitsJPEG2 = 21, kDefineShape2 = 22, kPlaceObject2 = 26,
  kRemoveObject2 = 28, kDefineShape3 = 32, kDefineText2 = 33, kDefineButton2 = 34, kDefineBitsJPEG3 = 35,
  kDefineBitsLossless2 = 36, kDefineEditText = 37, kDefineSprite = 39, kFrameLabel = 43,
  kSoundStreamHead2 = 45, kDefineMorphShape = 46, kDefineFont2 = 48, kExportAssets = 56,
  kDoInitAction = 59, kFileAttributes = 69, kPlaceObject3 = 70, kDefineFont3 = 75, kDefineShape4 = 83,
  kDefineMorphShape2 = 84, kStartSound2 = 89,
};

// Writes bit fields most significant bit first, as SWF records are packed.
class BitWriter {
 public:
  void ub(unsigned bits, std::uint32_t value);
  void sb(unsigned bits, std::int32_t value);
  void fb(unsigned bits, double value);  // 16.16 fixed
  void align();                          // pads to the next byte
  void u8(std::uint8_t value);
  void u16(std::uint16_t value);
  void u32(std::uint32_t value);
  void bytes(const Bytes& data);
  void string(const std::string& text);  // null-terminated
  const Bytes& data();                   // aligned

  // Bits needed for a signed or unsigned value.
  static unsigned signedBits(std::int32_t value);
  static unsigned unsignedBits(std::uint32_t value);

 private:
  Bytes out_;
  unsigned bitPosition_ = 0;  // bits used in the last byte, 0 when aligned
};

struct Rect {
  std::int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;  // twips
};

// a b c d as scale/rotate-skew, tx ty in twips.
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1;
  std::int32_t tx = 0, ty = 0;
  static Matrix translate(std::int32_t x, std::int32_t y) { return {1, 0, 0, 1, x, y}; }
};

// Multipliers in 1/256 units (256 = unchanged), additions -255..255.
struct ColorTransform {
  std::int16_t redMul = 256, greenMul = 256, blueMul = 256, alphaMul = 256;
  std::int16_t redAdd = 0, greenAdd = 0, blueAdd = 0, alphaAdd = 0;
};

void writeRect(BitWriter& out, const Rect& rect);
void writeMatrix(BitWriter& out, const Matrix& matrix);
void writeColorTransform(BitWriter& out, const ColorTransform& cx, bool withAlpha);

// Shape records for DefineShape 1-4: styles, then moves and edges in twips
// (absolute coordinates; the builder encodes deltas).
class ShapeBuilder {
 public:
  ShapeBuilder& solidFill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);
  // Raw fill style record (type byte included), for gradients and bitmaps.
  ShapeBuilder& rawFill(const Bytes& fillStyle);
  ShapeBuilder& lineStyle(std::uint16_t widthTwips, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                          std::uint8_t a = 255);
  // Selects styles (1-based; 0 = none) for the following edges; each call starts a new style change.
  ShapeBuilder& use(unsigned fill0, unsigned fill1, unsigned line);
  ShapeBuilder& moveTo(std::int32_t x, std::int32_t y);
  ShapeBuilder& lineTo(std::int32_t x, std::int32_t y);
  ShapeBuilder& curveTo(std::int32_t cx, std::int32_t cy, std::int32_t x, std::int32_t y);
  // A closed rectangle with fill1 = the first fill style (and line 1 when present).
  ShapeBuilder& rectangle(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

  // The DefineShape body (without the tag header) for tag version 1-4.
  Bytes build(std::uint16_t id, int version) const;
  Rect bounds() const { return bounds_; }

 private:
  struct Fill { bool raw; Bytes rawBytes; std::uint8_t r, g, b, a; };
  struct Line { std::uint16_t width; std::uint8_t r, g, b, a; };
  struct Record {
    enum Kind { kStyle, kMove, kLine, kCurve } kind;
    std::int32_t a = 0, b = 0, c = 0, d = 0;
    unsigned fill0 = 0, fill1 = 0, line = 0;
  };
  void grow(std::int32_t x, std::int32_t y);

  std::vector<Fill> fills_;
  std::vector<Line> lines_;
  std::vector<Record> records_;
  Rect bounds_{};
  bool hasBounds_ = false;
  unsigned pendingFill0_ = 0, pendingFill1_ = 1, pendingLine_ = 0;
};

struct Place {
  std::uint16_t depth = 1;
  std::optional<std::uint16_t> characterId;  // absent: modify the object at depth
  bool move = false;                          // PlaceObjectMove flag
  std::optional<Matrix> matrix;
  std::optional<ColorTransform> colorTransform;
  std::optional<std::uint16_t> ratio;
  std::optional<std::string> name;
  std::optional<std::uint16_t> clipDepth;
};

// A tag stream: the root timeline or a sprite's.
class TagWriter {
 public:
  TagWriter& tag(std::uint16_t code, const Bytes& body);
  TagWriter& showFrame() { return tag(kShowFrame, {}); }
  TagWriter& backgroundColor(std::uint8_t r, std::uint8_t g, std::uint8_t b);
  TagWriter& fileAttributes(std::uint32_t flags);
  TagWriter& frameLabel(const std::string& label, bool anchor = false);
  TagWriter& defineShape(std::uint16_t id, const ShapeBuilder& shape, int version = 3);
  TagWriter& placeObject(std::uint16_t characterId, std::uint16_t depth, const Matrix& matrix);
  TagWriter& placeObject2(const Place& place);
  TagWriter& removeObject(std::uint16_t characterId, std::uint16_t depth);
  TagWriter& removeObject2(std::uint16_t depth);
  TagWriter& doAction(const Bytes& actions);       // a trailing ActionEnd is added
  TagWriter& doInitAction(std::uint16_t spriteId, const Bytes& actions);
  TagWriter& defineSprite(std::uint16_t id, const TagWriter& timeline);  // End is added
  TagWriter& exportAsset(std::uint16_t id, const std::string& name);

  int frameCount() const { return frames_; }
  const Bytes& bytes() const { return out_; }

 private:
  Bytes out_;
  int frames_ = 0;
};

class SwfBuilder {
 public:
  SwfBuilder(int version = 10, int widthPx = 550, int heightPx = 400, double fps = 24.0);
  TagWriter& tags() { return tags_; }
  SwfBuilder& compressed(bool on) { compressed_ = on; return *this; }
  // Overrides the frame count written in the header (default: ShowFrame tags counted).
  SwfBuilder& frameCountOverride(int frames) { frameCount_ = frames; return *this; }
  Bytes build() const;  // header, tags, End
  void save(const std::string& path) const;

 private:
  int version_;
  Rect stage_;
  double fps_;
  bool compressed_ = false;
  int frameCount_ = -1;
  TagWriter tags_;
};

// ActionScript byte helpers for fixtures: ActionPush of a string, a trace.
Bytes actionPushString(const std::string& text);
Bytes actionTrace(const std::string& text);  // push + trace
Bytes actionStop();
Bytes actionPlay();

}  // namespace swfbuilder
