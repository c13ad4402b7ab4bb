#include "core/Drawing.h"

#include <atomic>
#include <cmath>

namespace rwtplayer {

namespace {
std::atomic<std::uint64_t> nextVersion{1};

std::int32_t twips(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int32_t>(std::lround(std::fmax(-1e9, std::fmin(1e9, v))));
}
}  // namespace

void Drawing::touch() { version_ = nextVersion++; }

void Drawing::copyFrom(const Drawing& other) {
  *this = other;
  touch();
}

void Drawing::clear() {
  records_.layers.clear();
  filling_ = lining_ = closing_ = false;
  penX_ = penY_ = fillStartX_ = fillStartY_ = 0;
  touch();
}

// Each fill and each line style change starts a layer, so later drawing lies
// over earlier drawing.
void Drawing::startLayer() {
  ShapeLayer layer;
  if (filling_) layer.fills.push_back(fill_);
  if (lining_) layer.lines.push_back(line_);
  lineIndex_ = lining_ ? 1 : 0;
  records_.layers.push_back(std::move(layer));
}

ShapeLayer& Drawing::layer() {
  if (records_.layers.empty()) startLayer();
  return records_.layers.back();
}

void Drawing::lineStyle(double widthTwips, Rgba color, bool noScale, CapStyle caps, JoinStyle joins, double miterLimit) {
  lining_ = widthTwips >= 0;
  line_ = LineStyle{};
  line_.width = static_cast<std::uint16_t>(std::fmin(255 * 20.0, std::fmax(0.0, widthTwips)));
  line_.color = color;
  line_.noHScale = line_.noVScale = noScale;
  line_.startCap = line_.endCap = caps;
  line_.join = joins;
  line_.miterLimit = miterLimit;
  if (filling_ && !records_.layers.empty()) {
    // Inside a fill the outline stays in one layer; the line joins its styles.
    if (lining_) {
      records_.layers.back().lines.push_back(line_);
      lineIndex_ = static_cast<std::uint32_t>(records_.layers.back().lines.size());
    } else {
      lineIndex_ = 0;
    }
    // The closing edge is drawn with the line style current when the fill closes.
    if (closing_) records_.layers.back().edges.back().line = lineIndex_;
  } else {
    startLayer();
  }
  touch();
}

void Drawing::beginFill(const FillStyle& fill) {
  endFill();
  filling_ = true;
  fill_ = fill;
  fillStartX_ = penX_;
  fillStartY_ = penY_;
  startLayer();
  touch();
}

void Drawing::endFill() {
  if (!filling_) return;
  closeOutline();
  filling_ = false;
  startLayer();
  touch();
}

// An open fill outline always ends with an edge back to where it began,
// stroked with the current line: the reference player closes fills so, also
// when the script never calls endFill. Each new edge replaces that edge.
void Drawing::closeOutline() {
  if (closing_) {
    closing_ = false;
    penX_ = fillStartX_;
    penY_ = fillStartY_;
  }
}

void Drawing::addEdge(const Edge& edge, bool withLine) {
  ShapeLayer& current = layer();
  std::size_t edges = 0;
  for (const ShapeLayer& l : records_.layers) edges += l.edges.size();
  if (edges >= kMaxDrawingEdges) return;
  if (closing_) {
    current.edges.pop_back();
    closing_ = false;
  }
  StyledEdge styled;
  styled.edge = edge;
  styled.fill1 = filling_ && !current.fills.empty() ? 1 : 0;
  styled.line = withLine && lining_ ? lineIndex_ : 0;
  current.edges.push_back(styled);
  std::int32_t endX = edge.x1, endY = edge.y1;
  if (filling_ && !current.fills.empty() && (endX != fillStartX_ || endY != fillStartY_)) {
    StyledEdge close;
    close.edge = {endX, endY, (endX + fillStartX_) / 2, (endY + fillStartY_) / 2, fillStartX_, fillStartY_, false};
    close.fill1 = 1;
    close.line = lining_ ? lineIndex_ : 0;
    current.edges.push_back(close);
    closing_ = true;
  }
}

void Drawing::moveTo(double x, double y) {
  // A move inside a fill closes the fill's outline first.
  closeOutline();
  penX_ = fillStartX_ = twips(x);
  penY_ = fillStartY_ = twips(y);
  touch();
}

void Drawing::lineTo(double x, double y) {
  std::int32_t nx = twips(x), ny = twips(y);
  addEdge({penX_, penY_, (penX_ + nx) / 2, (penY_ + ny) / 2, nx, ny, false}, true);
  penX_ = nx;
  penY_ = ny;
  touch();
}

void Drawing::curveTo(double controlX, double controlY, double x, double y) {
  std::int32_t nx = twips(x), ny = twips(y);
  addEdge({penX_, penY_, twips(controlX), twips(controlY), nx, ny, true}, true);
  penX_ = nx;
  penY_ = ny;
  touch();
}

}  // namespace rwtplayer
