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

// Plain text of an HTML text field: tags dropped, <br> and </p> as line breaks, entities decoded.
std::string plainTextFromHtml(const std::string& html);

}  // namespace rwtplayer
