// Number, Boolean and Math.
#include <cfloat>
#include <cmath>

#include "avm1/Builtins.h"

namespace avm1 {

void installNumberBooleanMath(Vm& vm) {
  Object* np = vm.numberProto;
  // Number() converts its first argument, or gives 0 when there is none.
  FunctionObject* number = defineClass(
      vm, "Number", np,
      [](Vm& vm, const Value&, Args& a) -> Value { return Value(a.empty() ? 0.0 : vm.toNumber(a[0])); },
      [](Vm& vm, const Value& self, Args& a) -> Value {
        // The construct behavior turns the object it is handed into a wrapper, marking its kind
        // and storing the primitive that numberOf later reads back.
        self.object->kind = ObjectKind::Number;
        self.object->primitive = Value(a.empty() ? 0.0 : vm.toNumber(a[0]));
        return self;
      });
  // Constants cannot be enumerated, deleted or overwritten.
  const uint8_t constant = DontEnum | DontDelete | ReadOnly;
  number->defineOwn("MAX_VALUE", Value(DBL_MAX), constant);
  number->defineOwn("MIN_VALUE", Value(4.9406564584124654e-324), constant);
  number->defineOwn("NaN", Value(NAN), constant);
  number->defineOwn("NEGATIVE_INFINITY", Value(-INFINITY), constant);
  number->defineOwn("POSITIVE_INFINITY", Value(INFINITY), constant);
  // A Number wrapper answers with its stored primitive; any other this goes through toNumber.
  auto numberOf = [](Vm& vm, const Value& self) {
    if (self.isObject() && self.object->kind == ObjectKind::Number) return self.object->primitive.number;
    return vm.toNumber(self);
  };
  defineMethod(vm, np, "toString", [numberOf](Vm& vm, const Value& self, Args& a) -> Value {
    double n = numberOf(vm, self);
    // A missing or undefined radix means 10; any other radix is first truncated by toInt32.
    int radix = a.empty() || a[0].isUndefined() ? 10 : toInt32(vm.toNumber(a[0]));
    return Value(numberToRadixString(n, radix));
  });
  defineMethod(vm, np, "valueOf", [numberOf](Vm& vm, const Value& self, Args&) -> Value {
    return Value(numberOf(vm, self));
  });

  Object* bp = vm.booleanProto;
  defineClass(
      vm, "Boolean", bp,
      // Boolean() without an argument converts nothing and gives undefined.
      [](Vm& vm, const Value&, Args& a) -> Value { return a.empty() ? Value() : Value(vm.toBoolean(a[0])); },
      [](Vm& vm, const Value& self, Args& a) -> Value {
        self.object->kind = ObjectKind::Boolean;
        // new Boolean() holds false; new Boolean(x) holds the truth value of x.
        self.object->primitive = Value(!a.empty() && vm.toBoolean(a[0]));
        return self;
      });
  // A Boolean wrapper answers with its stored primitive; any other this goes through toBoolean.
  auto boolOf = [](Vm& vm, const Value& self) {
    if (self.isObject() && self.object->kind == ObjectKind::Boolean) return self.object->primitive.boolean;
    return vm.toBoolean(self);
  };
  defineMethod(vm, bp, "toString", [boolOf](Vm& vm, const Value& self, Args&) -> Value {
    return Value(boolOf(vm, self) ? "true" : "false");
  });
  defineMethod(vm, bp, "valueOf", [boolOf](Vm& vm, const Value& self, Args&) -> Value {
    return Value(boolOf(vm, self));
  });

  // Math is a plain object on _global rather than a class, so it has no constructor and no
  // prototype of its own.
  Object* math = vm.newObject();
  vm.global->defineOwn("Math", Value(math), DontEnum);
  math->defineOwn("E", Value(M_E), constant);
  math->defineOwn("LN10", Value(M_LN10), constant);
  math->defineOwn("LN2", Value(M_LN2), constant);
  math->defineOwn("LOG10E", Value(M_LOG10E), constant);
  math->defineOwn("LOG2E", Value(M_LOG2E), constant);
  math->defineOwn("PI", Value(M_PI), constant);
  math->defineOwn("SQRT1_2", Value(M_SQRT1_2), constant);
  math->defineOwn("SQRT2", Value(M_SQRT2), constant);
  struct Unary {
    const char* name;
    double (*fn)(double);
  };
  // round is floor(x + 0.5), so halves round upward: 2.5 gives 3 and -2.5 gives -2.
  static const Unary unary[] = {
      {"abs", [](double x) { return std::fabs(x); }},  {"acos", [](double x) { return std::acos(x); }},
      {"asin", [](double x) { return std::asin(x); }}, {"atan", [](double x) { return std::atan(x); }},
      {"ceil", [](double x) { return std::ceil(x); }}, {"cos", [](double x) { return std::cos(x); }},
      {"exp", [](double x) { return std::exp(x); }},   {"floor", [](double x) { return std::floor(x); }},
      {"log", [](double x) { return std::log(x); }},   {"sin", [](double x) { return std::sin(x); }},
      {"sqrt", [](double x) { return std::sqrt(x); }}, {"tan", [](double x) { return std::tan(x); }},
      {"round", [](double x) { return std::floor(x + 0.5); }},
  };
  for (const Unary& u : unary) {
    auto fn = u.fn;
    // Each closure copies its own function pointer; with no argument the result is NaN, otherwise
    // the argument is converted first.
    defineMethod(vm, math, u.name, [fn](Vm& vm, const Value&, Args& a) -> Value {
      return Value(a.empty() ? NAN : fn(vm.toNumber(a[0])));
    });
  }
  defineMethod(vm, math, "atan2", [](Vm& vm, const Value&, Args& a) -> Value {
    // Fewer than two arguments give NaN without converting any of them.
    if (a.size() < 2) return Value(NAN);
    return Value(std::atan2(vm.toNumber(a[0]), vm.toNumber(a[1])));
  });
  defineMethod(vm, math, "pow", [](Vm& vm, const Value&, Args& a) -> Value {
    if (a.size() < 2) return Value(NAN);
    return Value(std::pow(vm.toNumber(a[0]), vm.toNumber(a[1])));
  });
  defineMethod(vm, math, "max", [](Vm& vm, const Value&, Args& a) -> Value {
    // Missing second argument counts as undefined: Math.max(1) is NaN.
    double r = -INFINITY;
    // When any argument is given, at least two are read: Math.max(1) reads the missing second one
    // as undefined. With no arguments n is 0 and the result stays -Infinity.
    size_t n = a.empty() ? 0 : std::max<size_t>(a.size(), 2);
    for (size_t i = 0; i < n; ++i) {
      double x = vm.toNumber(arg(a, i));
      // The first NaN ends the scan, so later arguments are not converted.
      if (std::isnan(x)) return Value(NAN);
      r = std::max(r, x);
    }
    return Value(r);
  });
  defineMethod(vm, math, "min", [](Vm& vm, const Value&, Args& a) -> Value {
    // Missing second argument counts as undefined: Math.min(1) is NaN.
    double r = INFINITY;
    // Same scheme as max: Math.min() with no arguments gives Infinity.
    size_t n = a.empty() ? 0 : std::max<size_t>(a.size(), 2);
    for (size_t i = 0; i < n; ++i) {
      double x = vm.toNumber(arg(a, i));
      if (std::isnan(x)) return Value(NAN);
      r = std::min(r, x);
    }
    return Value(r);
  });
  // Random numbers come from the host rather than from a generator inside the VM.
  defineMethod(vm, math, "random", [](Vm& vm, const Value&, Args&) -> Value { return Value(vm.host.random()); });
}

}  // namespace avm1
