/*
 * Decodes font, static text and edit text tags into the records of TextTags.h using SwfReader. A
 * body too short for a field SwfReader is asked to read throws SwfError out of parseDefineFont,
 * applyFontInfo and parseDefineEditText, while parseDefineText catches it and keeps its finished
 * runs. Glyph outlines are cut from the body through offset tables and handed to parseGlyphShape.
 * applyFontInfo works on a font parseDefineFont already produced, reading one code for each glyph
 * already present.
 */
#include "swf/TextTags.h"

#include <algorithm>
#include <climits>

namespace rwtplayer {

namespace {
inline constexpr std::size_t kMaxGlyphs = 65536;
}

FontDefinition parseDefineFont(std::span<const std::uint8_t> body, int version) {
  SwfReader in(body);
  FontDefinition font;
  font.id = in.u16();
  if (version == 1) {
    // Offset table: the first offset tells the glyph count.
    std::span<const std::uint8_t> table = in.rest();
    if (table.size() < 2) return font;
    // Offsets count from the table start, just after the id. A first offset of 10 means 5 glyphs,
    // capped at the number of offset pairs that fit.
    std::size_t count = (table[0] | (table[1] << 8)) / 2;
    if (count * 2 > table.size()) count = table.size() / 2;
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < count; ++i) offsets.push_back(table[2 * i] | (table[2 * i + 1] << 8));
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t start = offsets[i];
      std::size_t end = i + 1 < count ? offsets[i + 1] : table.size();
      // A bad offset stops decoding at that glyph, so later glyphs are dropped; codes are the
      // glyph indices.
      if (start > table.size() || end > table.size() || end < start) break;
      Glyph glyph;
      glyph.outline = parseGlyphShape(table.subspan(start, end - start));
      glyph.code = static_cast<std::uint16_t>(i);
      font.glyphs.push_back(std::move(glyph));
    }
    return font;
  }
  std::uint8_t flags = in.u8();
  bool hasLayout = flags & 0x80;
  font.smallText = flags & 0x20;
  bool wideOffsets = flags & 0x08;
  bool wideCodes = flags & 0x04;
  font.italic = flags & 0x02;
  font.bold = flags & 0x01;
  in.u8();  // language
  std::uint8_t nameLength = in.u8();
  auto name = in.bytes(nameLength);
  font.name.assign(name.begin(), name.end());
  while (!font.name.empty() && font.name.back() == 0) font.name.pop_back();
  std::size_t count = in.u16();
  if (count > kMaxGlyphs) throw SwfError("font has too many glyphs");
  // DefineFont3 outlines use 20480 units per em, the other versions 1024.
  font.unitsPerEm = version == 3 ? 20480 : 1024;
  std::size_t tableStart = in.position();
  // There are count + 1 offsets, and the last gives the start of the code table. All are relative
  // to tableStart, the position after the glyph count. A count of 0 reads none.
  std::vector<std::size_t> offsets(count + 1);
  for (std::size_t i = 0; i <= count; ++i) {
    if (i == count && count == 0) break;
    offsets[i] = wideOffsets ? in.u32() : in.u16();
  }
  std::span<const std::uint8_t> all = body;
  font.glyphs.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t start = tableStart + offsets[i];
    std::size_t end = tableStart + offsets[i + 1];
    // An out-of-range glyph keeps an empty outline but holds its slot, so codes and advances still
    // line up by index.
    if (start > all.size() || end > all.size() || end < start) continue;
    font.glyphs[i].outline = parseGlyphShape(all.subspan(start, end - start));
  }
  if (count > 0) {
    std::size_t codesAt = tableStart + offsets[count];
    if (codesAt > all.size()) return font;
    in = SwfReader(all.subspan(codesAt));
  }
  for (std::size_t i = 0; i < count; ++i) font.glyphs[i].code = wideCodes ? in.u16() : in.u8();
  if (hasLayout) {
    font.hasLayout = true;
    font.ascent = in.u16();
    font.descent = in.u16();
    font.leading = in.s16();
    // One advance per glyph, in glyph order; the bounds and kerning after them are not read.
    for (std::size_t i = 0; i < count; ++i) font.glyphs[i].advance = in.s16();
    // Bounds and kerning follow; not needed for drawing.
  }
  return font;
}

void applyFontInfo(FontDefinition& font, std::span<const std::uint8_t> body, int version) {
  SwfReader in(body);
  // The font id is skipped here; matching it to the font is left to the caller.
  in.u16();
  std::uint8_t nameLength = in.u8();
  auto name = in.bytes(nameLength);
  font.name.assign(name.begin(), name.end());
  std::uint8_t flags = in.u8();
  font.smallText = flags & 0x20;
  // These style bits sit in different positions from those in DefineFont2/3 flags.
  font.italic = flags & 0x04;
  font.bold = flags & 0x02;
  bool wideCodes = flags & 0x01;
  if (version == 2) in.u8();  // language
  for (Glyph& glyph : font.glyphs) glyph.code = wideCodes ? in.u16() : in.u8();
}

StaticTextDefinition parseDefineText(std::span<const std::uint8_t> body, int version) {
  SwfReader in(body);
  StaticTextDefinition text;
  text.id = in.u16();
  text.bounds = in.rect();
  text.matrix = in.matrix();
  // These widths apply to every glyph entry in every record.
  unsigned glyphBits = in.u8();
  unsigned advanceBits = in.u8();
  TextRun run;
  // Reads a run's glyphs; the next run starts where this one's advances end. Hostile advances
  // can add up beyond 32 bits, so the sum is taken wide and kept within the twip range.
  auto readGlyphs = [&](unsigned count) {
    run.glyphs.clear();
    std::int64_t x = run.x;
    for (unsigned i = 0; i < count; ++i) {
      GlyphEntry glyph;
      glyph.index = in.ub(glyphBits);
      glyph.advance = in.sb(advanceBits);
      x += glyph.advance;
      run.glyphs.push_back(glyph);
    }
    in.align();
    // The run is stored only after all its glyphs are read, so a throw in the middle of a run
    // drops that run. Because the stored run is a copy, its glyph list can be cleared for the next
    // one.
    text.runs.push_back(run);
    // With run.x at 100 and advances of 200 and 250, the next run starts at 550 unless its style
    // record sets x.
    run.x = static_cast<std::int32_t>(std::clamp<std::int64_t>(x, INT32_MIN, INT32_MAX));
  };
  try {
    while (true) {
      std::uint8_t flags = in.u8();
      if (flags == 0) break;
      if (flags & 0x80) {
        // Style change: each field carries over to the next run when absent.
        if (flags & 0x08) run.fontId = in.u16();
        if (flags & 0x04) run.color = version >= 2 ? in.rgba() : in.rgb();
        if (flags & 0x01) run.x = in.s16();
        if (flags & 0x02) run.y = in.s16();
        // The height is present only together with the font id.
        if (flags & 0x08) run.height = in.u16();
        readGlyphs(in.u8());
      } else {
        // A glyph record without a style header (flags' low bits are the count).
        readGlyphs(flags & 0x7F);
      }
    }
  } catch (const SwfError&) {
    // A text cut short keeps its complete runs.
  }
  return text;
}

EditTextDefinition parseDefineEditText(std::span<const std::uint8_t> body) {
  SwfReader in(body);
  EditTextDefinition edit;
  edit.id = in.u16();
  edit.bounds = in.rect();
  std::uint8_t flags1 = in.u8();
  std::uint8_t flags2 = in.u8();
  bool hasText = flags1 & 0x80;
  edit.wordWrap = flags1 & 0x40;
  edit.multiline = flags1 & 0x20;
  edit.password = flags1 & 0x10;
  edit.readOnly = flags1 & 0x08;
  bool hasColor = flags1 & 0x04;
  bool hasMaxLength = flags1 & 0x02;
  bool hasFont = flags1 & 0x01;
  bool hasFontClass = flags2 & 0x80;
  edit.autoSize = flags2 & 0x40;
  bool hasLayout = flags2 & 0x20;
  edit.noSelect = flags2 & 0x10;
  edit.border = flags2 & 0x08;
  edit.html = flags2 & 0x02;
  edit.useOutlines = flags2 & 0x01;
  if (hasFont) edit.fontId = in.u16();
  if (hasFontClass) edit.fontClass = in.string();
  // The font height is read when either a font id or a font class is given.
  if (hasFont || hasFontClass) edit.fontHeight = in.u16();
  if (hasColor) edit.color = in.rgba();
  if (hasMaxLength) edit.maxLength = in.u16();
  if (hasLayout) {
    std::uint8_t align = in.u8();
    // Alignment values above 3 fall back to left.
    edit.align = static_cast<TextAlign>(align <= 3 ? align : 0);
    edit.leftMargin = in.u16();
    edit.rightMargin = in.u16();
    edit.indent = in.u16();
    edit.leading = in.s16();
  }
  // The variable name is always present, and the initial text only with its flag; an unterminated
  // string ends at the body's end.
  edit.variableName = in.string();
  if (hasText) edit.initialText = in.string();
  return edit;
}

}  // namespace rwtplayer
