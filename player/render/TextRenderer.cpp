/*
 * Lays out and draws text in twips through cairo. Static text places each embedded glyph outline
 * at its run's scale and advances, and hands it to a GlyphPainter. Edit text follows a fixed
 * pipeline: fontsFor derives the field's base style and a TextFonts; paragraphsOf splits the text
 * as HTML or plain; layoutLines breaks it into lines using TextFonts advances; then drawEditText
 * paints the lines, or measureEditText sums them, using each line's largest ascent and descent.
 * TextFonts answers for both embedded outlines and cairo system fonts, and caches font choices and
 * code tables for the life of each call's instance.
 */
#include "render/TextRenderer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <tuple>

#include "render/HtmlText.h"

namespace rwtplayer {

namespace {

inline constexpr double kGutter = 40;  // twips between a field's border and its text

// A zero, NaN or infinite determinant collapses the field or blows it up. drawEditText draws
// nothing then, and its rotated border divides by the determinant's root.
bool usable(const Matrix& m) {
  double det = m.a * m.d - m.b * m.c;
  return std::isfinite(det) && std::abs(det) > 1e-12;
}

// Null when the id is absent or names a character that is not a font.
const FontDefinition* fontFor(const MovieDefinition& movie, std::uint16_t id) {
  const Character* c = movie.character(id);
  return c && c->kind() == CharacterKind::kFont ? &static_cast<const FontCharacter*>(c)->font : nullptr;
}

// Maps the generic device font names to fontconfig families. An empty name also means sans-serif,
// and any other name goes to cairo unchanged.
std::string systemFamily(const std::string& name) {
  if (name == "_sans" || name.empty()) return "sans-serif";
  if (name == "_serif") return "serif";
  if (name == "_typewriter") return "monospace";
  return name;
}

}  // namespace

// Glyph positions are in the text's own space: x starts at the run's x and grows by each advance.
// Outlines are scaled from font units by height / unitsPerEm, so a 240-twip run in a 1024-unit
// font uses 0.234375.
void drawStaticText(cairo_t* cr, const StaticTextDefinition& text, const MovieDefinition& movie,
                    const Matrix& toPicture, const ColorTransform& cx, GlyphPainter& painter, bool maskMode) {
  Matrix base = toPicture * text.matrix;
  for (const TextRun& run : text.runs) {
    const FontDefinition* font = fontFor(movie, run.fontId);
    if (!font) continue;
    double scale = run.height / font->unitsPerEm;
    Rgba color = cx.apply(run.color);
    double x = run.x;
    for (const GlyphEntry& glyph : run.glyphs) {
      // An out-of-range glyph index draws nothing but still moves the pen.
      if (glyph.index < font->glyphs.size()) {
        Matrix m = base * Matrix{scale, 0, 0, scale, x, static_cast<double>(run.y)};
        painter.paintGlyph(cr, font->glyphs[glyph.index].outline, m, color, maskMode);
      }
      x += glyph.advance;
    }
  }
}

// Finds the font of a style: an embedded font of that name and style (any
// style when none matches, then the field's own), or a system font.
class TextFonts {
 public:
  // When embedded is false, every query goes to cairo's system fonts.
  TextFonts(cairo_t* cr, const MovieDefinition& movie, const FontDefinition* fieldFont, bool embedded)
      : cr_(cr), movie_(movie), fieldFont_(fieldFont), embedded_(embedded) {}

  // With an embedded font, the advance is the glyph's own, scaled to the style size. Fonts without
  // layout data fall back to 0.6 of the size, and a glyph found in no same-named font takes no
  // room. Otherwise cairo measures the single character.
  double advance(const TextStyle& style, std::uint32_t cp) {
    if (const FontDefinition* chosen = embeddedFont(style)) {
      const FontDefinition* font = chosen;
      const Glyph* glyph = glyphFor(style, cp, font);
      if (!glyph) return 0;
      double scale = style.size / font->unitsPerEm;
      return font->hasLayout ? glyph->advance * scale : style.size * 0.6;
    }
    select(style);
    std::string s = encodeUtf8({cp});
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, s.c_str(), &extents);
    return extents.x_advance;
  }
  // Embedded fonts without layout data assume 0.9 of the size above the baseline, and descent
  // below assumes 0.2.
  double ascent(const TextStyle& style) {
    if (const FontDefinition* font = embeddedFont(style))
      return font->hasLayout ? font->ascent * style.size / font->unitsPerEm : style.size * 0.9;
    select(style);
    cairo_font_extents_t extents;
    cairo_font_extents(cr_, &extents);
    return extents.ascent;
  }
  double descent(const TextStyle& style) {
    if (const FontDefinition* font = embeddedFont(style))
      return font->hasLayout ? font->descent * style.size / font->unitsPerEm : style.size * 0.2;
    select(style);
    cairo_font_extents_t extents;
    cairo_font_extents(cr_, &extents);
    return extents.descent;
  }
  // Spaces are never painted; the caller only advances over them. Embedded glyphs go through the
  // painter with toPicture applied, while system text uses cairo's current matrix, which
  // drawEditText has set to toPicture.
  void draw(GlyphPainter& painter, const Matrix& toPicture, const TextStyle& style, std::uint32_t cp, double x,
            double y, Rgba color, bool maskMode) {
    if (cp == ' ') return;
    if (const FontDefinition* chosen = embeddedFont(style)) {
      const FontDefinition* font = chosen;
      const Glyph* glyph = glyphFor(style, cp, font);
      if (!glyph) return;
      double scale = style.size / font->unitsPerEm;
      painter.paintGlyph(cr_, glyph->outline, toPicture * Matrix{scale, 0, 0, scale, x, y}, color, maskMode);
      return;
    }
    select(style);
    cairo_set_source_rgba(cr_, color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0);
    std::string s = encodeUtf8({cp});
    cairo_move_to(cr_, x, y);
    cairo_show_text(cr_, s.c_str());
  }

 private:
  // Scores each font whose name matches case-insensitively and which has glyphs, by how many of
  // bold and italic match. The first font with the highest score in dictionary order wins.
  // Results, including null, are cached per face, bold and italic.
  const FontDefinition* embeddedFont(const TextStyle& style) {
    if (!embedded_) return nullptr;
    auto key = std::make_tuple(style.face, style.bold, style.italic);
    auto found = chosen_.find(key);
    if (found != chosen_.end()) return found->second;
    const FontDefinition* best = nullptr;
    int bestScore = -1;
    for (const auto& [id, character] : movie_.dictionary) {
      if (character->kind() != CharacterKind::kFont) continue;
      const FontDefinition& font = static_cast<const FontCharacter&>(*character).font;
      if (font.glyphs.empty() || !sameName(font.name, style.face)) continue;
      int score = (font.bold == style.bold) + (font.italic == style.italic);
      if (score > bestScore) {
        best = &font;
        bestScore = score;
      }
    }
    // With no font of that name, the field's own font serves if it has glyphs.
    if (!best && fieldFont_ && !fieldFont_->glyphs.empty()) best = fieldFont_;
    chosen_[key] = best;
    return best;
  }
  // ASCII case-insensitive comparison; names of different lengths never match.
  static bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  }
  // The glyph from the chosen font, or from another font of the same name
  // that has it (movies embed per style only the glyphs used in it).
  const Glyph* glyphFor(const TextStyle& style, std::uint32_t cp, const FontDefinition*& font) {
    // font is in/out: when the glyph comes from another font, font is repointed there, so the
    // caller scales by that font's unitsPerEm.
    if (const Glyph* glyph = glyphOf(*font, cp)) return glyph;
    for (const auto& [id, character] : movie_.dictionary) {
      if (character->kind() != CharacterKind::kFont) continue;
      const FontDefinition& other = static_cast<const FontCharacter&>(*character).font;
      // An empty face means the field's font was chosen, so its own name is searched.
      if (&other == font || !sameName(other.name, style.face.empty() ? font->name : style.face)) continue;
      if (const Glyph* glyph = glyphOf(other, cp)) {
        font = &other;
        return glyph;
      }
    }
    return nullptr;
  }
  // Builds a font's code-to-index table on first use. A later duplicate code keeps the first
  // glyph, because emplace does not replace.
  const Glyph* glyphOf(const FontDefinition& font, std::uint32_t cp) {
    auto& codes = codes_[&font];
    if (codes.empty())
      for (std::size_t i = 0; i < font.glyphs.size(); ++i) codes.emplace(font.glyphs[i].code, i);
    auto found = codes.find(cp);
    return found == codes.end() ? nullptr : &font.glyphs[found->second];
  }
  // The size is set in twips, and extents come back in twips, because both layout and drawing run
  // in the field's twip space.
  void select(const TextStyle& style) {
    cairo_select_font_face(cr_, systemFamily(style.face).c_str(),
                           style.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, style.size);
  }

  cairo_t* cr_;
  const MovieDefinition& movie_;
  const FontDefinition* fieldFont_;
  bool embedded_;
  // Cached result of embeddedFont, kept even when it is null.
  std::map<std::tuple<std::string, bool, bool>, const FontDefinition*> chosen_;
  // Per-font code tables, keyed by the font's address in the dictionary.
  std::map<const FontDefinition*, std::map<std::uint32_t, std::size_t>> codes_;
};

// Lines: each glyph with its style; breaks at paragraph ends, and at the
// last space before the right edge when the field wraps.
struct Placed {
  std::uint32_t cp;
  // Points into a paragraph's run, so lines must not outlive their paragraphs.
  const TextStyle* style;
  double advance;
};
struct Line {
  std::vector<Placed> glyphs;
  TextAlign align;
  // The sum of the glyph advances, kept in step as glyphs are added or carried to the next line.
  double width = 0;
};

// The field's own style and the fonts its text is set in.
TextFonts fontsFor(cairo_t* cr, const EditTextObject& field, const MovieDefinition& movie, TextStyle& base,
                   const FontDefinition*& fieldFont) {
  // base and fieldFont are outputs. base's face is the field font's name, or empty without one,
  // which later selects sans-serif.
  const EditTextDefinition& def = field.definition();
  fieldFont = def.fontId ? fontFor(movie, *def.fontId) : nullptr;
  base.face = fieldFont ? fieldFont->name : std::string();
  // HTML says itself what is bold or italic.
  base.bold = !field.html() && fieldFont && fieldFont->bold;
  base.italic = !field.html() && fieldFont && fieldFont->italic;
  base.size = def.fontHeight;
  base.color = def.color;
  return TextFonts(cr, movie, fieldFont, def.useOutlines);
}

// HTML text takes its default alignment from the definition; plain text also receives the
// multiline flag.
std::vector<Paragraph> paragraphsOf(const EditTextObject& field, const TextStyle& base) {
  const EditTextDefinition& def = field.definition();
  return field.html() ? parseHtmlText(field.text(), base, def.align)
                      : plainParagraphs(field.text(), base, def.align, def.multiline);
}

// room: the width (twips) lines may take when the field wraps.
std::vector<Line> layoutLines(const EditTextObject& field, const std::vector<Paragraph>& paragraphs, TextFonts& fonts,
                              double width) {
  // Each paragraph opens a new line. Wrapping happens only before a non-space glyph that would
  // overflow a non-empty line. The glyphs after the last space move to a new line with the same
  // alignment; with no space, the new line starts empty and the word breaks at this glyph.
  const EditTextDefinition& def = field.definition();
  std::vector<Line> lines;
  for (const Paragraph& paragraph : paragraphs) {
    lines.push_back({{}, paragraph.align, 0});
    bool firstLine = true;
    for (const StyledRun& run : paragraph.runs) {
      for (std::uint32_t cp : run.text) {
        // Password fields measure and draw an asterisk for every character.
        if (def.password) cp = '*';
        double advance = fonts.advance(run.style, cp);
        // The indent narrows only each paragraph's first line here.
        double room = width - (firstLine ? def.indent : 0);
        Line& line = lines.back();
        if (def.wordWrap && line.width + advance > room && !line.glyphs.empty() && cp != ' ') {
          auto space = std::find_if(line.glyphs.rbegin(), line.glyphs.rend(), [](const Placed& g) { return g.cp == ' '; });
          std::vector<Placed> carry;
          if (space != line.glyphs.rend()) {
            // The distance is counted from the end. With glyphs "ab c" and the iterator on the
            // space, rend() - space is 3, so "ab " stays and "c" is carried.
            std::size_t at = static_cast<std::size_t>(line.glyphs.rend() - space);  // after the space
            carry.assign(line.glyphs.begin() + static_cast<std::ptrdiff_t>(at), line.glyphs.end());
            line.glyphs.resize(at);
          }
          double carried = 0;
          for (const Placed& g : carry) carried += g.advance;
          line.width -= carried;
          TextAlign align = line.align;
          lines.push_back({std::move(carry), align, carried});
          firstLine = false;
        }
        lines.back().glyphs.push_back({cp, &run.style, advance});
        lines.back().width += advance;
      }
    }
  }
  return lines;
}

void drawEditText(cairo_t* cr, const EditTextObject& field, const MovieDefinition& movie, const Matrix& toPicture,
                  const ColorTransform& cx, GlyphPainter& painter, bool maskMode) {
  const EditTextDefinition& def = field.definition();
  // The border math below divides by the determinant's root, so a degenerate matrix must stop
  // here.
  if (!usable(toPicture)) return;
  const Rect& b = def.bounds;
  cairo_save(cr);
  cairo_matrix_t m;
  cairo_matrix_init(&m, toPicture.a, toPicture.b, toPicture.c, toPicture.d, toPicture.tx, toPicture.ty);
  cairo_set_matrix(cr, &m);
  const TextFieldOptions& options = field.options();
  // Border and background are skipped in mask mode. Whichever of the two is off is drawn fully
  // transparent, so one path paints both.
  if ((def.border || options.background) && !maskMode) {
    Rgba white = cx.apply(options.backgroundColor), black = cx.apply(options.borderColor);
    if (!options.background) white.a = 0;
    if (!def.border) black.a = 0;
    if (toPicture.b == 0 && toPicture.c == 0) {
      // Unrotated fields snap to whole pixels: the border covers the pixels
      // of both its first and its last row and column.
      double x0 = std::round(toPicture.a * b.xMin + toPicture.tx), x1 = std::round(toPicture.a * b.xMax + toPicture.tx);
      double y0 = std::round(toPicture.d * b.yMin + toPicture.ty), y1 = std::round(toPicture.d * b.yMax + toPicture.ty);
      if (x1 < x0) std::swap(x0, x1);
      if (y1 < y0) std::swap(y0, y1);
      // With the identity matrix the rectangles below are in device pixels; the field's matrix is
      // restored afterwards.
      cairo_identity_matrix(cr);
      cairo_rectangle(cr, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
      cairo_set_source_rgba(cr, white.r / 255.0, white.g / 255.0, white.b / 255.0, white.a / 255.0);
      cairo_fill(cr);
      // The reference player leaves the bottom-right corner pixel out.
      cairo_rectangle(cr, x0, y0, x1 - x0 + 1, 1);
      cairo_rectangle(cr, x0, y0 + 1, 1, y1 - y0);
      cairo_rectangle(cr, x1, y0 + 1, 1, y1 - y0 - 1);
      cairo_rectangle(cr, x0 + 1, y1, x1 - x0 - 1, 1);
      cairo_set_source_rgba(cr, black.r / 255.0, black.g / 255.0, black.b / 255.0, black.a / 255.0);
      cairo_fill(cr);
      cairo_set_matrix(cr, &m);
    } else {
      cairo_rectangle(cr, b.xMin, b.yMin, b.xMax - b.xMin, b.yMax - b.yMin);
      cairo_set_source_rgba(cr, white.r / 255.0, white.g / 255.0, white.b / 255.0, white.a / 255.0);
      cairo_fill_preserve(cr);
      // One device pixel in twips: the root of the determinant is the mean scale, so 0.05 pixels
      // per twip on both axes gives a 20-twip line.
      double px = 1.0 / std::sqrt(std::abs(toPicture.a * toPicture.d - toPicture.b * toPicture.c));
      cairo_set_line_width(cr, px);
      cairo_set_source_rgba(cr, black.r / 255.0, black.g / 255.0, black.b / 255.0, black.a / 255.0);
      cairo_stroke(cr);
    }
  }
  // Text clips to the field's box, except where the field is a mask: the
  // reference player masks with every glyph then.
  if (!maskMode) {
    cairo_rectangle(cr, b.xMin, b.yMin, b.xMax - b.xMin, b.yMax - b.yMin);
    cairo_clip(cr);
  }

  TextStyle base;
  const FontDefinition* fieldFont = nullptr;
  TextFonts fonts = fontsFor(cr, field, movie, base, fieldFont);
  std::vector<Paragraph> paragraphs = paragraphsOf(field, base);
  // Text keeps inside the gutter and margins, and the span between left and right is the width
  // that wrapping may use.
  double left = b.xMin + kGutter + def.leftMargin;
  double right = b.xMax - kGutter - def.rightMargin;
  std::vector<Line> lines = layoutLines(field, paragraphs, fonts, right - left);

  double y = b.yMin + kGutter;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    Line& line = lines[l];
    // Trailing spaces take no room for alignment.
    double width = 0, trimmed = 0;
    for (const Placed& g : line.glyphs) width += g.advance;
    trimmed = width;
    // Counts back over trailing spaces only, stopping at the first other glyph.
    for (auto it = line.glyphs.rbegin(); it != line.glyphs.rend() && it->cp == ' '; ++it) trimmed -= it->advance;
    double ascent = 0, descent = 0;
    for (const Placed& g : line.glyphs) {
      ascent = std::max(ascent, fonts.ascent(*g.style));
      descent = std::max(descent, fonts.descent(*g.style));
    }
    // An empty line still takes the base style's height, so blank paragraphs keep their spacing.
    if (line.glyphs.empty()) {
      ascent = fonts.ascent(base);
      descent = fonts.descent(base);
    }
    // The baseline lies one ascent below the line's top.
    y += ascent;
    // Only the field's first line is indented here.
    double indent = l == 0 ? def.indent : 0;
    double x = left + indent;
    double room = right - left - indent;
    // Alignment uses the trimmed width. With room 1000 and trimmed 600, right alignment starts at
    // x + 400 and centre alignment at x + 200.
    if (line.align == TextAlign::kRight) x += room - trimmed;
    if (line.align == TextAlign::kCenter) x += (room - trimmed) / 2;
    for (const Placed& g : line.glyphs) {
      // Mask mode paints every glyph opaque white, since only coverage counts.
      Rgba color = maskMode ? Rgba{255, 255, 255, 255} : cx.apply(g.style->color);
      fonts.draw(painter, toPicture, *g.style, g.cp, x, y, color, maskMode);
      x += g.advance;
    }
    // Leading follows every line, the last one included.
    y += descent + def.leading;
  }
  // Also undoes the matrix and clip set above.
  cairo_restore(cr);
}

// Runs the same font choice and layout as drawEditText on a throwaway context whose matrix stays
// identity, so extents come out in twips.
TextExtent measureEditText(const EditTextObject& field, const MovieDefinition& movie) {
  const EditTextDefinition& def = field.definition();
  // System font metrics come from cairo; a one-pixel surface is enough to ask for them.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  TextStyle base;
  const FontDefinition* fieldFont = nullptr;
  TextExtent extent;
  {
    TextFonts fonts = fontsFor(cr, field, movie, base, fieldFont);
    std::vector<Paragraph> paragraphs = paragraphsOf(field, base);
    const Rect& b = def.bounds;
    double room = (b.xMax - b.xMin) - 2 * kGutter - def.leftMargin - def.rightMargin;
    std::vector<Line> lines = layoutLines(field, paragraphs, fonts, room);
    // Without a single glyph the extent stays 0 by 0, even if there are empty lines.
    bool any = false;
    for (const Line& line : lines) any = any || !line.glyphs.empty();
    if (any) {
      for (std::size_t l = 0; l < lines.size(); ++l) {
        const Line& line = lines[l];
        // The indent adds to the first line's width only.
        double width = l == 0 ? def.indent : 0, ascent = 0, descent = 0;
        for (const Placed& g : line.glyphs) {
          width += g.advance;
          ascent = std::max(ascent, fonts.ascent(*g.style));
          descent = std::max(descent, fonts.descent(*g.style));
        }
        if (line.glyphs.empty()) {
          ascent = fonts.ascent(base);
          descent = fonts.descent(base);
        }
        extent.width = std::max(extent.width, width);
        // Leading falls between lines, not after the last. Two lines of 200 and 240 twips with
        // leading 40 give 480.
        extent.height += ascent + descent + (l + 1 < lines.size() ? def.leading : 0);
      }
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return extent;
}

}  // namespace rwtplayer
