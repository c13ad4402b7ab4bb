#pragma once
// Shapes as stored in DefineShape 1-4 and DefineMorphShape 1-2: fill and line
// styles and the edges drawn with them, in twips. The edges keep the style
// indices of the record that drew them; ShapePaths joins them into outlines.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "swf/SwfReader.h"

namespace rwtplayer {

enum class FillKind : std::uint8_t { kSolid, kLinearGradient, kRadialGradient, kFocalGradient, kBitmap };
enum class SpreadMode : std::uint8_t { kPad, kReflect, kRepeat };

struct GradientStop {
  std::uint8_t ratio = 0;
  Rgba color;
};

struct FillStyle {
  FillKind kind = FillKind::kSolid;
  Rgba color;
  // Gradients: matrix from the gradient square (-16384..16384) to shape space.
  Matrix matrix;
  SpreadMode spread = SpreadMode::kPad;
  bool linearRgb = false;
  double focalPoint = 0;  // -1..1
  std::vector<GradientStop> stops;
  // Bitmaps: matrix from bitmap pixels (scaled by 20 in the record) to shape space.
  std::uint16_t bitmapId = 0;
  bool repeating = true;
  bool smoothed = true;
};

enum class CapStyle : std::uint8_t { kRound, kNone, kSquare };
enum class JoinStyle : std::uint8_t { kRound, kBevel, kMiter };

struct LineStyle {
  std::uint16_t width = 0;  // twips
  Rgba color;
  CapStyle startCap = CapStyle::kRound, endCap = CapStyle::kRound;
  JoinStyle join = JoinStyle::kRound;
  double miterLimit = 3;
  bool noHScale = false, noVScale = false, pixelHinting = false, noClose = false;
  bool hasFill = false;
  FillStyle fill;  // when hasFill
};

// A straight edge has the control point halfway, so morphs can pair it with a curve.
struct Edge {
  std::int32_t x0 = 0, y0 = 0, cx = 0, cy = 0, x1 = 0, y1 = 0;
  bool curve = false;
};

struct StyledEdge {
  Edge edge;
  std::uint32_t fill0 = 0, fill1 = 0, line = 0;  // 1-based indices into the layer's styles, 0 = none
};

// New styles in a shape start a layer drawn over the previous ones.
struct ShapeLayer {
  std::vector<FillStyle> fills;
  std::vector<LineStyle> lines;
  std::vector<StyledEdge> edges;
};

struct ShapeRecords {
  std::vector<ShapeLayer> layers;
};

struct ShapeDefinition {
  std::uint16_t id = 0;
  Rect bounds;
  ShapeRecords records;
};

// Limits against hostile movies.
inline constexpr std::size_t kMaxEdgesPerShape = 4'000'000;
inline constexpr std::size_t kMaxStylesPerArray = 65535;

// shapeVersion 1-4 (DefineShape, 2, 3, 4); fonts use 1 without styles.
ShapeDefinition parseDefineShape(std::span<const std::uint8_t> body, int shapeVersion);
// Glyph outlines: a SHAPE without style arrays, drawn with fill 1.
ShapeRecords parseGlyphShape(std::span<const std::uint8_t> body);

struct MorphFillStyle {
  FillStyle start, end;
};
struct MorphLineStyle {
  LineStyle start, end;
};

struct MorphShapeDefinition {
  std::uint16_t id = 0;
  Rect startBounds, endBounds;
  std::vector<MorphFillStyle> fills;
  std::vector<MorphLineStyle> lines;
  std::vector<StyledEdge> startEdges;  // styles index fills/lines above
  std::vector<Edge> endEdges;          // paired one by one with startEdges
};

// version 1 or 2.
MorphShapeDefinition parseDefineMorphShape(std::span<const std::uint8_t> body, int version);
// The shape at ratio 0..65535.
ShapeRecords morphAt(const MorphShapeDefinition& morph, double ratio);

FillStyle readFillStyle(SwfReader& in, int shapeVersion);

}  // namespace rwtplayer
