// Array and its methods, sort with its flags.
#include <algorithm>
#include <cmath>

#include "avm1/Builtins.h"
#include "avm1/StringUtil.h"

namespace avm1 {
namespace {

enum SortFlag { CaseInsensitive = 1, Descending = 2, UniqueSort = 4, ReturnIndexedArray = 8, Numeric = 16 };

double lengthOf(Vm& vm, const Value& self) {
  if (auto* a = dynamic_cast<ArrayObject*>(self.object)) return a->length;
  double n = vm.toNumber(vm.getMember(self, "length"));
  return std::isnan(n) || n < 0 ? 0 : std::floor(n);
}

Value elementAt(Vm& vm, const Value& self, double i) { return vm.getMember(self, numberToString(i)); }

void setLength(Vm& vm, const Value& self, double n) { vm.setMember(self, "length", Value(n)); }

std::vector<Value> elements(Vm& vm, const Value& self) {
  std::vector<Value> out;
  double n = lengthOf(vm, self);
  for (double i = 0; i < n; ++i) {
    vm.charge(1);
    out.push_back(elementAt(vm, self, i));
  }
  return out;
}

// Replaces the contents of an array with `items`.
void assign(Vm& vm, const Value& self, const std::vector<Value>& items) {
  if (auto* a = dynamic_cast<ArrayObject*>(self.object)) {
    std::vector<std::string> drop;
    for (auto& p : a->ownProperties())
      if (arrayIndex(p.name) >= 0) drop.push_back(p.name);
    for (auto& d : drop) a->removeOwn(d);
    for (size_t i = 0; i < items.size(); ++i) a->defineOwn(std::to_string(i), items[i]);
    a->length = static_cast<double>(items.size());
    return;
  }
  for (size_t i = 0; i < items.size(); ++i) vm.setMember(self, std::to_string(i), items[i]);
  setLength(vm, self, static_cast<double>(items.size()));
}

std::string joinImpl(Vm& vm, const Value& self, const std::string& sep) {
  std::string out;
  double n = lengthOf(vm, self);
  for (double i = 0; i < n; ++i) {
    vm.charge(1);
    vm.checkString(out);
    if (i > 0) out += sep;
    Value v = elementAt(vm, self, i);
    if (v.isUndefined()) out += vm.swfVersion >= 7 ? "undefined" : "";
    else out += vm.toString(v);
  }
  return out;
}

double relativeIndex(Vm& vm, const Value& v, double length, double fallback) {
  if (v.isUndefined()) return fallback;
  double i = toInteger(vm.toNumber(v));
  if (i < 0) i = std::max(0.0, length + i);
  return std::min(i, length);
}

// Comparison of two values for sort by the flags.
int compareValues(Vm& vm, const Value& a, const Value& b, int flags) {
  if (flags & Numeric) {
    // Numeric sort compares numbers; values that are no numbers compare as strings after them.
    if (a.isNumber() && b.isNumber()) return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
  }
  std::string x = a.isUndefined() ? "undefined" : vm.toString(a);
  std::string y = b.isUndefined() ? "undefined" : vm.toString(b);
  if (flags & CaseInsensitive) {
    x = toLowerAscii(x);
    y = toLowerAscii(y);
  }
  return x < y ? -1 : (x > y ? 1 : 0);
}

Value sortImpl(Vm& vm, const Value& self, std::vector<Value> items,
               const std::function<int(const Value&, const Value&)>& cmp, int flags) {
  std::vector<size_t> order(items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  bool equalFound = false;
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
    int c = cmp(items[x], items[y]);
    if (c == 0) equalFound = true;
    if (flags & Descending) c = -c;
    return c < 0;
  });
  if ((flags & UniqueSort) && equalFound) return Value(0);
  if (flags & ReturnIndexedArray) {
    std::vector<Value> idx;
    for (size_t i : order) idx.push_back(Value(static_cast<double>(i)));
    return Value(static_cast<Object*>(vm.newArray(idx)));
  }
  std::vector<Value> sorted;
  for (size_t i : order) sorted.push_back(items[i]);
  assign(vm, self, sorted);
  return self;
}

}  // namespace

void installArray(Vm& vm) {
  Object* ap = vm.arrayProto;
  auto build = [](Vm& vm, Args& a) -> Value {
    if (a.size() == 1 && a[0].isNumber()) {
      ArrayObject* arr = vm.newArray();
      double n = a[0].number;
      arr->length = std::isnan(n) || n < 0 ? 0 : std::floor(n);
      return Value(static_cast<Object*>(arr));
    }
    return Value(static_cast<Object*>(vm.newArray(a)));
  };
  FunctionObject* ctor = defineClass(
      vm, "Array", ap, [build](Vm& vm, const Value&, Args& a) -> Value { return build(vm, a); },
      [build](Vm& vm, const Value& self, Args& a) -> Value {
        Value r = build(vm, a);
        r.object->proto = self.object->proto;  // subclasses keep their prototype
        return r;
      });
  ctor->defineOwn("CASEINSENSITIVE", Value(1), DontEnum | DontDelete | ReadOnly);
  ctor->defineOwn("DESCENDING", Value(2), DontEnum | DontDelete | ReadOnly);
  ctor->defineOwn("UNIQUESORT", Value(4), DontEnum | DontDelete | ReadOnly);
  ctor->defineOwn("RETURNINDEXEDARRAY", Value(8), DontEnum | DontDelete | ReadOnly);
  ctor->defineOwn("NUMERIC", Value(16), DontEnum | DontDelete | ReadOnly);

  defineMethod(vm, ap, "push", [](Vm& vm, const Value& self, Args& a) -> Value {
    double n = lengthOf(vm, self);
    for (auto& v : a) {
      vm.charge(1);
      vm.setMember(self, numberToString(n++), v);
    }
    setLength(vm, self, n);
    return Value(n);
  });
  defineMethod(vm, ap, "pop", [](Vm& vm, const Value& self, Args&) -> Value {
    double n = lengthOf(vm, self);
    if (n == 0) return Value();
    // The last element of an array is taken as stored: a getter added on it is not run.
    std::string last = numberToString(n - 1);
    const Property* own = dynamic_cast<ArrayObject*>(self.object) ? self.object->findOwn(last) : nullptr;
    Value v = own ? own->value : elementAt(vm, self, n - 1);
    if (self.isObject()) vm.deleteMember(self.object, last);
    setLength(vm, self, n - 1);
    return v;
  });
  defineMethod(vm, ap, "shift", [](Vm& vm, const Value& self, Args&) -> Value {
    auto items = elements(vm, self);
    if (items.empty()) return Value();
    Value first = items.front();
    items.erase(items.begin());
    assign(vm, self, items);
    return first;
  });
  defineMethod(vm, ap, "unshift", [](Vm& vm, const Value& self, Args& a) -> Value {
    auto items = elements(vm, self);
    size_t count = a.size();
    items.insert(items.begin(), a.begin(), a.end());
    if (auto* arr = dynamic_cast<ArrayObject*>(self.object)) {
      // The old elements move up from the top down, then the new ones fill the start: the
      // order of creation shows in for-in.
      std::vector<std::string> drop;
      for (auto& p : arr->ownProperties())
        if (arrayIndex(p.name) >= 0) drop.push_back(p.name);
      for (auto& d : drop) arr->removeOwn(d);
      for (size_t i = items.size(); i-- > count;) arr->defineOwn(std::to_string(i), items[i]);
      for (size_t i = 0; i < count; ++i) arr->defineOwn(std::to_string(i), items[i]);
      arr->length = static_cast<double>(items.size());
    } else {
      assign(vm, self, items);
    }
    return Value(static_cast<double>(items.size()));
  });
  defineMethod(vm, ap, "slice", [](Vm& vm, const Value& self, Args& a) -> Value {
    double n = lengthOf(vm, self);
    double b = relativeIndex(vm, arg(a, 0), n, 0), e = relativeIndex(vm, arg(a, 1), n, n);
    std::vector<Value> out;
    for (double i = b; i < e; ++i) {
      vm.charge(1);
      out.push_back(elementAt(vm, self, i));
    }
    return Value(static_cast<Object*>(vm.newArray(out)));
  });
  defineMethod(vm, ap, "splice", [](Vm& vm, const Value& self, Args& a) -> Value {
    if (a.empty() || a[0].isUndefined()) return Value();
    auto items = elements(vm, self);
    double n = static_cast<double>(items.size());
    double b = relativeIndex(vm, a[0], n, 0);
    double count = a.size() > 1 ? std::clamp(toInteger(vm.toNumber(a[1])), 0.0, n - b) : n - b;
    auto first = items.begin() + static_cast<long>(b);
    std::vector<Value> removed(first, first + static_cast<long>(count));
    items.erase(first, first + static_cast<long>(count));
    if (a.size() > 2) items.insert(items.begin() + static_cast<long>(b), a.begin() + 2, a.end());
    assign(vm, self, items);
    return Value(static_cast<Object*>(vm.newArray(removed)));
  });
  defineMethod(vm, ap, "concat", [](Vm& vm, const Value& self, Args& a) -> Value {
    auto items = elements(vm, self);
    for (auto& v : a) {
      if (v.isObject() && v.object->kind == ObjectKind::Array) {
        auto more = elements(vm, v);
        items.insert(items.end(), more.begin(), more.end());
      } else {
        items.push_back(v);
      }
    }
    return Value(static_cast<Object*>(vm.newArray(items)));
  });
  defineMethod(vm, ap, "join", [](Vm& vm, const Value& self, Args& a) -> Value {
    std::string sep = a.empty() || a[0].isUndefined() ? "," : vm.toString(a[0]);
    return Value(joinImpl(vm, self, sep));
  });
  defineMethod(vm, ap, "toString", [](Vm& vm, const Value& self, Args&) -> Value {
    return Value(joinImpl(vm, self, ","));
  });
  defineMethod(vm, ap, "reverse", [](Vm& vm, const Value& self, Args&) -> Value {
    // Pairwise swap from both ends; holes stay holes.
    double n = lengthOf(vm, self);
    if (!self.isObject()) return self;
    Object* o = self.object;
    for (double i = 0, j = n - 1; i < j; ++i, --j) {
      vm.charge(1);
      std::string a = numberToString(i), b = numberToString(j);
      Property* pa = o->findOwn(a);
      Property* pb = o->findOwn(b);
      bool hasA = pa, hasB = pb;
      Value va = hasA ? pa->value : Value(), vb = hasB ? pb->value : Value();
      o->removeOwn(a);
      o->removeOwn(b);
      if (hasB) o->defineOwn(a, vb);
      if (hasA) o->defineOwn(b, va);
    }
    return self;
  });
  defineMethod(vm, ap, "sort", [](Vm& vm, const Value& self, Args& a) -> Value {
    auto items = elements(vm, self);
    Value fn;
    int flags = 0;
    size_t i = 0;
    if (i < a.size() && a[i].isObject() && a[i].object->kind == ObjectKind::Function) fn = a[i++];
    else if (i < a.size() && !a[i].isNumber()) return Value();  // neither a function nor flags
    if (i < a.size()) flags = toInt32(vm.toNumber(a[i]));
    std::function<int(const Value&, const Value&)> cmp;
    if (fn.isObject()) {
      cmp = [&vm, fn](const Value& x, const Value& y) {
        double r = vm.toNumber(vm.call(fn, Value(), {x, y}));
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
      };
    } else {
      cmp = [&vm, flags](const Value& x, const Value& y) { return compareValues(vm, x, y, flags); };
    }
    return sortImpl(vm, self, items, cmp, flags);
  });
  defineMethod(vm, ap, "sortOn", [](Vm& vm, const Value& self, Args& a) -> Value {
    auto items = elements(vm, self);
    std::vector<std::string> fields;
    std::vector<int> fieldFlags;
    Value names = arg(a, 0);
    if (names.isObject() && names.object->kind == ObjectKind::Array) {
      for (auto& v : elements(vm, names)) fields.push_back(vm.toString(v));
    } else if (!names.isUndefined()) {
      fields.push_back(vm.toString(names));
    }
    Value flagValue = arg(a, 1);
    int flags = 0;
    if (flagValue.isObject() && flagValue.object->kind == ObjectKind::Array) {
      for (auto& v : elements(vm, flagValue)) fieldFlags.push_back(toInt32(vm.toNumber(v)));
      if (fieldFlags.size() != fields.size()) fieldFlags.clear();
    } else if (!flagValue.isUndefined()) {
      flags = toInt32(vm.toNumber(flagValue));
    }
    auto cmp = [&](const Value& x, const Value& y) {
      for (size_t k = 0; k < fields.size(); ++k) {
        int f = fieldFlags.empty() ? flags : fieldFlags[k];
        int c = compareValues(vm, vm.getMember(x, fields[k]), vm.getMember(y, fields[k]), f);
        if (!fieldFlags.empty() && (f & Descending)) c = -c;
        if (c) return c;
      }
      return 0;
    };
    return sortImpl(vm, self, items, cmp, fieldFlags.empty() ? flags : 0);
  });
}

}  // namespace avm1
