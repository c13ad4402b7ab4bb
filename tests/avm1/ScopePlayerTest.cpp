// Scope, target paths and script limits inside the player, on movies built in code.
#include <gtest/gtest.h>

#include <functional>

#include "ActionAssembler.h"
#include "PlayerProbe.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "swfbuilder/SwfBuilder.h"

using namespace avm1test;

namespace {

int countLines(const std::string& text, const std::string& line) {
  int n = 0;
  for (size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1)) ++n;
  return n;
}

}  // namespace

// function f() { trace("in"); f(); } f(); trace("after");
// The frame script is the first level of the recursion limit; reaching the limit ends every
// script of the movie, so "after" never shows.
TEST(Avm1ScopePlayer, RecursionLimitComesFromScriptLimits) {
  struct Case {
    int scriptLimit;  // 0: no ScriptLimits tag
    int calls;
  } cases[] = {{5, 4}, {0, 255}, {40, 39}};
  for (const Case& c : cases) {
    swfbuilder::SwfBuilder movie(7, 100, 100, 12.0);
    if (c.scriptLimit) {
      swfbuilder::BitWriter limits;
      limits.u16(static_cast<uint16_t>(c.scriptLimit));
      limits.u16(10);
      movie.tags().tag(65, limits.data());
    }
    ActionAssembler body;
    body.traceString("in").callFunction("f", 0).op(0x17);
    ActionAssembler a;
    a.defineFunction("f", {}, body).callFunction("f", 0).op(0x17).traceString("after");
    movie.tags().doAction(a.bytes).showFrame();
    std::string traces = probeTraces(movie, 1);
    EXPECT_EQ(countLines(traces, "in"), c.calls) << c.scriptLimit;
    EXPECT_EQ(countLines(traces, "after"), 0) << c.scriptLimit;
  }
}

namespace {

// A root with clip "a" at x 2 holding clip "child" at x 1; frame 1 runs `script`.
swfbuilder::SwfBuilder clipsMovie(int version, const ActionAssembler& script) {
  swfbuilder::SwfBuilder movie(version, 100, 100, 12.0);
  swfbuilder::TagWriter empty, holder;
  empty.showFrame();
  holder.placeObject2(swfbuilder::Place().at(1).character(1).transform(swfbuilder::Matrix::translate(20, 0)).named("child"));
  holder.showFrame();
  movie.tags().defineSprite(1, empty).defineSprite(2, holder);
  movie.tags().placeObject2(swfbuilder::Place().at(1).character(2).transform(swfbuilder::Matrix::translate(40, 0)).named("a"));
  movie.tags().doAction(script.bytes).showFrame();
  return movie;
}

struct PathCase {
  const char* path;
  const char* result;
};

// Traces getProperty(path, _x) for each path, one line each.
std::string xOfTargets(int version, const std::vector<PathCase>& cases) {
  ActionAssembler a;
  for (const PathCase& c : cases) a.pushString(c.path).pushInt(0).op(0x22).trace();
  a.op(0x07);
  return probeTraces(clipsMovie(version, a), 1);
}

std::string expected(const std::vector<PathCase>& cases) {
  std::string out;
  for (const PathCase& c : cases) out += std::string(c.result) + "\n";
  return out;
}

}  // namespace

// SWF 4 target paths: slashes only, ".." for the parent, "_levelN"/"_flashN" as the first name
// whatever follows it up to a slash; _root, dots and colons name nothing.
TEST(Avm1ScopePlayer, Swf4TargetPaths) {
  std::vector<PathCase> cases = {
      {"/", "0"},          {"//", "undefined"},      {"a/", "2"},          {"a/..", "0"},
      {"../a", "undefined"}, {"a/child", "1"},       {"a:child", "undefined"}, {"a.child", "undefined"},
      {"_level0:x", "0"},  {"_level0.a/child", "undefined"}, {"_flash0/a", "2"}, {"_root", "undefined"},
      {"_level0/_level0", "undefined"}, {"/a/child/", "1"},
  };
  EXPECT_EQ(xOfTargets(4, cases), expected(cases));
}

// Later versions add dots (before the first slash), colons and the special names.
TEST(Avm1ScopePlayer, Swf6TargetPaths) {
  std::vector<PathCase> cases = {
      {"a.child", "1"}, {"_root.a", "2"}, {"a:child", "1"}, {"a/child", "1"}, {"a.child/..", "2"},
      {"a/child.x", "undefined"}, {"_level0/a", "2"}, {"this.a", "2"}, {"a.nothing", "undefined"},
  };
  EXPECT_EQ(xOfTargets(6, cases), expected(cases));
}

// GetVariable: a slash path ends in a variable after its last ':' or (from SWF 5) its last
// '.', whichever comes later; without one it names the clip, which SWF 4 scripts cannot hold
// as a value.
TEST(Avm1ScopePlayer, VariablePaths) {
  struct Case {
    int version;
    const char* name;
    const char* result;
  } cases[] = {
      {6, "a/child._x", "1"}, {6, "a/..:_x", "0"}, {6, "a:child._x", "1"}, {6, "a.child._x", "1"},
      {6, "_level0junk", "_level0"}, {6, "/a/child", "_level0.a.child"}, {4, "a/child:_x", "1"}, {4, "a/child", "undefined"},
      {4, "a", "undefined"}, {4, ":_x", "undefined"},
  };
  for (const Case& c : cases) {
    ActionAssembler a;
    a.pushString(c.name).op(0x1C).trace().op(0x07);
    EXPECT_EQ(probeTraces(clipsMovie(c.version, a), 1), std::string(c.result) + "\n") << c.version << " " << c.name;
  }
}

// SetProperty by index with values a display property cannot hold as given.
TEST(Avm1ScopePlayer, SetPropertyConvertsOddValuesPerProperty) {
  enum { X = 0, XScale = 2, Alpha = 6, Visible = 7, Rotation = 10, Name = 13, HighQuality = 16, FocusRect = 17,
         SoundBufTime = 18, Quality = 19 };
  struct Case {
    int property;
    std::function<void(ActionAssembler&)> push;
    const char* result;
  } cases[] = {
      {X, [](ActionAssembler& a) { a.pushNumber(1.0 / 0.0); }, "-107374182.4"},
      {X, [](ActionAssembler& a) { a.pushUndefined(); }, "2"},  // no number: unchanged
      {XScale, [](ActionAssembler& a) { a.pushNumber(-5); }, "-5"},
      {Rotation, [](ActionAssembler& a) { a.pushNumber(1.0 / 0.0); }, "NaN"},
      {Alpha, [](ActionAssembler& a) { a.pushNumber(2); }, "1.953125"},
      {Visible, [](ActionAssembler& a) { a.pushString("abc"); }, "true"},
      {Name, [](ActionAssembler& a) { a.pushNumber(1.5); }, "1.5"},
      {Name, [](ActionAssembler& a) { a.pushNumber(0).pushNumber(0).op(0x0D); }, "NaN"},  // "0" from version 7
      {HighQuality, [](ActionAssembler& a) { a.pushNumber(1.5); }, "1"},
      {Quality, [](ActionAssembler& a) { a.pushString("best"); }, "BEST"},
      {Quality, [](ActionAssembler& a) { a.pushString("fine"); }, "HIGH"},
      {SoundBufTime, [](ActionAssembler& a) { a.pushNumber(-1.0 / 0.0); }, "-2147483648"},
      // {} switches it off; from version 6 it is the clip's own flag, a boolean.
      {FocusRect, [](ActionAssembler& a) { a.pushInt(0).op(0x43); }, "false"},
  };
  for (const Case& c : cases) {
    ActionAssembler a;
    // A renamed clip is no longer found under its old name: names are tried on the root.
    const char* target = c.property == Name ? "_level0" : "a";
    a.pushString(target).pushInt(c.property);
    c.push(a);
    a.op(0x23);
    a.pushString(target).pushInt(c.property).op(0x22).trace().op(0x07);
    EXPECT_EQ(probeTraces(clipsMovie(6, a), 1), std::string(c.result) + "\n") << c.property << " " << c.result;
  }
  ActionAssembler nanName;
  nanName.pushString("_level0").pushInt(Name).pushNumber(0).pushNumber(0).op(0x0D).op(0x23);
  nanName.pushString("_level0").pushInt(Name).op(0x22).trace().op(0x07);
  EXPECT_EQ(probeTraces(clipsMovie(7, nanName), 1), "0\n");
}

// attachMovie runs the class registered for the symbol before it returns; symbol names of
// registerClass match without case only before version 7.
TEST(Avm1ScopePlayer, AttachMovieConstructsTheRegisteredClassAtOnce) {
  struct Case {
    int version;
    const char* registeredAs;
    const char* traces;
  } cases[] = {
      {7, "sym", "ctor m\nattached\ntrue\n"},
      {7, "SYM", "attached\nfalse\n"},
      {6, "SYM", "ctor m\nattached\ntrue\n"},
  };
  for (const Case& c : cases) {
    swfbuilder::SwfBuilder movie(c.version, 100, 100, 12.0);
    swfbuilder::TagWriter empty;
    empty.showFrame();
    movie.tags().defineSprite(1, empty).exportAsset(1, "sym");
    ActionAssembler ctor;
    ctor.pushString("ctor ").pushString("this").op(0x1C).pushString("_name").op(0x4E).op(0x47).trace();
    ActionAssembler a;
    a.defineFunction("C", {}, ctor);
    a.pushString("C").op(0x1C).pushString(c.registeredAs).pushInt(2).pushString("Object").op(0x1C);
    a.pushString("registerClass").op(0x52).op(0x17);
    a.pushString("mc").pushInt(1).pushString("m").pushString("sym").pushInt(3).pushString("this").op(0x1C);
    a.pushString("attachMovie").op(0x52).op(0x1D);
    a.traceString("attached");
    a.pushString("mc").op(0x1C).pushString("__proto__").op(0x4E);
    a.pushString("C").op(0x1C).pushString("prototype").op(0x4E).op(0x66).trace().op(0x07);
    movie.tags().doAction(a.bytes).showFrame();
    EXPECT_EQ(probeTraces(movie, 2), c.traces) << c.version << " " << c.registeredAs;
  }
}

// A text field inside a button is bound to its variable on the timeline holding the button:
// the unset variable takes the field's text.
TEST(Avm1ScopePlayer, TextFieldsInButtonsAreBoundToTheirTimeline) {
  swfbuilder::SwfBuilder movie(6, 100, 100, 10.0);
  defineBoundEditText(movie, 5, "v", "init");
  defineButtonShowing(movie, 6, 5, 0x0F);  // shown in every state
  swfbuilder::TagWriter holder;
  holder.placeObject2(swfbuilder::Place().at(1).character(6)).showFrame();
  movie.tags().defineSprite(7, holder);
  movie.tags().placeObject2(swfbuilder::Place().at(1).character(7).named("holder")).showFrame();
  ActionAssembler read;
  read.pushString("holder").op(0x1C).pushString("v").op(0x4E).trace().op(0x07);
  movie.tags().doAction(read.bytes).showFrame();
  EXPECT_EQ(probeTraces(movie, 2), "init\n");
}

// Variables inside tellTarget go to the target; once the target has left the display list
// they go back to the script's own timeline. A tellTarget naming nothing reads properties as
// undefined while timeline actions go to the root.
TEST(Avm1ScopePlayer, TellTargetToRemovedOrMissingClips) {
  swfbuilder::SwfBuilder movie(6, 100, 100, 12.0);
  ActionAssembler a;
  a.pushInt(1).pushString("t").pushInt(2).pushString("this").op(0x1C);
  a.pushString("createEmptyMovieClip").op(0x52).op(0x17);
  a.pushString("v").pushString("own").op(0x1D);
  a.record(0x8B, {'t', 0});                              // tellTarget("t")
  a.pushString("v").pushString("inT").op(0x1D);
  a.pushString("v").op(0x1C).trace();
  a.pushString("/t").op(0x25);                           // removeMovieClip("/t")
  a.pushString("v").op(0x1C).trace();
  a.record(0x8B, {0});
  a.record(0x8B, {'n', 'o', 'n', 'e', 0});              // tellTarget("none")
  a.pushString("_x").op(0x1C).trace();
  a.record(0x81, {1, 0});                                // gotoAndStop(2): the root moves
  a.record(0x8B, {0});
  a.op(0x07);
  movie.tags().doAction(a.bytes).showFrame();
  ActionAssembler frame2;
  frame2.traceString("root frame 2");
  movie.tags().doAction(frame2.bytes).showFrame();
  EXPECT_EQ(probeTraces(movie, 2), "inT\nown\nundefined\nroot frame 2\n");
}

// Buttons are objects of the Button class; a class registered for a button symbol is not used.
TEST(Avm1ScopePlayer, AttachedButtonsAreButtons) {
  swfbuilder::SwfBuilder movie(7, 100, 100, 12.0);
  swfbuilder::TagWriter empty;
  empty.showFrame();
  movie.tags().defineSprite(1, empty);
  swfbuilder::BitWriter button;
  button.u16(2);
  button.u8(0);
  button.u16(0);
  button.u8(0x0F);  // the empty sprite in every state
  button.u16(1);
  button.u16(1);
  button.u8(0);
  button.u8(0);
  button.u8(0);
  movie.tags().tag(swfbuilder::kDefineButton2, button.data()).exportAsset(2, "btn");
  ActionAssembler ctor;
  ctor.traceString("ctor");
  ActionAssembler a;
  a.defineFunction("C", {}, ctor);
  a.pushString("C").op(0x1C).pushString("btn").pushInt(2).pushString("Object").op(0x1C);
  a.pushString("registerClass").op(0x52).op(0x17);
  a.pushString("b").pushInt(1).pushString("b").pushString("btn").pushInt(3).pushString("this").op(0x1C);
  a.pushString("attachMovie").op(0x52).op(0x1D);
  a.pushString("b").op(0x1C).op(0x44).trace();
  a.pushString("b").op(0x1C).pushString("__proto__").op(0x4E);
  a.pushString("Button").op(0x1C).pushString("prototype").op(0x4E).op(0x66).trace();
  a.pushString("b").op(0x1C).pushString("gotoAndPlay").op(0x4E).op(0x44).trace().op(0x07);
  movie.tags().doAction(a.bytes).showFrame();
  EXPECT_EQ(probeTraces(movie, 2), "object\ntrue\nundefined\n");
}

// setInterval(clip, "name") holds the clip by its path: after the clip is removed and another
// takes its name, the method is looked up on the new clip.
TEST(Avm1ScopePlayer, IntervalOnAClipFollowsItsPath) {
  struct Case {
    bool replace;
    const char* traces;
  } cases[] = {{false, "Foo\n"}, {true, "_level0.c\n"}};
  for (const Case& c : cases) {
    swfbuilder::SwfBuilder movie(6, 100, 100, 12.0);
    ActionAssembler body, a;
    body.traceString("Foo");
    a.pushString("c").pushInt(1).pushString("c").pushInt(2).pushString("this").op(0x1C);
    a.pushString("createEmptyMovieClip").op(0x52).op(0x1D);
    a.pushString("c").op(0x1C).pushString("foo").defineFunction("", {}, body).op(0x4F);
    // setInterval(c, "foo", 1000): one firing within the second frame's time at most
    a.pushInt(1000).pushString("foo").pushString("c").op(0x1C).callFunction("setInterval", 3).op(0x17);
    if (c.replace) {
      a.pushString("c").op(0x1C).callMethod("removeMovieClip", 0).op(0x17);
      a.pushInt(1).pushString("c").pushString("this").op(0x1C).callMethod("createEmptyMovieClip", 2).trace();
    }
    movie.tags().doAction(a.bytes).showFrame();
    ActionAssembler stop;
    stop.op(0x07);
    movie.tags().doAction(stop.bytes).showFrame();
    EXPECT_EQ(probeTraces(movie, 14), c.traces) << c.replace;
  }
}
