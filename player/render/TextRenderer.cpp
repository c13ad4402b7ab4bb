#include "render/TextRenderer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace rwtplayer {

namespace {

inline constexpr double kGutter = 40;  // twips between a field's border and its text

bool usable(const Matrix& m) {
  double det = m.a * m.d - m.b * m.c;
  return std::isfinite(det) && std::abs(det) > 1e-12;
}

const FontDefinition* fontFor(const MovieDefinition& movie, std::uint16_t id) {
  const Character* c = movie.character(id);
  return c && c->kind() == CharacterKind::kFont ? &static_cast<const FontCharacter*>(c)->font : nullptr;
}

// Decodes UTF-8 into code points (bytes that are not UTF-8 count as Latin-1).
std::vector<std::uint32_t> codePoints(const std::string& text) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra == 0 || i + extra >= text.size()) {
      out.push_back(c);
      ++i;
      continue;
    }
    std::uint32_t cp = c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char n = static_cast<unsigned char>(text[i + k]);
      if ((n & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (n & 0x3F);
    }
    if (!ok) {
      out.push_back(c);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

std::string toUtf8(const std::vector<std::uint32_t>& cps) {
  std::string out;
  for (std::uint32_t cp : cps) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::string systemFamily(const std::string& name) {
  if (name == "_sans" || name.empty()) return "sans-serif";
  if (name == "_serif") return "serif";
  if (name == "_typewriter") return "monospace";
  return name;
}

}  // namespace

std::string plainTextFromHtml(const std::string& html) {
  std::string out;
  for (std::size_t i = 0; i < html.size();) {
    if (html[i] == '<') {
      std::size_t close = html.find('>', i);
      if (close == std::string::npos) break;
      std::string tag = html.substr(i + 1, close - i - 1);
      std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char c) { return std::tolower(c); });
      if (tag == "br" || tag == "br/" || tag == "br /" || tag == "/p" || tag == "/li") out.push_back('\n');
      i = close + 1;
      continue;
    }
    if (html[i] == '&') {
      static const std::pair<const char*, char> entities[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&nbsp;", ' '}};
      bool matched = false;
      for (const auto& [name, ch] : entities) {
        std::size_t len = std::char_traits<char>::length(name);
        if (html.compare(i, len, name) == 0) {
          out.push_back(ch);
          i += len;
          matched = true;
          break;
        }
      }
      if (matched) continue;
    }
    out.push_back(html[i++]);
  }
  // A trailing paragraph end adds no empty line.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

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
      if (glyph.index < font->glyphs.size()) {
        Matrix m = base * Matrix{scale, 0, 0, scale, x, static_cast<double>(run.y)};
        painter.paintGlyph(cr, font->glyphs[glyph.index].outline, m, color, maskMode);
      }
      x += glyph.advance;
    }
  }
}

void drawEditText(cairo_t* cr, const EditTextObject& field, const MovieDefinition& movie, const Matrix& toPicture,
                  const ColorTransform& cx, GlyphPainter& painter, bool maskMode) {
  const EditTextDefinition& def = field.definition();
  if (!usable(toPicture)) return;
  const Rect& b = def.bounds;
  cairo_save(cr);
  cairo_matrix_t m;
  cairo_matrix_init(&m, toPicture.a, toPicture.b, toPicture.c, toPicture.d, toPicture.tx, toPicture.ty);
  cairo_set_matrix(cr, &m);
  if (def.border && !maskMode) {
    Rgba white = cx.apply({255, 255, 255, 255}), black = cx.apply({0, 0, 0, 255});
    if (toPicture.b == 0 && toPicture.c == 0) {
      // Unrotated fields snap to whole pixels: the border covers the pixels
      // of both its first and its last row and column.
      double x0 = std::round(toPicture.a * b.xMin + toPicture.tx), x1 = std::round(toPicture.a * b.xMax + toPicture.tx);
      double y0 = std::round(toPicture.d * b.yMin + toPicture.ty), y1 = std::round(toPicture.d * b.yMax + toPicture.ty);
      if (x1 < x0) std::swap(x0, x1);
      if (y1 < y0) std::swap(y0, y1);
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
      double px = 1.0 / std::sqrt(std::abs(toPicture.a * toPicture.d - toPicture.b * toPicture.c));
      cairo_set_line_width(cr, px);
      cairo_set_source_rgba(cr, black.r / 255.0, black.g / 255.0, black.b / 255.0, black.a / 255.0);
      cairo_stroke(cr);
    }
  }
  cairo_rectangle(cr, b.xMin, b.yMin, b.xMax - b.xMin, b.yMax - b.yMin);
  cairo_clip(cr);

  std::string content = field.html() ? plainTextFromHtml(field.text()) : field.text();
  std::vector<std::uint32_t> text = codePoints(content);
  if (def.password) std::fill(text.begin(), text.end(), static_cast<std::uint32_t>('*'));
  Rgba color = maskMode ? Rgba{255, 255, 255, 255} : cx.apply(def.color);
  double size = def.fontHeight;
  const FontDefinition* font = def.fontId ? fontFor(movie, *def.fontId) : nullptr;
  bool embedded = font && def.useOutlines && !font->glyphs.empty();

  std::map<std::uint32_t, std::size_t> glyphByCode;
  double ascent, descent;
  std::function<double(std::uint32_t)> advanceOf;
  if (embedded) {
    for (std::size_t i = 0; i < font->glyphs.size(); ++i) glyphByCode.emplace(font->glyphs[i].code, i);
    double scale = size / font->unitsPerEm;
    ascent = font->hasLayout ? font->ascent * scale : size * 0.9;
    descent = font->hasLayout ? font->descent * scale : size * 0.2;
    advanceOf = [&, scale](std::uint32_t cp) {
      auto found = glyphByCode.find(cp);
      if (found == glyphByCode.end()) return 0.0;
      return font->hasLayout ? font->glyphs[found->second].advance * scale : size * 0.6;
    };
  } else {
    cairo_select_font_face(cr, systemFamily(font ? font->name : "").c_str(),
                           font && font->italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           font && font->bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    ascent = fe.ascent;
    descent = fe.descent;
    advanceOf = [cr](std::uint32_t cp) {
      std::string s = toUtf8({cp});
      cairo_text_extents_t te;
      cairo_text_extents(cr, s.c_str(), &te);
      return te.x_advance;
    };
  }

  // Lines: breaks at newlines, and at spaces when the field wraps.
  double left = b.xMin + kGutter + def.leftMargin;
  double right = b.xMax - kGutter - def.rightMargin;
  std::vector<std::vector<std::uint32_t>> lines(1);
  std::vector<double> widths(1, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t cp = text[i];
    if (cp == '\r' || cp == '\n') {
      if (cp == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (!def.multiline && !field.html()) {
        cp = ' ';
      } else {
        lines.emplace_back();
        widths.push_back(0);
        continue;
      }
    }
    double advance = advanceOf(cp);
    double indent = lines.size() == 1 ? def.indent : 0;
    if (def.wordWrap && widths.back() + advance > right - left - indent && !lines.back().empty()) {
      // Break at the last space of the line, else before this character.
      auto& line = lines.back();
      auto space = std::find(line.rbegin(), line.rend(), static_cast<std::uint32_t>(' '));
      std::vector<std::uint32_t> carry;
      if (space != line.rend()) {
        std::size_t at = line.rend() - space;  // index after the space
        carry.assign(line.begin() + static_cast<std::ptrdiff_t>(at), line.end());
        line.resize(at - 1);
      }
      double lineWidth = 0;
      for (std::uint32_t c : line) lineWidth += advanceOf(c);
      widths.back() = lineWidth;
      lines.push_back(carry);
      double carryWidth = 0;
      for (std::uint32_t c : carry) carryWidth += advanceOf(c);
      widths.push_back(carryWidth);
      if (cp == ' ' && lines.back().empty()) continue;
    }
    lines.back().push_back(cp);
    widths.back() += advance;
  }

  double leading = def.leading + (embedded && font->hasLayout ? font->leading * size / font->unitsPerEm : 0);
  double y = b.yMin + kGutter + ascent;
  cairo_set_source_rgba(cr, color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0);
  for (std::size_t l = 0; l < lines.size(); ++l) {
    double indent = l == 0 ? def.indent : 0;
    double x = left + indent;
    double room = right - left - indent;
    if (def.align == TextAlign::kRight) x += room - widths[l];
    if (def.align == TextAlign::kCenter) x += (room - widths[l]) / 2;
    if (embedded) {
      double scale = size / font->unitsPerEm;
      for (std::uint32_t cp : lines[l]) {
        auto found = glyphByCode.find(cp);
        if (found != glyphByCode.end()) {
          Matrix g = toPicture * Matrix{scale, 0, 0, scale, x, y};
          painter.paintGlyph(cr, font->glyphs[found->second].outline, g, color, maskMode);
        }
        x += advanceOf(cp);
      }
    } else {
      std::string s = toUtf8(lines[l]);
      cairo_move_to(cr, x, y);
      cairo_show_text(cr, s.c_str());
    }
    y += ascent + descent + leading;
  }
  cairo_restore(cr);
}

}  // namespace rwtplayer
