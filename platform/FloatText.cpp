/*
 * Converts doubles to and from text with a decimal separator chosen by the caller, never touching
 * the global locale. localeDecimalSeparator reads the environment's separator through a private
 * locale object once and caches it. formatFloat takes the 15 significant digits and exponent from
 * printf's %e output and lays them out in plain or E form. parseFloat checks the input by hand,
 * rewrites it with '.' and hands it to from_chars.
 */
#include "platform/FloatText.h"

#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>

namespace rwt {

char localeDecimalSeparator() {
  // Computed once per process; later changes to the environment are not seen.
  static const char separator = [] {
    locale_t numeric = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
    if (numeric == static_cast<locale_t>(0)) return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, numeric);
    // A radix of more than one byte cannot fit the char result, so it falls back to '.'.
    char result = (radix != nullptr && radix[0] != '\0' && radix[1] == '\0') ? radix[0] : '.';
    freelocale(numeric);
    return result;
  }();
  return separator;
}

std::string formatFloat(double value, char decimalSeparator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";

  // 15 significant digits, rounded once; then trailing zeros are dropped.
  char scientific[64];
  // One digit before the point plus 14 after gives 15 significant digits: 1/3 becomes
  // "3.33333333333333e-01".
  std::snprintf(scientific, sizeof scientific, "%.14e", value);
  std::string text(scientific);
  bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  size_t e = text.find('e');
  int exponent = std::atoi(text.c_str() + e + 1);
  // The leading digit joined with the fraction, point dropped: "333333333333333" with exponent -1.
  std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // 1.5e20 gives digits "15", exponent 20, so "1.5E20"; 1e-6 gives "1E-6".
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (digits.size() > 1) out += decimalSeparator + digits.substr(1);
    out += 'E';
    out += std::to_string(exponent);
    return out;
  }
  if (exponent < 0) {
    out += '0';
    out += decimalSeparator;
    // The leading zeros after the separator number -exponent - 1: 0.00012 has exponent -4, so
    // "0.000" then "12".
    out += std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    return out;
  }
  size_t integerDigits = static_cast<size_t>(exponent) + 1;
  // 25 gives digits "25", two integer digits, so "25"; 12.5 gives "125" split as "12.5"; 1000
  // gives "1" padded to "1000".
  if (digits.size() <= integerDigits) {
    out += digits + std::string(integerDigits - digits.size(), '0');
  } else {
    out += digits.substr(0, integerDigits) + decimalSeparator + digits.substr(integerDigits);
  }
  return out;
}

std::optional<double> parseFloat(std::string_view text, char decimalSeparator) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  size_t end = text.size();
  while (end > i && text[end - 1] == ' ') --end;

  std::string normalized;
  if (i < end && (text[i] == '+' || text[i] == '-')) normalized += text[i++];
  // Counts digits on both sides of the separator, so "5." and ".5" pass while a lone sign or
  // separator fails.
  size_t mantissaDigits = 0;
  while (i < end && std::isdigit(static_cast<unsigned char>(text[i]))) { normalized += text[i++]; ++mantissaDigits; }
  if (i < end && text[i] == decimalSeparator) {
    normalized += '.';
    ++i;
    while (i < end && std::isdigit(static_cast<unsigned char>(text[i]))) { normalized += text[i++]; ++mantissaDigits; }
  }
  if (mantissaDigits == 0) return std::nullopt;
  if (i < end && (text[i] == 'e' || text[i] == 'E')) {
    normalized += 'e';
    ++i;
    if (i < end && (text[i] == '+' || text[i] == '-')) normalized += text[i++];
    size_t exponentDigits = 0;
    while (i < end && std::isdigit(static_cast<unsigned char>(text[i]))) { normalized += text[i++]; ++exponentDigits; }
    if (exponentDigits == 0) return std::nullopt;
  }
  // Any leftover character, such as a second separator or a thousands separator, rejects the whole
  // text.
  if (i != end) return std::nullopt;

  const char* first = normalized.data();
  // from_chars does not accept a leading '+', so it is skipped.
  if (*first == '+') ++first;
  double value = 0;
  auto [ptr, error] = std::from_chars(first, normalized.data() + normalized.size(), value);
  if (error == std::errc::result_out_of_range) {
    return std::strtod(normalized.c_str(), nullptr);  // overflow to +-inf, underflow to 0
  }
  if (error != std::errc() || ptr != normalized.data() + normalized.size()) return std::nullopt;
  return value;
}

}  // namespace rwt
