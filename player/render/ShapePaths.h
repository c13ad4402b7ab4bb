#pragma once
// Turns the styled edges of a shape layer into drawable outlines: closed
// contours per fill style (each edge taken with its fill on the right, so the
// regions of one style join up) and connected strokes per line style.
#include <vector>

#include "swf/ShapeTags.h"

namespace rwtplayer {

using Contour = std::vector<Edge>;

struct LayerPaths {
  std::vector<std::vector<Contour>> fills;  // index = fill style - 1
  std::vector<std::vector<Contour>> lines;  // index = line style - 1
};

LayerPaths buildLayerPaths(const ShapeLayer& layer);

}  // namespace rwtplayer
