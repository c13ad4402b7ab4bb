// ASnative, ASSetNative and ASSetNativeAccessor: the player's numbered built-in functions and
// the calls that attach them to objects by name.
#include <iterator>

#include "avm1/Builtins.h"

namespace avm1 {
namespace {

// The numbered functions of Math, in the order of its table.
const char* const kMathNatives[] = {"abs", "min", "max", "sin",   "cos",    "atan2", "tan",  "exp",  "log",
                                    "sqrt", "round", "random", "floor", "ceil", "atan", "asin", "acos", "pow"};
constexpr int kMathCategory = 200;

// A built-in by category and index. Numbers without a function here give one that does
// nothing, so that scripts holding it can still call it.
Value nativeFunction(Vm& vm, int category, int index) {
  if (category == kMathCategory && index >= 0 && index < static_cast<int>(std::size(kMathNatives))) {
    Value math = vm.getMember(Value(vm.global), "Math");
    if (math.isObject()) {
      if (const Property* p = math.object->findOwn(kMathNatives[index]); p && !p->isVirtual()) return p->value;
    }
  }
  return Value(static_cast<Object*>(vm.newNative("", [](Vm&, const Value&, Args&) -> Value { return Value(); })));
}

// A leading version mark on a name: the member exists only for movies of that version and
// later ("6" to "9", "10"); a leading "1" alone is dropped without a limit.
uint16_t takeVersionMark(std::string& name) {
  if (name.size() >= 2 && name[0] == '1' && name[1] == '0') {
    name.erase(0, 2);
    return HiddenBelow10;
  }
  if (name.empty()) return 0;
  uint16_t flags = 0;
  switch (name[0]) {
    case '1': break;
    case '6': flags = HiddenIn5; break;
    case '7': flags = HiddenBelow7; break;
    case '8': flags = HiddenBelow8; break;
    case '9': flags = HiddenBelow9; break;
    default: return 0;
  }
  name.erase(0, 1);
  return flags;
}

// Calls `attach(name, versionFlags, index)` for each comma-separated name; empty names still
// take an index.
template <class Attach>
void forEachName(const std::string& list, int first, int step, Attach attach) {
  int index = first;
  size_t b = 0;
  while (b <= list.size()) {
    size_t e = list.find(',', b);
    if (e == std::string::npos) e = list.size();
    std::string name = list.substr(b, e - b);
    uint16_t flags = takeVersionMark(name);
    if (!name.empty()) attach(name, flags, index);
    index += step;
    b = e + 1;
  }
}

}  // namespace

void installNatives(Vm& vm) {
  Object* g = vm.global;
  defineMethod(vm, g, "ASnative", [](Vm& vm, const Value&, Args& a) -> Value {
    if (a.size() < 2) return Value();
    return nativeFunction(vm, toInt32(vm.toNumber(a[0])), toInt32(vm.toNumber(a[1])));
  });
  defineMethod(vm, g, "ASSetNative", [](Vm& vm, const Value&, Args& a) -> Value {
    if (a.size() < 3 || !a[0].isObject()) return Value();
    Object* o = a[0].object;
    int category = toInt32(vm.toNumber(a[1]));
    std::string names = vm.toString(a[2]);
    int first = a.size() > 3 ? toInt32(vm.toNumber(a[3])) : 0;
    forEachName(names, first, 1, [&](const std::string& name, uint16_t flags, int index) {
      Value fn = nativeFunction(vm, category, index);
      // A member that exists keeps its flags and takes the new value.
      if (Property* p = o->findOwn(name); p && !p->isVirtual()) p->value = fn;
      else o->defineOwn(name, fn, flags);
    });
    return Value();
  });
  defineMethod(vm, g, "ASSetNativeAccessor", [](Vm& vm, const Value&, Args& a) -> Value {
    if (a.empty()) return Value(static_cast<Object*>(vm.newNative("", [](Vm&, const Value&, Args&) -> Value { return Value(); })));
    if (a.size() < 3 || !a[0].isObject()) return Value();
    Object* o = a[0].object;
    int category = toInt32(vm.toNumber(a[1]));
    std::string names = vm.toString(a[2]);
    int first = a.size() > 3 ? toInt32(vm.toNumber(a[3])) : 0;
    // Each name takes two numbers: the getter and the setter after it. The member is made anew.
    forEachName(names, first, 2, [&](const std::string& name, uint16_t flags, int index) {
      Value getter = nativeFunction(vm, category, index);
      Value setter = nativeFunction(vm, category, index + 1);
      Property& p = o->defineOwn(name, Value(), flags);
      p.getter = getter.object;
      p.setter = setter.object;
    });
    return Value();
  });
}

}  // namespace avm1
