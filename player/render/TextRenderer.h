#pragma once
// Text on the stage: static text from embedded glyphs, and edit text with
// embedded glyphs or a system font (fontconfig through cairo), with border,
// background, margins, alignment and word wrap.
#include <cairo.h>

#include "core/DisplayObject.h"
#include "core/MovieDefinition.h"

namespace rwtplayer {

// Draws one glyph outline (font units) with a transform and a solid colour.
class GlyphPainter {
 public:
  virtual ~GlyphPainter() = default;
  virtual void paintGlyph(cairo_t* cr, const ShapeRecords& outline, const Matrix& toPicture, Rgba color,
                          bool maskMode) = 0;
};

void drawStaticText(cairo_t* cr, const StaticTextDefinition& text, const MovieDefinition& movie,
                    const Matrix& toPicture, const ColorTransform& cx, GlyphPainter& painter, bool maskMode);

void drawEditText(cairo_t* cr, const EditTextObject& field, const MovieDefinition& movie, const Matrix& toPicture,
                  const ColorTransform& cx, GlyphPainter& painter, bool maskMode);

// The size (twips) of a field's text as laid out in its box, without the gutter around it:
// the widest line and the lines' heights with the leading between them; 0 by 0 without text.
struct TextExtent {
  double width = 0, height = 0;
};
TextExtent measureEditText(const EditTextObject& field, const MovieDefinition& movie);

}  // namespace rwtplayer
