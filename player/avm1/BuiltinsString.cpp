// String and its methods, on UTF-16 units as the reference player counts them.
#include <algorithm>
#include <cmath>

#include "avm1/Builtins.h"
#include "avm1/StringUtil.h"

namespace avm1 {
namespace {

// A String object yields its stored primitive; anything else is converted with toString. Every
// method below indexes these UTF-16 units, so a character outside the basic plane counts as two.
std::u16string self16(Vm& vm, const Value& self) {
  if (self.isObject() && self.object->kind == ObjectKind::String) return toUtf16(vm.toString(self.object->primitive));
  return toUtf16(vm.toString(self));
}

// Converts the UTF-16 units back into the VM's string form.
Value str16(const std::u16string& s) { return Value(fromUtf16(s)); }

// NaN and negative values become 0 and values past the end become len: clampIndex(7, 5) is 5.
long long clampIndex(double v, long long len) {
  if (std::isnan(v)) return 0;
  if (v < 0) return 0;
  if (v > static_cast<double>(len)) return len;
  return static_cast<long long>(v);
}

}  // namespace

// Called as a function String returns a primitive; constructed, it turns the new object into a
// String with its primitive and a length member.
void installString(Vm& vm) {
  Object* sp = vm.stringProto;
  FunctionObject* ctor = defineClass(
      vm, "String", sp,
      [](Vm& vm, const Value&, Args& a) -> Value { return Value(a.empty() ? std::string() : vm.toString(a[0])); },
      [](Vm& vm, const Value& self, Args& a) -> Value {
        self.object->kind = ObjectKind::String;
        self.object->primitive = Value(a.empty() ? std::string() : vm.toString(a[0]));
        // A String object carries its length as an ordinary hidden member.
        self.object->defineOwn("length", Value(static_cast<double>(utf16Length(self.object->primitive.string))),
                               DontEnum | DontDelete);
        return self;
      });
  defineMethod(vm, ctor, "fromCharCode", [](Vm& vm, const Value&, Args& a) -> Value {
    std::u16string s;
    for (auto& v : a) {
      // Each code is cut to 16 bits, and a zero ends the string, dropping later arguments:
      // fromCharCode(65, 0, 66) and fromCharCode(65601) both give "A".
      uint32_t c = toUint32(vm.toNumber(v)) & 0xFFFF;
      if (c == 0) break;
      s.push_back(static_cast<char16_t>(c));
    }
    return str16(s);
  });
  defineMethod(vm, sp, "toString", [](Vm& vm, const Value& self, Args&) -> Value {
    if (self.isObject() && self.object->kind == ObjectKind::String) return self.object->primitive;
    return Value(vm.toString(self));
  });
  defineMethod(vm, sp, "valueOf", [](Vm& vm, const Value& self, Args&) -> Value {
    if (self.isObject() && self.object->kind == ObjectKind::String) return self.object->primitive;
    return Value(vm.toString(self));
  });
  defineMethod(vm, sp, "charAt", [](Vm& vm, const Value& self, Args& a) -> Value {
    auto s = self16(vm, self);
    double i = toInt32(vm.toNumber(arg(a, 0)));
    // Negative positions and positions at or past the end give "".
    if (i < 0 || i >= static_cast<double>(s.size())) return Value("");
    return str16(s.substr(static_cast<size_t>(i), 1));
  });
  defineMethod(vm, sp, "charCodeAt", [](Vm& vm, const Value& self, Args& a) -> Value {
    auto s = self16(vm, self);
    double i = toInt32(vm.toNumber(arg(a, 0)));
    if (i < 0) return Value(NAN);
    // Version 5 reads past the end as the terminating zero.
    if (i >= static_cast<double>(s.size())) return Value(vm.swfVersion < 6 ? 0.0 : NAN);
    return Value(static_cast<double>(s[static_cast<size_t>(i)]));
  });
  defineMethod(vm, sp, "concat", [](Vm& vm, const Value& self, Args& a) -> Value {
    std::string s = fromUtf16(self16(vm, self));
    for (auto& v : a) {
      s += vm.toString(v);
      // vm.checkString sees the string after each append, not only the final result.
      vm.checkString(s);
    }
    return Value(s);
  });
  defineMethod(vm, sp, "indexOf", [](Vm& vm, const Value& self, Args& a) -> Value {
    if (a.empty()) return Value();
    auto s = self16(vm, self);
    auto needle = toUtf16(vm.toString(a[0]));
    // The start wraps to 32 bits; a start past the end finds nothing, not even "".
    long long from = a.size() > 1 ? toInt32(vm.toNumber(a[1])) : 0;
    if (from < 0) from = 0;
    // "abc".indexOf("", 5) is -1, while "abc".indexOf("", 3) is 3.
    if (from > static_cast<long long>(s.size())) return Value(-1.0);
    size_t p = s.find(needle, static_cast<size_t>(from));
    return Value(p == std::u16string::npos ? -1.0 : static_cast<double>(p));
  });
  defineMethod(vm, sp, "lastIndexOf", [](Vm& vm, const Value& self, Args& a) -> Value {
    if (a.empty()) return Value();
    auto s = self16(vm, self);
    auto needle = toUtf16(vm.toString(arg(a, 0)));
    size_t from = std::u16string::npos;
    if (a.size() > 1 && !a[1].isUndefined()) {
      double f = toInt32(vm.toNumber(a[1]));
      // A negative start finds nothing, even for an empty needle.
      if (f < 0) return Value(-1.0);
      from = static_cast<size_t>(f);
    }
    // rfind finds the last match starting at or before from: "abcabc".lastIndexOf("c", 4) is 2;
    // with no start the whole string is searched.
    size_t p = s.rfind(needle, from);
    return Value(p == std::u16string::npos ? -1.0 : static_cast<double>(p));
  });
  defineMethod(vm, sp, "slice", [](Vm& vm, const Value& self, Args& a) -> Value {
    if (a.empty()) return Value();
    auto s = self16(vm, self);
    double len = static_cast<double>(s.size());
    // Undefined takes the fallback and negatives count back from the end: "hello".slice(-3) takes
    // b = 2, e = 5 and gives "llo"; an end at or before the start gives "".
    auto rel = [&](const Value& v, double fallback) {
      if (v.isUndefined()) return fallback;
      double i = toInt32(vm.toNumber(v));
      if (i < 0) i = std::max(0.0, len + i);
      return std::min(i, len);
    };
    double b = rel(arg(a, 0), 0), e = rel(arg(a, 1), len);
    if (e <= b) return Value("");
    return str16(s.substr(static_cast<size_t>(b), static_cast<size_t>(e - b)));
  });
  defineMethod(vm, sp, "substring", [](Vm& vm, const Value& self, Args& a) -> Value {
    if (a.empty()) return Value();
    auto s = self16(vm, self);
    long long len = static_cast<long long>(s.size());
    long long b = clampIndex(toInt32(vm.toNumber(arg(a, 0))), len);
    long long e = a.size() > 1 && !a[1].isUndefined() ? clampIndex(toInt32(vm.toNumber(a[1])), len) : len;
    // The bounds are swapped rather than rejected: "hello".substring(4, 1) gives "ell".
    if (b > e) std::swap(b, e);
    return str16(s.substr(static_cast<size_t>(b), static_cast<size_t>(e - b)));
  });
  defineMethod(vm, sp, "substr", [](Vm& vm, const Value& self, Args& a) -> Value {
    if (a.empty()) return Value();
    auto s = self16(vm, self);
    double len = static_cast<double>(s.size());
    double b = toInt32(vm.toNumber(arg(a, 0)));
    if (b < 0) b = std::max(0.0, len + b);
    b = std::min(b, len);
    double n = a.size() > 1 && !a[1].isUndefined() ? toInt32(vm.toNumber(a[1])) : len - b;
    // A negative length counts back from what follows the start: "hello".substr(1, -1) gives n = 5
    // - 1 - 1 = 3, which is "ell".
    if (n < 0) n = std::max(0.0, len - b + n);
    n = std::min(n, len - b);
    return str16(s.substr(static_cast<size_t>(b), static_cast<size_t>(n)));
  });
  defineMethod(vm, sp, "toLowerCase", [](Vm& vm, const Value& self, Args&) -> Value {
    auto s = self16(vm, self);
    for (auto& c : s) c = toLowerUnit(c);
    return str16(s);
  });
  defineMethod(vm, sp, "toUpperCase", [](Vm& vm, const Value& self, Args&) -> Value {
    auto s = self16(vm, self);
    for (auto& c : s) c = toUpperUnit(c);
    return str16(s);
  });
  defineMethod(vm, sp, "split", [](Vm& vm, const Value& self, Args& a) -> Value {
    auto s = self16(vm, self);
    std::vector<Value> parts;
    // Without a limit argument every piece is kept.
    double limit = a.size() > 1 && !a[1].isUndefined() ? toInt32(vm.toNumber(a[1])) : 4294967295.0;
    // Version 5 splits at commas when no separator is given and never between characters.
    bool v5 = vm.swfVersion < 6;
    // From version 6 a missing separator gives the whole string as one element.
    if ((a.empty() || a[0].isUndefined()) && !v5) {
      parts.push_back(str16(s));
    } else {
      auto sep = a.empty() || a[0].isUndefined() ? std::u16string(u",") : toUtf16(vm.toString(a[0]));
      // An empty separator keeps the string whole in version 5 and gives one element per UTF-16
      // unit from version 6.
      if (sep.empty() && v5) {
        parts.push_back(str16(s));
      } else if (sep.empty()) {
        for (char16_t c : s) {
          vm.charge(1);
          parts.push_back(str16(std::u16string(1, c)));
        }
      } else {
        // Pieces between separators are kept even when empty: "a,b,".split(",") gives "a", "b", ""
        // and "".split(",") gives [""].
        size_t b = 0;
        while (true) {
          size_t e = s.find(sep, b);
          if (e == std::u16string::npos) {
            parts.push_back(str16(s.substr(b)));
            break;
          }
          vm.charge(1);
          parts.push_back(str16(s.substr(b, e - b)));
          b = e + sep.size();
        }
      }
    }
    // A limit applies only with a separator; below zero it allows nothing.
    if ((!a.empty() && !a[0].isUndefined()) || (v5 && a.size() > 1)) {
      if (limit < 0) limit = 0;
      // A limit of 0, or any negative limit, gives an empty array.
      if (static_cast<double>(parts.size()) > limit) parts.resize(static_cast<size_t>(limit));
    }
    return Value(static_cast<Object*>(vm.newArray(parts)));
  });
}

}  // namespace avm1
