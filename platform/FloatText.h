#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace rwt {

// Decimal separator of the environment's LC_NUMERIC (LC_ALL, LC_NUMERIC, LANG),
// looked up explicitly; the process's global locale is never consulted or changed.
char localeDecimalSeparator();

// Shortest general form with at most 15 significant digits: 25 -> "25",
// 12.5 -> "12.5", 1/3 -> "0.333333333333333"; exponent form ("1E-6", "1.5E20")
// only below 0.00001 or beyond 15 integer digits.
std::string formatFloat(double value, char decimalSeparator);
inline std::string formatFloat(double value) { return formatFloat(value, localeDecimalSeparator()); }

// Reads a float written with the given separator: optional blanks and sign,
// digits with at most one separator, optional exponent. No thousands separators.
std::optional<double> parseFloat(std::string_view text, char decimalSeparator);
inline std::optional<double> parseFloat(std::string_view text) {
  return parseFloat(text, localeDecimalSeparator());
}

}  // namespace rwt
