/*
 * Draws a stage's display tree into a caller's ARGB32 pixel buffer with cairo. Shapes, morph steps
 * and script drawings are compiled once into cairo paths per fill and line style. They are cached
 * by the address of their records, morphs also by ratio and drawings by version. Bitmaps become
 * cached image surfaces. All caches are dropped when the movie changes or clearCache is called.
 * render builds the stage-to-picture matrix and walks the tree through drawObject, drawUnmasked
 * and drawList, which composite clip-depth masks and script masks through cairo groups. Impl also
 * paints glyph outlines for the text drawing code.
 */
#include "render/Renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "core/Bounds.h"
#include "render/ShapePaths.h"
#include "render/TextRenderer.h"

namespace rwtplayer {

namespace {

// Rejects matrices that are singular or nearly so, and translations that are huge or not finite,
// because cairo cannot invert or draw them. Callers skip the draw, or paint a substitute, when
// this returns false.
bool usable(const Matrix& m) {
  double det = m.a * m.d - m.b * m.c;
  return std::isfinite(det) && std::abs(det) > 1e-12 && std::isfinite(m.tx) && std::isfinite(m.ty) &&
         std::abs(m.tx) < 1e9 && std::abs(m.ty) < 1e9;
}

cairo_matrix_t toCairo(const Matrix& m) {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m.a, m.b, m.c, m.d, m.tx, m.ty);
  return c;
}

// The current point must already be at the edge's start (x0, y0). Straight edges use only their
// end point.
void addEdge(cairo_t* cr, const Edge& e) {
  if (!e.curve) {
    cairo_line_to(cr, e.x1, e.y1);
    return;
  }
  // Quadratic to cubic.
  double c1x = e.x0 + 2.0 / 3.0 * (e.cx - e.x0), c1y = e.y0 + 2.0 / 3.0 * (e.cy - e.y0);
  // Each cubic control point sits two thirds of the way from an end point toward the quadratic
  // control, which traces the same curve. For example (0,0) via (3,3) to (6,0) gives controls
  // (2,2) and (4,2).
  double c2x = e.x1 + 2.0 / 3.0 * (e.cx - e.x1), c2y = e.y1 + 2.0 / 3.0 * (e.cy - e.y1);
  cairo_curve_to(cr, c1x, c1y, c2x, c2y, e.x1, e.y1);
}

// The sRGB transfer curves on channels in 0..1, used only when a gradient asks for linear-RGB
// interpolation.
double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double fromLinear(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

// Equal ratios count as out of order, so gradients that contain them take the table path.
bool strictlyIncreasing(const std::vector<GradientStop>& stops) {
  for (std::size_t i = 1; i < stops.size(); ++i)
    if (stops[i].ratio <= stops[i - 1].ratio) return false;
  return true;
}

// The gradient's colours as the reference player works them out: a table of
// 256 entries where entry i interpolates between the first stop whose ratio
// is at least i and the stop before it in the record (so stops out of order
// or on the same ratio behave as they do there). Simple gradients give the
// same colours with their own stops, which is cheaper to draw.
void addGradientStops(cairo_pattern_t* pattern, const FillStyle& fill, const ColorTransform& cx) {
  const std::vector<GradientStop>& stops = fill.stops;
  auto add = [pattern](double offset, Rgba c) {
    cairo_pattern_add_color_stop_rgba(pattern, offset, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
  };
  // Fast path: the stops go straight to cairo, each passed through the colour transform.
  if (!fill.linearRgb && strictlyIncreasing(stops)) {
    for (const GradientStop& stop : stops) add(stop.ratio / 255.0, cx.apply(stop.color));
    return;
  }
  // Linear-RGB gradients convert both ends out of sRGB, mix them, and convert back. Alpha always
  // mixes directly.
  auto channel = [&](double a, double b, double t) {
    if (!fill.linearRgb) return a + (b - a) * t;
    return 255.0 * fromLinear(toLinear(a / 255.0) + (toLinear(b / 255.0) - toLinear(a / 255.0)) * t);
  };
  std::vector<Rgba> table(256);
  for (int i = 0; i < 256; ++i) {
    // k ends at the first stop whose ratio is at least i. Before the first stop and after the
    // last, the colour is held flat.
    std::size_t k = 0;
    while (k < stops.size() && stops[k].ratio < i) ++k;
    Rgba colour;
    if (k == stops.size()) {
      // stops is never empty here, because setFillSource returns before calling this for an empty
      // list.
      colour = stops.back().color;
    } else if (k == 0) {
      colour = stops[0].color;
    } else {
      const GradientStop& from = stops[k - 1];
      const GradientStop& to = stops[k];
      // Two stops on the same ratio give t = 1, which takes the later stop's colour. For example,
      // stops at 0 and 100 with i = 50 give t = 0.5.
      double t = to.ratio == from.ratio ? 1.0 : std::clamp((i - from.ratio) / double(to.ratio - from.ratio), 0.0, 1.0);
      auto mix = [&](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(channel(a, b, t)), 0L, 255L));
      };
      colour = {mix(from.color.r, to.color.r), mix(from.color.g, to.color.g), mix(from.color.b, to.color.b),
                static_cast<std::uint8_t>(std::lround(from.color.a + (to.color.a - from.color.a) * t))};
    }
    table[i] = colour;
  }
  // A gradient with hundreds of stops draws very slowly: the table becomes
  // the fewest stops whose straight pieces stay within one unit of it.
  auto fits = [&](int from, int to) {
    // Checks every entry strictly between from and to against the straight line joining them,
    // channel by channel.
    for (int j = from + 1; j < to; ++j) {
      double t = double(j - from) / (to - from);
      auto off = [&](std::uint8_t a, std::uint8_t b, std::uint8_t v) { return std::abs(a + (b - a) * t - v) > 1.0; };
      const Rgba &a = table[from], &b = table[to], &v = table[j];
      if (off(a.r, b.r, v.r) || off(a.g, b.g, v.g) || off(a.b, b.b, v.b) || off(a.a, b.a, v.a)) return false;
    }
    return true;
  };
  // Greedy: from each kept entry, the piece grows while the entry after it still fits, and then
  // its end is kept. A table that is exactly linear reduces to stops at 0 and 255. The colour
  // transform is applied only to the kept entries, after fitting.
  int start = 0;
  add(0, cx.apply(table[0]));
  while (start < 255) {
    int end = start + 1;
    while (end < 255 && fits(start, end + 1)) ++end;
    add(end / 255.0, cx.apply(table[end]));
    start = end;
  }
}

// fills and lines are indexed like the layer's fill and line styles, so drawRecords can pair each
// path with its style.
struct CompiledLayer {
  std::vector<cairo_path_t*> fills;  // per fill style, nullptr when unused
  std::vector<cairo_path_t*> lines;
  std::vector<bool> closedLines;
};

// Owns the cairo paths in its layers and destroys them along with itself. The caches hold it
// through shared_ptr.
struct CompiledShape {
  std::vector<CompiledLayer> layers;
  ShapeRecords keep;  // morph steps own their records
  ~CompiledShape() {
    for (CompiledLayer& layer : layers) {
      for (cairo_path_t* p : layer.fills) if (p) cairo_path_destroy(p);
      for (cairo_path_t* p : layer.lines) if (p) cairo_path_destroy(p);
    }
  }
};

}  // namespace

// Maps stage twips to picture pixels. Each axis scale is the picture size over the stage size in
// pixels; show-all takes the smaller, no-border the larger, and no-scale uses 1. For example, a
// 550×400 stage in an 1100×400 picture gives sx 2 and sy 1, and show-all uses 1 and centres with
// offsetX 275. The align letters pin the stage to an edge, and L beats R, T beats B.
Matrix stageToPicture(const Rect& frame, const RenderOptions& options) {
  // A floor of one pixel keeps empty or inverted frames from dividing by zero.
  double stageW = std::max(1.0, (frame.xMax - frame.xMin) / kTwipsPerPixel);
  double stageH = std::max(1.0, (frame.yMax - frame.yMin) / kTwipsPerPixel);
  double sx = options.width / stageW, sy = options.height / stageH;
  switch (options.scaleMode) {
    case ScaleMode::kExactFit: break;
    case ScaleMode::kNoBorder: sx = sy = std::max(sx, sy); break;
    case ScaleMode::kNoScale: sx = sy = 1; break;
    case ScaleMode::kShowAll:
    default: sx = sy = std::min(sx, sy); break;
  }
  double offsetX = (options.width - stageW * sx) / 2.0;
  double offsetY = (options.height - stageH * sy) / 2.0;
  auto has = [&](char letter) { return options.align.find(letter) != std::string::npos; };
  if (has('L')) offsetX = 0;
  else if (has('R')) offsetX = options.width - stageW * sx;
  if (has('T')) offsetY = 0;
  else if (has('B')) offsetY = options.height - stageH * sy;
  Matrix m;
  m.a = sx / kTwipsPerPixel;
  m.d = sy / kTwipsPerPixel;
  // The translation puts the frame's corner (xMin, yMin) at the computed offset.
  m.tx = offsetX - frame.xMin * m.a;
  m.ty = offsetY - frame.yMin * m.d;
  return m;
}

// Holds the caches and the state of each render. As a GlyphPainter it lets text drawing reuse the
// shape cache for glyph outlines.
struct Renderer::Impl : GlyphPainter {
  // A 1×1 A8 surface whose context only builds paths. compile copies the paths out, so nothing is
  // ever painted onto it.
  cairo_surface_t* scratchSurface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* scratch = cairo_create(scratchSurface);
  // Keyed by record addresses. render clears every cache when the movie changes, so addresses left
  // over from an earlier movie are never looked up.
  std::map<const void*, std::shared_ptr<CompiledShape>> shapes;
  // Keyed by morph character and ratio, since each ratio yields different records.
  std::map<std::pair<const void*, std::uint16_t>, std::shared_ptr<CompiledShape>> morphs;
  std::map<const void*, cairo_surface_t*> bitmaps;
  // Drawings change: their outlines are kept with the version they were made from.
  std::map<const Drawing*, std::pair<std::uint64_t, std::shared_ptr<CompiledShape>>> drawings;
  const MovieDefinition* movie = nullptr;
  // Set by render from the x scale. It keeps non-scaling strokes at their stage width.
  double pictureScale = 1;  // pixels per stage pixel
  bool smoothBitmaps = true;
  // Depth counter for drawList recursion, capped at 256.
  int nesting = 0;
  // Depth of nested script masks. Past 32, content is drawn without its mask.
  int scriptMaskNesting = 0;
  Matrix stageToPictureMatrix;  // of the picture being drawn, for masks set by script

  ~Impl() override {
    clear();
    cairo_destroy(scratch);
    cairo_surface_destroy(scratchSurface);
  }

  // Bitmaps are raw cairo surfaces and are destroyed here. Compiled shapes go when their last
  // shared_ptr does.
  void clear() {
    shapes.clear();
    morphs.clear();
    drawings.clear();
    for (auto& [key, surface] : bitmaps) cairo_surface_destroy(surface);
    bitmaps.clear();
  }

  // Builds each layer's fill contours and strokes in scratch and copies them out as cairo paths,
  // one per style slot. Empty slots get nullptr so that indices keep matching the styles.
  std::shared_ptr<CompiledShape> compile(const ShapeRecords& records) {
    auto compiled = std::make_shared<CompiledShape>();
    for (const ShapeLayer& layer : records.layers) {
      LayerPaths paths = buildLayerPaths(layer);
      CompiledLayer out;
      for (const auto& contours : paths.fills) {
        if (contours.empty()) {
          out.fills.push_back(nullptr);
          continue;
        }
        cairo_new_path(scratch);
        for (const Contour& contour : contours) {
          cairo_move_to(scratch, contour.front().x0, contour.front().y0);
          for (const Edge& e : contour) addEdge(scratch, e);
          // Fill contours are always closed.
          cairo_close_path(scratch);
        }
        out.fills.push_back(cairo_copy_path(scratch));
      }
      for (std::size_t i = 0; i < paths.lines.size(); ++i) {
        const auto& strokes = paths.lines[i];
        if (strokes.empty()) {
          out.lines.push_back(nullptr);
          continue;
        }
        // A stroke is closed only when it has more than one edge, ends where it began, and its
        // style allows closing. Otherwise the end caps show.
        bool noClose = i < layer.lines.size() && layer.lines[i].noClose;
        cairo_new_path(scratch);
        for (const Contour& stroke : strokes) {
          cairo_move_to(scratch, stroke.front().x0, stroke.front().y0);
          for (const Edge& e : stroke) addEdge(scratch, e);
          if (!noClose && stroke.size() > 1 && stroke.back().x1 == stroke.front().x0 &&
              stroke.back().y1 == stroke.front().y0)
            cairo_close_path(scratch);
        }
        out.lines.push_back(cairo_copy_path(scratch));
      }
      compiled->layers.push_back(std::move(out));
    }
    // Leaves scratch without a path.
    cairo_new_path(scratch);
    return compiled;
  }

  // The first use compiles and caches the shape, and later calls return the cached copy.
  const CompiledShape& compiledFor(const ShapeRecords& records) {
    auto found = shapes.find(&records);
    if (found != shapes.end()) return *found->second;
    auto compiled = compile(records);
    shapes[&records] = compiled;
    return *compiled;
  }

  // Turns a bitmap character into an ARGB32 surface once per character. Returns null when there is
  // no movie, when the id is not a bitmap, or when the pixels are empty.
  cairo_surface_t* bitmapSurface(std::uint16_t id) {
    const Character* c = movie ? movie->character(id) : nullptr;
    if (!c || c->kind() != CharacterKind::kBitmap) return nullptr;
    auto found = bitmaps.find(c);
    if (found != bitmaps.end()) return found->second;
    const DecodedBitmap& bitmap = static_cast<const BitmapCharacter*>(c)->bitmap;
    if (bitmap.pixels.empty()) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height);
    // Cairo needs a flush before its data is written directly and mark_dirty afterwards.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // Rows are copied word for word into cairo's stride, so the decoded pixels are taken to be in
    // cairo's premultiplied ARGB32 layout already.
    for (int y = 0; y < bitmap.height; ++y)
      std::copy_n(bitmap.pixels.data() + static_cast<std::size_t>(y) * bitmap.width, bitmap.width,
                  reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride));
    cairo_surface_mark_dirty(surface);
    bitmaps[c] = surface;
    return surface;
  }

  // A copy of the bitmap with the colour transform applied (premultiplied in and out).
  static cairo_surface_t* transformedCopy(cairo_surface_t* source, const ColorTransform& cx) {
    int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(copy);
    const unsigned char* in = cairo_image_surface_get_data(source);
    unsigned char* out = cairo_image_surface_get_data(copy);
    int inStride = cairo_image_surface_get_stride(source), outStride = cairo_image_surface_get_stride(copy);
    for (int y = 0; y < h; ++y) {
      const auto* src = reinterpret_cast<const std::uint32_t*>(in + static_cast<std::size_t>(y) * inStride);
      auto* dst = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * outStride);
      for (int x = 0; x < w; ++x) {
        std::uint32_t p = src[x];
        unsigned a = p >> 24;
        Rgba c{0, 0, 0, static_cast<std::uint8_t>(a)};
        if (a) {
          // Un-premultiplies each pixel so the transform sees straight colour, then premultiplies
          // the result. For example, premultiplied red 64 at alpha 128 becomes 127 before the
          // transform.
          c.r = static_cast<std::uint8_t>(std::min(255u, ((p >> 16) & 0xFF) * 255 / a));
          c.g = static_cast<std::uint8_t>(std::min(255u, ((p >> 8) & 0xFF) * 255 / a));
          c.b = static_cast<std::uint8_t>(std::min(255u, (p & 0xFF) * 255 / a));
        }
        Rgba t = cx.apply(c);
        // Fully transparent source pixels enter with colour 0 and can still gain colour and alpha
        // from the additive terms.
        dst[x] = (static_cast<std::uint32_t>(t.a) << 24) | ((t.r * t.a / 255u) << 16) | ((t.g * t.a / 255u) << 8) |
                 (t.b * t.a / 255u);
      }
    }
    cairo_surface_mark_dirty(copy);
    return copy;
  }

  // Sets the fill's paint; false when nothing should be drawn.
  bool setFillSource(cairo_t* cr, const FillStyle& fill, const ColorTransform& cx, bool maskMode) {
    // Masks need only coverage, so every fill paints opaque white.
    if (maskMode) {
      cairo_set_source_rgba(cr, 1, 1, 1, 1);
      return true;
    }
    switch (fill.kind) {
      case FillKind::kSolid: {
        Rgba c = cx.apply(fill.color);
        cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
        return true;
      }
      case FillKind::kLinearGradient:
      case FillKind::kRadialGradient:
      case FillKind::kFocalGradient: {
        if (fill.stops.empty()) return false;
        // A gradient matrix that cannot be used paints the last stop's colour flat.
        if (!usable(fill.matrix)) {
          Rgba c = cx.apply(fill.stops.back().color);
          cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
          return true;
        }
        // Linear gradients run from -1 to 1 along x. Radial ones run from a focal point on the x
        // axis, 0 unless the gradient is focal, out to the unit circle.
        cairo_pattern_t* pattern =
            fill.kind == FillKind::kLinearGradient
                ? cairo_pattern_create_linear(-1, 0, 1, 0)
                : cairo_pattern_create_radial(fill.kind == FillKind::kFocalGradient ? fill.focalPoint : 0, 0, 0, 0, 0, 1);
        addGradientStops(pattern, fill, cx);
        cairo_pattern_set_extend(pattern, fill.spread == SpreadMode::kReflect  ? CAIRO_EXTEND_REFLECT
                                          : fill.spread == SpreadMode::kRepeat ? CAIRO_EXTEND_REPEAT
                                                                               : CAIRO_EXTEND_PAD);
        // The gradient square (-16384..16384) is scaled to -1..1: the pixel
        // pipeline works in 16.16 fixed point and overflows on twips-sized ranges.
        cairo_matrix_t m = toCairo((fill.matrix * Matrix{16384, 0, 0, 16384, 0, 0}).inverse());
        // Cairo's pattern matrix maps user space to pattern space, which is why the inverse is
        // used.
        cairo_pattern_set_matrix(pattern, &m);
        cairo_set_source(cr, pattern);
        cairo_pattern_destroy(pattern);
        return true;
      }
      case FillKind::kBitmap: {
        cairo_surface_t* surface = bitmapSurface(fill.bitmapId);
        if (!surface || !usable(fill.matrix)) return false;
        // With an identity transform the cached surface is shared by reference. Otherwise each
        // fill gets its own transformed copy.
        cairo_surface_t* painted = cx.identity() ? cairo_surface_reference(surface) : transformedCopy(surface, cx);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(painted);
        // The pattern holds its own reference, so dropping the local one keeps the surface alive
        // exactly as long as the pattern.
        cairo_surface_destroy(painted);
        cairo_pattern_set_extend(pattern, fill.repeating ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
        // Low quality never smooths bitmaps.
        cairo_pattern_set_filter(pattern, fill.smoothed && smoothBitmaps ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
        // The fill matrix maps bitmap pixels to shape space, and cairo wants the reverse.
        cairo_matrix_t m = toCairo(fill.matrix.inverse());
        cairo_pattern_set_matrix(pattern, &m);
        cairo_set_source(cr, pattern);
        cairo_pattern_destroy(pattern);
        return true;
      }
    }
    return false;
  }

  // Sets the shape-to-picture matrix on cr, then for each layer fills every used fill slot and
  // strokes every used line slot in index order, fills first. In mask mode lines are skipped and
  // fills are white.
  void drawRecords(cairo_t* cr, const ShapeRecords& records, const CompiledShape& compiled, const Matrix& toPicture,
                   const ColorTransform& cx, bool maskMode) {
    if (!usable(toPicture)) return;
    cairo_save(cr);
    cairo_matrix_t m = toCairo(toPicture);
    cairo_set_matrix(cr, &m);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    // The geometric mean of the axis scales, for example 2 for a uniform 2× transform. It converts
    // stroke widths between shape units and device pixels.
    double deviceScale = std::sqrt(std::abs(toPicture.a * toPicture.d - toPicture.b * toPicture.c));
    for (std::size_t l = 0; l < compiled.layers.size() && l < records.layers.size(); ++l) {
      const CompiledLayer& layer = compiled.layers[l];
      const ShapeLayer& styles = records.layers[l];
      for (std::size_t i = 0; i < layer.fills.size() && i < styles.fills.size(); ++i) {
        if (!layer.fills[i]) continue;
        if (!setFillSource(cr, styles.fills[i], cx, maskMode)) continue;
        cairo_new_path(cr);
        cairo_append_path(cr, layer.fills[i]);
        cairo_fill(cr);
      }
      if (maskMode) continue;
      for (std::size_t i = 0; i < layer.lines.size() && i < styles.lines.size(); ++i) {
        if (!layer.lines[i]) continue;
        const LineStyle& line = styles.lines[i];
        // A line without its own fill paints with a default-built FillStyle that is given the
        // line's colour.
        FillStyle solid;
        solid.color = line.color;
        bool painted = setFillSource(cr, line.hasFill ? line.fill : solid, cx, false);
        if (!painted) continue;
        double width = line.width;
        // Dividing by deviceScale cancels the object's transform, so the stroke ends up
        // width/kTwipsPerPixel stage pixels times pictureScale. For example, a two-stage-pixel
        // line at pictureScale 2 draws 4 device pixels at any object scale.
        if (line.noHScale || line.noVScale) width = line.width / kTwipsPerPixel * pictureScale / deviceScale;
        // The thinnest stroke is one pixel wide (hairline).
        if (width * deviceScale < 1.0) width = 1.0 / deviceScale;
        cairo_set_line_width(cr, width);
        auto cap = [](CapStyle c) {
          return c == CapStyle::kNone ? CAIRO_LINE_CAP_BUTT : c == CapStyle::kSquare ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_ROUND;
        };
        cairo_set_line_cap(cr, cap(line.startCap));
        cairo_set_line_join(cr, line.join == JoinStyle::kBevel   ? CAIRO_LINE_JOIN_BEVEL
                                : line.join == JoinStyle::kMiter ? CAIRO_LINE_JOIN_MITER
                                                                 : CAIRO_LINE_JOIN_ROUND);
        cairo_set_miter_limit(cr, std::max(1.0, line.miterLimit));
        cairo_new_path(cr);
        cairo_append_path(cr, layer.lines[i]);
        cairo_stroke(cr);
      }
    }
    cairo_restore(cr);
  }

  // Glyphs are their outline's fills in one colour with no strokes, compiled once through the
  // shared shape cache.
  void paintGlyph(cairo_t* cr, const ShapeRecords& outline, const Matrix& toPicture, Rgba color, bool maskMode) override {
    const CompiledShape& compiled = compiledFor(outline);
    if (!usable(toPicture)) return;
    cairo_save(cr);
    cairo_matrix_t m = toCairo(toPicture);
    cairo_set_matrix(cr, &m);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    if (maskMode) color = {255, 255, 255, 255};
    cairo_set_source_rgba(cr, color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0);
    for (const CompiledLayer& layer : compiled.layers)
      for (cairo_path_t* path : layer.fills) {
        if (!path) continue;
        cairo_new_path(cr);
        cairo_append_path(cr, path);
        cairo_fill(cr);
      }
    cairo_restore(cr);
  }

  void drawObject(cairo_t* cr, const DisplayObject& object, const Matrix& parent, const ColorTransform& parentCx,
                  bool maskMode) {
    // In mask mode, invisible objects and script masks still contribute their coverage.
    if (!object.visible() && !maskMode) return;
    if (!maskMode && object.isScriptMask()) return;  // shows only through what it masks
    // An object with a script mask draws into a group that is then painted through the mask's
    // coverage. Past 32 nested script masks, the object draws unmasked.
    if (const DisplayObject* mask = object.scriptMask(); mask && !maskMode && scriptMaskNesting < 32) {
      // The content goes through the mask drawn where it stands on the stage.
      ++scriptMaskNesting;
      cairo_push_group(cr);
      drawUnmasked(cr, object, parent, parentCx);
      cairo_pattern_t* content = cairo_pop_group(cr);
      cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
      // The mask is placed by its own parent chain, starting from the stage matrix, not by the
      // masked object's parent.
      Matrix maskParent = stageToPictureMatrix;
      if (mask->parent()) maskParent = maskParent * mask->parent()->worldMatrix();
      drawObject(cr, *mask, maskParent, ColorTransform{}, true);
      cairo_pattern_t* shape = cairo_pop_group(cr);
      cairo_set_source(cr, content);
      cairo_mask(cr, shape);
      cairo_pattern_destroy(shape);
      cairo_pattern_destroy(content);
      --scriptMaskNesting;
      return;
    }
    drawUnmasked(cr, object, parent, parentCx, maskMode);
  }

  void drawUnmasked(cairo_t* cr, const DisplayObject& object, const Matrix& parent, const ColorTransform& parentCx,
                    bool maskMode = false) {
    // In mask mode the opaque background is skipped and only drawn content counts.
    if (const auto& background = object.opaqueBackground(); background && !maskMode) {
      // The object's box, opaque, under what it draws.
      Rect box = localBounds(object);
      Matrix toPicture = parent * object.matrix();
      if (!box.empty() && usable(toPicture)) {
        Rgba c = (parentCx * object.colorTransform()).apply(*background);
        cairo_save(cr);
        if (toPicture.b == 0 && toPicture.c == 0) {
          // Unrotated boxes cover whole pixels.
          Rect r = transformRect(toPicture, box);
          // Each edge is rounded on its own. For example, a box spanning 10.4 to 20.6 fills pixels
          // 10 up to 21.
          cairo_rectangle(cr, std::round(r.xMin), std::round(r.yMin), std::round(r.xMax) - std::round(r.xMin),
                          std::round(r.yMax) - std::round(r.yMin));
        } else {
          cairo_matrix_t m = toCairo(toPicture);
          cairo_set_matrix(cr, &m);
          cairo_rectangle(cr, box.xMin, box.yMin, box.xMax - box.xMin, box.yMax - box.yMin);
        }
        cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
        cairo_fill(cr);
        cairo_restore(cr);
      }
    }
    Matrix toPicture = parent * object.matrix();
    ColorTransform cx = parentCx * object.colorTransform();
    // When the combined alpha multiplier and offset can give no coverage, the object and all of
    // its children are skipped. Masks ignore colour altogether.
    if (!maskMode && cx.aMul <= 0 && cx.aAdd <= 0) return;  // fully transparent
    switch (object.kind()) {
      case DisplayKind::kShape: {
        const auto& shape = static_cast<const ShapeCharacter&>(*object.character()).shape;
        drawRecords(cr, shape.records, compiledFor(shape.records), toPicture, cx, maskMode);
        break;
      }
      case DisplayKind::kMorphShape: {
        const auto* morph = static_cast<const MorphShapeCharacter*>(object.character());
        // Each distinct ratio of a morph is compiled once. Past 4096 cached steps the whole morph
        // cache is dropped.
        auto key = std::make_pair(static_cast<const void*>(morph), object.ratio());
        auto found = morphs.find(key);
        if (found == morphs.end()) {
          ShapeRecords records = morphAt(morph->morph, object.ratio());
          auto compiled = compile(records);
          // The interpolated records move into the compiled shape, because drawRecords reads their
          // styles later.
          compiled->keep = std::move(records);
          if (morphs.size() > 4096) morphs.clear();
          found = morphs.emplace(key, compiled).first;
        }
        drawRecords(cr, found->second->keep, *found->second, toPicture, cx, maskMode);
        break;
      }
      case DisplayKind::kStaticText:
        if (movie)
          drawStaticText(cr, static_cast<const StaticTextCharacter&>(*object.character()).text, *movie, toPicture, cx,
                         *this, maskMode);
        break;
      case DisplayKind::kEditText:
        if (movie)
          drawEditText(cr, static_cast<const EditTextObject&>(object), *movie, toPicture, cx, *this, maskMode);
        break;
      case DisplayKind::kBitmap: {
        cairo_surface_t* surface = bitmapSurface(object.characterId());
        if (!surface || !usable(toPicture)) break;
        cairo_save(cr);
        // Each bitmap pixel covers one stage pixel, hence the scale up to twips. Only the alpha
        // multiplier of the colour transform applies here.
        cairo_matrix_t m = toCairo(toPicture * Matrix{kTwipsPerPixel, 0, 0, kTwipsPerPixel, 0, 0});
        cairo_set_matrix(cr, &m);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint_with_alpha(cr, std::clamp(cx.aMul, 0.0, 1.0));
        cairo_restore(cr);
        break;
      }
      case DisplayKind::kButton: {
        std::vector<const DisplayObject*> list;
        // A button draws the children returned by stateChildren as one sibling list, so clip-depth
        // masks among them work.
        for (const auto& child : static_cast<const ButtonObject&>(object).stateChildren()) list.push_back(child.get());
        drawList(cr, list, 0, list.size(), toPicture, cx, maskMode);
        break;
      }
      case DisplayKind::kMovieClip: {
        if (const Drawing* drawing = static_cast<const MovieClip&>(object).drawingIfAny(); drawing && !drawing->empty()) {
          auto& cached = drawings[drawing];
          // Recompiled when the drawing's version changes. Past 4096 cached drawings the map is
          // cleared, which leaves cached pointing into the emptied map, so the draw restarts and
          // compiles afresh.
          if (!cached.second || cached.first != drawing->version()) {
            if (drawings.size() > 4096) {
              drawings.clear();
              return drawObject(cr, object, parent, parentCx, maskMode);
            }
            cached = {drawing->version(), compile(drawing->records())};
          }
          // The script drawing goes beneath the clip's children.
          drawRecords(cr, drawing->records(), *cached.second, toPicture, cx, maskMode);
        }
        std::vector<const DisplayObject*> list;
        // Children are drawn in the order children() yields them, and drawList relies on that
        // order being by depth.
        for (const auto& [depth, child] : static_cast<const MovieClip&>(object).children()) list.push_back(child.get());
        drawList(cr, list, 0, list.size(), toPicture, cx, maskMode);
        break;
      }
    }
  }

  // Draws list[begin, end) in depth order; a mask covers the siblings above
  // it up to its clip depth.
  void drawList(cairo_t* cr, const std::vector<const DisplayObject*>& list, std::size_t begin, std::size_t end,
                const Matrix& parent, const ColorTransform& cx, bool maskMode) {
    // Recursion is capped at 256 nested lists, and deeper content is not drawn.
    if (++nesting > 256) {
      --nesting;
      return;
    }
    for (std::size_t i = begin; i < end; ++i) {
      const DisplayObject* object = list[i];
      if (object->clipDepth() <= 0) {
        drawObject(cr, *object, parent, cx, maskMode);
        continue;
      }
      // The masked run is every following sibling whose depth is at most the mask's clip depth.
      // For example, a mask at depth 3 with clip depth 6 covers siblings at 4, 5 and 6.
      std::size_t last = i + 1;
      while (last < end && list[last]->depth() <= object->clipDepth()) ++last;
      // Only the masked siblings are drawn as coverage here, and the mask object itself is not
      // drawn.
      if (maskMode) {
        // A mask inside a mask: the masked content counts as mask too.
        drawList(cr, list, i + 1, last, parent, cx, true);
        i = last - 1;
        continue;
      }
      // Content renders into a colour group and the mask into an alpha-only group, and the content
      // is then painted through that alpha.
      cairo_push_group(cr);
      drawList(cr, list, i + 1, last, parent, cx, false);
      cairo_pattern_t* content = cairo_pop_group(cr);
      cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
      drawObject(cr, *object, parent, ColorTransform{}, true);
      cairo_pattern_t* mask = cairo_pop_group(cr);
      cairo_set_source(cr, content);
      cairo_mask(cr, mask);
      cairo_pattern_destroy(mask);
      cairo_pattern_destroy(content);
      // Skips the masked siblings that were just drawn.
      i = last - 1;
    }
    --nesting;
  }
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

void Renderer::clearCache() { impl_->clear(); }

void Renderer::render(const Stage& stage, std::uint8_t* pixels, int stride, const RenderOptions& options) {
  if (options.width <= 0 || options.height <= 0) return;
  const MovieDefinition* movie = stage.movie();
  // A different movie makes every cached address stale, so all caches are cleared.
  if (movie != impl_->movie) {
    impl_->clear();
    impl_->movie = movie;
  }
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, options.width, options.height, stride);
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, options.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  // Turning antialiasing off also turns off bitmap smoothing.
  impl_->smoothBitmaps = options.antialias;
  Rgba background = options.background.value_or(movie ? movie->background : Rgba{255, 255, 255, 255});
  if (options.paintBackground) {
    cairo_set_source_rgb(cr, background.r / 255.0, background.g / 255.0, background.b / 255.0);
    // SOURCE replaces the buffer's pixels, alpha included, instead of blending over them, and OVER
    // is restored for drawing.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  if (movie && stage.root()) {
    Rect frame = movie->header.frameSize;
    Matrix toPicture = stageToPicture(frame, options);
    // Picture pixels per stage pixel, taken from the x scale.
    impl_->pictureScale = toPicture.a * kTwipsPerPixel;
    // Content beyond the stage rectangle shows in the borders, as in the reference player.
    impl_->stageToPictureMatrix = toPicture;
    if (usable(toPicture)) impl_->drawObject(cr, *stage.root(), toPicture, ColorTransform{}, false);
  }
  cairo_destroy(cr);
  // Flushed before destruction so that all drawing reaches the caller's pixels.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
}

}  // namespace rwtplayer
