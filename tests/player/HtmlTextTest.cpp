/*
 * Feeds HTML-like and plain strings to the text parsers and checks the paragraphs and styled runs
 * they return. Nested tags stack styles, each p and br starts a paragraph, entities decode, and
 * broken markup still yields text.
 */
#include "render/HtmlText.h"

#include <gtest/gtest.h>

using namespace rwtplayer;

namespace {
// Runs hold code points; encoding them back to UTF-8 lets the tests compare plain strings.
std::string text(const StyledRun& run) { return encodeUtf8(run.text); }
}  // namespace

TEST(HtmlTextTest, StylesNestAndParagraphsBreak) {
  TextStyle base;
  base.face = "Times";
  base.size = 240;
  std::vector<Paragraph> paragraphs = parseHtmlText(
      "<p align=\"right\"><font face=\"Arial\" size=\"30\" color=\"#ff99cc\">Plain <b>bold <i>both</i></b> "
      "end</font></p><p>next&amp;more<br>line</p>",
      base, TextAlign::kLeft);
  ASSERT_EQ(paragraphs.size(), 3u);
  EXPECT_EQ(paragraphs[0].align, TextAlign::kRight);
  const auto& runs = paragraphs[0].runs;
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(text(runs[0]), "Plain ");
  EXPECT_EQ(runs[0].style.face, "Arial");
  // Sizes come back at 20 per point: size 30 gives 600, and +2 on the base 240 gives 280 further
  // down.
  EXPECT_EQ(runs[0].style.size, 600);
  EXPECT_EQ(runs[0].style.color, (Rgba{0xFF, 0x99, 0xCC, 255}));
  EXPECT_FALSE(runs[0].style.bold);
  EXPECT_EQ(text(runs[1]), "bold ");
  EXPECT_TRUE(runs[1].style.bold);
  EXPECT_TRUE(runs[2].style.bold && runs[2].style.italic);
  EXPECT_EQ(text(runs[3]), " end");
  EXPECT_FALSE(runs[3].style.bold);
  EXPECT_EQ(paragraphs[1].align, TextAlign::kLeft);
  // The br splits the second p into paragraphs 1 and 2, and &amp; decodes to &.
  EXPECT_EQ(text(paragraphs[1].runs[0]), "next&more");
  EXPECT_EQ(text(paragraphs[2].runs[0]), "line");
  EXPECT_EQ(paragraphs[2].runs[0].style.face, "Times");  // the font tag was closed
}

TEST(HtmlTextTest, BrokenMarkupEndsQuietly) {
  TextStyle base;
  struct Case {
    const char* html;
    const char* first;
  } cases[] = {
      {"</b></font>text", "text"},           // closings without openings
      {"<font size=\"+2\">big</font", "big"},  // unclosed tag at the end
      {"a &unknown; b", "a &unknown; b"},
      {"<font color=\"#zz\">x</font>", "x"},
  };
  for (const Case& c : cases) {
    std::vector<Paragraph> paragraphs = parseHtmlText(c.html, base, TextAlign::kLeft);
    ASSERT_FALSE(paragraphs.empty()) << c.html;
    ASSERT_FALSE(paragraphs[0].runs.empty()) << c.html;
    EXPECT_EQ(text(paragraphs[0].runs[0]), c.first) << c.html;
  }
  EXPECT_EQ(parseHtmlText("<font size=\"+2\">big</font>", base, TextAlign::kLeft)[0].runs[0].style.size, 280);
}

TEST(HtmlTextTest, PlainTextBreaksOnlyWhenMultiline) {
  TextStyle base;
  // Both \r\n and a lone \r break a multiline text, giving one, two and three.
  EXPECT_EQ(plainParagraphs("one\r\ntwo\rthree", base, TextAlign::kCenter, true).size(), 3u);
  std::vector<Paragraph> single = plainParagraphs("one\r\ntwo", base, TextAlign::kCenter, false);
  ASSERT_EQ(single.size(), 1u);
  // Single-line text joins at the break with a space.
  EXPECT_EQ(text(single[0].runs[0]), "one two");
  // C3 A9 decodes to U+00E9. The stray FF cannot start a sequence and is kept as code point 0xFF.
  EXPECT_EQ(decodeUtf8("\xC3\xA9\xFF"), (std::vector<std::uint32_t>{0xE9, 0xFF}));  // bad bytes as Latin-1
}
