// Object hooks (getters, setters, watchers, __resolve) and their nesting rules.
#include <gtest/gtest.h>

#include "ActionAssembler.h"
#include "avm1/Clip.h"

using namespace avm1;
using namespace avm1test;
using Lines = std::vector<std::string>;

namespace {

struct Machine : NativeMachine {
  Machine() : NativeMachine(7) {}
};

}  // namespace

// A setter that assigns its own property recurses until the property has 65 calls running;
// the innermost assignment then stores directly, and every level stores its value after its
// setter returns, so the outermost assignment is what remains.
TEST(Avm1ObjectHooks, AccessorRecursionStopsAtThePropertyNestingLimit) {
  Machine m;
  Value o(m.vm.newObject());
  int setterCalls = 0, getterCalls = 0;
  auto setter = m.vm.newNative("set", [&](Vm& vm, const Value& self, Args&) {
    ++setterCalls;
    vm.setMember(self, "p", Value("inner"));
    return Value();
  });
  auto getter = m.vm.newNative("get", [&](Vm& vm, const Value& self, Args&) {
    ++getterCalls;
    return vm.getMember(self, "p");
  });
  ASSERT_TRUE(m.method(o, "addProperty", {Value("p"), Value(getter), Value(setter)}).boolean);
  m.vm.setMember(o, "p", Value("outer"));
  EXPECT_EQ(setterCalls, Object::kMaxPropertyNesting);
  EXPECT_EQ(m.str(m.vm.getMember(o, "p")), "outer");
  EXPECT_EQ(getterCalls, Object::kMaxPropertyNesting);
  // The count is per property and drops back once the calls have returned.
  setterCalls = 0;
  m.vm.setMember(o, "p", Value("again"));
  EXPECT_EQ(setterCalls, Object::kMaxPropertyNesting);
  EXPECT_TRUE(o.object->accessorDepth.empty());
}

// Watchers count against the same limit as getters and setters of their property.
TEST(Avm1ObjectHooks, WatcherRecursionSharesTheLimitWithAccessors) {
  Machine m;
  Value o(m.vm.newObject());
  m.vm.setMember(o, "w", Value("a"));
  int watcherCalls = 0, depth = 0;
  Lines seen;
  auto watcher = m.vm.newNative("watcher", [&](Vm& vm, const Value& self, Args& a) {
    ++watcherCalls;
    ++depth;
    if (depth == 1) seen.push_back(vm.toString(a[1]) + ">" + vm.toString(a[2]));
    vm.setMember(self, "w", Value("c"));
    if (depth == Object::kMaxPropertyNesting) seen.push_back(vm.toString(vm.getMember(self, "w")));
    --depth;
    return Value("d");
  });
  ASSERT_TRUE(m.method(o, "watch", {Value("w"), Value(watcher)}).boolean);
  m.vm.setMember(o, "w", Value("b"));
  EXPECT_EQ(watcherCalls, Object::kMaxPropertyNesting);
  // The deepest assignment went in without its watcher; each watcher's answer is stored after.
  EXPECT_EQ(seen, (Lines{"a>b", "c"}));
  EXPECT_EQ(m.str(m.vm.getMember(o, "w")), "d");
}

// __resolve: the first one of the chain holding an object answers; primitives and clips are
// passed over, a getter is not run, and an object that is no function answers undefined.
TEST(Avm1ObjectHooks, ResolveUsesTheFirstStoredObjectOfTheChain) {
  Machine m;
  Object* proto = m.vm.newObject();
  Value o(m.vm.make<Object>(proto));
  auto resolver = m.vm.newNative("resolve", [](Vm& vm, const Value&, Args& a) {
    return Value("resolved " + vm.toString(a[0]));
  });
  proto->defineOwn("__resolve", Value(static_cast<Object*>(resolver)));
  EXPECT_EQ(m.str(m.vm.getMember(o, "x")), "resolved x");
  o.object->defineOwn("__resolve", Value(42));
  EXPECT_EQ(m.str(m.vm.getMember(o, "x")), "resolved x");
  o.object->defineOwn("__resolve", Value(static_cast<Object*>(m.vm.make<ClipObject>(m.vm.clipProto, nullptr))));
  EXPECT_EQ(m.str(m.vm.getMember(o, "x")), "resolved x");
  o.object->defineOwn("__resolve", Value(m.vm.newObject()));
  EXPECT_TRUE(m.vm.getMember(o, "x").isUndefined());
  // A virtual __resolve counts by its stored value only.
  Value plain(m.vm.newObject());
  auto makeResolver = m.vm.newNative("make", [resolver](Vm&, const Value&, Args&) {
    return Value(static_cast<Object*>(resolver));
  });
  ASSERT_TRUE(m.method(plain, "addProperty", {Value("__resolve"), Value(makeResolver), Value::null()}).boolean);
  EXPECT_TRUE(m.vm.getMember(plain, "x").isUndefined());
}

// addProperty over a stored value keeps that value underneath the getter; Array.pop takes it.
TEST(Avm1ObjectHooks, AddPropertyKeepsTheStoredValue) {
  Machine m;
  Value a(static_cast<Object*>(m.vm.newArray({Value(1), Value(2), Value(3)})));
  auto ten = m.vm.newNative("ten", [](Vm&, const Value&, Args&) { return Value(10); });
  ASSERT_TRUE(m.method(a, "addProperty", {Value("2"), Value(ten), Value::null()}).boolean);
  EXPECT_EQ(m.str(m.vm.getMember(a, "2")), "10");
  EXPECT_EQ(m.str(m.method(a, "pop", {})), "3");
}

// `this` is a variable of each frame: assigning it changes that frame only.
TEST(Avm1Scope, AssigningThisChangesTheRunningFrameOnly) {
  ActionAssembler body;
  body.pushString("this").pushInt(1234).op(0x1D).pushString("this").op(0x1C).op(0x44).trace();
  body.pushString("this").op(0x1C).trace();
  ActionAssembler a;
  a.pushString("this").pushString("test").op(0x1D);
  a.defineFunction("foo", {}, body).callFunction("foo", 0).op(0x17);
  a.pushString("this").op(0x1C).trace();
  a.pushString("this").op(0x1C).op(0x44).trace();
  EXPECT_EQ(run(a, 7), (Lines{"number", "1234", "test", "string"}));
}

// "a.b.c" is read from the first scope object where the whole path exists; assignments go
// where "a.b" leads to an object.
TEST(Avm1Scope, DottedVariablesNeedTheWholePathInOneScope) {
  ActionAssembler a;
  // _global.a = {b: {c: "global"}}; a = {b: {}} on the timeline.
  a.pushString("_global").op(0x1C).pushString("a");
  a.pushString("b").pushString("c").pushString("global").pushInt(1).op(0x43).pushInt(1).op(0x43);
  a.op(0x4F);
  a.pushString("a").pushString("b").pushInt(0).op(0x43).pushInt(1).op(0x43).op(0x1D);
  a.pushString("a.b.c").op(0x1C).trace();
  a.pushString("a.b.c").pushString("timeline").op(0x1D);
  a.pushString("a").op(0x1C).pushString("b").op(0x4E).pushString("c").op(0x4E).trace();
  a.pushString("a.b.c").op(0x1C).trace();
  EXPECT_EQ(run(a, 7), (Lines{"global", "timeline", "timeline"}));
}

// Inside a function `var` makes a local of any name, paths included; a function found among
// the locals runs with the activation as `this`.
TEST(Avm1Scope, FunctionLocalsTakeAnyNameAndServeAsThis) {
  ActionAssembler g;
  g.pushString("this").op(0x1C).pushString("/:p").op(0x4E).trace();
  ActionAssembler f;
  f.pushString("/:p").pushString("local").op(0x3C);
  f.pushString("g").pushString("g").op(0x1C).op(0x3C);
  f.callFunction("g", 0).op(0x17);
  ActionAssembler a;
  a.defineFunction("g", {}, g).defineFunction("f", {}, f).callFunction("f", 0).op(0x17);
  a.pushString("p").op(0x1C).trace();
  EXPECT_EQ(run(a, 7), (Lines{"local", "undefined"}));
}

// Names before version 7 match without case, beyond ASCII as far as Unicode 3.2 had case pairs.
TEST(Avm1Scope, Swf6NamesFoldCaseWithTheOldUnicodeTable) {
  RecordingHost host;
  Vm vm(host, 6);
  Value o(vm.newObject());
  struct Case {
    const char* set;
    const char* get;
    bool same;
  } cases[] = {
      {"FOO", "foo", true},
      {"\xC3\x84", "\xC3\xA4", true},                          // Ä ä
      {"\xD3\xA4", "\xD3\xA5", true},                          // Cyrillic Ӥ ӥ
      {"\xC7\xB3\xC7\xB2\xC7\xB1", "\xC7\xB1\xC7\xB1\xC7\xB1", true},  // dz forms
      {"\xC8\xBA", "\xE2\xB1\xA5", false},                     // Ⱥ ⱥ came later
      {"\xCF\xB7", "\xCF\xB8", false},                         // Ϸ ϸ came later
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string value = "v" + std::to_string(n++);
    vm.setMember(o, c.set, Value(value));
    Value got = vm.getMember(o, c.get);
    if (c.same) EXPECT_EQ(vm.toString(got), value) << c.set;
    else EXPECT_TRUE(got.isUndefined()) << c.set;
  }
  Vm vm7(host, 7);
  Value o7(vm7.newObject());
  vm7.setMember(o7, "FOO", Value(1));
  EXPECT_TRUE(vm7.getMember(o7, "foo").isUndefined());
}

// Before version 7 a property's getter, setter or watcher is not entered again while it runs.
TEST(Avm1ObjectHooks, AccessorsDoNotRecurseBeforeVersion7) {
  RecordingHost host;
  Vm vm(host, 6);
  Value o(vm.newObject());
  int setterCalls = 0;
  auto setter = vm.newNative("set", [&](Vm& vm, const Value& self, Args&) {
    ++setterCalls;
    vm.setMember(self, "p", Value("inner"));
    return Value();
  });
  auto getter = vm.newNative("get", [](Vm& vm, const Value& self, Args&) { return vm.getMember(self, "p"); });
  ASSERT_TRUE(vm.callMethod(o, "addProperty", {Value("p"), Value(getter), Value(setter)}).boolean);
  vm.setMember(o, "p", Value("outer"));
  EXPECT_EQ(setterCalls, 1);
  EXPECT_EQ(vm.toString(vm.getMember(o, "p")), "outer");
}

// Conversions look valueOf and toString up without __resolve.
TEST(Avm1ObjectHooks, ConversionsDoNotAskResolve) {
  Machine m;
  Object* o = m.vm.make<Object>(nullptr);
  int asked = 0;
  auto resolver = m.vm.newNative("resolve", [&](Vm& vm, const Value&, Args&) {
    ++asked;
    return Value(static_cast<Object*>(vm.newNative("f", [](Vm&, const Value&, Args&) { return Value(1); })));
  });
  o->defineOwn("__resolve", Value(static_cast<Object*>(resolver)));
  EXPECT_EQ(m.str(Value(m.vm.toNumber(Value(o)))), "NaN");
  EXPECT_EQ(m.str(Value(o)), "[type Object]");
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(m.vm.getMember(Value(o), "other").isUndefined());
  EXPECT_EQ(asked, 1);
}

// Delete2 with a dotted path: objects lose the member; strings, numbers and booleans delete
// nothing and the reference player's warning is logged.
TEST(Avm1Scope, DeleteThroughDottedPaths) {
  ActionAssembler a;
  a.pushString("o").pushString("x").pushInt(1).pushInt(1).op(0x43).op(0x1D);   // o = {x: 1}
  a.pushString("o.x").op(0x3B).trace();
  a.pushString("o.x").op(0x1C).trace();
  a.pushString("s").pushString("text").op(0x1D);
  a.pushString("s.length").op(0x3B).trace();
  a.pushString("u.y").op(0x3B).trace();
  EXPECT_EQ(run(a, 7), (Lines{"true", "undefined",
                              "Parameters of primitive types are no longer coerced into the required type - Object.",
                              "false", "false"}));
}
