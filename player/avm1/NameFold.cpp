/*
 * Lower-cases names so they can be compared without regard to case. Pure-ASCII names take a
 * byte-wise shortcut; others are converted to UTF-16, each code unit is mapped through foldUnit,
 * and the result is converted back. foldUnit handles ASCII itself and otherwise binary-searches
 * kFoldRanges. Only single UTF-16 units are mapped, so surrogate halves fall between ranges and
 * pass through unchanged.
 */
#include "avm1/NameFold.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "avm1/StringUtil.h"

namespace avm1 {
namespace {

// Upper-case and title-case letters beyond ASCII: code points first..last, every `stride`-th,
// map to the code point `delta` away. Derived from the Unicode 3.2 character database.
struct FoldRange {
  // first and last are both inclusive bounds.
  char16_t first, last;
  // A stride of 2 covers runs where upper- and lower-case letters alternate, so only every other
  // code point is mapped.
  uint8_t stride;
  // Signed, because some letters map to lower code points.
  int32_t delta;
};

// Must stay sorted by first and free of overlaps, or the upper_bound search in foldUnit picks the
// wrong range. For example, {0x0100, 0x012E, 2, 1} maps 0x0102 to 0x0103 but leaves 0x0101 alone.
constexpr FoldRange kFoldRanges[] = {
    {0x00C0, 0x00D6, 1, 32},
    {0x00D8, 0x00DE, 1, 32},
    {0x0100, 0x012E, 2, 1},
    {0x0132, 0x0136, 2, 1},
    {0x0139, 0x0147, 2, 1},
    {0x014A, 0x0176, 2, 1},
    {0x0178, 0x0178, 1, -121},
    {0x0179, 0x017D, 2, 1},
    {0x0181, 0x0181, 1, 210},
    {0x0182, 0x0184, 2, 1},
    {0x0186, 0x0186, 1, 206},
    {0x0187, 0x0187, 1, 1},
    {0x0189, 0x018A, 1, 205},
    {0x018B, 0x018B, 1, 1},
    {0x018E, 0x018E, 1, 79},
    {0x018F, 0x018F, 1, 202},
    {0x0190, 0x0190, 1, 203},
    {0x0191, 0x0191, 1, 1},
    {0x0193, 0x0193, 1, 205},
    {0x0194, 0x0194, 1, 207},
    {0x0196, 0x0196, 1, 211},
    {0x0197, 0x0197, 1, 209},
    {0x0198, 0x0198, 1, 1},
    {0x019C, 0x019C, 1, 211},
    {0x019D, 0x019D, 1, 213},
    {0x019F, 0x019F, 1, 214},
    {0x01A0, 0x01A4, 2, 1},
    {0x01A6, 0x01A6, 1, 218},
    {0x01A7, 0x01A7, 1, 1},
    {0x01A9, 0x01A9, 1, 218},
    {0x01AC, 0x01AC, 1, 1},
    {0x01AE, 0x01AE, 1, 218},
    {0x01AF, 0x01AF, 1, 1},
    {0x01B1, 0x01B2, 1, 217},
    {0x01B3, 0x01B5, 2, 1},
    {0x01B7, 0x01B7, 1, 219},
    {0x01B8, 0x01B8, 1, 1},
    {0x01BC, 0x01BC, 1, 1},
    {0x01C4, 0x01C4, 1, 2},
    {0x01C5, 0x01C5, 1, 1},
    {0x01C7, 0x01C7, 1, 2},
    {0x01C8, 0x01C8, 1, 1},
    {0x01CA, 0x01CA, 1, 2},
    {0x01CB, 0x01DB, 2, 1},
    {0x01DE, 0x01EE, 2, 1},
    {0x01F1, 0x01F1, 1, 2},
    {0x01F2, 0x01F4, 2, 1},
    {0x01F6, 0x01F6, 1, -97},
    {0x01F7, 0x01F7, 1, -56},
    {0x01F8, 0x021E, 2, 1},
    {0x0220, 0x0220, 1, -130},
    {0x0222, 0x0232, 2, 1},
    {0x0386, 0x0386, 1, 38},
    {0x0388, 0x038A, 1, 37},
    {0x038C, 0x038C, 1, 64},
    {0x038E, 0x038F, 1, 63},
    {0x0391, 0x03A1, 1, 32},
    {0x03A3, 0x03AB, 1, 32},
    {0x03D8, 0x03EE, 2, 1},
    {0x03F4, 0x03F4, 1, -60},
    {0x0400, 0x040F, 1, 80},
    {0x0410, 0x042F, 1, 32},
    {0x0460, 0x0480, 2, 1},
    {0x048A, 0x04BE, 2, 1},
    {0x04C1, 0x04CD, 2, 1},
    {0x04D0, 0x04F4, 2, 1},
    {0x04F8, 0x04F8, 1, 1},
    {0x0500, 0x050E, 2, 1},
    {0x0531, 0x0556, 1, 48},
    {0x1E00, 0x1E94, 2, 1},
    {0x1EA0, 0x1EF8, 2, 1},
    {0x1F08, 0x1F0F, 1, -8},
    {0x1F18, 0x1F1D, 1, -8},
    {0x1F28, 0x1F2F, 1, -8},
    {0x1F38, 0x1F3F, 1, -8},
    {0x1F48, 0x1F4D, 1, -8},
    {0x1F59, 0x1F5F, 2, -8},
    {0x1F68, 0x1F6F, 1, -8},
    {0x1F88, 0x1F8F, 1, -8},
    {0x1F98, 0x1F9F, 1, -8},
    {0x1FA8, 0x1FAF, 1, -8},
    {0x1FB8, 0x1FB9, 1, -8},
    {0x1FBA, 0x1FBB, 1, -74},
    {0x1FBC, 0x1FBC, 1, -9},
    {0x1FC8, 0x1FCB, 1, -86},
    {0x1FCC, 0x1FCC, 1, -9},
    {0x1FD8, 0x1FD9, 1, -8},
    {0x1FDA, 0x1FDB, 1, -100},
    {0x1FE8, 0x1FE9, 1, -8},
    {0x1FEA, 0x1FEB, 1, -112},
    {0x1FEC, 0x1FEC, 1, -7},
    {0x1FF8, 0x1FF9, 1, -128},
    {0x1FFA, 0x1FFB, 1, -126},
    {0x1FFC, 0x1FFC, 1, -9},
    {0x2126, 0x2126, 1, -7517},
    {0x212A, 0x212A, 1, -8383},
    {0x212B, 0x212B, 1, -8262},
    {0x2160, 0x216F, 1, 16},
    {0x24B6, 0x24CF, 1, 26},
    {0xFF21, 0xFF3A, 1, 32}
};

char16_t foldUnit(char16_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? static_cast<char16_t>(c - 'A' + 'a') : c;
  // upper_bound returns the first range whose first is above c, so the range just before it is the
  // only one that can contain c.
  auto it = std::upper_bound(std::begin(kFoldRanges), std::end(kFoldRanges), c,
                             [](char16_t v, const FoldRange& r) { return v < r.first; });
  // c lies below every range.
  if (it == std::begin(kFoldRanges)) return c;
  const FoldRange& r = *std::prev(it);
  // Rejects c past the range's end or off its stride. For example, 0x0131 matches {0x0100, 0x012E,
  // 2, 1} but exceeds last, so it is returned as is.
  if (c > r.last || (c - r.first) % r.stride != 0) return c;
  // With a negative delta, 0x0178 + (-121) gives 0x00FF.
  return static_cast<char16_t>(c + r.delta);
}

}  // namespace

std::string foldName(const std::string& name) {
  // When every byte is below 0x80, foldUnit would only change A–Z, so the UTF-16 round trip is
  // skipped.
  bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return toLowerAscii(name);
  std::u16string units = toUtf16(name);
  // Folding is done in place, one unit at a time, so the unit count never changes.
  for (char16_t& u : units) u = foldUnit(u);
  return fromUtf16(units);
}

}  // namespace avm1
