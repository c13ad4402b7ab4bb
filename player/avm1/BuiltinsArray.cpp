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
    x = foldCase(x);
    y = foldCase(y);
  }
  return x < y ? -1 : (x > y ? 1 : 0);
}

// The player's quicksort: the first element of a range is the pivot, the left scan stops at an
// element not below it, the right scan at one below it, and two-element ranges take a single
// comparison. Which of two equal elements comes first, and which pairs a comparison function
// sees, follow from this order, so it is kept exactly.
void quickSort(Vm& vm, std::vector<size_t>& a, const std::function<int(size_t, size_t)>& cmp) {
  // Ranges still to sort; the left part of a split is sorted before the right one, on a heap
  // stack so that long inputs cannot exhaust the native one.
  std::vector<std::pair<long, long>> pending{{0, static_cast<long>(a.size()) - 1}};
  while (!pending.empty()) {
    auto [lo, hi] = pending.back();
    pending.pop_back();
    if (lo >= hi) continue;
    vm.charge(1);
    if (hi - lo == 1) {
      if (cmp(a[lo], a[hi]) > 0) std::swap(a[lo], a[hi]);
      continue;
    }
    size_t pivot = a[lo];
    long i = lo + 1, j = hi;
    while (true) {
      while (i <= hi && cmp(pivot, a[i]) > 0) ++i;
      if (i > hi) {
        j = hi;  // everything is below the pivot
        break;
      }
      if (j == i) --j;  // the element the left scan stopped at is known not to be below
      while (j > lo && cmp(pivot, a[j]) <= 0) --j;
      if (i >= j) break;
      std::swap(a[i], a[j]);
    }
    std::swap(a[lo], a[j]);
    pending.emplace_back(j + 1, hi);
    pending.emplace_back(lo, j - 1);
  }
}

Value sortImpl(Vm& vm, const Value& self, std::vector<Value> items,
               const std::function<int(const Value&, const Value&)>& cmp, int flags) {
  std::vector<size_t> order(items.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  bool equalFound = false;
  if (!order.empty()) {
    quickSort(vm, order, [&](size_t x, size_t y) {
      int c = cmp(items[x], items[y]);
      if (c == 0) equalFound = true;
      return (flags & Descending) ? -c : c;
    });
  }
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

// Deletes every element name (as delete would: fixed elements stay) so that the following
// stores create them anew, in the order for-in shows.
void deleteElements(Vm& vm, Object* o, double length) {
  std::vector<std::string> names;
  for (auto& p : o->ownProperties()) {
    long long i = arrayIndex(p.name);
    if (i >= 0 && static_cast<double>(i) < length) names.push_back(p.name);
  }
  for (auto& n : names) vm.deleteMember(o, n);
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
    if (self.isObject()) {
      // The old elements are deleted, then stored again from the top down and the new ones fill
      // the start: the order of creation shows in for-in; fixed elements stay where they are.
      deleteElements(vm, self.object, static_cast<double>(items.size() - count));
      for (size_t i = items.size(); i-- > count;) vm.setMember(self, std::to_string(i), items[i]);
      for (size_t i = 0; i < count; ++i) vm.setMember(self, std::to_string(i), items[i]);
      setLength(vm, self, static_cast<double>(items.size()));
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
    double count = n - b;
    if (a.size() > 1) {
      // An undefined or negative count does nothing at all.
      if (a[1].isUndefined()) return Value();
      double c = toInteger(vm.toNumber(a[1]));
      if (c < 0) return Value();
      count = std::min(c, n - b);
    }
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
    // Pairwise from both ends: both names are deleted, then stored anew (holes become undefined
    // elements); elements that cannot be deleted keep their place, read-only ones their value.
    double n = lengthOf(vm, self);
    if (!self.isObject()) return self;
    Object* o = self.object;
    for (double i = 0, j = n - 1; i < j; ++i, --j) {
      vm.charge(1);
      std::string a = numberToString(i), b = numberToString(j);
      Value va = elementAt(vm, self, i), vb = elementAt(vm, self, j);
      vm.deleteMember(o, a);
      vm.deleteMember(o, b);
      vm.setMember(self, a, vb);
      vm.setMember(self, b, va);
    }
    return self;
  });
  defineMethod(vm, ap, "sort", [](Vm& vm, const Value& self, Args& a) -> Value {
    auto items = elements(vm, self);
    Value fn;
    int flags = 0;
    size_t i = 0;
    // The first argument is a compare function, flags or another object (ignored); anything
    // else makes the call fail. Flags in the second place win over flags in the first.
    if (!a.empty()) {
      if (a[0].isObject() && a[0].object->kind == ObjectKind::Function) fn = a[0];
      else if (a[0].isNumber()) flags = toInt32(a[0].number);
      else if (!a[0].isObject()) return Value();
      i = 1;
    }
    if (i < a.size() && a[i].isNumber()) flags = toInt32(a[i].number);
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
    if (a.empty()) return Value();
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
    // Fields are the objects' own stored values: inherited and getter properties read as
    // undefined. A primitive element stands for itself.
    auto sortField = [](const Value& v, const std::string& field) -> Value {
      if (!v.isObject()) return v;
      const Property* p = v.object->findOwn(field);
      return p && !p->isVirtual() ? p->value : Value();
    };
    auto cmp = [&](const Value& x, const Value& y) {
      for (size_t k = 0; k < fields.size(); ++k) {
        int f = fieldFlags.empty() ? flags : fieldFlags[k];
        int c = compareValues(vm, sortField(x, fields[k]), sortField(y, fields[k]), f);
        if (!fieldFlags.empty() && (f & Descending)) c = -c;
        if (c) return c;
      }
      return 0;
    };
    // With flags per field, the first field's decides about unique and indexed results.
    int overall = fieldFlags.empty() ? flags : (fieldFlags[0] & (UniqueSort | ReturnIndexedArray));
    return sortImpl(vm, self, items, cmp, overall);
  });
}

}  // namespace avm1
