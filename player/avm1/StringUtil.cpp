#include "avm1/StringUtil.h"

#include <locale.h>
#include <wctype.h>

#include <cwctype>

#include "swf/Utf8.h"

namespace avm1 {

std::u16string toUtf16(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t n;
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
    else if ((c >> 3) == 30) { cp = c & 0x07; n = 4; }
    else { out.push_back(c); ++i; continue; }  // a stray byte stands for itself (Latin-1)
    if (i + n > s.size()) { out.push_back(c); ++i; continue; }
    bool ok = true;
    for (size_t k = 1; k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) { ok = false; break; }
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) { out.push_back(c); ++i; continue; }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

std::string fromUtf16(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    rwtplayer::appendUtf8(out, cp);
  }
  return out;
}

size_t utf16Length(const std::string& s) {
  bool ascii = true;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
  return ascii ? s.size() : toUtf16(s).size();
}

std::string toLowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

namespace {

// Unicode case mapping independent of the process locale.
locale_t unicodeLocale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

// Where the player's case table differs from today's Unicode data: Georgian capitals lower to
// the Mkhedruli letters, the Greek capital block maps by its fixed offset (so U+03A2 and final
// sigma pair up), and lunate sigma raises to sigma.
bool mapCaseException(char16_t c, bool upper, char16_t& out) {
  if (!upper) {
    if (c >= 0x10A0 && c <= 0x10C5) { out = static_cast<char16_t>(c + 0x30); return true; }
    if (c == 0x03A2) { out = 0x03C2; return true; }
    return false;
  }
  if (c == 0x03C2) { out = 0x03A2; return true; }
  if (c == 0x03F2) { out = 0x03A3; return true; }
  return false;
}

// Letters whose case pairs came into Unicode after the player's table was made: they map to
// nothing there, nor do older letters whose partner is one of them.
bool newerThanPlayerTable(uint32_t c) {
  struct Range {
    uint32_t first, last;
  };
  static const Range newer[] = {
      {0x023A, 0x024F}, {0x0370, 0x0377}, {0x037B, 0x037F}, {0x03CF, 0x03CF}, {0x03F7, 0x03FF},
      {0x04C0, 0x04C0}, {0x04CF, 0x04CF}, {0x04FA, 0x04FF}, {0x0510, 0x052F},
      {0x10C7, 0x10C7}, {0x10CD, 0x10CD}, {0x13A0, 0x13FF}, {0x1C80, 0x1CBF}, {0x1E9E, 0x1E9E},
      {0x1EFA, 0x1EFF}, {0x2132, 0x2132}, {0x214E, 0x214E}, {0x2183, 0x2184}, {0x2C00, 0x2D2F},
      {0xA640, 0xA7FF}, {0xAB53, 0xAB53}, {0xAB70, 0xABBF},
  };
  for (const Range& r : newer)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

char16_t mapCase(char16_t c, bool upper) {
  if (c >= 0xD800 && c < 0xE000) return c;
  if (char16_t mapped; mapCaseException(c, upper, mapped)) return mapped;
  if (c < 0x80) {
    if (upper && c >= 'a' && c <= 'z') return static_cast<char16_t>(c - 32);
    if (!upper && c >= 'A' && c <= 'Z') return static_cast<char16_t>(c + 32);
    return c;
  }
  locale_t loc = unicodeLocale();
  wint_t r = !loc ? (upper ? std::towupper(c) : std::towlower(c)) : (upper ? towupper_l(c, loc) : towlower_l(c, loc));
  if (r > 0xFFFF || newerThanPlayerTable(c) || newerThanPlayerTable(static_cast<uint32_t>(r))) return c;
  return static_cast<char16_t>(r);
}

}  // namespace

char16_t toLowerUnit(char16_t c) { return mapCase(c, false); }
char16_t toUpperUnit(char16_t c) { return mapCase(c, true); }

std::string foldCase(const std::string& s) {
  bool ascii = true;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) { ascii = false; break; }
  if (ascii) return toLowerAscii(s);
  std::u16string u = toUtf16(s);
  for (auto& c : u) c = toLowerUnit(c);
  return fromUtf16(u);
}

}  // namespace avm1
