// Object, Function, Error and the global functions.
#include <cmath>
#include <cstdio>

#include "avm1/Builtins.h"
#include "avm1/Clip.h"
#include "avm1/StringUtil.h"

namespace avm1 {

// Returns the receiver only when it is an object and null for primitives, so each method below
// answers its "no object" result instead of reading members from a number or string passed through
// call or apply.
static Object* thisObject(const Value& v) { return v.isObject() ? v.object : nullptr; }

// Creates the Object, Function and Error constructors on the prototypes the Vm already holds and
// fills those prototypes with native methods. In each defineClass call the first lambda runs when
// the class is called as a function and the second when it is constructed with new, with self as
// the freshly made object.
void installObjectAndFunction(Vm& vm) {
  Object* op = vm.objectProto;
  FunctionObject* objectCtor = defineClass(
      vm, "Object", op,
      [](Vm& vm, const Value&, Args& a) -> Value {
        // Object() and Object(null) make a new empty object; any other value goes through
        // toObject, so Object(5) gives a wrapped number.
        Value v = arg(a, 0);
        if (v.isNullish()) return Value(vm.newObject());
        return Value(vm.toObject(v));
      },
      [](Vm& vm, const Value& self, Args& a) -> Value {
        Value v = arg(a, 0);
        // new Object(o) with an object returns that same object and discards the freshly made
        // self.
        if (v.isObject()) return v;
        if (!v.isNullish()) return Value(vm.toObject(v));
        return self;
      });
  defineMethod(vm, op, "toString", [](Vm&, const Value& self, Args&) -> Value {
    // Functions report "[type Function]"; every other receiver, primitives included, reports
    // "[object Object]" unless a prototype further down overrides toString.
    if (self.isObject() && self.object->kind == ObjectKind::Function) return Value("[type Function]");
    return Value("[object Object]");
  });
  defineMethod(vm, op, "toLocaleString", [](Vm& vm, const Value& self, Args&) -> Value {
    // Goes through the receiver's own toString lookup, so an overridden toString also changes what
    // toLocaleString gives.
    return vm.callMethod(self, "toString", {});
  });
  defineMethod(vm, op, "valueOf", [](Vm&, const Value& self, Args&) -> Value { return self; });
  // Checks run in order: no object or no argument gives false, an empty name gives false,
  // __proto__ is own exactly when a prototype is set, then any virtual member the object answers
  // through getSpecial (clip properties, child clips, path keywords) counts as own, and only then
  // stored properties.
  defineMethod(vm, op, "hasOwnProperty", [](Vm& vm, const Value& self, Args& a) -> Value {
    Object* o = thisObject(self);
    if (!o || a.empty()) return Value(false);
    std::string name = vm.toString(a[0]);
    if (name.empty()) return Value(false);
    // When names are not case sensitive, a 9-character name that key() maps to "__proto__", such
    // as "__PROTO__", is also taken as the prototype link.
    if (name == "__proto__" || (!vm.caseSensitive() && name.size() == 9 && o->key(name) == "__proto__"))
      return Value(o->proto != nullptr);
    Value special;
    if (o->getSpecial(name, special)) return Value(true);
    const Property* p = o->findOwn(name);
    // A stored property still answers false when visibleIn rejects it for the running SWF version.
    return Value(p != nullptr && p->visibleIn(vm.swfVersion));
  }, DontEnum | HiddenIn5);  // SWF 5 movies see no hasOwnProperty: calling it yields undefined
  defineMethod(vm, op, "isPropertyEnumerable", [](Vm& vm, const Value& self, Args& a) -> Value {
    Object* o = thisObject(self);
    if (!o) return Value(false);
    // Looks only at stored own properties: inherited names, virtual clip members and missing names
    // are all false, and no version visibility check is made here, unlike hasOwnProperty.
    const Property* p = o->findOwn(vm.toString(arg(a, 0)));
    return Value(p && !(p->flags & DontEnum));
  });
  defineMethod(vm, op, "isPrototypeOf", [](Vm&, const Value& self, Args& a) -> Value {
    Object* o = thisObject(self);
    Value v = arg(a, 0);
    if (!o || !v.isObject()) return Value(false);
    int guard = 0;
    // The walk starts at the argument's prototype, not the argument, so o.isPrototypeOf(o) is
    // false; the guard stops after 256 links so a cyclic chain cannot loop forever.
    for (Object* p = v.object->proto; p && guard < 256; p = p->proto, ++guard)
      if (p == o) return Value(true);
    return Value(false);
  });
  defineMethod(vm, op, "addProperty", [](Vm& vm, const Value& self, Args& a) -> Value {
    Object* o = thisObject(self);
    // The third argument must be present: addProperty("x", getter) with only two arguments fails,
    // because a.size() < 3 is checked below.
    if (!o || a.size() < 2) return Value(false);
    std::string name = vm.toString(a[0]);
    Value getter = a[1], setter = arg(a, 2);
    auto isFunction = [](const Value& v) { return v.isObject() && v.object->kind == ObjectKind::Function; };
    // The setter must be a function, or null for a read-only property.
    if (name.empty() || !isFunction(getter) || a.size() < 3 || !(isFunction(setter) || setter.isNull()))
      return Value(false);
    // A property that already exists keeps its flags and its stored value.
    Property* existing = o->findOwn(name);
    uint16_t flags = existing ? existing->flags : 0;
    Value stored = existing ? existing->value : Value();
    // The old value and flags are written back first and the accessors attached afterwards, so the
    // stored value stays on the property behind the getter.
    Property& p = o->defineOwn(name, stored, flags);
    p.getter = getter.object;
    // A null setter is stored as nullptr, which leaves the property with a getter only.
    p.setter = setter.isObject() ? setter.object : nullptr;
    return Value(true);
  });
  defineMethod(vm, op, "watch", [](Vm& vm, const Value& self, Args& a) -> Value {
    Object* o = thisObject(self);
    if (!o || a.size() < 2) return Value(false);
    Value cb = a[1];
    if (!cb.isObject() || cb.object->kind != ObjectKind::Function) return Value(false);
    // There is one watcher per key: watching the same name again replaces both the callback and
    // the extra value given as the third argument. The name goes through key(), so watch and
    // unwatch follow the object's naming rule.
    o->watchers[o->key(vm.toString(a[0]))] = Object::Watcher{cb.object, arg(a, 2)};
    return Value(true);
  });
  defineMethod(vm, op, "unwatch", [](Vm& vm, const Value& self, Args& a) -> Value {
    Object* o = thisObject(self);
    if (!o || a.empty()) return Value(false);
    // True only when a watcher was actually removed, so a second unwatch of the same name returns
    // false.
    return Value(o->watchers.erase(o->key(vm.toString(a[0]))) > 0);
  });
  defineMethod(vm, objectCtor, "registerClass", [](Vm& vm, const Value&, Args& a) -> Value {
    if (a.size() < 2) return Value(false);
    // Symbol names match without regard to case before version 7.
    std::string name = vm.registeredClassKey(vm.toString(a[0]));
    // A second argument that is not an object, such as null, removes the registration and still
    // returns true.
    if (a[1].isObject()) vm.registeredClasses[name] = a[1].object;
    else vm.registeredClasses.erase(name);
    return Value(true);
  });

  // Function.
  Object* fp = vm.functionProto;
  // Called bare with no argument it yields a new plain object, constructed with none it yields the
  // object new made; with any argument both return that argument unchanged, so Function(f) returns
  // f itself.
  FunctionObject* functionCtor = defineClass(
      // Function makes no functions from text: it hands back its argument.
      vm, "Function", fp, [](Vm& vm, const Value&, Args& a) -> Value { return a.empty() ? Value(vm.newObject()) : a[0]; },
      [](Vm&, const Value& self, Args& a) -> Value { return a.empty() ? self : a[0]; });
  (void)functionCtor;
  defineMethod(vm, fp, "call", [](Vm& vm, const Value& self, Args& a) -> Value {
    Value thisArg = arg(a, 0);
    // With zero or one argument the range starts at end(), so rest is empty rather than starting
    // past the vector.
    Args rest(a.size() > 1 ? a.begin() + 1 : a.end(), a.end());
    if (thisArg.isNullish()) thisArg = Value(vm.global);  // no `this` given: _global
    return vm.call(self, thisArg, std::move(rest));
  });
  // The second argument is read as array-like: its length, then members "0", "1", ... through
  // getMember, so any object with a length works and getters run. A NaN length reads nothing,
  // reading stops after 100000 elements, and a non-object list passes no arguments.
  defineMethod(vm, fp, "apply", [](Vm& vm, const Value& self, Args& a) -> Value {
    Value thisArg = arg(a, 0);
    Args rest;
    Value list = arg(a, 1);
    if (list.isObject()) {
      double n = vm.toNumber(vm.getMember(list, "length"));
      for (double i = 0; i < n && i < 100000; ++i) rest.push_back(vm.getMember(list, numberToString(i)));
    }
    if (thisArg.isNullish()) thisArg = Value(vm.global);
    return vm.call(self, thisArg, std::move(rest));
  });

  // Error.
  Object* ep = vm.errorProto;
  defineClass(
      vm, "Error", ep,
      [](Vm& vm, const Value&, Args& a) -> Value {
        // Called as a function, Error builds its object directly on errorProto instead of using an
        // object made by new.
        Object* e = vm.make<Object>(vm.errorProto, ObjectKind::Error);
        // message is set only when given and not undefined; otherwise the prototype's "Error"
        // shows through.
        if (!a.empty() && !a[0].isUndefined()) e->defineOwn("message", a[0]);
        return Value(e);
      },
      [](Vm&, const Value& self, Args& a) -> Value {
        if (!a.empty() && !a[0].isUndefined()) self.object->defineOwn("message", a[0]);
        return self;
      });
  ep->defineOwn("name", Value("Error"));
  // With both defaults on the prototype, new Error().toString() gives "Error".
  ep->defineOwn("message", Value("Error"));
  defineMethod(vm, ep, "toString", [](Vm& vm, const Value& self, Args&) -> Value {
    // Only the message is returned, never the name: new Error("bad").toString() is "bad".
    return Value(vm.toString(vm.getMember(self, "message")));
  });
}

// ---- global functions ----

static double parseIntImpl(const std::string& s, const Args& a, Vm& vm) {
  // 0 means no radix chosen yet; the prefix and octal rules below pick 16, 8 or 10 only while it
  // is still 0.
  int radix = 0;
  if (a.size() > 1) {
    double r = toInteger(vm.toNumber(a[1]));
    // A radix that is NaN or outside 2..36 makes the whole result NaN: parseInt("10", 1) is NaN.
    if (std::isnan(vm.toNumber(a[1])) || r < 2 || r > 36) return NAN;
    radix = static_cast<int>(r);
  }
  size_t i = 0;
  bool negative = false;
  auto isHexPrefix = [&](size_t at) {
    return at + 1 < s.size() && s[at] == '0' && (s[at + 1] == 'x' || s[at + 1] == 'X');
  };
  auto skipSpace = [&] {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  };
  // Leading whitespace is not skipped before the prefix. With an explicit radix the prefix is
  // still consumed: parseInt("0x12", 10) reads "12" and gives 12, and "0x1F" with no radix gives
  // 31.
  if (isHexPrefix(0)) {
    // "0x" at the very start: hexadecimal unless a radix says otherwise; a sign may follow.
    i = 2;
    if (!radix) radix = 16;
    skipSpace();
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  } else if (!s.empty() && (s[0] == '-' || s[0] == '+') && isHexPrefix(1)) {
    // A sign before "0x" drops the sign and the zero: digits start at the 'x'.
    i = 2;
  } else {
    // Only this branch skips whitespace before the sign.
    skipSpace();
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    if (!radix) {
      // Octal only when the whole text is a signed run of octal digits with a leading zero.
      size_t k = s[0] == '-' || s[0] == '+' ? 1 : 0;
      // Needs at least two characters, and i == k means no whitespace was skipped, so " 017" is
      // decimal 17 while "017" is octal 15.
      bool octal = k + 1 < s.size() && s[k] == '0' && i == k;
      // Any character that is not an octal digit, trailing letters included, makes the text
      // decimal: "019" is 19 and "017x" is 17.
      for (size_t j = k; octal && j < s.size(); ++j)
        if (s[j] < '0' || s[j] > '7') octal = false;
      radix = octal ? 8 : 10;
    }
  }
  double v = 0;
  bool any = false;
  // Letters map to 10..35 in either case; the first character that is no digit of the radix ends
  // the number, so parseInt("12px") is 12.
  for (; i < s.size(); ++i) {
    int d;
    char c = s[i];
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
    else break;
    // In the signed-hex branch radix can still be 0, so the first character already breaks here
    // and parseInt("-0x1F") with no radix is NaN.
    if (d >= radix) break;
    v = v * radix + d;
    any = true;
  }
  // No digit read at all, as in "" or "-", gives NaN.
  if (!any) return NAN;
  return negative ? -v : v;
}

// Digits accumulate one by one (the fraction as digit times a shrinking scale, which rounds
// differently from a correctly rounded conversion); a second point is skipped, after which no
// exponent is read; the exponent wraps to 32 bits.
static double parseFloatImpl(const std::string& s) {
  auto digit = [&](size_t at) { return at < s.size() && s[at] >= '0' && s[at] <= '9'; };
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool digits = false;
  double whole = 0, fraction = 0, scale = 0.1;
  for (; digit(i); ++i, digits = true) whole = whole * 10 + (s[i] - '0');
  int points = 0;
  if (i < s.size() && s[i] == '.') {
    ++points;
    ++i;
    for (; i < s.size(); ++i) {
      if (digit(i)) {
        // "1.25" accumulates 2 * 0.1 and then 5 * 0.01.
        fraction += (s[i] - '0') * scale;
        scale /= 10;
        digits = true;
      } else if (s[i] == '.') {
        ++points;
      } else {
        break;
      }
    }
  }
  // Text with no digit, such as "." or "e5", is NaN.
  if (!digits) return NAN;
  double value = whole + fraction;
  if (points < 2 && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t k = i + 1;
    bool negativeExponent = false;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) negativeExponent = s[k++] == '-';
    // An "e" with no digits after it, or after its sign, leaves the value as it is: "1e" and "1e+"
    // give 1.
    if (digit(k)) {
      uint32_t exponent = 0;
      for (; digit(k); ++k) exponent = exponent * 10 + static_cast<uint32_t>(s[k] - '0');
      // The unsigned total is taken as signed: "1e4294967295" becomes exponent -1 and gives 0.1.
      int32_t e = static_cast<int32_t>(exponent);
      // pow scales the value after rounding, so large exponents reach infinity or 0.
      value *= std::pow(10.0, negativeExponent ? -static_cast<double>(e) : static_cast<double>(e));
    }
  }
  return negative ? -value : value;
}

static std::string escapeImpl(const std::string& s) {
  static const char* keep = "@*_+-./";
  std::string out;
  for (unsigned char c : s) {
    // Only ASCII letters and digits pass; c < 0x80 keeps locale-dependent letters above ASCII out.
    // Every other byte becomes %XX in uppercase hex: "a b" gives "a%20b".
    if (std::isalnum(c) && c < 0x80) out += static_cast<char>(c);
    else {
      char buf[4];
      // Four bytes hold '%', two hex digits and the terminator, and any byte value fits in two
      // digits.
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
    (void)keep;
  }
  return out;
}

static std::string unescapeImpl(const std::string& s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '+' is read as a space, so unescape("a+b") gives "a b".
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] != '%') {
      out += s[i];
    } else {
      // A broken escape is dropped with the characters it took.
      int high = i + 1 < s.size() ? hex(s[i + 1]) : -1;
      // With no hex digit after '%', the '%' and the character after it are skipped: "%G1" gives
      // "1", and a '%' at the very end is dropped.
      if (high < 0) {
        i += 1;
        continue;
      }
      // Both characters after the '%' are consumed even when the second is no hex digit: "%4Gx"
      // gives "x", and "%4" at the end gives nothing.
      int low = i + 2 < s.size() ? hex(s[i + 2]) : -1;
      i += 2;
      // "%41" gives 'A'; "%00" puts a zero byte into the string.
      if (low >= 0) out += static_cast<char>(high * 16 + low);
    }
  }
  return out;
}

// Accepts setInterval(fn, ms, args...) or setInterval(obj, "method", ms, args...) and returns the
// new timer's id. Without an interval argument no timer is made and the result is undefined. For
// example, setTimeout(obj, "tick", 100, 1, 2) stores obj, "tick", interval 100 and args [1, 2],
// due 100 ms after the host clock reading.
static Value addTimer(Vm& vm, Args& a, bool repeat) {
  if (a.empty()) return Value();
  Vm::Timer t;
  size_t next;
  // Anything that is not a function, a primitive included, selects the object-and-method form.
  if (a[0].isObject() && a[0].object->kind == ObjectKind::Function) {
    t.function = a[0];
    next = 1;
  } else {
    if (a.size() < 2) return Value();
    t.thisValue = a[0];
    t.methodName = vm.toString(a[1]);
    next = 2;
  }
  if (next >= a.size()) return Value();
  t.interval = vm.toNumber(a[next]);
  // NaN and negative intervals become 0, so the timer is due at once.
  if (std::isnan(t.interval) || t.interval < 0) t.interval = 0;
  t.args.assign(a.begin() + static_cast<long>(next) + 1, a.end());
  t.id = vm.nextTimerId++;
  t.due = vm.host.timerMs() + t.interval;
  t.repeat = repeat;
  // Timers are kept by value in vm.timers in creation order, which runTimers uses to break ties.
  vm.timers.push_back(t);
  return Value(t.id);
}

void Vm::runTimers(double nowMs) {
  // Timers fire in the order of their due times (the order they were set on
  // a tie). A repeating timer shorter than the time since the last call fires
  // once for each of its periods that ended by now, so an interval faster than
  // the frame rate runs several times per frame.
  constexpr int kMaxFiringsPerCall = 1000;
  // The cap keeps a zero interval or a long stall from holding the frame forever; when it is
  // reached, the overdue timers are rescheduled after the loop.
  for (int firings = 0; firings < kMaxFiringsPerCall; ++firings) {
    auto next = timers.end();
    for (auto it = timers.begin(); it != timers.end(); ++it)
      if (it->due <= nowMs && (next == timers.end() || it->due < next->due)) next = it;
    if (next == timers.end()) return;
    // A copy is taken because the handler may add or clear timers, which would invalidate next.
    Timer t = *next;
    // A repeat steps from its previous due time, not from now. Set at 0 with a 10 ms interval and
    // run at 35, it fires at due 10, 20 and 30 within this call. An interval of 0 steps by 1 ms so
    // the loop still advances.
    if (t.repeat) next->due = t.due + std::max(t.interval, 1.0);
    else timers.erase(next);
    if (!t.methodName.empty()) {
      // A clip is held by its path: once removed, the clip now at that path answers, if any.
      Value target = t.thisValue;
      if (auto* clip = dynamic_cast<ClipObject*>(target.object)) {
        ClipObject* live = liveClip(clip);
        target = live ? Value(static_cast<Object*>(live)) : Value();
      }
      // The method is looked up when the timer fires, so reassigning it changes what runs; with no
      // target the call is skipped but the timer keeps its schedule.
      if (!target.isUndefined()) callHandler(getMember(target, t.methodName), target, t.args);
    } else {
      // Function timers run with undefined as this.
      callHandler(t.function, Value(), t.args);
    }
    host.timerFired();
  }
  // A runaway timer (far behind the clock) starts again from now.
  for (auto& t : timers)
    if (t.due <= nowMs) t.due = nowMs + std::max(t.interval, 1.0);
}

void installGlobals(Vm& vm) {
  Object* g = vm.global;
  defineMethod(vm, g, "parseInt", [](Vm& vm, const Value&, Args& a) -> Value {
    if (a.empty()) return Value();
    // With no argument parseInt gives undefined rather than NaN; the whole argument list is passed
    // on so the radix can be read from a[1].
    return Value(parseIntImpl(vm.toString(a[0]), a, vm));
  });
  defineMethod(vm, g, "parseFloat", [](Vm& vm, const Value&, Args& a) -> Value {
    if (a.empty()) return Value();
    return Value(parseFloatImpl(vm.toString(a[0])));
  });
  // Without an argument there is no number at all, whatever undefined converts to.
  defineMethod(vm, g, "isNaN", [](Vm& vm, const Value&, Args& a) -> Value {
    return Value(a.empty() || std::isnan(vm.toNumber(a[0])));
  });
  defineMethod(vm, g, "isFinite", [](Vm& vm, const Value&, Args& a) -> Value {
    // isFinite() with no argument is false; isFinite("12") is true after conversion.
    return Value(!a.empty() && std::isfinite(vm.toNumber(a[0])));
  });
  defineMethod(vm, g, "escape", [](Vm& vm, const Value&, Args& a) -> Value {
    return Value(escapeImpl(vm.toString(arg(a, 0))));
  });
  defineMethod(vm, g, "unescape", [](Vm& vm, const Value&, Args& a) -> Value {
    return Value(unescapeImpl(vm.toString(arg(a, 0))));
  });
  defineMethod(vm, g, "getTimer", [](Vm& vm, const Value&, Args&) -> Value {
    // The host clock is floored to whole milliseconds.
    return Value(std::floor(vm.host.timerMs()));
  });
  defineMethod(vm, g, "trace", [](Vm& vm, const Value&, Args& a) -> Value {
    Value v = arg(a, 0);
    // undefined is written as the word "undefined", whatever toString would give for it.
    vm.host.trace(v.isUndefined() ? "undefined" : vm.toString(v));
    return Value();
  });
  defineMethod(vm, g, "fscommand", [](Vm& vm, const Value&, Args& a) -> Value {
    // A missing second argument sends an empty string.
    vm.host.fsCommand(vm.toString(arg(a, 0)), a.size() > 1 ? vm.toString(a[1]) : "");
    return Value();
  });
  defineMethod(vm, g, "setInterval", [](Vm& vm, const Value&, Args& a) -> Value { return addTimer(vm, a, true); });
  defineMethod(vm, g, "setTimeout", [](Vm& vm, const Value&, Args& a) -> Value { return addTimer(vm, a, false); });
  // Both clear functions share this body, so clearTimeout can cancel an interval and clearInterval
  // a timeout; an unknown id does nothing.
  auto clear = [](Vm& vm, const Value&, Args& a) -> Value {
    int id = toInt32(vm.toNumber(arg(a, 0)));
    std::erase_if(vm.timers, [id](const Vm::Timer& t) { return t.id == id; });
    return Value();
  };
  defineMethod(vm, g, "clearInterval", clear);
  defineMethod(vm, g, "clearTimeout", clear);
  defineMethod(vm, g, "ASSetPropFlags", [](Vm& vm, const Value&, Args& a) -> Value {
    Value target = arg(a, 0);
    if (!target.isObject()) return Value();
    Object* o = target.object;
    // The flags are read before the names: their conversions run first.
    int set = static_cast<int>(toInt32(vm.toNumber(arg(a, 2))));
    // The clear mask defaults to 0 when only three arguments are given.
    int clearBits = a.size() > 3 ? static_cast<int>(toInt32(vm.toNumber(a[3]))) : 0;
    std::vector<std::string> names;
    Value list = arg(a, 1);
    if (list.isNull()) {
      // null means every stored own property of the target.
      for (auto& p : o->ownProperties()) names.push_back(p.name);
    } else if (list.isObject() && list.object->kind == ObjectKind::Array) {
      double n = vm.toNumber(vm.getMember(list, "length"));
      // Array names are read through length and indexed members, at most 100000 of them.
      for (double i = 0; i < n && i < 100000; ++i) names.push_back(vm.toString(vm.getMember(list, numberToString(i))));
    } else {
      std::string s = vm.toString(list);
      size_t b = 0;
      // A string is split at every comma with empty pieces kept: "a,,b" gives "a", "", "b" and ""
      // gives one empty name; names that are not own properties are skipped below.
      while (b <= s.size()) {
        size_t e = s.find(',', b);
        if (e == std::string::npos) e = s.size();
        names.push_back(s.substr(b, e - b));
        b = e + 1;
      }
    }
    for (auto& n : names) {
      Property* p = o->findOwn(n);
      if (!p) continue;
      // Clear bits go first, then set bits, so a bit in both ends up set: flags 011 with set 100
      // and clear 001 give 110; the result is cut to 16 bits.
      p->flags = static_cast<uint16_t>((p->flags & ~clearBits) | set);
    }
    return Value();
  });
  // The player's global object carries a hidden member "o" holding null; scripts reading an
  // undeclared "o" see it.
  g->defineOwn("o", Value::null(), DontEnum);
  // NaN and Infinity are DontEnum members of the global object, so enumerating _global skips them.
  g->defineOwn("NaN", Value(NAN), DontEnum);
  g->defineOwn("Infinity", Value(INFINITY), DontEnum);
}

}  // namespace avm1
