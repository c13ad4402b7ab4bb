/*
 * Tests the parsing of shape and morph-shape tag bodies and the joining of parsed edges into
 * paths. Bodies come from ShapeBuilder or, for the morph shape, from bit-level record writers in
 * this file. parseDefineShape and parseDefineMorphShape yield layers of fills, lines and edges;
 * morphAt blends a morph to a ratio; buildLayerPaths joins a layer's edges into contours per fill
 * style and strokes per line style, which closed checks.
 */
#include "swf/ShapeTags.h"

#include <gtest/gtest.h>

#include "render/ShapePaths.h"
#include "swfbuilder/SwfBuilder.h"

using namespace rwtplayer;

namespace {

// True when the last edge ends where the first begins; the contour must not be empty, as front and
// back are read unchecked.
bool closed(const Contour& contour) {
  return contour.front().x0 == contour.back().x1 && contour.front().y0 == contour.back().y1;
}

}  // namespace

TEST(ShapeTagsTest, SquareParsesIntoOneClosedOutline) {
  for (int version = 1; version <= 4; ++version) {
    swfbuilder::ShapeBuilder square;
    square.solidFill(255, 0, 0, 128).lineStyle(40, 0, 0, 255).rectangle(0, 0, 200, 100);
    ShapeDefinition shape = parseDefineShape(square.build(7, version), version);
    EXPECT_EQ(shape.id, 7);
    ASSERT_EQ(shape.records.layers.size(), 1u);
    const ShapeLayer& layer = shape.records.layers[0];
    ASSERT_EQ(layer.fills.size(), 1u);
    EXPECT_EQ(layer.fills[0].color.r, 255);
    // Only versions 3 and up keep the fill's alpha; earlier ones read back opaque.
    EXPECT_EQ(layer.fills[0].color.a, version >= 3 ? 128 : 255) << version;
    ASSERT_EQ(layer.lines.size(), 1u);
    EXPECT_EQ(layer.lines[0].width, 40);
    ASSERT_EQ(layer.edges.size(), 4u);
    EXPECT_EQ(layer.edges[1].edge.x1, 200);
    EXPECT_EQ(layer.edges[1].edge.y1, 100);

    LayerPaths paths = buildLayerPaths(layer);
    ASSERT_EQ(paths.fills[0].size(), 1u);
    EXPECT_EQ(paths.fills[0][0].size(), 4u);
    EXPECT_TRUE(closed(paths.fills[0][0]));
    ASSERT_EQ(paths.lines[0].size(), 1u);  // one connected stroke
  }
}

TEST(ShapeTagsTest, SharedEdgeJoinsBothNeighbours) {
  // Two squares side by side; the edge between them has fill 2 on its left
  // and fill 1 on its right.
  swfbuilder::ShapeBuilder shape;
  shape.solidFill(255, 0, 0).solidFill(0, 0, 255);
  shape.use(0, 1, 0).moveTo(0, 0).lineTo(100, 0);
  shape.use(0, 2, 0).lineTo(200, 0).lineTo(200, 100).lineTo(100, 100);
  shape.use(0, 1, 0).lineTo(0, 100).lineTo(0, 0);
  // The shared edge from (100, 0) down to (100, 100) is written once with both fills set, and each
  // square's four-edge contour needs it.
  shape.use(2, 1, 0).moveTo(100, 0).lineTo(100, 100);
  ShapeDefinition parsed = parseDefineShape(shape.build(1, 3), 3);
  LayerPaths paths = buildLayerPaths(parsed.records.layers[0]);
  // paths.fills is indexed from 0, so 0 and 1 stand for fill styles 1 and 2.
  for (int fill : {0, 1}) {
    ASSERT_EQ(paths.fills[fill].size(), 1u) << fill;
    EXPECT_EQ(paths.fills[fill][0].size(), 4u) << fill;
    EXPECT_TRUE(closed(paths.fills[fill][0])) << fill;
  }
}

TEST(ShapeTagsTest, GradientAndBitmapFillStyles) {
  swfbuilder::BitWriter linear;
  linear.u8(0x10);
  swfbuilder::writeMatrix(linear, {0.5, 0, 0, 0.5, 100, 200});
  linear.u8(0x52);  // reflect, linear RGB, 2 stops
  for (std::uint8_t v : {0, 255, 0, 0, 255, 255, 0, 0, 255, 255}) linear.u8(v);
  swfbuilder::BitWriter focal;
  focal.u8(0x13);
  swfbuilder::writeMatrix(focal, {});
  focal.u8(0x81);  // repeat, 1 stop
  for (std::uint8_t v : {128, 1, 2, 3, 4}) focal.u8(v);
  focal.u16(0xFF80);  // -0.5
  swfbuilder::BitWriter bitmap;
  bitmap.u8(0x43);
  bitmap.u16(9);
  swfbuilder::writeMatrix(bitmap, {20, 0, 0, 20, 0, 0});
  swfbuilder::ShapeBuilder shape;
  shape.rawFill(linear.data()).rawFill(focal.data()).rawFill(bitmap.data()).rectangle(0, 0, 10, 10);
  ShapeDefinition parsed = parseDefineShape(shape.build(1, 4), 4);
  const auto& fills = parsed.records.layers[0].fills;
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_EQ(fills[0].kind, FillKind::kLinearGradient);
  EXPECT_EQ(fills[0].spread, SpreadMode::kReflect);
  EXPECT_TRUE(fills[0].linearRgb);
  ASSERT_EQ(fills[0].stops.size(), 2u);
  EXPECT_EQ(fills[0].stops[1].color, (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(fills[1].kind, FillKind::kFocalGradient);
  EXPECT_EQ(fills[1].spread, SpreadMode::kRepeat);
  EXPECT_DOUBLE_EQ(fills[1].focalPoint, -0.5);
  EXPECT_EQ(fills[2].kind, FillKind::kBitmap);
  EXPECT_EQ(fills[2].bitmapId, 9);
  EXPECT_FALSE(fills[2].repeating);
  EXPECT_FALSE(fills[2].smoothed);
}

TEST(ShapeTagsTest, TruncatedShapeKeepsTheEdgesRead) {
  swfbuilder::ShapeBuilder square;
  square.solidFill(1, 2, 3).rectangle(0, 0, 100, 100);
  swfbuilder::Bytes body = square.build(1, 3);
  // The cut body ends inside the rectangle's edge records; the parser is expected to keep some
  // edges, but not all four.
  body.resize(body.size() - 3);
  ShapeDefinition shape = parseDefineShape(body, 3);
  EXPECT_GE(shape.records.layers[0].edges.size(), 1u);
  EXPECT_LT(shape.records.layers[0].edges.size(), 4u);
}

namespace {

// SHAPE records by hand: a move with fill 1, then straight edges.
void moveWithFill(swfbuilder::BitWriter& out, std::int32_t x, std::int32_t y) {
  // Style-change record: a 0 type bit, five state flags, a 5-bit size, x and y in 16 bits each,
  // then the fill index in the single bit that the shape header's fill-bit count of 1 allows.
  out.ub(1, 0);
  out.ub(5, 0x05);  // fill style 1, move
  out.ub(5, 16);
  out.sb(16, x);
  out.sb(16, y);
  out.ub(1, 1);
}
// No fill change is flagged, so no fill index follows the coordinates.
void moveOnly(swfbuilder::BitWriter& out, std::int32_t x, std::int32_t y) {
  out.ub(1, 0);
  out.ub(5, 0x01);
  out.ub(5, 16);
  out.sb(16, x);
  out.sb(16, y);
}
void line(swfbuilder::BitWriter& out, std::int32_t dx, std::int32_t dy) {
  // A straight edge record; with the general-line bit set, both dx and dy follow.
  out.ub(2, 3);
  out.ub(4, 14);  // 16 bits
  out.ub(1, 1);
  out.sb(16, dx);
  out.sb(16, dy);
}

// A triangle with 100-twip legs at the start and 200-twip legs at the end. The 32-bit value before
// the start part is that part's length, so it points past the styles and start edges to the end
// edges.
swfbuilder::Bytes morphTriangle() {
  swfbuilder::BitWriter end;
  end.ub(4, 1);
  end.ub(4, 0);
  moveOnly(end, 0, 0);
  line(end, 200, 0);
  line(end, -200, 200);
  line(end, 0, -200);
  end.ub(6, 0);
  swfbuilder::Bytes endBytes = end.data();

  swfbuilder::BitWriter start;
  start.u8(1);  // one fill: solid, red -> blue
  start.u8(0x00);
  for (std::uint8_t v : {255, 0, 0, 255, 0, 0, 255, 255}) start.u8(v);
  start.u8(0);  // no lines
  start.ub(4, 1);
  start.ub(4, 0);
  moveWithFill(start, 0, 0);
  line(start, 100, 0);
  line(start, -100, 100);
  line(start, 0, -100);
  start.ub(6, 0);
  swfbuilder::Bytes startBytes = start.data();

  swfbuilder::BitWriter body;
  body.u16(3);
  swfbuilder::writeRect(body, {0, 100, 0, 100});
  swfbuilder::writeRect(body, {0, 200, 0, 200});
  body.u32(static_cast<std::uint32_t>(startBytes.size()));
  body.bytes(startBytes);
  body.bytes(endBytes);
  return body.data();
}

}  // namespace

TEST(ShapeTagsTest, MorphInterpolatesEdgesAndColours) {
  MorphShapeDefinition morph = parseDefineMorphShape(morphTriangle(), 1);
  ASSERT_EQ(morph.startEdges.size(), 3u);
  ASSERT_EQ(morph.endEdges.size(), 3u);
  struct Case {
    double ratio;
    std::int32_t x1;
    std::uint8_t red, blue;
  } cases[] = {{0, 100, 255, 0}, {65535, 200, 0, 255}, {65535 / 2.0, 150, 128, 128}};
  for (const Case& c : cases) {
    ShapeRecords at = morphAt(morph, c.ratio);
    ASSERT_EQ(at.layers.size(), 1u);
    EXPECT_EQ(at.layers[0].edges[0].edge.x1, c.x1) << c.ratio;
    EXPECT_NEAR(at.layers[0].fills[0].color.r, c.red, 1) << c.ratio;
    EXPECT_NEAR(at.layers[0].fills[0].color.b, c.blue, 1) << c.ratio;
    LayerPaths paths = buildLayerPaths(at.layers[0]);
    ASSERT_EQ(paths.fills[0].size(), 1u);
    EXPECT_TRUE(closed(paths.fills[0][0]));
  }
}
