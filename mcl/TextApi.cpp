// Text objects: a font found through fontconfig, glyphs drawn with FreeType.
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include "mcl/Handles.h"
#include "mcl/Image.h"
#include "mcl/Mcl.h"

namespace {

using mcl::Image;

// Every FreeType call in this file (face creation and destruction, glyph loading for extents and
// drawing) runs under this one lock, because all faces share the single library object below.
std::mutex& freetypeMutex() {
  static std::mutex mutex;
  return mutex;
}

// The library is created once, on first use. A failed init leaves nullptr, which MclTextSetFont
// reports as MclErrorText.
FT_Library freetype() {
  static FT_Library library = [] {
    FT_Library created = nullptr;
    if (FT_Init_FreeType(&created) != 0) created = nullptr;
    return created;
  }();
  return library;
}

// The font file fontconfig picks for a family and style (its best
// substitute when the family is not installed).
bool findFontFile(const std::string& family, int style, std::string& file, int& index) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  // An empty family name asks fontconfig for "sans-serif".
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.empty() ? "sans-serif" : family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, (style & MclStyleBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, (style & MclStyleItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // The config and default substitutions must fill in the pattern before FcFontMatch, or aliases
  // and missing properties would not take part in the match.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* path = nullptr;
  bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path;
  if (found) {
    // The path string belongs to match, so it is copied out before match is destroyed.
    file = reinterpret_cast<const char*>(path);
    int faceIndex = 0;
    // When the match has no FC_INDEX, faceIndex stays 0, the first face in the file.
    FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex);
    index = faceIndex;
  }
  FcPatternDestroy(match);
  return found;
}

std::vector<char32_t> decodeUtf8(const std::string& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Counts continuation bytes from the lead byte: 0xxxxxxx gives 0, 110xxxxx gives 1, 1110xxxx
    // gives 2, 11110xxx gives 3. A stray continuation byte or a byte from 0xF8 up gives -1.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    // A sequence cut off by the end of the string becomes U+FFFD and consumes one byte. For
    // example, a lone "\xC3" has extra 1 and i+1 >= 1.
    if (extra < 0 || (extra > 0 && i + extra >= text.size())) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07. For C3 A9 this gives 0x03,
    // then (0x03<<6)|0x29 = 0xE9.
    char32_t code = extra == 0 ? c : c & (0x3F >> extra);
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      code = (code << 6) | (next & 0x3F);
    }
    out.push_back(valid ? code : 0xFFFD);
    // On a bad continuation byte only the lead byte is consumed, so the following byte is examined
    // again as a lead of its own.
    i += valid ? extra + 1 : 1;
  }
  return out;
}

// Holds the face it owns plus the drawing settings. Colours are 0x00BBGGRR, with black text, a
// grey shadow and a white background, transparent by default.
struct Text {
  FT_Face face = nullptr;
  int style = 0;
  bool antialias = true;
  int shadowMode = 0, shadowDx = 0, shadowDy = 0;
  std::uint32_t colour = 0, shadowColour = 0x808080, background = 0xFFFFFF;
  bool transparent = true;

  // FT_Done_Face touches the shared library, so it runs under the FreeType lock.
  ~Text() {
    std::lock_guard<std::mutex> lock(freetypeMutex());
    if (face) FT_Done_Face(face);
  }

  // Metrics are in 26.6 fixed point, and +63 >> 6 rounds up to whole pixels: an ascender of 900
  // (14.06 px) gives 15. The descender is negative, so lineHeight adds it.
  int ascent() const { return static_cast<int>((face->size->metrics.ascender + 63) >> 6); }
  int lineHeight() const {
    return static_cast<int>((face->size->metrics.ascender - face->size->metrics.descender + 63) >> 6);
  }
  // A negative shadow offset would stick out left or above, so the text moves right or down by
  // that amount. Both copies then start at or after (x, y), and the extents grow by |dx|, |dy|.
  // For example, dx -3 puts the text at x+3 and the shadow at x.
  int shadowLeft() const { return shadowMode ? std::max(0, -shadowDx) : 0; }
  int shadowTop() const { return shadowMode ? std::max(0, -shadowDy) : 0; }
  int shadowExtraWidth() const { return shadowMode ? std::abs(shadowDx) : 0; }
  int shadowExtraHeight() const { return shadowMode ? std::abs(shadowDy) : 0; }

  // Rendering without antialias asks for 1-bit bitmaps, which drawRun unpacks bit by bit.
  FT_Int32 loadFlags() const { return FT_LOAD_RENDER | (antialias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME); }

  int advanceWidth(const std::vector<char32_t>& codes) const {
    long pen = 0;
    for (char32_t code : codes) {
      // Advances are summed without rendering. Unloadable characters are skipped, and no kerning
      // is applied here or in drawRun.
      if (FT_Load_Char(face, code, FT_LOAD_DEFAULT) != 0) continue;
      pen += face->glyph->advance.x;
    }
    return static_cast<int>((pen + 63) >> 6);
  }

  // Draws the glyphs with their top-left line corner at (x, y) in one colour.
  void drawRun(Image& image, const std::vector<char32_t>& codes, int x, int y, std::uint32_t rgb) const {
    // The pen stays in 26.6 units, so fractional advances add up without rounding at each glyph.
    long pen = static_cast<long>(x) << 6;
    const int baseline = y + ascent();
    for (char32_t code : codes) {
      if (FT_Load_Char(face, code, loadFlags()) != 0) continue;
      const FT_GlyphSlot glyph = face->glyph;
      const FT_Bitmap& bitmap = glyph->bitmap;
      const int left = static_cast<int>(pen >> 6) + glyph->bitmap_left;
      // bitmap_top counts upward from the baseline, hence the subtraction.
      const int top = baseline - glyph->bitmap_top;
      for (unsigned row = 0; row < bitmap.rows; ++row) {
        const int py = top + static_cast<int>(row);
        // Clipping is done pixel by pixel, so text partly or wholly outside the image is cut
        // rather than refused.
        if (py < 0 || py >= image.height) continue;
        const unsigned char* line = bitmap.buffer + static_cast<long>(row) * bitmap.pitch;
        for (unsigned col = 0; col < bitmap.width; ++col) {
          const int px = left + static_cast<int>(col);
          if (px < 0 || px >= image.width) continue;
          // A mono bitmap packs 8 pixels per byte, high bit first, and each set bit counts as full
          // coverage 255. A grey bitmap gives coverage 0 to 255 directly.
          unsigned coverage = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((line[col >> 3] >> (7 - (col & 7))) & 1) * 255
                                                                      : line[col];
          if (coverage) blend(image.row(py)[px], rgb, coverage);
        }
      }
      pen += glyph->advance.x;
    }
    const int width = static_cast<int>((pen >> 6) - x);
    // 12 pt at 96 dpi is 16 px per em, which gives thickness 1; 28 px gives 2.
    const int thickness = std::max(1, static_cast<int>(face->size->metrics.y_ppem / 14));
    // The underline sits thickness+1 below the baseline, the strike-out a third of the ascent
    // above it.
    if (style & MclStyleUnderline) fillLine(image, x, baseline + thickness + 1, width, thickness, rgb);
    if (style & MclStyleStrikeOut) fillLine(image, x, baseline - ascent() / 3, width, thickness, rgb);
  }

  // Fills a clipped rectangle at full coverage, which makes each covered pixel opaque.
  static void fillLine(Image& image, int x, int y, int width, int thickness, std::uint32_t rgb) {
    for (int py = y; py < y + thickness; ++py)
      for (int px = x; px < x + width; ++px)
        if (py >= 0 && py < image.height && px >= 0 && px < image.width) blend(image.row(py)[px], rgb, 255);
  }

  // Source-over with coverage a as alpha. The pixel word keeps red in bits 16-23 and blue in 0-7,
  // so the colour's channels are swapped into place. An opaque pixel stays opaque: a 128 with
  // destination alpha 255 gives 128+127 = 255.
  static void blend(std::uint32_t& pixel, std::uint32_t rgb, unsigned a) {
    auto mix = [a](std::uint32_t s, std::uint32_t d) { return (s * a + d * (255 - a) + 127) / 255; };
    const std::uint32_t r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    const std::uint32_t da = pixel >> 24;
    const std::uint32_t outA = a + (da * (255 - a) + 127) / 255;
    pixel = outA << 24 | mix(r, (pixel >> 16) & 0xFF) << 16 | mix(g, (pixel >> 8) & 0xFF) << 8 | mix(b, pixel & 0xFF);
  }
};

Text* textOf(MclHandle handle) { return mcl::handles().get<Text>(handle); }

}  // namespace

MclHandle MclTextCreate() {
  MclHandle handle = mcl::handles().add(std::make_unique<Text>());
  // A new text object draws with the default sans font until told otherwise.
  MclTextSetFont(handle, "sans-serif", 12, 0, 1);
  return handle;
}

void MclTextFree(MclHandle text) { mcl::handles().remove<Text>(text); }

int MclTextSetFont(MclHandle handle, const std::string& fontName, int size, int style, int antialias) {
  Text* text = textOf(handle);
  if (!text) return MclErrorHandle;
  // Sizes are points, from 1 to 1000.
  if (size <= 0 || size > 1000) return MclErrorArgument;
  std::string file;
  int index = 0;
  if (!findFontFile(fontName, style, file, index)) return MclErrorText;
  std::lock_guard<std::mutex> lock(freetypeMutex());
  if (!freetype()) return MclErrorText;
  FT_Face face = nullptr;
  // The new face is built before the old one is released, so any failure leaves the previous font,
  // style and antialias in place.
  if (FT_New_Face(freetype(), file.c_str(), index, &face) != 0) return MclErrorText;
  // Points at 96 dots per inch, as the design's screens had them.
  if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(size) * 64, 96, 96) != 0) {
    FT_Done_Face(face);
    return MclErrorText;
  }
  if (text->face) FT_Done_Face(text->face);
  text->face = face;
  text->style = style;
  text->antialias = antialias != 0;
  return MclOk;
}

// Any non-zero mode turns the shadow on, and the offsets are taken as given.
int MclTextShadow(MclHandle handle, int mode, int dx, int dy) {
  Text* text = textOf(handle);
  if (!text) return MclErrorHandle;
  text->shadowMode = mode;
  text->shadowDx = dx;
  text->shadowDy = dy;
  return MclOk;
}

int MclTextSetColor(MclHandle handle, std::uint32_t colour, std::uint32_t shadowColour, std::uint32_t backgroundColour,
                    int transparent) {
  Text* text = textOf(handle);
  if (!text) return MclErrorHandle;
  text->colour = colour;
  text->shadowColour = shadowColour;
  text->background = backgroundColour;
  text->transparent = transparent != 0;
  return MclOk;
}

int MclTextGetExtents(MclHandle handle, const std::string& utf8, std::int32_t& width, std::int32_t& height) {
  Text* text = textOf(handle);
  // The outputs are zeroed first, so every failing call leaves 0 x 0.
  width = height = 0;
  if (!text) return MclErrorHandle;
  if (!text->face) return MclErrorText;
  std::lock_guard<std::mutex> lock(freetypeMutex());
  width = text->advanceWidth(decodeUtf8(utf8)) + text->shadowExtraWidth();
  height = text->lineHeight() + text->shadowExtraHeight();
  // Empty text keeps the line height but has width 0; without this, a shadow dx of 2 would still
  // report width 2.
  if (utf8.empty()) width = 0;
  return MclOk;
}

int MclImgText(MclHandle imageHandle, MclHandle handle, int x, int y, const std::string& utf8) {
  Image* image = mcl::handles().get<Image>(imageHandle);
  Text* text = textOf(handle);
  if (!image || !text) return MclErrorHandle;
  if (!text->face) return MclErrorText;
  std::lock_guard<std::mutex> lock(freetypeMutex());
  const std::vector<char32_t> codes = decodeUtf8(utf8);
  // The opaque box has the extents' size at (x, y) and is painted first, so the shadow and glyphs
  // blend over it.
  if (!text->transparent) {
    const int w = text->advanceWidth(codes) + text->shadowExtraWidth();
    const int h = text->lineHeight() + text->shadowExtraHeight();
    for (int row = 0; row < h; ++row) Text::fillLine(*image, x, y + row, w, 1, text->background);
  }
  const int left = x + text->shadowLeft(), top = y + text->shadowTop();
  // The shadow is drawn before the text, so the text covers it where they overlap.
  if (text->shadowMode) text->drawRun(*image, codes, left + text->shadowDx, top + text->shadowDy, text->shadowColour);
  text->drawRun(*image, codes, left, top, text->colour);
  return MclOk;
}
