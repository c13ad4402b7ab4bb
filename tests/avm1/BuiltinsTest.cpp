/*
 * Tests the virtual machine's native built-ins by calling them directly on a NativeMachine,
 * without assembled bytecode: Array, String, parseInt and parseFloat, virtual properties and
 * watchers, call and apply, property flags, timers and Math. Each test builds its own machine, so
 * no state carries between tests. Results are compared as the strings the machine's toString
 * gives. Timer tests advance the clock through runTimers with absolute times, so the order of
 * those calls matters.
 */
#include <gtest/gtest.h>

#include "ActionAssembler.h"

using namespace avm1;
using namespace avm1test;
using Lines = std::vector<std::string>;

namespace {

using Machine = NativeMachine;

}  // namespace

TEST(Avm1Builtins, ArraySortFlags) {
  Machine m;
  struct Case {
    std::vector<Value> items;
    Args args;
    std::string result;
  } cases[] = {
      {{Value(10), Value(9), Value(1)}, {}, "1,10,9"},
      {{Value(10), Value(9), Value(1)}, {Value(16)}, "1,9,10"},
      {{Value(10), Value(9), Value(1)}, {Value(16 | 2)}, "10,9,1"},
      {{Value("b"), Value("B"), Value("a")}, {Value(1)}, "a,b,B"},
      {{Value("b"), Value("c"), Value("a")}, {Value(8)}, "2,0,1"},  // indices, array untouched
  };
  // Flags per case: none sorts as strings (1,10,9); 16 sorts numerically; 16|2 sorts numerically
  // in descending order; 1 ignores case, so b and B are equal and keep their order; 8 returns the
  // sorted indices, so b,c,a gives a at 2, b at 0 and c at 1.
  for (auto& c : cases) {
    Value a = m.array(c.items);
    Value r = m.method(a, "sort", c.args);
    EXPECT_EQ(m.str(r), c.result);
  }
  // UNIQUESORT with equal elements returns 0 and leaves the array alone.
  Value dup = m.array({Value(2), Value(1), Value(2)});
  EXPECT_EQ(m.str(m.method(dup, "sort", {Value(4)})), "0");
  EXPECT_EQ(m.str(dup), "2,1,2");
}

TEST(Avm1Builtins, ArrayMutators) {
  Machine m;
  Value a = m.array({Value(1), Value(2), Value(3), Value(4)});
  // Each step works on the array the previous one left. splice(1, 2, "x") returns 2,3 and leaves
  // 1,x,4. push then returns the length 4, shift returns 1, and unshift(0) returns 4 again before
  // reverse runs on 0,x,4,5.
  EXPECT_EQ(m.str(m.method(a, "splice", {Value(1), Value(2), Value("x")})), "2,3");
  EXPECT_EQ(m.str(a), "1,x,4");
  EXPECT_EQ(m.str(m.method(a, "push", {Value(5)})), "4");
  EXPECT_EQ(m.str(m.method(a, "shift", {})), "1");
  EXPECT_EQ(m.str(m.method(a, "unshift", {Value(0)})), "4");
  EXPECT_EQ(m.str(m.method(a, "reverse", {})), "5,4,x,0");
  EXPECT_EQ(m.str(m.method(a, "slice", {Value(-2)})), "x,0");
  EXPECT_EQ(m.str(m.method(a, "join", {Value("-")})), "5-4-x-0");
  // Setting length to 1 cuts the array, so index 1 no longer exists.
  m.vm.setMember(a, "length", Value(1));
  EXPECT_EQ(m.str(a), "5");
  EXPECT_TRUE(m.vm.getMember(a, "1").isUndefined());
}

TEST(Avm1Builtins, StringMethods) {
  Machine m;
  Value s("Hello, world");
  struct Case {
    const char* method;
    Args args;
    const char* result;
  } cases[] = {
      {"charAt", {Value(4294967297.0)}, "e"},  // index wraps to 32 bits
      {"charCodeAt", {Value(0)}, "72"},
      {"indexOf", {Value("o")}, "4"},
      {"lastIndexOf", {Value("o")}, "8"},
      {"substr", {Value(-5), Value(3)}, "wor"},
      {"substring", {Value(5), Value(0)}, "Hello"},
      {"slice", {Value(-5), Value(-1)}, "worl"},
      {"toUpperCase", {}, "HELLO, WORLD"},
      {"split", {Value(", ")}, "Hello,world"},
  };
  // 4294967297 is 2^32 + 1, so the 32-bit wrap makes it index 1, giving 'e'. substr(-5, 3) counts
  // from the end, and substring(5, 0) swaps its bounds.
  for (auto& c : cases) EXPECT_EQ(m.str(m.method(s, c.method, c.args)), c.result) << c.method;
  // The UTF-8 text is six bytes long, but length counts five characters.
  EXPECT_EQ(m.str(m.vm.getMember(Value("h\xC3\xA9llo"), "length")), "5");
}

TEST(Avm1Builtins, ParseIntAndParseFloat) {
  Machine m;
  struct Case {
    Args args;
    const char* result;
  } ints[] = {
      {{Value("123")}, "123"},      {{Value("0x1F")}, "31"},        {{Value("077")}, "63"},
      {{Value("  077")}, "77"},     {{Value("12abc")}, "12"},       {{Value("z"), Value(36)}, "35"},
      {{Value("1"), Value(37)}, "NaN"}, {{Value("abc")}, "NaN"},    {{Value("-0100")}, "-64"},
  };
  // "0x" reads as hex. A leading 0 reads as octal (077 gives 63, -0100 gives -64) unless
  // whitespace comes first ("  077" gives 77). Parsing stops at the first invalid digit. Radix 37
  // is out of range and gives NaN.
  for (auto& c : ints) EXPECT_EQ(m.str(m.call("parseInt", c.args)), c.result);
  // With no argument the result is undefined, not NaN.
  EXPECT_TRUE(m.call("parseInt", {}).isUndefined());
  // parseFloat reads the longest numeric prefix: 3.5e2 gives 350.
  EXPECT_EQ(m.str(m.call("parseFloat", {Value("3.5e2xyz")})), "350");
  EXPECT_EQ(m.str(m.call("parseFloat", {Value("x")})), "NaN");
}

TEST(Avm1Builtins, AddPropertyGettersSettersAndWatch) {
  Machine m;
  Value o(m.vm.newObject());
  Object* store = m.vm.newObject();
  // Getter and setter share store through their captures. The setter doubles what it stores, so an
  // assignment of 21 reads back as 42.
  auto getter = m.vm.newNative("g", [store](Vm& vm, const Value&, Args&) { return vm.getMember(Value(store), "v"); });
  auto setter = m.vm.newNative("s", [store](Vm& vm, const Value&, Args& a) {
    vm.setMember(Value(store), "v", Value(vm.toNumber(a[0]) * 2));
    return Value();
  });
  EXPECT_FALSE(m.method(o, "addProperty", {Value("p"), Value(getter)}).boolean);  // no setter given
  EXPECT_TRUE(m.method(o, "addProperty", {Value("p"), Value(getter), Value(setter)}).boolean);
  m.vm.setMember(o, "p", Value(21));
  EXPECT_EQ(m.str(m.vm.getMember(o, "p")), "42");
  // An inherited virtual property takes assignments on the child through its setter.
  Object* child = m.vm.make<Object>(o.object);
  m.vm.setMember(Value(child), "p", Value(5));
  EXPECT_EQ(m.str(m.vm.getMember(o, "p")), "10");

  // watch: the callback sees old and new value and decides what is stored.
  auto clamp = m.vm.newNative("clamp", [](Vm& vm, const Value&, Args& a) {
    return Value(std::min(vm.toNumber(a[2]), vm.toNumber(a[3])));
  });
  // The third argument 10 is passed back to the callback as a[3], next to the old and new values.
  // Assigning 50 therefore stores min(50, 10).
  EXPECT_TRUE(m.method(o, "watch", {Value("w"), Value(clamp), Value(10)}).boolean);
  m.vm.setMember(o, "w", Value(50));
  EXPECT_EQ(m.str(m.vm.getMember(o, "w")), "10");
  // A watcher that throws leaves the property undefined; the throw reaches the script.
  auto refuse = m.vm.newNative("refuse", [](Vm& vm, const Value&, Args&) -> Value { vm.throwValue(Value("no")); });
  m.vm.setMember(o, "t", Value(1));
  EXPECT_TRUE(m.method(o, "watch", {Value("t"), Value(refuse)}).boolean);
  EXPECT_THROW(m.vm.setMember(o, "t", Value(2)), ScriptThrow);
  EXPECT_TRUE(m.vm.getMember(o, "t").isUndefined());
  // After unwatch a plain assignment stores 50 unchanged.
  EXPECT_TRUE(m.method(o, "unwatch", {Value("w")}).boolean);
  m.vm.setMember(o, "w", Value(50));
  EXPECT_EQ(m.str(m.vm.getMember(o, "w")), "50");
}

TEST(Avm1Builtins, FunctionCallAndApplySetThis) {
  Machine m;
  auto who = m.vm.newNative("who", [](Vm& vm, const Value& self, Args& a) {
    return Value(vm.toString(vm.getMember(self, "name")) + std::to_string(a.size()));
  });
  Object* o = m.vm.newObject();
  o->defineOwn("name", Value("o"));
  // call passes o as this plus two arguments, giving o2; apply spreads the one-element array,
  // giving o1.
  EXPECT_EQ(m.str(m.method(Value(who), "call", {Value(o), Value(1), Value(2)})), "o2");
  EXPECT_EQ(m.str(m.method(Value(who), "apply", {Value(o), m.array({Value(1)})})), "o1");
}

TEST(Avm1Builtins, HasOwnPropertyAndPropFlags) {
  Machine m;
  Object* o = m.vm.newObject();
  o->defineOwn("a", Value(1));
  o->defineOwn("b", Value(2));
  EXPECT_TRUE(m.method(Value(o), "hasOwnProperty", {Value("a")}).boolean);
  EXPECT_FALSE(m.method(Value(o), "hasOwnProperty", {Value("toString")}).boolean);
  // Only a is affected: b still enumerates, and a keeps 1 after an assignment of 9.
  m.call("ASSetPropFlags", {Value(o), Value("a"), Value(1 | 4)});  // hide, read-only
  EXPECT_EQ(m.vm.enumerate(o), (std::vector<std::string>{"b"}));
  m.vm.setMember(Value(o), "a", Value(9));
  EXPECT_EQ(m.str(m.vm.getMember(Value(o), "a")), "1");
}

// Object.prototype.hasOwnProperty came with SWF 6: SWF 5 code finds no such method.
TEST(Avm1Builtins, HasOwnPropertyIsAbsentForSwf5) {
  // Each version needs its own Vm, because the version is given at construction.
  for (int version : {5, 6}) {
    RecordingHost host;
    Vm vm{host, version};
    Object* o = vm.newObject();
    o->defineOwn("a", Value(1));
    Value method = vm.getMember(Value(o), "hasOwnProperty");
    EXPECT_EQ(method.isUndefined(), version == 5) << "SWF " << version;
    if (version > 5) {
      EXPECT_TRUE(vm.callMethod(Value(o), "hasOwnProperty", {Value("a")}).boolean);
    }
  }
}

TEST(Avm1Builtins, TimersRunOnTheVirtualClock) {
  Machine m;
  int fired = 0;
  auto tick = m.vm.newNative("tick", [&fired](Vm&, const Value&, Args&) { ++fired; return Value(); });
  // Times passed to runTimers are absolute clock values. At 40 nothing is due. At 100 the timeout
  // (due at 50) and the interval's first period fire. At 200 only the interval's second period
  // fires.
  Value id = m.call("setInterval", {Value(tick), Value(100)});
  m.call("setTimeout", {Value(tick), Value(50)});
  m.vm.runTimers(40);
  EXPECT_EQ(fired, 0);
  m.vm.runTimers(100);
  EXPECT_EQ(fired, 2);
  m.vm.runTimers(200);
  EXPECT_EQ(fired, 3);  // the timeout fired once only
  m.call("clearInterval", {id});
  // After clearInterval no timer remains, so 400 fires nothing.
  m.vm.runTimers(400);
  EXPECT_EQ(fired, 3);
}

TEST(Avm1Builtins, TimersCatchUpInTheOrderOfTheirDueTimes) {
  // An interval shorter than the time between two calls fires once per period
  // that ended, interleaved with the other timers by due time.
  Machine m;
  std::string order;
  auto a = m.vm.newNative("a", [&order](Vm&, const Value&, Args&) { order += "a"; return Value(); });
  auto b = m.vm.newNative("b", [&order](Vm&, const Value&, Args&) { order += "b"; return Value(); });
  Value fast = m.call("setInterval", {Value(a), Value(10)});
  m.call("setTimeout", {Value(b), Value(25)});
  m.vm.runTimers(45);
  EXPECT_EQ(order, "aabaa");  // a at 10, 20; b at 25; a at 30, 40
  m.vm.runTimers(50);
  EXPECT_EQ(order, "aabaaa");  // a at 50: its periods do not drift to the call times
  m.call("clearInterval", {fast});
  m.vm.runTimers(500);
  EXPECT_EQ(order, "aabaaa");
}

TEST(Avm1Builtins, MathAndNumberFormatting) {
  Machine m;
  Value math = m.global("Math");
  // min with no arguments gives Infinity, and with one argument it gives NaN. round(-2.5) rounds
  // toward positive infinity, giving -2.
  EXPECT_EQ(m.str(m.method(math, "min", {})), "Infinity");
  EXPECT_EQ(m.str(m.method(math, "min", {Value(1)})), "NaN");
  EXPECT_EQ(m.str(m.method(math, "max", {Value(1), Value(3), Value(2)})), "3");
  EXPECT_EQ(m.str(m.method(math, "round", {Value(-2.5)})), "-2");
  EXPECT_EQ(m.str(m.method(Value(255), "toString", {Value(16)})), "ff");
}
