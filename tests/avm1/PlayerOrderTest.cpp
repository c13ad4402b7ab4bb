// Orders the reference player shows to scripts: how sort visits and places elements, how
// array methods recreate members, and how registers, the stack and natives behave.
#include <gtest/gtest.h>

#include "ActionAssembler.h"

using namespace avm1;
using namespace avm1test;
using Lines = std::vector<std::string>;

namespace {

struct Machine : NativeMachine {
  std::string keys(const Value& o) {
    std::string out;
    for (auto& k : vm.enumerate(o.object)) out += k + ",";
    return out;
  }
};

}  // namespace

TEST(Avm1PlayerOrder, SortComparesAsThePlayersQuicksort) {
  Machine m;
  std::string pairs;
  Value always0(static_cast<Object*>(m.vm.newNative("cmp", [&](Vm& vm, const Value&, Args& a) -> Value {
    pairs += vm.toString(a[0]) + "-" + vm.toString(a[1]) + " ";
    return Value(0);
  })));
  Value a = m.array({Value(0), Value(1), Value(2)});
  m.method(a, "sort", {always0});
  // Pivot 0 against the left scan, the right scan down to the pivot, then a two-element range.
  EXPECT_EQ(pairs, "0-1 0-2 0-1 1-2 ");

  // Equal elements are not kept in their order: the case-insensitive sort of the reference.
  Value words = m.array({Value("TeSt"), Value("h\xC3\xABllo"), Value("H\xC3\x8BLLO"), Value("test")});
  EXPECT_EQ(m.str(m.method(words, "sort", {Value(1)})), "H\xC3\x8BLLO,h\xC3\xABllo,TeSt,test");
  // Non-ASCII letters fold too, so these are duplicates for UNIQUESORT.
  Value dup = m.array({Value("\xC3\xA9"), Value("\xC3\x89")});
  EXPECT_EQ(m.str(m.method(dup, "sort", {Value(1 | 4)})), "0");
}

TEST(Avm1PlayerOrder, SortAndSortOnArguments) {
  Machine m;
  struct Case {
    Args args;
    const char* result;
  } cases[] = {
      {{Value(true)}, "undefined"},              // neither function, flags nor object
      {{Value::null(), Value(0)}, "undefined"},
      {{Value()}, "undefined"},
      {{Value(2), Value(16)}, "1,2,3"},          // the second flags win
      {{Value(2)}, "3,2,1"},
  };
  for (auto& c : cases) {
    Value a = m.array({Value(2), Value(3), Value(1)});
    EXPECT_EQ(m.str(m.method(a, "sort", c.args)), c.result);
  }
  Value object(static_cast<Object*>(m.vm.newObject()));
  EXPECT_EQ(m.str(m.method(m.array({Value("b"), Value("a")}), "sort", {object})), "a,b");

  // sortOn reads own stored fields only; primitives stand for themselves.
  Object* proto = m.vm.newObject();
  proto->defineOwn("n", Value(1));
  Object* inherits = m.vm.make<Object>(proto);
  inherits->defineOwn("name", Value("inherits"));
  Object* own = m.vm.newObject();
  own->defineOwn("name", Value("own"));
  own->defineOwn("n", Value(2));
  Value objects = m.array({Value(inherits), Value(own)});
  m.method(objects, "sortOn", {Value("n"), Value(16)});
  // The inherited 1 is not seen: "undefined" sorts after 2.
  EXPECT_EQ(m.str(m.vm.getMember(m.vm.getMember(objects, "0"), "name")), "own");
  EXPECT_EQ(m.str(m.method(m.array({Value("b"), Value("a")}), "sortOn", {Value("x")})), "a,b");
  EXPECT_TRUE(m.method(m.array({Value(1)}), "sortOn", {}).isUndefined());
  // With flags per field, the first field's ask for the indices.
  Value rows = m.array({Value(own), Value(inherits)});
  EXPECT_EQ(m.str(m.method(rows, "sortOn", {m.array({Value("name"), Value("n")}), m.array({Value(8), Value(0)})})), "1,0");
}

TEST(Avm1PlayerOrder, ArrayMethodsRecreateElements) {
  Machine m;
  // reverse deletes and stores both ends: the creation order shows in for-in.
  Value a = m.array({Value(1), Value(2), Value(3)});
  m.method(a, "reverse", {});
  EXPECT_EQ(m.keys(a), "2,0,1,");
  // Holes become undefined elements.
  Value holes = m.array({});
  m.vm.setMember(holes, "3", Value(3));
  m.method(holes, "reverse", {});
  EXPECT_EQ(m.keys(holes), "2,1,3,0,");
  // unshift: old elements from the top down, then the new ones; a fixed element stays.
  Value u = m.array({Value(1), Value(2), Value(3)});
  u.object->findOwn("0")->flags = DontDelete | ReadOnly;
  EXPECT_EQ(m.str(m.method(u, "unshift", {Value(42), Value(43), Value(44)})), "6");
  EXPECT_EQ(m.str(u), "1,43,44,1,2,3");
  EXPECT_EQ(m.keys(u), "2,1,3,4,5,0,");
  // splice with an undefined or negative count does nothing.
  Value s = m.array({Value(1), Value(2), Value(3)});
  EXPECT_TRUE(m.method(s, "splice", {Value(1), Value()}).isUndefined());
  EXPECT_TRUE(m.method(s, "splice", {Value(1), Value(-2)}).isUndefined());
  EXPECT_EQ(m.str(s), "1,2,3");
}

TEST(Avm1PlayerOrder, SetPropFlagsReadsFlagsBeforeNames) {
  Machine m;
  std::string order;
  auto probe = [&](const char* name, Value result) {
    Object* o = m.vm.newObject();
    const char* method = std::string(name) == "names" ? "toString" : "valueOf";
    o->defineOwn(method, Value(static_cast<Object*>(m.vm.newNative(method, [&order, name, result](Vm&, const Value&, Args&) -> Value {
                   order += name;
                   order += " ";
                   return result;
                 }))));
    return Value(o);
  };
  Object* target = m.vm.newObject();
  target->defineOwn("a", Value(1));
  target->defineOwn("b", Value(2));
  m.call("ASSetPropFlags", {Value(target), probe("names", Value("a,b")), probe("set", Value(1)), probe("clear", Value(0))});
  EXPECT_EQ(order, "set clear names ");
  EXPECT_EQ(m.keys(Value(target)), "");
}

TEST(Avm1PlayerOrder, FunctionRegistersBeyondTheirCountReachTheCaller) {
  // f has one register of its own: r0 is local, r1 and up are the timeline's.
  ActionAssembler body;
  body.pushRegister(0).trace().pushRegister(1).trace();
  body.pushInt(9).storeRegister(0).storeRegister(1).op(0x17);
  ActionAssembler a;
  a.pushInt(1).storeRegister(0).storeRegister(1).op(0x17);
  a.defineFunction2("f", 1, 0, {}, body);
  a.callFunction("f", 0).op(0x17);
  a.pushRegister(0).trace().pushRegister(1).trace();
  EXPECT_EQ(run(a, 8), (Lines{"undefined", "1", "1", "9"}));
}

TEST(Avm1PlayerOrder, TimelineListsShareTheStackUntilTheFrameEnds) {
  RecordingHost host;
  Vm vm(host, 8);
  Object* timeline = vm.newObject();
  vm.root = timeline;
  auto code = [](const ActionAssembler& a) {
    auto c = std::make_shared<Code>();
    c->bytes = a.bytes;
    c->swfVersion = 8;
    return c;
  };
  ActionAssembler leave, take;
  leave.pushString("left behind");
  take.trace();
  vm.runActions(code(leave), timeline);
  vm.runActions(code(take), timeline);
  vm.runActions(code(leave), timeline);
  vm.sharedStack.clear();  // the frame is done
  vm.runActions(code(take), timeline);
  EXPECT_EQ(host.traces, (Lines{"left behind", "undefined"}));
}

TEST(Avm1PlayerOrder, Delete2Paths) {
  ActionAssembler a;
  a.pushString("o").pushInt(0).op(0x43).op(0x1D);                                         // o = {}
  a.pushString("o").op(0x1C).pushString("c").pushInt(0).op(0x43).op(0x4F);                // o.c = {}
  a.pushString("o.c.f").pushInt(1).op(0x1D);
  a.pushString("o:c.f").op(0x3B).trace();                                                  // deleted
  a.pushString("o.c.f").op(0x1C).trace();
  a.pushString("o").op(0x1C).pushString("t").pushString("text").op(0x4F);                 // o.t = "text"
  a.pushString("o.t.y").op(0x3B).trace();                                                  // a primitive on the way
  EXPECT_EQ(run(a, 8), (Lines{"true", "undefined",
                              "Parameters of primitive types are no longer coerced into the required type - Object.",
                              "false"}));
}

TEST(Avm1PlayerOrder, SuperOfABuiltInClassMakesThisOneOfItsKind) {
  // Through a class: function C() { super(5); } with C.prototype.__proto__ = Number.prototype.
  ActionAssembler body;
  body.pushInt(5).pushInt(1).pushString("super").op(0x3D).op(0x17);
  ActionAssembler a;
  a.defineFunction("C", {}, body);
  a.pushString("C").op(0x1C).pushString("Number").op(0x1C).op(0x69);  // C extends Number
  a.pushString("c").pushInt(0).pushString("C").op(0x40).op(0x1D);       // c = new C()
  a.pushString("c").op(0x1C).pushInt(1).op(0x47).trace();               // c + 1
  EXPECT_EQ(run(a, 8), (Lines{"6"}));
}

TEST(Avm1PlayerOrder, SetNativeNamesAndVersionMarks) {
  RecordingHost host;
  Vm vm(host, 7);
  Value fn = vm.getMember(Value(vm.global), "ASSetNative");
  Object* o = vm.newObject();
  o->defineOwn("h", Value("kept"));
  vm.call(fn, Value(), {Value(o), Value(200), Value("1a,2b,,6f,8h,9i,10j,11k")});
  std::string keys;
  for (auto& k : vm.enumerate(o)) keys += k + ",";
  // Hidden members still show in for-in; an existing member keeps its flags.
  EXPECT_EQ(keys, "1k,j,i,f,2b,a,h,");
  EXPECT_EQ(vm.typeOf(vm.getMember(Value(o), "a")), "function");
  EXPECT_EQ(vm.typeOf(vm.getMember(Value(o), "f")), "function");  // from version 6
  EXPECT_EQ(vm.typeOf(vm.getMember(Value(o), "i")), "undefined"); // from version 9
  EXPECT_EQ(vm.typeOf(vm.getMember(Value(o), "h")), "function");
  // ASnative(200, 0) is Math.abs.
  Value abs = vm.call(vm.getMember(Value(vm.global), "ASnative"), Value(), {Value(200), Value(0)});
  EXPECT_EQ(vm.toString(vm.call(abs, Value(), {Value(-3)})), "3");
  // Accessors call a getter and a setter by number.
  Object* p = vm.newObject();
  vm.call(vm.getMember(Value(vm.global), "ASSetNativeAccessor"), Value(), {Value(p), Value(200), Value("x")});
  EXPECT_EQ(vm.toString(vm.getMember(Value(p), "x")), "NaN");  // abs() of nothing
}
