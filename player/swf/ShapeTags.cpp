/*
 * Parses DefineShape, glyph and DefineMorphShape bodies into style arrays and edge lists, and
 * blends morph shapes at a given ratio. readStyles reads a fill array and then a line array.
 * readShapeRecords walks the bit-packed records, tracking the pen position and the current style
 * selections, and appends each edge with those selections to the newest layer. A record that
 * brings new styles (shape version 2 and up) starts a new layer. Morph shapes keep their start
 * edges with styles and their end edges as bare geometry, and morphAt pairs them by index.
 */
#include "swf/ShapeTags.h"

#include <algorithm>
#include <cmath>

namespace rwtplayer {

namespace {

// A first byte of 0xFF means the real count follows as a u16.
std::size_t readCount(SwfReader& in) {
  std::size_t count = in.u8();
  if (count == 0xFF) count = in.u16();
  return count;
}

// Values 0 and 3 both fall back to pad.
SpreadMode spreadFrom(unsigned bits) {
  switch (bits) {
    case 1: return SpreadMode::kReflect;
    case 2: return SpreadMode::kRepeat;
    default: return SpreadMode::kPad;
  }
}

// The head byte holds the spread in its top 2 bits, the interpolation mode in the next 2 (1 means
// linear RGB) and the stop count in the low 4, so at most 15 stops. For example, 0x52 gives
// reflect, linear RGB and 2 stops.
void readGradient(SwfReader& in, FillStyle& fill, int shapeVersion, bool focal) {
  fill.matrix = in.matrix();
  std::uint8_t head = in.u8();
  fill.spread = spreadFrom(head >> 6);
  fill.linearRgb = ((head >> 4) & 3) == 1;
  unsigned count = head & 0x0F;
  fill.stops.clear();
  for (unsigned i = 0; i < count; ++i) {
    GradientStop stop;
    stop.ratio = in.u8();
    stop.color = shapeVersion >= 3 ? in.rgba() : in.rgb();
    fill.stops.push_back(stop);
  }
  if (focal) fill.focalPoint = std::clamp(in.fixed8(), -1.0, 1.0);
}

// Version 4 packs 16 bits: start cap, join, hasFill, four scaling and hinting flags, 5 reserved
// bits, noClose and end cap. Cap and join values above 2 are clamped to 2, and a miter limit
// follows only for miter joins.
LineStyle readLineStyle(SwfReader& in, int shapeVersion) {
  LineStyle line;
  line.width = in.u16();
  if (shapeVersion >= 4) {
    line.startCap = static_cast<CapStyle>(std::min(in.ub(2), 2u));
    line.join = static_cast<JoinStyle>(std::min(in.ub(2), 2u));
    line.hasFill = in.ub(1);
    line.noHScale = in.ub(1);
    line.noVScale = in.ub(1);
    line.pixelHinting = in.ub(1);
    in.ub(5);
    line.noClose = in.ub(1);
    line.endCap = static_cast<CapStyle>(std::min(in.ub(2), 2u));
    if (line.join == JoinStyle::kMiter) line.miterLimit = in.fixed8();
    if (line.hasFill) {
      line.fill = readFillStyle(in, shapeVersion);
      // A filled line also gets a plain colour: the solid colour, the first gradient stop, or a
      // default Rgba when there are no stops.
      line.color = line.fill.kind == FillKind::kSolid ? line.fill.color
                   : line.fill.stops.empty()         ? Rgba{}
                                                     : line.fill.stops.front().color;
    } else {
      line.color = in.rgba();
    }
  } else {
    line.color = shapeVersion >= 3 ? in.rgba() : in.rgb();
  }
  return line;
}

void readStyles(SwfReader& in, int shapeVersion, ShapeLayer& layer) {
  std::size_t fills = readCount(in);
  for (std::size_t i = 0; i < fills; ++i) layer.fills.push_back(readFillStyle(in, shapeVersion));
  std::size_t lines = readCount(in);
  for (std::size_t i = 0; i < lines; ++i) layer.lines.push_back(readLineStyle(in, shapeVersion));
}

// Reads SHAPERECORDs into layers. With styles == nullptr the records belong
// to a shape without style arrays (glyphs, morph end edges).
struct RecordSink {
  std::vector<ShapeLayer>* layers = nullptr;  // new styles start a layer
  std::vector<Edge>* plainEdges = nullptr;    // morph end edges: geometry only
};

// fillBits and lineBits give the width of the style-index fields, and a new-style record replaces
// them. Moves set an absolute pen position, while edge coordinates are deltas from the pen.
void readShapeRecords(SwfReader& in, int shapeVersion, unsigned fillBits, unsigned lineBits, RecordSink sink) {
  std::int32_t x = 0, y = 0;
  std::uint32_t fill0 = 0, fill1 = 0, line = 0;
  std::size_t edges = 0;
  while (true) {
    bool isEdge = in.ub(1);
    if (!isEdge) {
      unsigned flags = in.ub(5);
      // A non-edge record with all five flags clear is the end record.
      if (flags == 0) break;
      if (flags & 0x01) {
        unsigned bits = in.ub(5);
        x = in.sb(bits);
        y = in.sb(bits);
      }
      if (flags & 0x02) fill0 = in.ub(fillBits);
      if (flags & 0x04) fill1 = in.ub(fillBits);
      if (flags & 0x08) line = in.ub(lineBits);
      // Versions below 2 ignore this flag and read no styles, which is how glyph and morph records
      // (read as version 1) are parsed.
      if ((flags & 0x10) && shapeVersion >= 2) {
        ShapeLayer layer;
        readStyles(in, shapeVersion, layer);
        // The styles are read even without a layer sink, so the stream stays aligned.
        if (sink.layers) sink.layers->push_back(std::move(layer));
        fillBits = in.ub(4);
        lineBits = in.ub(4);
        // New styles reset the selections of the previous layer.
        if (!(flags & 0x02)) fill0 = 0;
        if (!(flags & 0x04)) fill1 = 0;
        if (!(flags & 0x08)) line = 0;
      }
      continue;
    }
    // The limit counts every edge across the whole call, not per layer.
    if (++edges > kMaxEdgesPerShape) throw SwfError("shape has too many edges");
    Edge edge;
    edge.x0 = x;
    edge.y0 = y;
    bool straight = in.ub(1);
    // The width is stored minus 2; a stored 5 means 7-bit deltas.
    unsigned bits = in.ub(4) + 2;
    if (straight) {
      std::int32_t dx = 0, dy = 0;
      // A general line has both deltas; otherwise the next bit chooses a vertical line (dy only)
      // or a horizontal one (dx only).
      if (in.ub(1)) {
        dx = in.sb(bits);
        dy = in.sb(bits);
      } else if (in.ub(1)) {
        dy = in.sb(bits);
      } else {
        dx = in.sb(bits);
      }
      edge.x1 = x + dx;
      edge.y1 = y + dy;
      // The control point sits at the midpoint, with integer division truncating toward zero. For
      // example, dx = 7 gives cx = x + 3.
      edge.cx = x + dx / 2;
      edge.cy = y + dy / 2;
    } else {
      edge.curve = true;
      // The control point is relative to the start and the anchor is relative to the control
      // point.
      edge.cx = x + in.sb(bits);
      edge.cy = y + in.sb(bits);
      edge.x1 = edge.cx + in.sb(bits);
      edge.y1 = edge.cy + in.sb(bits);
    }
    x = edge.x1;
    y = edge.y1;
    if (sink.plainEdges) sink.plainEdges->push_back(edge);
    if (sink.layers) {
      // Edges met before any layer exists get an empty layer, which happens for morph start
      // records.
      if (sink.layers->empty()) sink.layers->emplace_back();
      sink.layers->back().edges.push_back({edge, fill0, fill1, line});
    }
  }
}

// Marks the end of a contour in the edge list for morph pairing: a move in
// the start records must meet a move in the end records.
}  // namespace

// Bitmap types 0x40 and 0x42 repeat and 0x40 and 0x41 are smoothed. An unknown type throws, which
// aborts the whole style array being read.
FillStyle readFillStyle(SwfReader& in, int shapeVersion) {
  FillStyle fill;
  std::uint8_t type = in.u8();
  switch (type) {
    case 0x00:
      fill.kind = FillKind::kSolid;
      fill.color = shapeVersion >= 3 ? in.rgba() : in.rgb();
      break;
    case 0x10:
      fill.kind = FillKind::kLinearGradient;
      readGradient(in, fill, shapeVersion, false);
      break;
    case 0x12:
      fill.kind = FillKind::kRadialGradient;
      readGradient(in, fill, shapeVersion, false);
      break;
    case 0x13:
      fill.kind = FillKind::kFocalGradient;
      readGradient(in, fill, shapeVersion, true);
      break;
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
      fill.kind = FillKind::kBitmap;
      fill.bitmapId = in.u16();
      fill.matrix = in.matrix();
      fill.repeating = type == 0x40 || type == 0x42;
      fill.smoothed = type == 0x40 || type == 0x41;
      break;
    default:
      throw SwfError("unknown fill style type");
  }
  return fill;
}

ShapeDefinition parseDefineShape(std::span<const std::uint8_t> body, int shapeVersion) {
  SwfReader in(body);
  ShapeDefinition shape;
  shape.id = in.u16();
  shape.bounds = in.rect();
  // The version 4 edge bounds and the flag byte are read only to skip them.
  if (shapeVersion >= 4) {
    in.rect();  // edge bounds
    in.u8();    // winding rule and stroke scaling hints
  }
  ShapeLayer first;
  // The first style arrays are read outside the try, so damage there reaches the caller.
  readStyles(in, shapeVersion, first);
  shape.records.layers.push_back(std::move(first));
  unsigned fillBits = in.ub(4);
  unsigned lineBits = in.ub(4);
  try {
    readShapeRecords(in, shapeVersion, fillBits, lineBits, {&shape.records.layers, nullptr});
  } catch (const SwfError&) {
    // A shape cut short keeps the edges read so far, as far as they go.
  }
  return shape;
}

// Adds one default FillStyle so that fill index 1 resolves. Parsing as version 1 means
// style-change records cannot start layers.
ShapeRecords parseGlyphShape(std::span<const std::uint8_t> body) {
  SwfReader in(body);
  ShapeRecords records;
  ShapeLayer layer;
  FillStyle solid;
  layer.fills.push_back(solid);
  records.layers.push_back(std::move(layer));
  unsigned fillBits = in.ub(4);
  unsigned lineBits = in.ub(4);
  try {
    readShapeRecords(in, 1, fillBits, lineBits, {&records.layers, nullptr});
  } catch (const SwfError&) {
    // Truncated glyph: draw what was read.
  }
  return records;
}

namespace {

// Start and end values alternate field by field, and gradient stops come as start/end pairs.
// Colours are always RGBA.
MorphFillStyle readMorphFill(SwfReader& in) {
  MorphFillStyle fill;
  std::uint8_t type = in.u8();
  switch (type) {
    case 0x00:
      fill.start.kind = fill.end.kind = FillKind::kSolid;
      fill.start.color = in.rgba();
      fill.end.color = in.rgba();
      break;
    case 0x10:
    case 0x12:
    case 0x13: {
      FillKind kind = type == 0x10 ? FillKind::kLinearGradient : FillKind::kRadialGradient;
      fill.start.kind = fill.end.kind = kind;
      fill.start.matrix = in.matrix();
      fill.end.matrix = in.matrix();
      std::uint8_t head = in.u8();
      fill.start.spread = fill.end.spread = spreadFrom(head >> 6);
      fill.start.linearRgb = fill.end.linearRgb = ((head >> 4) & 3) == 1;
      for (unsigned i = 0, n = head & 0x0F; i < n; ++i) {
        GradientStop a, b;
        a.ratio = in.u8();
        a.color = in.rgba();
        b.ratio = in.u8();
        b.color = in.rgba();
        fill.start.stops.push_back(a);
        fill.end.stops.push_back(b);
      }
      break;
    }
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
      fill.start.kind = fill.end.kind = FillKind::kBitmap;
      fill.start.bitmapId = fill.end.bitmapId = in.u16();
      fill.start.matrix = in.matrix();
      fill.end.matrix = in.matrix();
      fill.start.repeating = fill.end.repeating = type == 0x40 || type == 0x42;
      fill.start.smoothed = fill.end.smoothed = type == 0x40 || type == 0x41;
      break;
    default:
      throw SwfError("unknown morph fill style type");
  }
  return fill;
}

// Version 2 flags, caps and join apply to both ends. The end copies the start and then restores
// its own width. A filled line takes its colours from solid fills, or a default Rgba, and reads no
// colour pair.
MorphLineStyle readMorphLine(SwfReader& in, int version) {
  MorphLineStyle line;
  line.start.width = in.u16();
  line.end.width = in.u16();
  if (version >= 2) {
    LineStyle& s = line.start;
    s.startCap = static_cast<CapStyle>(std::min(in.ub(2), 2u));
    s.join = static_cast<JoinStyle>(std::min(in.ub(2), 2u));
    s.hasFill = in.ub(1);
    s.noHScale = in.ub(1);
    s.noVScale = in.ub(1);
    s.pixelHinting = in.ub(1);
    in.ub(5);
    s.noClose = in.ub(1);
    s.endCap = static_cast<CapStyle>(std::min(in.ub(2), 2u));
    if (s.join == JoinStyle::kMiter) s.miterLimit = in.fixed8();
    std::uint16_t endWidth = line.end.width;
    line.end = s;
    line.end.width = endWidth;
    if (s.hasFill) {
      MorphFillStyle fill = readMorphFill(in);
      line.start.fill = fill.start;
      line.end.fill = fill.end;
      line.start.color = fill.start.kind == FillKind::kSolid ? fill.start.color : Rgba{};
      line.end.color = fill.end.kind == FillKind::kSolid ? fill.end.color : Rgba{};
      return line;
    }
  }
  line.start.color = in.rgba();
  line.end.color = in.rgba();
  return line;
}

double mix(double a, double b, double t) { return a + (b - a) * t; }
std::int32_t mixInt(std::int32_t a, std::int32_t b, double t) {
  // For example, mixing 10 and 20 at t = 0.25 gives 12.5, which rounds to 13.
  return static_cast<std::int32_t>(std::lround(a + (b - a) * t));
}
Rgba mixColor(Rgba a, Rgba b, double t) {
  // For example, 0 to 255 at t = 0.5 gives 127.5, which rounds to 128.
  auto c = [t](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(std::lround(x + (y - x) * t)); };
  return {c(a.r, b.r), c(a.g, b.g), c(a.b, b.b), c(a.a, b.a)};
}
Matrix mixMatrix(const Matrix& a, const Matrix& b, double t) {
  return {mix(a.a, b.a, t), mix(a.b, b.b, t), mix(a.c, b.c, t), mix(a.d, b.d, t), mix(a.tx, b.tx, t), mix(a.ty, b.ty, t)};
}
// The kind, spread and bitmap settings come from the start fill. Stops are blended only up to the
// shorter list, so extra start stops stay unchanged.
FillStyle mixFill(const FillStyle& a, const FillStyle& b, double t) {
  FillStyle out = a;
  out.color = mixColor(a.color, b.color, t);
  out.matrix = mixMatrix(a.matrix, b.matrix, t);
  for (std::size_t i = 0; i < out.stops.size() && i < b.stops.size(); ++i) {
    out.stops[i].ratio = static_cast<std::uint8_t>(std::lround(mix(a.stops[i].ratio, b.stops[i].ratio, t)));
    out.stops[i].color = mixColor(a.stops[i].color, b.stops[i].color, t);
  }
  return out;
}

}  // namespace

MorphShapeDefinition parseDefineMorphShape(std::span<const std::uint8_t> body, int version) {
  SwfReader in(body);
  MorphShapeDefinition morph;
  morph.id = in.u16();
  morph.startBounds = in.rect();
  morph.endBounds = in.rect();
  if (version >= 2) {
    in.rect();
    in.rect();
    in.u8();
  }
  // The offset counts from the byte just after itself to the end-edge records.
  std::uint32_t offset = in.u32();
  std::size_t endEdgesAt = in.position() + offset;
  std::size_t fills = readCount(in);
  for (std::size_t i = 0; i < fills; ++i) morph.fills.push_back(readMorphFill(in));
  std::size_t lines = readCount(in);
  for (std::size_t i = 0; i < lines; ++i) morph.lines.push_back(readMorphLine(in, version));

  std::vector<ShapeLayer> layers;
  try {
    unsigned fillBits = in.ub(4);
    unsigned lineBits = in.ub(4);
    // Parsing as version 1 keeps all start edges in one layer, and only that first layer's edges
    // are kept.
    readShapeRecords(in, 1, fillBits, lineBits, {&layers, nullptr});
  } catch (const SwfError&) {
  }
  if (!layers.empty()) morph.startEdges = std::move(layers.front().edges);
  // An offset reaching past the body leaves endEdges empty, so morphAt then produces no edges.
  if (endEdgesAt < body.size()) {
    SwfReader end(body.subspan(endEdgesAt));
    try {
      unsigned fillBits = end.ub(4);
      unsigned lineBits = end.ub(4);
      readShapeRecords(end, 1, fillBits, lineBits, {nullptr, &morph.endEdges});
    } catch (const SwfError&) {
    }
  }
  return morph;
}

ShapeRecords morphAt(const MorphShapeDefinition& morph, double ratio) {
  // The ratio maps onto 0..1, so 32768 gives about 0.5.
  double t = std::clamp(ratio / 65535.0, 0.0, 1.0);
  ShapeRecords out;
  ShapeLayer layer;
  for (const MorphFillStyle& fill : morph.fills) layer.fills.push_back(mixFill(fill.start, fill.end, t));
  for (const MorphLineStyle& line : morph.lines) {
    // Caps, joins and flags come from the start style; only the width, colour and fill are
    // blended.
    LineStyle mixed = line.start;
    mixed.width = static_cast<std::uint16_t>(std::lround(mix(line.start.width, line.end.width, t)));
    mixed.color = mixColor(line.start.color, line.end.color, t);
    if (mixed.hasFill) mixed.fill = mixFill(line.start.fill, line.end.fill, t);
    layer.lines.push_back(mixed);
  }
  // The end edges follow the start edges one for one; moves are implied by
  // discontinuities, which the pairing carries over.
  std::size_t pairs = std::min(morph.startEdges.size(), morph.endEdges.size());
  for (std::size_t i = 0; i < pairs; ++i) {
    const StyledEdge& s = morph.startEdges[i];
    const Edge& e = morph.endEdges[i];
    StyledEdge m = s;
    m.edge.x0 = mixInt(s.edge.x0, e.x0, t);
    m.edge.y0 = mixInt(s.edge.y0, e.y0, t);
    m.edge.cx = mixInt(s.edge.cx, e.cx, t);
    m.edge.cy = mixInt(s.edge.cy, e.cy, t);
    m.edge.x1 = mixInt(s.edge.x1, e.x1, t);
    m.edge.y1 = mixInt(s.edge.y1, e.y1, t);
    // A straight edge stores its midpoint as its control point, so blending it with a curve stays
    // continuous. The style indices come from the start edge.
    m.edge.curve = s.edge.curve || e.curve;
    layer.edges.push_back(m);
  }
  out.layers.push_back(std::move(layer));
  return out;
}

}  // namespace rwtplayer
