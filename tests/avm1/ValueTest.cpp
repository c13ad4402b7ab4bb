/*
 * Checks the value conversions between numbers, strings and 32-bit integers against fixed tables
 * of inputs and expected results; each test calls the free conversion functions directly and
 * shares no state.
 */
#include "avm1/Value.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace avm1;

// The table marks where output turns to exponent form: 123456789012345 (15 digits) prints in full
// but 1e15 does not, and 0.00001 stays plain while 0.000001 becomes 1e-6; 0.1 + 0.2 printing "0.3"
// shows that 15 significant digits drop the binary rounding noise.
TEST(Avm1Value, NumberToStringUsesFifteenDigitsAndExponentForms) {
  struct Case {
    double n;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1, "1"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {123456789012345, "123456789012345"},
      {1e15, "1e+15"},
      {8.64e15, "8.64e+15"},
      {3.89585816283394e18, "3.89585816283394e+18"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {5e-25, "5e-25"},
      {1.010101e-13, "1.010101e-13"},
      {4.94065645841247e-324, "4.94065645841247e-324"},
      {NAN, "NaN"},
      {INFINITY, "Infinity"},
      {-INFINITY, "-Infinity"},
  };
  for (const Case& c : cases) EXPECT_EQ(numberToString(c.n), c.text) << c.text;
}

// The version changes the result: "0x10" is NaN at 5 but 16 at 7, and "010" is 10 at 5 but 8 at 7;
// "" is 0 at 4 but NaN at 7; leading spaces pass, trailing ones give NaN; "0x100000001" gives 1
// and "037777777777" gives -1, so radix forms wrap to a signed 32-bit value.
TEST(Avm1Value, StringToNumberAcceptsNumberFormsOnly) {
  struct Case {
    const char* text;
    int version;
    double n;  // NaN compared with isnan
  } cases[] = {
      {"12", 7, 12},       {"  12", 7, 12},  {"12 ", 7, NAN}, {"0x10", 5, NAN}, {"010", 5, 10},
      {"0x100000001", 7, 1}, {"0x1999999981ffffff", 7, -2113929217}, {"037777777777", 7, -1},
      {" 010", 7, 10},  {"-1.5e3", 7, -1500}, {"0x10", 7, 16},
      {"-0x10", 7, -16},   {"010", 7, 8},      {"019", 7, 19},       {".5", 7, 0.5},
      {"12abc", 7, NAN},   {"abc", 7, NAN},    {"", 7, NAN},         {"", 4, 0},
      {"Infinity", 7, NAN}, {"1e", 7, NAN},    {"0x", 7, NAN},
  };
  for (const Case& c : cases) {
    double got = stringToNumber(c.text, c.version);
    // NaN never equals itself, so NaN expectations are checked with isnan instead of EXPECT_EQ.
    if (std::isnan(c.n)) EXPECT_TRUE(std::isnan(got)) << c.text;
    else EXPECT_EQ(got, c.n) << c.text;
  }
}

// 4294967297 is 2^32 + 1 and wraps to 1; 2^31 wraps to the most negative int; -1.9 truncates
// toward zero to -1; NaN and infinity both give 0.
TEST(Avm1Value, Int32ConversionWrapsModulo2To32) {
  EXPECT_EQ(toInt32(4294967297.0), 1);
  EXPECT_EQ(toInt32(2147483648.0), -2147483648);
  EXPECT_EQ(toInt32(-1.9), -1);
  EXPECT_EQ(toInt32(NAN), 0);
  EXPECT_EQ(toInt32(INFINITY), 0);
  EXPECT_EQ(toUint32(-1), 4294967295u);
}

TEST(Avm1Value, RadixStringsOfIntegers) {
  EXPECT_EQ(numberToRadixString(255, 16), "ff");
  EXPECT_EQ(numberToRadixString(-5, 2), "-101");
  EXPECT_EQ(numberToRadixString(35, 36), "z");
  // A fractional value is still printed, keeping its fraction rather than being cut to an integer.
  EXPECT_EQ(numberToRadixString(1.5, 10), "1.5");
}
