/*
 * Tests whether a display object draws anything at a stage point by walking its display tree
 * recursively. hitTestShape starts hitObject at depth 0 with the object's world matrix. hitObject
 * maps the point into local space with the inverse of the accumulated matrix, then dispatches by
 * kind: shape records are tested by even-odd crossings per fill and by distance to lines, static
 * text by its glyph outlines, and edit text and bitmaps by their local box. Buttons and clips
 * recurse through hitChildren, which applies timeline masks to the siblings they cover, while
 * script masks are tested at their own world matrix.
 */
#include "core/HitTest.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/Bounds.h"
#include "core/MovieClip.h"
#include "core/MovieDefinition.h"
#include "core/Stage.h"

namespace rwtplayer {

namespace {

// Straight pieces of an edge; curves in eight.
template <class F>
void forEachPiece(const Edge& e, F&& piece) {
  if (!e.curve) {
    piece(double(e.x0), double(e.y0), double(e.x1), double(e.y1));
    return;
  }
  // The curve is flattened into eight chords by evaluating the quadratic Bézier at t = 1/8 … 1.
  // For example, at t = 0.5 the point is x = 0.25·x0 + 0.5·cx + 0.25·x1, and the first chord
  // starts at (x0, y0).
  double px = e.x0, py = e.y0;
  for (int i = 1; i <= 8; ++i) {
    double t = i / 8.0, u = 1 - t;
    double x = u * u * e.x0 + 2 * u * t * e.cx + t * t * e.x1;
    double y = u * u * e.y0 + 2 * u * t * e.cy + t * t * e.y1;
    piece(px, py, x, y);
    px = x;
    py = y;
  }
}

double distanceToPiece(double x, double y, double x0, double y0, double x1, double y1) {
  double dx = x1 - x0, dy = y1 - y0;
  double length2 = dx * dx + dy * dy;
  // t is the point's projection onto the piece, clamped to [0, 1] so the nearest point stays on
  // the piece; a zero-length piece uses its start. For (0,0)–(10,0) and the point (15,3), t = 1.5
  // clamps to 1, giving hypot(5, 3).
  double t = length2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / length2, 0.0, 1.0) : 0.0;
  return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
}

// A fill covers the point when a ray from it crosses the fill's outline an odd
// number of times; edges with the fill on both sides are inside it.
bool hitRecords(const ShapeRecords& records, double x, double y) {
  for (const ShapeLayer& layer : records.layers) {
    // Fill index 0 means no fill and is skipped; the set tests each fill of the layer once.
    std::set<std::uint32_t> fills;
    for (const StyledEdge& s : layer.edges) {
      if (s.fill0) fills.insert(s.fill0);
      if (s.fill1) fills.insert(s.fill1);
    }
    for (std::uint32_t fill : fills) {
      int crossings = 0;
      for (const StyledEdge& s : layer.edges) {
        // Only edges with the fill on exactly one side form its outline; edges with it on both
        // sides or neither are skipped.
        if ((s.fill0 == fill) == (s.fill1 == fill)) continue;
        forEachPiece(s.edge, [&](double x0, double y0, double x1, double y1) {
          // A piece counts only if it straddles the horizontal line through y. This also skips
          // horizontal pieces, so the division below never has y1 == y0.
          if ((y0 > y) == (y1 > y)) return;
          // This is where the piece meets that line; only crossings to the right of the point
          // count, so the ray runs toward +x.
          if (x0 + (y - y0) * (x1 - x0) / (y1 - y0) > x) ++crossings;
        });
      }
      // An odd count for any fill of any layer is a hit.
      if (crossings % 2) return true;
    }
    for (const StyledEdge& s : layer.edges) {
      // Line indices are 1-based; 0 (no line) and indices past the layer's table are skipped.
      if (!s.line || s.line > layer.lines.size()) continue;
      // Hairlines still cover a pixel.
      double half = std::max(layer.lines[s.line - 1].width / 2.0, 10.0);
      bool near = false;
      forEachPiece(s.edge, [&](double x0, double y0, double x1, double y1) {
        // near stays true once any piece is within half the width.
        near = near || distanceToPiece(x, y, x0, y0, x1, y1) <= half;
      });
      if (near) return true;
    }
  }
  return false;
}

// Static text is hit on its glyphs' outlines.
bool hitStaticText(const DisplayObject& o, double x, double y) {
  const auto& text = static_cast<const StaticTextCharacter&>(*o.character()).text;
  const MovieDefinition* movie = o.stage().movie();
  if (!movie) return false;
  Matrix inverse = text.matrix.inverse();
  // The stage-derived point is carried into the text's own space through the inverse of the text
  // matrix.
  double tx = inverse.a * x + inverse.c * y + inverse.tx, ty = inverse.b * x + inverse.d * y + inverse.ty;
  for (const TextRun& run : text.runs) {
    const Character* c = movie->character(run.fontId);
    if (!c || c->kind() != CharacterKind::kFont) continue;
    const FontDefinition& font = static_cast<const FontCharacter&>(*c).font;
    double scale = run.height / font.unitsPerEm;
    // A run with non-positive scale is skipped, which also keeps the divisions below from dividing
    // by zero.
    if (scale <= 0) continue;
    double penX = run.x;
    for (const GlyphEntry& glyph : run.glyphs) {
      // Glyph indices past the font's table are not tested, but the pen still advances by their
      // advance.
      if (glyph.index < font.glyphs.size() &&
          hitRecords(font.glyphs[glyph.index].outline, (tx - penX) / scale, (ty - run.y) / scale))
        return true;
      penX += glyph.advance;
    }
  }
  return false;
}

bool inBox(const Rect& r, double x, double y) {
  return !r.empty() && x >= r.xMin && x <= r.xMax && y >= r.yMin && y <= r.yMax;
}

// asMask: the object is tested as a mask, which counts though it is not drawn.
bool hitObject(const DisplayObject& o, const Matrix& world, double sx, double sy, int depth, bool asMask = false);

// Children in depth order; those under a timeline mask count only where the mask is hit.
bool hitChildren(const std::vector<const DisplayObject*>& children, const Matrix& world, double sx, double sy,
                 int depth, bool asMask) {
  const DisplayObject* mask = nullptr;
  int maskUntil = 0;
  for (const DisplayObject* child : children) {
    // Children arrive in depth order, so a mask stops applying at the first child deeper than its
    // clip depth.
    if (mask && child->depth() > maskUntil) mask = nullptr;
    if (child->clipDepth() > 0) {
      mask = child;
      maskUntil = child->clipDepth();
      // A mask child is not tested as content itself; it only limits the siblings after it.
      continue;
    }
    if (!hitObject(*child, world * child->matrix(), sx, sy, depth + 1, asMask)) continue;
    // The mask is tested with asMask set, so it counts even though it is hidden or is itself a
    // mask.
    if (mask && !hitObject(*mask, world * mask->matrix(), sx, sy, depth + 1, true)) continue;
    return true;
  }
  return false;
}

bool hitObject(const DisplayObject& o, const Matrix& world, double sx, double sy, int depth, bool asMask) {
  // The depth cap bounds recursion through deep or looping trees.
  if (depth > 64) return false;
  // The object asked is tested even when hidden; hidden objects inside it are not.
  if (!asMask && ((!o.visible() && depth > 0) || o.isScriptMask())) return false;
  if (const DisplayObject* mask = o.scriptMask(); mask && !asMask) {
    // A script mask can sit anywhere in the tree, so it uses its own world matrix rather than the
    // accumulated one.
    if (!hitObject(*mask, mask->worldMatrix(), sx, sy, depth + 1, true)) return false;
  }
  Matrix inverse = world.inverse();
  double x = inverse.a * sx + inverse.c * sy + inverse.tx;
  double y = inverse.b * sx + inverse.d * sy + inverse.ty;
  switch (o.kind()) {
    case DisplayKind::kShape:
      return hitRecords(static_cast<const ShapeCharacter&>(*o.character()).shape.records, x, y);
    case DisplayKind::kMorphShape:
      return hitRecords(morphAt(static_cast<const MorphShapeCharacter&>(*o.character()).morph, o.ratio()), x, y);
    case DisplayKind::kStaticText:
      return hitStaticText(o, x, y);
    case DisplayKind::kEditText:
    case DisplayKind::kBitmap:
      // An empty box never hits.
      return inBox(localBounds(o), x, y);
    case DisplayKind::kButton: {
      std::vector<const DisplayObject*> list;
      for (const auto& child : static_cast<const ButtonObject&>(o).stateChildren()) list.push_back(child.get());
      // Buttons pass the same world matrix and depth; hitChildren adds a level per child.
      return hitChildren(list, world, sx, sy, depth, asMask);
    }
    case DisplayKind::kMovieClip: {
      const auto& clip = static_cast<const MovieClip&>(o);
      // What a script drew lies under the children, and a hit on it is enough on its own.
      if (const Drawing* drawing = clip.drawingIfAny(); drawing && hitRecords(drawing->records(), x, y)) return true;
      std::vector<const DisplayObject*> list;
      for (const auto& [d, child] : clip.children()) list.push_back(child.get());
      return hitChildren(list, world, sx, sy, depth, asMask);
    }
  }
  // Kinds with no case here never hit.
  return false;
}

}  // namespace

bool hitTestShape(const DisplayObject& object, double stageX, double stageY) {
  return hitObject(object, object.worldMatrix(), stageX, stageY, 0);
}

}  // namespace rwtplayer
