#include "avm1/Value.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace avm1 {

std::string numberToString(double n) {
  if (std::isnan(n)) return "NaN";
  if (std::isinf(n)) return n > 0 ? "Infinity" : "-Infinity";
  if (n == 0) return "0";
  // 15 significant digits, then decide between fixed and exponent form by the decimal exponent.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", n);
  // Rounding must not lead past the largest number: near it the 15th digit is cut instead.
  if (std::isinf(std::strtod(buf, nullptr))) {
    std::snprintf(buf, sizeof buf, "%.20e", n);
    char* e = std::strchr(buf, 'e');
    size_t keep = buf[0] == '-' ? 17 : 16;  // sign, first digit, point and 14 digits
    std::memmove(buf + keep, e, std::strlen(e) + 1);
  }
  // buf: [-]d.dddddddddddddde[+-]xx
  const char* p = buf;
  std::string sign;
  if (*p == '-') { sign = "-"; ++p; }
  std::string digits;
  digits += p[0];
  const char* q = p + 2;
  while (*q && *q != 'e') digits += *q++;
  int exponent = std::atoi(q + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = sign;
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) { out += '.'; out += digits.substr(1); }
    out += 'e';
    out += exponent >= 0 ? '+' : '-';
    out += std::to_string(std::abs(exponent));
  } else if (exponent < 0) {
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    size_t intDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
      out += digits;
      out.append(intDigits - digits.size(), '0');
    } else {
      out += digits.substr(0, intDigits);
      out += '.';
      out += digits.substr(intDigits);
    }
  }
  return out;
}

std::string numberToRadixString(double n, int radix) {
  if (radix == 10 || radix < 2 || radix > 36) return numberToString(n);
  // The number is truncated to a 32-bit integer the way the processor does it: NaN, the
  // infinities and numbers out of range all become -2^31. Its negation stays negative, so
  // the digits of that one value come out below '0', as the reference player prints them.
  int32_t v = std::isfinite(n) && n > -2147483649.0 && n < 2147483648.0 ? static_cast<int32_t>(n) : INT32_MIN;
  bool negative = v < 0;
  int32_t m = negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v;
  std::string out;
  do {
    int d = m % radix;
    out.insert(out.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
    m /= radix;
  } while (m != 0);
  if (negative) out.insert(out.begin(), '-');
  return out;
}

static bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Version 4 movies read the longest number at the start of the text and 0 when there is none.
static double leadingNumber(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  size_t b = i;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  bool digits = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; digits = true; }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') { ++i; digits = true; }
  }
  if (!digits) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t k = i + 1;
    if (k < s.size() && (s[k] == '-' || s[k] == '+')) ++k;
    if (k < s.size() && s[k] >= '0' && s[k] <= '9') {
      while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
      i = k;
    }
  }
  return std::strtod(s.substr(b, i - b).c_str(), nullptr);
}

double stringToNumber(const std::string& s, int swfVersion) {
  if (swfVersion < 5) return leadingNumber(s);
  // Leading white space is skipped; trailing characters of any kind make the text no number.
  size_t b = 0, e = s.size();
  while (b < e && isSpace(s[b])) ++b;
  std::string t = s.substr(b, e - b);
  if (t.empty()) return swfVersion >= 5 ? NAN : 0.0;
  const char* c = t.c_str();
  bool negative = false;
  size_t i = 0;
  if (c[i] == '-' || c[i] == '+') { negative = c[i] == '-'; ++i; }
  if (swfVersion >= 6 && c[i] == '0' && (c[i + 1] == 'x' || c[i + 1] == 'X')) {
    i += 2;
    if (!c[i]) return NAN;
    // Hexadecimal text reads as a 32-bit integer: digits shift through 32 bits.
    uint32_t acc = 0;
    for (; c[i]; ++i) {
      int d;
      if (c[i] >= '0' && c[i] <= '9') d = c[i] - '0';
      else if (c[i] >= 'a' && c[i] <= 'f') d = c[i] - 'a' + 10;
      else if (c[i] >= 'A' && c[i] <= 'F') d = c[i] - 'A' + 10;
      else return NAN;
      acc = acc * 16 + static_cast<uint32_t>(d);
    }
    double v = static_cast<int32_t>(acc);
    return negative ? -v : v;
  }
  if (std::strcmp(c + i, "Infinity") == 0) return NAN;  // not a number literal in this language
  if (swfVersion >= 6 && b == 0 && c[i] == '0' && c[i + 1] && std::strspn(c + i, "01234567") == std::strlen(c + i)) {
    // A leading zero followed only by octal digits reads as a 32-bit octal integer (not after
    // white space).
    uint32_t acc = 0;
    for (size_t k = i; c[k]; ++k) acc = acc * 8 + static_cast<uint32_t>(c[k] - '0');
    double v = static_cast<int32_t>(acc);
    return negative ? -v : v;
  }  // not a number literal in this language
  // Only digits, one point and an exponent are accepted.
  size_t j = i;
  bool anyDigit = false;
  while (c[j] >= '0' && c[j] <= '9') { ++j; anyDigit = true; }
  if (c[j] == '.') {
    ++j;
    while (c[j] >= '0' && c[j] <= '9') { ++j; anyDigit = true; }
  }
  if (!anyDigit) return NAN;
  if (c[j] == 'e' || c[j] == 'E') {
    size_t k = j + 1;
    if (c[k] == '+' || c[k] == '-') ++k;
    if (!(c[k] >= '0' && c[k] <= '9')) return NAN;
    while (c[k] >= '0' && c[k] <= '9') ++k;
    j = k;
  }
  if (c[j]) return NAN;
  return std::strtod(c, nullptr);
}

int32_t toInt32(double n) {
  if (!std::isfinite(n)) return 0;
  double t = std::trunc(n);
  double m = std::fmod(t, 4294967296.0);
  if (m < 0) m += 4294967296.0;
  uint32_t u = static_cast<uint32_t>(m);
  return static_cast<int32_t>(u);
}

uint32_t toUint32(double n) { return static_cast<uint32_t>(toInt32(n)); }

double toInteger(double n) {
  if (std::isnan(n)) return 0;
  return std::trunc(n);
}

}  // namespace avm1
