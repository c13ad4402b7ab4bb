#pragma once
// The text of a field as styled paragraphs: from HTML (p, br, font, b, i, u,
// li, textformat and entities) or from plain text in one style.
#include <cstdint>
#include <string>
#include <vector>

#include "swf/TextTags.h"

namespace rwtplayer {

struct TextStyle {
  std::string face;
  double size = 240;  // twips per em
  Rgba color{0, 0, 0, 255};
  bool bold = false, italic = false, underline = false;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct StyledRun {
  std::vector<std::uint32_t> text;  // code points
  TextStyle style;
};

struct Paragraph {
  TextAlign align = TextAlign::kLeft;
  std::vector<StyledRun> runs;
};

std::vector<Paragraph> parseHtmlText(const std::string& html, const TextStyle& base, TextAlign align);
// Plain text: line breaks start paragraphs when multiline, else become spaces.
std::vector<Paragraph> plainParagraphs(const std::string& text, const TextStyle& base, TextAlign align, bool multiline);

std::vector<std::uint32_t> decodeUtf8(const std::string& text);
std::string encodeUtf8(const std::vector<std::uint32_t>& codePoints);

}  // namespace rwtplayer
