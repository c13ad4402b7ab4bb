#pragma once
// The shapes a script draws into a movie clip (beginFill, lineStyle, moveTo,
// lineTo, curveTo, endFill, clear), kept as shape records in twips. They are
// drawn under the clip's children.
#include <cstdint>

#include "swf/ShapeTags.h"

namespace rwtplayer {

class Drawing {
 public:
  void clear();
  // Takes over what another drawing holds (duplicateMovieClip).
  void copyFrom(const Drawing& other);
  // No line when widthTwips is negative (lineStyle() without arguments).
  void lineStyle(double widthTwips, Rgba color, bool noScale = false, CapStyle caps = CapStyle::kRound,
                 JoinStyle joins = JoinStyle::kRound, double miterLimit = 3);
  void beginFill(const FillStyle& fill);
  // Closes the open fill with a straight edge back to where it began.
  void endFill();
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void curveTo(double controlX, double controlY, double x, double y);

  const ShapeRecords& records() const { return records_; }
  bool empty() const { return records_.layers.empty(); }
  // Changes with every edit; unique over all drawings, for picture caches.
  std::uint64_t version() const { return version_; }

 private:
  ShapeLayer& layer();
  void startLayer();
  void addEdge(const Edge& edge, bool filled);
  void touch();
  void closeOutline();

  ShapeRecords records_;
  bool filling_ = false;
  FillStyle fill_;
  bool lining_ = false;
  bool closing_ = false;  // the last edge closes the open fill for now
  std::uint32_t lineIndex_ = 0;  // line style of new edges in the current layer
  LineStyle line_;
  std::int32_t penX_ = 0, penY_ = 0, fillStartX_ = 0, fillStartY_ = 0;
  std::uint64_t version_ = 0;
};

// Edges a drawing may hold (scripts drawing in a loop must not exhaust memory).
inline constexpr std::size_t kMaxDrawingEdges = 1'000'000;

}  // namespace rwtplayer
