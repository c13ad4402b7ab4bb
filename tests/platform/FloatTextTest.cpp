/*
 * Checks formatFloat and parseFloat, which take the decimal separator as an argument instead of
 * using the locale. Formatting keeps at most 15 significant digits and drops trailing zeros. It
 * switches to an "E" exponent below 1e-5 and from 1e15 upward, so 0.00001 stays plain and 0.000001
 * becomes "1E-6". Parsing accepts only the given separator, a leading space and either exponent
 * letter. It returns no value for empty text, trailing characters, a bare exponent or a grouping
 * mark.
 */
#include "platform/FloatText.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace rwt {
namespace {

struct FormatCase {
  double value;
  const char* point;
};

TEST(FloatText, FormatsShortestGeneralForm) {
  // The 15-digit cut is visible in 1234567890123456, whose sixteenth digit rounds the fifteenth up
  // to give 1.23456789012346E15, while the 15-digit 123456789012345 stays plain.
  const FormatCase cases[] = {
      {25, "25"},
      {12.5, "12.5"},
      {1.0 / 3.0, "0.333333333333333"},
      {0, "0"},
      {-2.25, "-2.25"},
      {0.1, "0.1"},
      {21.6, "21.6"},
      {0.00001, "0.00001"},
      {0.000001, "1E-6"},
      {0.0000015, "1.5E-6"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E15"},
      {1e20, "1E20"},
      {2.0 / 3.0, "0.666666666666667"},
      {1e15, "1E15"},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(formatFloat(c.value, '.'), c.point) << c.value;
  }
}

TEST(FloatText, UsesTheGivenSeparator) {
  EXPECT_EQ(formatFloat(12.5, ','), "12,5");
  EXPECT_EQ(formatFloat(0.0000015, ','), "1,5E-6");
  EXPECT_EQ(formatFloat(30, ','), "30");
}

TEST(FloatText, ParsesWithTheGivenSeparatorOnly) {
  EXPECT_DOUBLE_EQ(parseFloat("12.5", '.').value(), 12.5);
  EXPECT_DOUBLE_EQ(parseFloat("12,5", ',').value(), 12.5);
  EXPECT_DOUBLE_EQ(parseFloat(" -1.5E3", '.').value(), -1500);
  EXPECT_DOUBLE_EQ(parseFloat("1,5e-6", ',').value(), 0.0000015);
  EXPECT_DOUBLE_EQ(parseFloat(".5", '.').value(), 0.5);
  // A point is refused when the separator is a comma, so "12.5" yields no value rather than 12 or
  // 125.
  EXPECT_FALSE(parseFloat("12.5", ',').has_value());
  EXPECT_FALSE(parseFloat("1,000.5", '.').has_value());
  EXPECT_FALSE(parseFloat("", '.').has_value());
  EXPECT_FALSE(parseFloat("abc", '.').has_value());
  EXPECT_FALSE(parseFloat("1E", '.').has_value());
  EXPECT_FALSE(parseFloat("1.5x", '.').has_value());
}

TEST(FloatText, RoundTripsFifteenDigits) {
  const double values[] = {1.0 / 7.0, 123.456, -0.000123, 98765.4321, 44100.0 / 1024.0};
  for (double value : values) {
    double back = parseFloat(formatFloat(value, ','), ',').value();
    // The tolerance is relative: 1e-14 times the value's size, which 15 significant digits leave
    // room for.
    EXPECT_NEAR(back, value, std::abs(value) * 1e-14) << value;
  }
}

}  // namespace
}  // namespace rwt
