/*
 * Computes boxes in twips around display objects. transformRect maps a rectangle's four corners
 * through a matrix and keeps their extremes. localBounds starts from the box of the object's
 * character, then adds what scripts drew into a movie clip. It then adds each child's own
 * localBounds, mapped through that child's matrix, so nested clips are measured bottom-up. unite
 * joins the pieces and treats an empty box as nothing, so a missing part never drags the box
 * toward the origin.
 */
#include "core/Bounds.h"

#include <algorithm>
#include <cmath>

#include "core/MovieClip.h"

namespace rwtplayer {

// Empty boxes are skipped rather than joined, so an object with no character box still gets
// exactly its children's box.
static Rect unite(const Rect& a, const Rect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return {std::min(a.xMin, b.xMin), std::max(a.xMax, b.xMax), std::min(a.yMin, b.yMin), std::max(a.yMax, b.yMax)};
}

Rect transformRect(const Matrix& m, const Rect& r) {
  if (r.empty()) return r;
  // All four corners are needed because a rotation or skew can move any corner to an extreme. A
  // 90° turn (a=0, b=1, c=-1, d=0) of x 0..20, y 0..10 gives xs 0,0,-10,-10 and ys 0,20,0,20, so
  // the box is x -10..0, y 0..20.
  double xs[4], ys[4];
  double px[4] = {double(r.xMin), double(r.xMax), double(r.xMin), double(r.xMax)};
  double py[4] = {double(r.yMin), double(r.yMin), double(r.yMax), double(r.yMax)};
  for (int i = 0; i < 4; ++i) {
    xs[i] = m.a * px[i] + m.c * py[i] + m.tx;
    ys[i] = m.b * px[i] + m.d * py[i] + m.ty;
  }
  // NaN becomes 0, and other values are clamped into int32 range before the cast, since casting an
  // out-of-range double is undefined.
  auto twips = [](double v) {
    if (std::isnan(v)) return int32_t{0};
    return static_cast<int32_t>(std::clamp(v, -2147483647.0, 2147483647.0));
  };
  return {twips(std::round(*std::min_element(xs, xs + 4))), twips(std::round(*std::max_element(xs, xs + 4))),
          twips(std::round(*std::min_element(ys, ys + 4))), twips(std::round(*std::max_element(ys, ys + 4)))};
}

// Bounds of an object in its own space, in twips.
Rect localBounds(const DisplayObject& o, int depth) {
  Rect r;
  // Recursion stops past 64 levels of nesting, and the deeper part adds an empty box.
  if (depth > 64) return r;
  if (const Character* c = o.character()) {
    switch (c->kind()) {
      case CharacterKind::kShape: r = static_cast<const ShapeCharacter*>(c)->shape.bounds; break;
      case CharacterKind::kMorphShape: r = static_cast<const MorphShapeCharacter*>(c)->morph.startBounds; break;
      case CharacterKind::kStaticText: r = static_cast<const StaticTextCharacter*>(c)->text.bounds; break;
      case CharacterKind::kEditText:
        // Fields keep their own box, which scripts resize.
        if (o.kind() == DisplayKind::kEditText) r = static_cast<const EditTextObject&>(o).definition().bounds;
        break;
      case CharacterKind::kBitmap: {
        auto& b = static_cast<const BitmapCharacter*>(c)->bitmap;
        // Bitmap sizes are in pixels and a pixel is 20 twips, so a 100×50 bitmap gives 0..2000 by
        // 0..1000.
        r = {0, b.width * 20, 0, b.height * 20};
        break;
      }
      default: break;
    }
  }
  if (o.kind() == DisplayKind::kMovieClip) {
    // What scripts drew counts with its lines' half widths.
    if (const Drawing* drawing = static_cast<const MovieClip&>(o).drawingIfAny()) {
      // Single edges are often flat, so the box grows point by point.
      bool any = false;
      int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
      for (const auto& layer : drawing->records().layers)
        for (const auto& styled : layer.edges) {
          const Edge& e = styled.edge;
          // Line indices are 1-based, and 0 means no line. A width-40 line pads each side by 20,
          // while an index past the layer's lines pads nothing.
          int32_t pad = styled.line && styled.line <= layer.lines.size() ? layer.lines[styled.line - 1].width / 2 : 0;
          // The control point is included, and a quadratic curve stays inside the hull of its
          // three points, so the box may exceed the curve but never cuts it.
          int32_t ex0 = std::min({e.x0, e.cx, e.x1}) - pad, ex1 = std::max({e.x0, e.cx, e.x1}) + pad;
          int32_t ey0 = std::min({e.y0, e.cy, e.y1}) - pad, ey1 = std::max({e.y0, e.cy, e.y1}) + pad;
          if (!any) {
            x0 = ex0, x1 = ex1, y0 = ey0, y1 = ey1;
            any = true;
          } else {
            x0 = std::min(x0, ex0), x1 = std::max(x1, ex1), y0 = std::min(y0, ey0), y1 = std::max(y1, ey1);
          }
        }
      if (any) r = unite(r, Rect{x0, x1, y0, y1});
    }
    // Each child is measured in its own space one level deeper, then moved into this clip's space
    // by its matrix.
    for (const auto& [d, child] : static_cast<const MovieClip&>(o).children())
      r = unite(r, transformRect(child->matrix(), localBounds(*child, depth + 1)));
  } else if (o.kind() == DisplayKind::kButton) {
    // Buttons have no children list and are measured by the state objects built in buildUpState.
    for (const auto& child : static_cast<const ButtonObject&>(o).stateChildren())
      r = unite(r, transformRect(child->matrix(), localBounds(*child, depth + 1)));
  }
  return r;
}

}  // namespace rwtplayer
