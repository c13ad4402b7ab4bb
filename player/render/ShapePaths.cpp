/*
 * Builds drawable outlines for one shape layer. Each styled edge goes to the fill styles on its
 * two sides, and it is reversed for its left fill so that all edges of one style run the same way
 * round. joinEdges then chains each style's edges into contours by matching end points to start
 * points through a hash of coordinates. Line styles are grouped in a separate pass that keeps
 * drawing order: an edge starts a new stroke when its style changes or when it does not begin
 * where the previous edge ended.
 */
#include "render/ShapePaths.h"

#include <unordered_map>

namespace rwtplayer {

namespace {

// Packs a point into one key, with x in the high 32 bits and y in the low 32. Casting through
// uint32_t keeps negative twips distinct, so (-1, 2) gives 0xFFFFFFFF00000002.
std::uint64_t key(std::int32_t x, std::int32_t y) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
}

// Swaps the end points and keeps the control point, so a quadratic curve traces the same path
// backwards.
Edge reversed(const Edge& e) { return {e.x1, e.y1, e.cx, e.cy, e.x0, e.y0, e.curve}; }

// Links edges end to start into contours; what cannot be linked forms open
// pieces, which a fill closes with a straight line.
std::vector<Contour> joinEdges(const std::vector<Edge>& edges) {
  // Several edges may start at one point, so a multimap holds every candidate and the first unused
  // one is taken.
  std::unordered_multimap<std::uint64_t, std::size_t> byStart;
  byStart.reserve(edges.size());
  for (std::size_t i = 0; i < edges.size(); ++i) byStart.emplace(key(edges[i].x0, edges[i].y0), i);
  std::vector<bool> used(edges.size(), false);
  std::vector<Contour> contours;
  for (std::size_t first = 0; first < edges.size(); ++first) {
    if (used[first]) continue;
    Contour contour;
    std::size_t current = first;
    std::uint64_t startKey = key(edges[first].x0, edges[first].y0);
    while (true) {
      used[current] = true;
      contour.push_back(edges[current]);
      std::uint64_t endKey = key(edges[current].x1, edges[current].y1);
      // Back at the contour's first point, so the contour is closed.
      if (endKey == startKey) break;
      auto range = byStart.equal_range(endKey);
      std::size_t next = edges.size();
      for (auto it = range.first; it != range.second; ++it) {
        if (!used[it->second]) {
          next = it->second;
          break;
        }
      }
      // No unused edge starts where this one ends, so the contour stays open.
      if (next == edges.size()) break;
      current = next;
    }
    contours.push_back(std::move(contour));
  }
  return contours;
}

}  // namespace

LayerPaths buildLayerPaths(const ShapeLayer& layer) {
  LayerPaths paths;
  paths.fills.resize(layer.fills.size());
  paths.lines.resize(layer.lines.size());
  std::vector<std::vector<Edge>> fillEdges(layer.fills.size());
  for (const StyledEdge& styled : layer.edges) {
    // An edge with the same style on both sides, including no fill on both, bounds no region of
    // that style.
    if (styled.fill0 == styled.fill1) continue;
    // Style indices are 1-based, 0 means no fill, and indices beyond the layer's styles are
    // ignored.
    if (styled.fill1 && styled.fill1 <= fillEdges.size()) fillEdges[styled.fill1 - 1].push_back(styled.edge);
    if (styled.fill0 && styled.fill0 <= fillEdges.size()) fillEdges[styled.fill0 - 1].push_back(reversed(styled.edge));
  }
  for (std::size_t i = 0; i < fillEdges.size(); ++i) paths.fills[i] = joinEdges(fillEdges[i]);

  // Strokes keep the drawing order; consecutive connected edges form one stroke.
  std::uint32_t lastLine = 0;
  for (const StyledEdge& styled : layer.edges) {
    // An edge without a usable line style ends any stroke in progress, so the next styled edge
    // opens a new one.
    if (!styled.line || styled.line > paths.lines.size()) {
      lastLine = 0;
      continue;
    }
    auto& strokes = paths.lines[styled.line - 1];
    bool continues = lastLine == styled.line && !strokes.empty() && strokes.back().back().x1 == styled.edge.x0 &&
                     strokes.back().back().y1 == styled.edge.y0;
    if (!continues) strokes.emplace_back();
    strokes.back().push_back(styled.edge);
    lastLine = styled.line;
  }
  return paths;
}

}  // namespace rwtplayer
