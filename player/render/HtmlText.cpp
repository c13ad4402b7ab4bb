/*
 * Turns the text of a field into paragraphs of styled runs of code points. decodeUtf8 reads UTF-8
 * leniently and falls back to single bytes. parseHtmlText scans the markup once. It keeps a stack
 * of styles in step with a stack of open tag names, and decodes the text between tags at each tag
 * boundary. That text goes to a Builder, which starts a new run whenever the style changes and a
 * new paragraph at each line break. plainParagraphs sends unstyled text through the same Builder.
 */
#include "render/HtmlText.h"

#include "swf/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

namespace rwtplayer {

std::vector<std::uint32_t> decodeUtf8(const std::string& text) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte picks the sequence length: 0xF0 and up takes three continuation bytes, 0xE0
    // takes two, 0xC0 takes one. The mask keeps the lead byte's payload bits. For example 0xE2
    // gives extra 2, mask 0x0F and payload 2.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    std::uint32_t cp = c & (0x3F >> extra);
    // A sequence cut short by the end of the string fails. With i at the last byte and extra 1, i
    // + 1 is not below the size. Stray continuation bytes have extra 0 and go out as their own
    // byte value.
    bool ok = extra > 0 && i + static_cast<std::size_t>(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      unsigned char n = static_cast<unsigned char>(text[i + k]);
      if ((n & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (n & 0x3F);
    }
    if (!ok) {  // plain ASCII, or bytes that are not UTF-8 (taken as Latin-1)
      out.push_back(c);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

std::string encodeUtf8(const std::vector<std::uint32_t>& codePoints) {
  std::string out;
  for (std::uint32_t cp : codePoints) appendUtf8(out, cp);
  return out;
}

namespace {

// Lowers ASCII letters only, byte by byte.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Attributes of a tag: name="value" or name='value' or name=value.
std::map<std::string, std::string> attributes(const std::string& tag) {
  std::map<std::string, std::string> out;
  // Scanning starts at the first whitespace, which skips the tag name. A tag with no whitespace
  // has no attributes.
  std::size_t i = tag.find_first_of(" \t\r\n");
  while (i != std::string::npos && i < tag.size()) {
    // Slashes are skipped as well, so the / of a self-closing tag is never read as an attribute
    // name.
    i = tag.find_first_not_of(" \t\r\n/", i);
    if (i == std::string::npos) break;
    std::size_t eq = tag.find('=', i);
    // An attribute without = ends the scan, and any attributes after it are lost.
    if (eq == std::string::npos) break;
    std::string name = lower(tag.substr(i, eq - i));
    name.erase(name.find_last_not_of(" \t") + 1);
    std::size_t v = tag.find_first_not_of(" \t", eq + 1);
    if (v == std::string::npos) break;
    std::string value;
    if (tag[v] == '"' || tag[v] == '\'') {
      std::size_t close = tag.find(tag[v], v + 1);
      // An unterminated quote takes the rest of the tag as the value.
      value = tag.substr(v + 1, close == std::string::npos ? std::string::npos : close - v - 1);
      i = close == std::string::npos ? tag.size() : close + 1;
    } else {
      std::size_t end = tag.find_first_of(" \t", v);
      value = tag.substr(v, end == std::string::npos ? std::string::npos : end - v);
      // Unquoted values end at a space or tab. When none follows, end is npos and the loop stops.
      i = end;
    }
    // A repeated attribute name keeps its last value.
    out[name] = value;
  }
  return out;
}

// Matches case-insensitively. Any other word leaves the fallback in place.
TextAlign alignFrom(const std::string& value, TextAlign fallback) {
  std::string v = lower(value);
  if (v == "left") return TextAlign::kLeft;
  if (v == "right") return TextAlign::kRight;
  if (v == "center") return TextAlign::kCenter;
  if (v == "justify") return TextAlign::kJustify;
  return fallback;
}

// Collects paragraphs. It always holds at least one, so back() is always valid, and each new
// paragraph inherits the previous one's alignment.
class Builder {
 public:
  Builder(TextAlign align) { paragraphs_.push_back({align, {}}); }
  void text(const std::vector<std::uint32_t>& cps, const TextStyle& style) {
    for (std::uint32_t cp : cps) {
      // CR and LF each break on their own. A CR LF pair inside HTML text therefore gives an empty
      // paragraph between them, while plainParagraphs drops the CR first.
      if (cp == '\r' || cp == '\n') {
        breakParagraph();
        continue;
      }
      Paragraph& p = paragraphs_.back();
      // Consecutive code points with equal styles join one run, and a style change opens a new
      // run.
      if (p.runs.empty() || !(p.runs.back().style == style)) p.runs.push_back({{}, style});
      p.runs.back().text.push_back(cp);
    }
  }
  void breakParagraph() { paragraphs_.push_back({paragraphs_.back().align, {}}); }
  Paragraph& current() { return paragraphs_.back(); }
  bool currentEmpty() const { return paragraphs_.back().runs.empty(); }
  // Moves the paragraphs out. It is called once, when building is finished.
  std::vector<Paragraph> take() { return std::move(paragraphs_); }

 private:
  std::vector<Paragraph> paragraphs_;
};

}  // namespace

std::vector<Paragraph> parseHtmlText(const std::string& html, const TextStyle& base, TextAlign align) {
  Builder out(align);
  // styles[0] is the base style and is never popped. open[k] names the tag that pushed styles[k +
  // 1].
  std::vector<TextStyle> styles = {base};
  std::vector<std::string> open;  // tag names, to pop styles on close
  // A closing p or li breaks the paragraph only if an opening one came before it.
  bool inParagraph = false;
  std::string pending;
  // Entities are appended as bytes into the same buffer as the text, so the two-byte &nbsp;
  // sequence is decoded together with its neighbours.
  auto flush = [&]() {
    if (pending.empty()) return;
    out.text(decodeUtf8(pending), styles.back());
    pending.clear();
  };
  for (std::size_t i = 0; i < html.size();) {
    char c = html[i];
    if (c == '&') {
      // Only these named entities are recognised. Numeric and unknown entities keep their & and
      // continue as literal text.
      static const std::pair<const char*, const char*> entities[] = {
          {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", "\xC2\xA0"}};
      bool matched = false;
      for (const auto& [name, text] : entities) {
        std::size_t len = std::char_traits<char>::length(name);
        if (html.compare(i, len, name) == 0) {
          pending += text;
          i += len;
          matched = true;
          break;
        }
      }
      if (!matched) pending.push_back(html[i++]);
      continue;
    }
    if (c != '<') {
      pending.push_back(c);
      ++i;
      continue;
    }
    std::size_t close = html.find('>', i);
    if (close == std::string::npos) break;  // an unclosed tag ends the text
    // Text before the tag takes the style that was in force before the tag changes it.
    flush();
    std::string tag = html.substr(i + 1, close - i - 1);
    i = close + 1;
    bool closing = !tag.empty() && tag[0] == '/';
    // The name runs up to the first space, tab, slash or >, or to the end when none of these
    // appears. For example "/FONT" gives "font" and "br/" gives "br".
    std::string name = lower(tag.substr(closing ? 1 : 0, tag.find_first_of(" \t/>", closing ? 1 : 0) - (closing ? 1 : 0)));
    if (closing) {
      if (name == "p" || name == "li") {
        if (inParagraph) {
          out.breakParagraph();
          // The paragraph after a closed p returns to the field's alignment instead of inheriting
          // the closed one's.
          out.current().align = align;
        }
        inParagraph = false;
      }
      // Searches from the innermost open tag, and closing an outer tag pops every style opened
      // inside it. For example, with open = [b, i, u], closing b finds k = 0 and shrinks styles
      // from 4 to 1. A closing tag with no match changes nothing.
      for (std::size_t k = open.size(); k-- > 0;) {
        if (open[k] != name) continue;
        styles.resize(std::max<std::size_t>(1, styles.size() - (open.size() - k)));
        open.resize(k);
        break;
      }
      continue;
    }
    // Breaks add a paragraph even when the current one is empty, so consecutive breaks give blank
    // lines.
    if (name == "br" || name == "sbr") {
      out.breakParagraph();
      continue;
    }
    if (name == "p" || name == "li") {
      // A p at the start, or right after a break, reuses the empty paragraph instead of leaving a
      // blank one.
      if (!out.currentEmpty()) out.breakParagraph();
      auto attrs = attributes(tag);
      // With no align attribute, or an unknown value, the field's alignment applies.
      out.current().align = attrs.count("align") ? alignFrom(attrs["align"], align) : align;
      inParagraph = true;
      continue;
    }
    TextStyle style = styles.back();
    if (name == "b") style.bold = true;
    else if (name == "i") style.italic = true;
    else if (name == "u") style.underline = true;
    else if (name == "font") {
      auto attrs = attributes(tag);
      if (attrs.count("face")) style.face = attrs["face"];
      if (attrs.count("size")) {
        const std::string& v = attrs["size"];
        double size = std::atof(v.c_str());
        // Sizes are in points and stored as twips, multiplied by 20. A signed value is relative:
        // size="+2" on 240 gives 280, while "12" gives 240. Unsigned values of zero or less are
        // ignored.
        if (!v.empty() && (v[0] == '+' || v[0] == '-')) style.size += size * 20;
        else if (size > 0) style.size = size * 20;
      }
      if (attrs.count("color")) {
        std::string v = attrs["color"];
        if (!v.empty() && v[0] == '#') {
          // Only the #RRGGBB form is read, and the current alpha is kept. Hex that does not parse
          // gives 0.
          unsigned long rgb = std::strtoul(v.c_str() + 1, nullptr, 16);
          style.color = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                         static_cast<std::uint8_t>(rgb), style.color.a};
        }
      }
    } else {
      continue;  // textformat, span, a, img...: no style change kept here
    }
    // Only b, i, u and font reach this point. Each pushes a style under its name so the matching
    // closing tag can pop it, and a tag left unclosed stays in force to the end.
    styles.push_back(style);
    open.push_back(name);
  }
  // Text after the last tag.
  flush();
  std::vector<Paragraph> paragraphs = out.take();
  // A closing paragraph at the very end adds no empty line.
  if (paragraphs.size() > 1 && paragraphs.back().runs.empty()) paragraphs.pop_back();
  return paragraphs;
}

std::vector<Paragraph> plainParagraphs(const std::string& text, const TextStyle& base, TextAlign align, bool multiline) {
  std::vector<std::uint32_t> cps = decodeUtf8(text);
  // CR LF is one break; a single-line field shows breaks as spaces.
  std::vector<std::uint32_t> cleaned;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    // The CR of a CR LF pair is skipped, so the LF alone makes the break.
    if (cps[i] == '\r' && i + 1 < cps.size() && cps[i + 1] == '\n') continue;
    bool lineBreak = cps[i] == '\r' || cps[i] == '\n';
    cleaned.push_back(lineBreak && !multiline ? ' ' : cps[i]);
  }
  Builder out(align);
  out.text(cleaned, base);
  return out.take();
}

}  // namespace rwtplayer
