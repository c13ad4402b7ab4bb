#include <gtest/gtest.h>

#include <cmath>

#include "ActionAssembler.h"

using namespace avm1test;
using Lines = std::vector<std::string>;

TEST(Avm1Interpreter, ArithmeticConcatenationAndConversionsByVersion) {
  ActionAssembler a;
  a.pushNumber(1).pushString("2").op(0x47).trace();       // Add2: string wins -> "12"
  a.pushNumber(1).pushNumber(2).op(0x47).trace();         // 3
  a.pushUndefined().pushNumber(1).op(0x0A).trace();       // Add: undefined is 0 before 7, NaN from 7
  a.pushNumber(7).pushNumber(2).op(0x3F).trace();         // modulo 1
  a.pushNumber(-1).pushInt(28).op(0x65).trace();          // unsigned shift: 15
  a.pushInt(0x7FFFFFFF).pushInt(1).op(0x63).trace();      // shift wraps: -2
  a.pushUndefined().op(0x4B).trace();                     // ToString(undefined)
  EXPECT_EQ(run(a, 7), (Lines{"12", "3", "NaN", "1", "15", "-2", "undefined"}));
  EXPECT_EQ(run(a, 6), (Lines{"12", "3", "1", "1", "15", "-2", ""}));
}

TEST(Avm1Interpreter, Swf4ComparisonsPushNumbersLaterBooleans) {
  ActionAssembler a;
  a.pushNumber(1).pushNumber(2).op(0x0F).trace();  // Less
  a.pushString("a").pushString("a").op(0x13).trace();  // StringEquals
  EXPECT_EQ(run(a, 4), (Lines{"1", "1"}));
  EXPECT_EQ(run(a, 5), (Lines{"true", "true"}));
}

TEST(Avm1Interpreter, EqualityAndOrderingOfMixedTypes) {
  ActionAssembler a;
  a.pushUndefined().pushNull().op(0x49).trace();        // undefined == null
  a.pushUndefined().pushNull().op(0x66).trace();        // strict: false
  a.pushString("10").pushNumber(10).op(0x49).trace();   // true
  a.pushString("10").pushString("9").op(0x48).trace();  // string comparison: true
  a.pushNumber(10).pushString("9").op(0x48).trace();    // numeric: false
  a.pushString("x").pushNumber(1).op(0x48).trace();     // NaN involved: undefined
  EXPECT_EQ(run(a, 7), (Lines{"true", "false", "true", "true", "false", "undefined"}));
}

TEST(Avm1Interpreter, VariablesRegistersAndConstantPool) {
  ActionAssembler a;
  a.constantPool({"v", "hello"});
  a.pushConstant(0).pushConstant(1).op(0x1D);  // v = "hello"
  a.pushConstant(0).op(0x1C).storeRegister(2).op(0x17);
  a.pushRegister(2).trace();
  a.pushRegister(9).trace();       // a register outside the four of a frame script
  a.pushConstant(7).trace();       // a constant index past the pool
  EXPECT_EQ(run(a), (Lines{"hello", "undefined", "undefined"}));
}

TEST(Avm1Interpreter, LoopWithJumpsCountsDown) {
  ActionAssembler a;
  a.pushString("i").pushNumber(3).op(0x1D);
  a.label("top");
  a.pushString("i").op(0x1C).trace();
  a.pushString("i").pushString("i").op(0x1C).op(0x51).op(0x1D);  // i = i - 1
  a.pushString("i").op(0x1C).pushNumber(0).op(0x67).ifTrue("top");  // i > 0
  EXPECT_EQ(run(a), (Lines{"3", "2", "1"}));
}

TEST(Avm1Interpreter, FunctionsWithArgumentsAndReturn) {
  ActionAssembler body;
  body.pushString("a").op(0x1C).pushString("b").op(0x1C).op(0x47).op(0x3E);
  ActionAssembler a;
  a.defineFunction("add", {"a", "b"}, body);
  a.pushNumber(2).pushNumber(40).callFunction("add", 2).trace();  // args pushed last-first
  EXPECT_EQ(run(a), (Lines{"42"}));
}

TEST(Avm1Interpreter, DefineFunction2PreloadsRegistersInOrder) {
  // Registers: 1 this, 2 arguments, 3 _global; parameter x in register 4.
  ActionAssembler body;
  body.pushRegister(2).pushString("length").op(0x4E).trace();
  body.pushRegister(4).trace();
  body.pushRegister(3).pushString("Math").op(0x4E).op(0x44).trace();  // typeof _global.Math
  body.pushString("arguments").op(0x1C).trace();  // suppressed: undefined
  ActionAssembler a;
  uint16_t flags = 0x0100 /*preload this*/ | 0x0400 /*preload arguments*/ | 0x0800 /*suppress arguments*/ |
                   0x0001 /*preload global*/;
  a.defineFunction2("f", 5, flags, {{4, "x"}}, body);
  a.pushString("q").pushString("p").callFunction("f", 2).op(0x17);
  EXPECT_EQ(run(a), (Lines{"2", "p", "object", "undefined"}));
}

TEST(Avm1Interpreter, TryCatchFinallyAndUncaughtThrow) {
  ActionAssembler tryBody, catchBody, finallyBody;
  tryBody.traceString("try").pushString("boom").op(0x2A).traceString("not reached");
  catchBody.pushString("e").op(0x1C).trace();
  finallyBody.traceString("finally");
  ActionAssembler a;
  a.tryBlock(tryBody, "e", &catchBody, &finallyBody);
  a.traceString("after");
  a.pushString("Oh no!").op(0x2A);
  a.traceString("never");
  EXPECT_EQ(run(a), (Lines{"try", "boom", "finally", "after", "Warning: Uncaught exception, Oh no!"}));
}

TEST(Avm1Interpreter, FinallyRunsWhenTheTryReturns) {
  ActionAssembler tryBody, finallyBody;
  tryBody.pushNumber(1).op(0x3E);
  finallyBody.traceString("cleanup");
  ActionAssembler body;
  body.tryBlock(tryBody, "", nullptr, &finallyBody);
  body.pushNumber(2).op(0x3E);
  ActionAssembler a;
  a.defineFunction("f", {}, body);
  a.callFunction("f", 0).trace();
  EXPECT_EQ(run(a), (Lines{"cleanup", "1"}));
}

TEST(Avm1Interpreter, WithPutsAnObjectOnTheScopeChain) {
  ActionAssembler body;
  body.pushString("prop").op(0x1C).trace();
  body.pushString("prop").pushNumber(2).op(0x1D);
  ActionAssembler a;
  a.pushString("o").pushString("prop").pushNumber(1).pushInt(1).op(0x43).op(0x1D);  // o = {prop: 1}
  a.pushString("o").op(0x1C).with(body);
  a.pushString("o").op(0x1C).pushString("prop").op(0x4E).trace();
  a.pushString("prop").op(0x1C).trace();
  EXPECT_EQ(run(a), (Lines{"1", "2", "undefined"}));
}

TEST(Avm1Interpreter, ObjectsPrototypesAndNew) {
  // function C() { this.v = 5 } C.prototype.get = function () { return this.v }
  ActionAssembler ctor;
  ctor.pushString("this").op(0x1C).pushString("v").pushNumber(5).op(0x4F);
  ActionAssembler getter;
  getter.pushString("this").op(0x1C).pushString("v").op(0x4E).op(0x3E);
  ActionAssembler a;
  a.defineFunction("C", {}, ctor);
  a.pushString("C").op(0x1C).pushString("prototype").op(0x4E).pushString("get");
  a.defineFunction("", {}, getter).op(0x4F);
  a.pushString("c").pushInt(0).pushString("C").op(0x40).op(0x1D);  // c = new C()
  a.pushString("c").op(0x1C).callMethod("get", 0).trace();
  a.pushString("c").op(0x1C).pushString("C").op(0x1C).op(0x54).trace();  // instanceof
  a.pushString("c").op(0x1C).op(0x44).trace();
  EXPECT_EQ(run(a), (Lines{"5", "true", "object"}));
}

TEST(Avm1Interpreter, ForInVisitsNewestPropertiesFirst) {
  // {a: 1, b: 2} creates b first (the last pair is on top of the stack), so a is the newest.
  ActionAssembler a;
  a.pushString("o").pushString("a").pushNumber(1).pushString("b").pushNumber(2).pushInt(2).op(0x43).op(0x1D);
  a.pushString("o").op(0x46);  // Enumerate
  a.label("loop");
  a.storeRegister(0).pushNull().op(0x49).ifTrue("done");
  a.pushRegister(0).trace().jump("loop");
  a.label("done");
  EXPECT_EQ(run(a), (Lines{"a", "b"}));
}

TEST(Avm1Interpreter, FsCommandThroughGetUrl) {
  RecordingHost host;
  ActionAssembler a;
  a.pushString("FSCommand:qvx_cmd_capture_start").pushString("args").record(0x9A, {0});
  std::vector<uint8_t> body;
  for (char c : std::string("FSCommand:quit")) body.push_back(static_cast<uint8_t>(c));
  body.push_back(0);
  body.push_back(0);
  a.record(0x83, body);
  run(a, 10, &host);
  ASSERT_EQ(host.commands.size(), 2u);
  EXPECT_EQ(host.commands[0], (std::pair<std::string, std::string>{"qvx_cmd_capture_start", "args"}));
  EXPECT_EQ(host.commands[1].first, "quit");
}

TEST(Avm1Interpreter, InfiniteLoopEndsAtTheActionLimit) {
  RecordingHost host;
  avm1::Vm vm(host, 10);
  vm.limits.maxActionsPerRun = 100000;
  ActionAssembler a;
  a.label("top").jump("top");
  auto code = std::make_shared<avm1::Code>();
  code->bytes = a.bytes;
  vm.runActions(code, vm.newObject());
  EXPECT_TRUE(vm.aborted);
  // Once aborted, the movie's scripts stay off.
  ActionAssembler b;
  b.traceString("later");
  code->bytes = b.bytes;
  vm.runActions(code, vm.newObject());
  EXPECT_TRUE(host.traces.empty());
}

TEST(Avm1Interpreter, RunawayRecursionEndsAtTheDepthLimit) {
  ActionAssembler body;
  body.callFunction("f", 0).op(0x3E);
  ActionAssembler a;
  a.defineFunction("f", {}, body);
  a.callFunction("f", 0).op(0x17).traceString("not reached");
  EXPECT_TRUE(run(a).empty());
}

TEST(Avm1Interpreter, BrokenRecordsEndTheScriptSafely) {
  std::vector<std::vector<uint8_t>> broken = {
      {0x96, 0xFF, 0xFF, 0x00},              // length past the end
      {0x99, 0x02, 0x00, 0x00, 0x70},        // jump far past the end
      {0x99, 0x02, 0x00, 0x00, 0x80},        // jump before the start
      {0x96, 0x02, 0x00, 0x09},              // constant16 cut short
      {0x9B, 0x03, 0x00, 0x66, 0x00, 0x01},  // function definition cut short
      {0x8F, 0x02, 0x00, 0x07, 0xFF},        // try cut short
      {0x94, 0x02, 0x00, 0xFF, 0xFF},        // with body past the end
      {0x88, 0x05, 0x00, 0x09, 0x00, 0x61},  // constant pool claiming more strings
  };
  for (auto& bytes : broken) {
    ActionAssembler a;
    a.bytes = bytes;
    EXPECT_NO_THROW(run(a));
  }
  // Code before the broken record still runs.
  ActionAssembler ok;
  ok.traceString("before");
  ok.bytes.insert(ok.bytes.end(), {0x96, 0xFF, 0x7F});
  EXPECT_EQ(run(ok), (Lines{"before"}));
}

TEST(Avm1Interpreter, CaseSensitivityFollowsTheVersion) {
  ActionAssembler a;
  a.pushString("Name").pushNumber(1).op(0x1D);
  a.pushString("name").op(0x1C).trace();
  EXPECT_EQ(run(a, 6), (Lines{"1"}));
  EXPECT_EQ(run(a, 7), (Lines{"undefined"}));
}

TEST(Avm1Interpreter, SuperReachesTheParentClassFromConstructorsAndMethods) {
  ActionAssembler baseCtor, baseM, extCtor, extM;
  baseCtor.traceString("Base");
  baseM.traceString("Base.m");
  extCtor.callFunction("super", 0).op(0x17).traceString("Extended");
  extM.pushString("super").op(0x1C).callMethod("m", 0).op(0x17).traceString("Extended.m");
  ActionAssembler a;
  a.defineFunction("Base", {}, baseCtor);
  a.pushString("Base").op(0x1C).pushString("prototype").op(0x4E).pushString("m").defineFunction("", {}, baseM).op(0x4F);
  a.defineFunction("Extended", {}, extCtor);
  a.pushString("Extended").op(0x1C).pushString("Base").op(0x1C).op(0x69);  // Extended extends Base
  a.pushString("Extended").op(0x1C).pushString("prototype").op(0x4E).pushString("m").defineFunction("", {}, extM).op(0x4F);
  a.pushString("o").pushInt(0).pushString("Extended").op(0x40).op(0x1D);
  a.pushString("o").op(0x1C).callMethod("m", 0).op(0x17);
  a.pushString("o").op(0x1C).pushString("Base").op(0x1C).op(0x54).trace();  // instanceof Base
  EXPECT_EQ(run(a), (Lines{"Base", "Extended", "Base.m", "Extended.m", "true"}));
}

TEST(Avm1Interpreter, DottedPathsTryEachScopeInTurn) {
  // _global.a = {b: {c: "global"}}; a = {b: "timeline"}: a.b.c only resolves from _global.
  ActionAssembler a;
  a.pushString("_global").op(0x1C).pushString("a");
  a.pushString("b").pushString("c").pushString("global").pushInt(1).op(0x43).pushInt(1).op(0x43).op(0x4F);
  a.pushString("a").pushString("b").pushString("timeline").pushInt(1).op(0x43).op(0x1D);
  a.pushString("a.b.c").op(0x1C).trace();
  a.pushString("a.b").op(0x1C).trace();
  a.pushString("a.b").pushString("changed").op(0x1D);  // set through the same path
  a.pushString("a").op(0x1C).pushString("b").op(0x4E).trace();
  EXPECT_EQ(run(a), (Lines{"global", "timeline", "changed"}));
}

TEST(Avm1Interpreter, VarWithAPathSetsTheVariableThereOnTimelinesOnly) {
  ActionAssembler body;
  body.pushString("/:x").pushNumber(5).op(0x3C);  // var /:x = 5 inside a function: a local
  body.pushString("y").pushNumber(6).op(0x3C);    // var y = 6 stays local
  ActionAssembler a;
  a.defineFunction("f", {}, body);
  a.callFunction("f", 0).op(0x17);
  a.pushString("x").op(0x1C).trace();
  a.pushString("y").op(0x1C).trace();
  a.pushString("/:z").pushNumber(7).op(0x3C);     // on the timeline the path counts
  a.pushString("z").op(0x1C).trace();
  EXPECT_EQ(run(a), (Lines{"undefined", "undefined", "7"}));
}

TEST(Avm1Interpreter, NonNumbersAsIntegerArgumentsAreSafe) {
  // GetProperty and StringExtract with NaN and huge numbers, as hostile code passes them.
  ActionAssembler a;
  a.pushString("").pushNumber(NAN).op(0x22).trace();
  a.pushString("abcdef").pushNumber(1e300).pushNumber(-1e300).op(0x15).trace();
  a.pushString("abcdef").pushNumber(2).pushNumber(NAN).op(0x15).trace();
  EXPECT_EQ(run(a), (Lines{"undefined", "", ""}));
}

TEST(Avm1Interpreter, FunctionsRunByTheRulesOfTheirOwnMoviesVersion) {
  // A SWF 6 movie defines g() { return String(undefined) } by ToString; code of a
  // SWF 7 movie in the same player calls it, then converts undefined itself.
  RecordingHost host;
  avm1::Vm vm(host, 7);
  avm1::Object* timeline = vm.newObject();
  vm.root = timeline;
  ActionAssembler body;
  body.pushUndefined().op(0x4B).op(0x3E);  // ToString, Return
  ActionAssembler define;
  define.defineFunction("g", {}, body);
  ActionAssembler call;
  call.pushInt(0).pushString("g").op(0x3D).trace();  // trace(g())
  call.pushUndefined().op(0x4B).trace();
  auto code = [](const ActionAssembler& a, int version) {
    auto c = std::make_shared<avm1::Code>();
    c->bytes = a.bytes;
    c->swfVersion = version;
    return c;
  };
  vm.runActions(code(define, 6), timeline);
  vm.runActions(code(call, 7), timeline);
  EXPECT_EQ(host.traces, (Lines{"", "undefined"}));
}

TEST(Avm1Interpreter, Swf5PlainCallsRunALaterMoviesFunctionOnTheCallersTimeline) {
  // Timeline b (a SWF 6 movie) defines g() { trace(foo) } and puts it in _global;
  // timeline a calls g() plainly, once as SWF 5 code and once as SWF 6 code.
  struct Case {
    int callerVersion;
    const char* seen;
  } cases[] = {{5, "on a"}, {6, "on b"}};
  for (const Case& c : cases) {
    RecordingHost host;
    avm1::Vm vm(host, 6);
    avm1::Object* a = vm.newObject();
    avm1::Object* b = vm.newObject();
    vm.root = a;
    a->defineOwn("foo", avm1::Value("on a"), 0);
    b->defineOwn("foo", avm1::Value("on b"), 0);
    ActionAssembler body;
    body.pushString("foo").op(0x1C).trace();
    ActionAssembler define;
    define.defineFunction("g", {}, body);
    define.pushString("_global").op(0x1C).pushString("g").pushString("g").op(0x1C).op(0x4F);
    ActionAssembler call;
    call.pushInt(0).pushString("g").op(0x3D).op(0x17);
    auto code = [](const ActionAssembler& assembled, int version) {
      auto made = std::make_shared<avm1::Code>();
      made->bytes = assembled.bytes;
      made->swfVersion = version;
      return made;
    };
    vm.runActions(code(define, 6), b);
    vm.runActions(code(call, c.callerVersion), a);
    EXPECT_EQ(host.traces, (Lines{c.seen})) << c.callerVersion;
  }
}
