#pragma once
// Fonts (DefineFont 1-3 with DefineFontInfo), static text (DefineText 1-2) and
// edit text (DefineEditText), decoded into plain records.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "swf/ShapeTags.h"

namespace rwtplayer {

struct Glyph {
  ShapeRecords outline;  // in font units: 1024 per em (20480 for DefineFont3)
  std::uint16_t code = 0;
  double advance = 0;    // font units
};

struct FontDefinition {
  std::uint16_t id = 0;
  std::string name;
  bool bold = false, italic = false, smallText = false;
  double unitsPerEm = 1024;
  double ascent = 0, descent = 0, leading = 0;  // font units
  bool hasLayout = false;
  std::vector<Glyph> glyphs;
};

// version 1, 2 or 3.
FontDefinition parseDefineFont(std::span<const std::uint8_t> body, int version);
// DefineFontInfo 1/2: name, style and codes for a DefineFont (version 1) font.
void applyFontInfo(FontDefinition& font, std::span<const std::uint8_t> body, int version);

struct GlyphEntry {
  std::uint32_t index = 0;
  std::int32_t advance = 0;  // twips
};

struct TextRun {
  std::uint16_t fontId = 0;
  Rgba color;
  std::int32_t x = 0, y = 0;     // twips, baseline of the first glyph
  std::uint16_t height = 0;      // twips per em
  std::vector<GlyphEntry> glyphs;
};

struct StaticTextDefinition {
  std::uint16_t id = 0;
  Rect bounds;
  Matrix matrix;
  std::vector<TextRun> runs;
};

// version 1 (RGB) or 2 (RGBA).
StaticTextDefinition parseDefineText(std::span<const std::uint8_t> body, int version);

enum class TextAlign : std::uint8_t { kLeft, kRight, kCenter, kJustify };

struct EditTextDefinition {
  std::uint16_t id = 0;
  Rect bounds;
  bool wordWrap = false, multiline = false, password = false, readOnly = false;
  bool autoSize = false, noSelect = false, border = false, html = false, useOutlines = false;
  std::optional<std::uint16_t> fontId;
  std::string fontClass;
  std::uint16_t fontHeight = 240;  // twips
  Rgba color{0, 0, 0, 255};
  std::uint16_t maxLength = 0;
  TextAlign align = TextAlign::kLeft;
  std::uint16_t leftMargin = 0, rightMargin = 0, indent = 0;
  std::int16_t leading = 0;
  std::string variableName;
  std::string initialText;
};

EditTextDefinition parseDefineEditText(std::span<const std::uint8_t> body);

}  // namespace rwtplayer
