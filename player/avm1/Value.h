// A script value and the conversions between value types.
#pragma once

#include <cstdint>
#include <string>

namespace avm1 {

class Object;
class Vm;

enum class ValueType : uint8_t { Undefined, Null, Boolean, Number, String, Object };

struct Value {
  ValueType type = ValueType::Undefined;
  bool boolean = false;
  double number = 0;
  std::string string;
  Object* object = nullptr;

  Value() = default;
  Value(double n) : type(ValueType::Number), number(n) {}
  Value(int n) : type(ValueType::Number), number(n) {}
  Value(bool b) : type(ValueType::Boolean), boolean(b) {}
  Value(std::string s) : type(ValueType::String), string(std::move(s)) {}
  Value(const char* s) : type(ValueType::String), string(s) {}
  Value(Object* o) : type(o ? ValueType::Object : ValueType::Null), object(o) {}
  static Value null() { Value v; v.type = ValueType::Null; return v; }

  bool isUndefined() const { return type == ValueType::Undefined; }
  bool isNull() const { return type == ValueType::Null; }
  bool isNullish() const { return type == ValueType::Undefined || type == ValueType::Null; }
  bool isNumber() const { return type == ValueType::Number; }
  bool isString() const { return type == ValueType::String; }
  bool isObject() const { return type == ValueType::Object; }
  bool isBoolean() const { return type == ValueType::Boolean; }
};

// Formats a number the way scripts see it: up to 15 significant digits, exponent form below
// 1e-5 and from 1e15 on, "NaN", "Infinity" and "-Infinity".
std::string numberToString(double n);
// Formats in another radix (2 to 36) as Number.toString(radix) does for integers.
std::string numberToRadixString(double n, int radix);

// Parses a string into a number: surrounding whitespace, decimal and exponent forms, "0x" hex
// prefix; anything else gives NaN. An empty string gives 0 from version 5 up to 6 and NaN from 7.
double stringToNumber(const std::string& s, int swfVersion);

// Integer conversion used by bit operations: ECMA ToInt32 (wrap modulo 2^32).
int32_t toInt32(double n);
uint32_t toUint32(double n);
// ToInteger: truncation towards zero, NaN to 0.
double toInteger(double n);

}  // namespace avm1
