// Rules of values, conversions and comparisons that differ between movie versions or from
// ECMAScript, as the reference player shows them.
#include <gtest/gtest.h>

#include <cmath>

#include "ActionAssembler.h"
#include "avm1/StringUtil.h"

using namespace avm1;
using namespace avm1test;
using Lines = std::vector<std::string>;

namespace {

struct Machine {
  explicit Machine(int version = 10) : vm(host, version) {}
  RecordingHost host;
  Vm vm;
  Value global(const std::string& name) { return vm.getMember(Value(vm.global), name); }
  Value call(const std::string& fn, Args args) { return vm.call(global(fn), Value(), std::move(args)); }
  Value method(const Value& o, const std::string& name, Args args) { return vm.callMethod(o, name, std::move(args)); }
  std::string str(const Value& v) { return vm.toString(v); }
  // An object whose valueOf returns `n` and counts its calls.
  Value counting(double n, int& calls) {
    Object* o = vm.newObject();
    o->defineOwn("valueOf", Value(static_cast<Object*>(vm.newNative("valueOf", [n, &calls](Vm&, const Value&, Args&) -> Value {
                   ++calls;
                   return Value(n);
                 }))));
    return Value(o);
  }
};

}  // namespace

TEST(Avm1Conversions, LooseEqualityKeepsNaNOfOneType) {
  Machine m;
  Object* nanObject = m.vm.newObject();
  nanObject->defineOwn("valueOf", Value(static_cast<Object*>(m.vm.newNative("valueOf", [](Vm&, const Value&, Args&) -> Value {
                         return Value(NAN);
                       }))));
  struct Case {
    Value a, b;
    bool equal;
  } cases[] = {
      {Value(NAN), Value(NAN), true},            // two numbers: NaN is equal to itself
      {Value(nanObject), Value(NAN), true},      // an object's NaN compares as a number
      {Value("NaN"), Value(NAN), false},         // a converted string compares by IEEE rules
      {Value(NAN), Value(INFINITY), false},
      {Value(true), Value("1"), true},
  };
  for (auto& c : cases) EXPECT_EQ(m.vm.looseEquals(c.a, c.b), c.equal) << m.str(c.a) << " == " << m.str(c.b);
}

TEST(Avm1Conversions, LessThanSettlesOnAnUnconvertibleLeftSide) {
  Machine m;
  int calls = 0;
  Value plain(static_cast<Object*>(m.vm.newObject()));
  Value counted = m.counting(1, calls);
  // {} < {valueOf}: false, and the right side is never asked.
  EXPECT_FALSE(m.vm.lessThan(plain, counted).boolean);
  EXPECT_EQ(calls, 0);
  // 0 < {valueOf}: converts and compares.
  EXPECT_TRUE(m.vm.lessThan(Value(0), counted).boolean);
  EXPECT_EQ(calls, 1);
}

TEST(Avm1Conversions, RadixStringsTruncateLikeTheProcessor) {
  // NaN becomes -2^31, whose negation stays negative: its digits fall below '0'.
  EXPECT_EQ(numberToRadixString(NAN, 2), "-/0000000000000000000000000000000");
  EXPECT_EQ(numberToRadixString(NAN, 8), "-.0000000000");
  EXPECT_EQ(numberToRadixString(-2147483647.9, 36), "-zik0zj");
  EXPECT_EQ(numberToRadixString(4123, 16), "101b");
}

TEST(Avm1Conversions, LargestNumbersPrintWithoutRoundingPastThem) {
  EXPECT_EQ(numberToString(1.7976931348623157e308), "1.79769313486231e+308");
  EXPECT_EQ(numberToString(-1.7976931348623157e308), "-1.79769313486231e+308");
  EXPECT_EQ(numberToString(4.9406564584124654e-324), "4.94065645841247e-324");
  EXPECT_EQ(numberToString(1.5e300), "1.5e+300");
}

TEST(Avm1Conversions, UnsignedShiftIsSignedUpToVersion8) {
  ActionAssembler a;
  a.pushNumber(4294967295.0).pushInt(0).op(0x65).trace();
  a.pushInt(-3).pushInt(1).op(0x65).trace();
  EXPECT_EQ(run(a, 8), (Lines{"-1", "2147483646"}));
  EXPECT_EQ(run(a, 9), (Lines{"4294967295", "2147483646"}));
}

TEST(Avm1Conversions, Version4CodeSeesNoGlobals) {
  ActionAssembler a;
  a.pushString("NaN").op(0x1C).pushNumber(0).op(0x0E).trace();  // Equals: undefined is 0 in version 4
  a.pushString("NaN").op(0x1C).op(0x44).trace();                 // typeof
  EXPECT_EQ(run(a, 4), (Lines{"1", "undefined"}));
  EXPECT_EQ(run(a, 5), (Lines{"false", "number"}));
}

TEST(Avm1Conversions, GlobalFunctionsWithoutArguments) {
  Machine m;
  EXPECT_EQ(m.str(m.call("isFinite", {})), "false");
  EXPECT_EQ(m.str(m.call("isNaN", {})), "true");
  EXPECT_TRUE(m.call("Boolean", {}).isUndefined());
  EXPECT_EQ(m.str(m.call("Number", {})), "0");
  EXPECT_EQ(m.str(m.call("isFinite", {Value(0)})), "true");
  // The global object's hidden "o" is null; Function hands back its argument.
  EXPECT_TRUE(m.global("o").isNull());
  EXPECT_EQ(m.str(m.call("Function", {Value("myFunc")})), "myFunc");
}

TEST(Avm1Conversions, ParseFloatReadsDigitsOneByOne) {
  Machine m;
  auto parse = [&](const char* s) { return m.call("parseFloat", {Value(s)}); };
  // The fraction accumulates digit times a shrinking scale.
  EXPECT_EQ(parse(".1499999").number, 0.14999990000000005);
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {
      {"1e4294967297", "10"},           // the exponent wraps to 32 bits
      {"1.2345.678", "1.2345678"},      // a second point is skipped
      {"1.2345.6e50", "1.23456"},       // and ends the exponent
      {"-034.1+e20", "-34.1"},
      {"10e-", "10"},
      {"0000.12345GIBBERISH", "0.12345"},
      {"Infinity", "NaN"},
      {"e10", "NaN"},
  };
  for (auto& c : cases) EXPECT_EQ(m.str(parse(c.text)), c.result) << c.text;
}

TEST(Avm1Conversions, ObjectsWithoutPrimitiveAddAsTheirOwnText) {
  // o.valueOf returns an object: Add2 joins o's own toString.
  ActionAssembler valueOfObject;
  valueOfObject.pushInt(0).op(0x43).op(0x3E);  // return {}
  ActionAssembler toString;
  toString.pushString("text").op(0x3E);
  ActionAssembler a;
  a.pushString("o").pushInt(0).op(0x43).op(0x1D);  // o = {}
  a.pushString("o").op(0x1C).pushString("valueOf").defineFunction("", {}, valueOfObject).op(0x4F);
  a.pushString("o").op(0x1C).pushString("toString").defineFunction("", {}, toString).op(0x4F);
  a.pushString("").pushString("o").op(0x1C).op(0x47).trace();
  // valueOf set to undefined: version 5 adds undefined (""), later versions the text.
  a.pushString("o").op(0x1C).pushString("valueOf").pushUndefined().op(0x4F);
  a.pushString("<").pushString("o").op(0x1C).op(0x47).trace();
  EXPECT_EQ(run(a, 6), (Lines{"text", "<text"}));
  EXPECT_EQ(run(a, 5), (Lines{"text", "<"}));
}

TEST(Avm1Conversions, ThrowingGetterIsRaisedAfterTheAction) {
  // addProperty("toString", getter that throws): trace still prints "[type Object]", then the
  // exception reaches the catch block.
  ActionAssembler thrower;
  thrower.pushString("boom").op(0x2A);
  ActionAssembler body;
  body.pushString("o").op(0x1C).trace();
  ActionAssembler handler;
  handler.pushString("e").op(0x1C).trace();
  ActionAssembler a;
  a.pushString("o").pushInt(0).op(0x43).op(0x1D);
  a.pushNull().defineFunction("", {}, thrower).pushString("toString");
  a.pushInt(3).pushString("o").op(0x1C).pushString("addProperty").op(0x52).op(0x17);
  a.tryBlock(body, "e", &handler, nullptr);
  EXPECT_EQ(run(a, 7), (Lines{"[type Object]", "boom"}));
}

TEST(Avm1Strings, CaseTableOfThePlayer) {
  EXPECT_EQ(toLowerUnit(0x10A0), 0x10D0);  // Georgian capital to Mkhedruli
  EXPECT_EQ(toLowerUnit(0x03A2), 0x03C2);
  EXPECT_EQ(toUpperUnit(0x03C2), 0x03A2);  // final sigma
  EXPECT_EQ(toUpperUnit(0x03F2), 0x03A3);  // lunate sigma
  EXPECT_EQ(toUpperUnit(u'\u00e9'), u'\u00c9');
  EXPECT_EQ(toLowerUnit(u'A'), u'a');
}

TEST(Avm1Strings, Version5SplitAndCharCodeAt) {
  Machine v5(5), v6(6);
  Value s("a,b");
  EXPECT_EQ(v5.str(v5.method(s, "split", {})), "a,b");  // split at commas: two elements
  EXPECT_EQ(v5.str(v5.vm.getMember(v5.method(s, "split", {}), "length")), "2");
  EXPECT_EQ(v6.str(v6.vm.getMember(v6.method(s, "split", {}), "length")), "1");
  EXPECT_EQ(v5.str(v5.vm.getMember(v5.method(s, "split", {Value("")}), "length")), "1");
  EXPECT_EQ(v6.str(v6.vm.getMember(v6.method(s, "split", {Value("")}), "length")), "3");
  EXPECT_EQ(v5.str(v5.vm.getMember(v5.method(s, "split", {Value(","), Value::null()}), "length")), "0");
  EXPECT_EQ(v5.str(v5.method(s, "charCodeAt", {Value(9)})), "0");
  EXPECT_EQ(v6.str(v6.method(s, "charCodeAt", {Value(9)})), "NaN");
}

TEST(Avm1Strings, OrdOfACharacterBeyondTheBasicPlane) {
  ActionAssembler a;
  a.pushString("\xF0\x9F\x98\x8B").op(0x32).trace();  // CharToAscii
  a.pushString("\xF0\x9F\x98\x8B").op(0x36).trace();  // MBCharToAscii
  a.pushString("\xE6\x84\x9B").op(0x36).trace();
  EXPECT_EQ(run(a, 6), (Lines{"65533", "65533", "24859"}));
}

TEST(Avm1Strings, NamesBeforeVersion7IgnoreCaseOfAllLetters) {
  Machine v6(6), v7(7);
  for (Machine* m : {&v6, &v7}) {
    Object* o = m->vm.newObject();
    m->vm.setMember(Value(o), "\xC3\x84", Value("umlaut"));           // Ä
    m->vm.setMember(Value(o), "\xC7\xB1\xC7\xB2", Value("dz"));       // Ǳǲ
    m->vm.setMember(Value(o), "\xC8\xBA", Value("newer"));            // Ⱥ: not in the player's table
    bool folds = m == &v6;
    EXPECT_EQ(m->str(m->vm.getMember(Value(o), "\xC3\xA4")), folds ? "umlaut" : (m->vm.swfVersion >= 7 ? "undefined" : ""));
    EXPECT_EQ(m->vm.getMember(Value(o), "\xC7\xB3\xC7\xB3").isUndefined(), !folds);
    EXPECT_TRUE(m->vm.getMember(Value(o), "\xE2\xB1\xA5").isUndefined());  // ⱥ
  }
  EXPECT_EQ(toUpperUnit(0x0180), 0x0180);  // its capital came later
}
