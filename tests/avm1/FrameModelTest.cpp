// The frame model of scripts inside the player module: the order of frame actions and clip
// events, removal and unload, gotos and waits, construction. Movies are built in code and run
// through rwtprobe.
#include <gtest/gtest.h>

#include "ActionAssembler.h"
#include "PlayerProbe.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "swfbuilder/SwfBuilder.h"

using namespace avm1test;

namespace {

swfbuilder::Bytes traceText(const std::string& text) {
  ActionAssembler a;
  a.traceString(text);
  return a.bytes;
}

void putU16(swfbuilder::Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putU32(swfbuilder::Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// PlaceObject2 of a character with a name and one clip action (SWF 6 and later layout).
swfbuilder::Bytes placeWithClipAction(std::uint16_t depth, std::uint16_t id, const std::string& name,
                                      std::uint32_t events, const swfbuilder::Bytes& actions) {
  swfbuilder::Bytes b{0x80 | 0x20 | 0x02};  // clip actions, name, character
  putU16(b, depth);
  putU16(b, id);
  b.insert(b.end(), name.begin(), name.end());
  b.push_back(0);
  putU16(b, 0);
  putU32(b, events);
  putU32(b, events);
  putU32(b, static_cast<std::uint32_t>(actions.size() + 1));
  b.insert(b.end(), actions.begin(), actions.end());
  b.push_back(0);
  putU32(b, 0);
  return b;
}

// GotoFrame2 with an optional scene bias.
ActionAssembler& gotoFrame2(ActionAssembler& a, bool play, int bias = -1) {
  std::vector<std::uint8_t> body{static_cast<std::uint8_t>((play ? 1 : 0) | (bias >= 0 ? 2 : 0))};
  if (bias >= 0) {
    body.push_back(static_cast<std::uint8_t>(bias & 0xFF));
    body.push_back(static_cast<std::uint8_t>(bias >> 8));
  }
  return a.record(0x9F, body);
}

ActionAssembler& traceCurrentFrame(ActionAssembler& a) {
  return a.pushString("").pushInt(4).op(0x22).trace();  // getProperty("", _currentframe)
}

}  // namespace

TEST(Avm1FrameModel, ChildrenRunBeforeTheirParentAndActionsKeepTheirTagPlace) {
  // The root's first frame has an action before and one after the PlaceObject of a
  // two-frame sprite; on the next frame the child runs before the root.
  swfbuilder::TagWriter child;
  child.doAction(traceText("child 1")).showFrame();
  child.doAction(traceText("child 2")).doAction(swfbuilder::actionStop()).showFrame();
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  movie.tags().defineSprite(2, child);
  movie.tags().doAction(traceText("root 1 before")).placeObject2(swfbuilder::Place{}.at(1).character(2));
  movie.tags().doAction(traceText("root 1 after")).showFrame();
  movie.tags().doAction(traceText("root 2")).doAction(swfbuilder::actionStop()).showFrame();
  EXPECT_EQ(probeTraces(movie, 3), "root 1 before\nchild 1\nroot 1 after\nchild 2\nroot 2\n");
}

TEST(Avm1FrameModel, UnloadHandlersKeepARemovedClipUntilTheStepEnds) {
  // "c" has an unload clip action, "d" has none. Frame 2 removes both before its script:
  // c's unload runs first, c is still reachable below the timeline depths, d is gone at once;
  // on frame 3 c is gone too.
  swfbuilder::TagWriter empty;
  empty.showFrame();
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  movie.tags().defineSprite(2, empty);
  movie.tags().tag(26, placeWithClipAction(3, 2, "c", 0x04, traceText("unload c")));
  movie.tags().placeObject2(swfbuilder::Place{}.at(4).character(2).named("d")).showFrame();
  ActionAssembler frame2;
  frame2.pushString("c").op(0x1C).callMethod("getDepth", 0).trace();
  frame2.pushString("d").op(0x1C).op(0x44).trace();  // typeof d
  ActionAssembler frame3;
  frame3.pushString("c").op(0x1C).op(0x44).trace().op(0x07);
  movie.tags().removeObject2(3).removeObject2(4).doAction(frame2.bytes).showFrame();
  movie.tags().doAction(frame3.bytes).showFrame();
  EXPECT_EQ(probeTraces(movie, 3), "unload c\n-16388\nundefined\nundefined\n");
}

TEST(Avm1FrameModel, ARemovedTargetFallsBackToTheBaseClipThenToTheRoot) {
  // Root: v = "root"; attachMovie("base", "b", 1). The base clip's script:
  //   v = "base"; createEmptyMovieClip("t", 1); t.v = "target";
  //   tellTarget("t") { trace(v); removeMovieClip("/b/t"); trace(v); }
  //   removeMovieClip(this); trace(v); new Missing(); trace("never");
  ActionAssembler base;
  base.pushString("v").pushString("base").op(0x1D);
  base.pushInt(1).pushString("t").pushInt(2).pushString("this").op(0x1C).pushString("createEmptyMovieClip").op(0x52).op(0x17);
  base.pushString("t").op(0x1C).pushString("v").pushString("target").op(0x4F);
  base.record(0x8B, {'t', 0});
  base.pushString("v").op(0x1C).trace();
  base.pushString("/b/t").op(0x25);
  base.pushString("v").op(0x1C).trace();
  base.record(0x8B, {0});
  base.pushString("this").op(0x1C).op(0x25);
  base.pushString("v").op(0x1C).trace();
  base.pushInt(0).pushString("Missing").op(0x40).op(0x17);
  base.traceString("never");
  swfbuilder::TagWriter sprite;
  sprite.doAction(base.bytes).showFrame();
  ActionAssembler root;
  root.pushString("v").pushString("root").op(0x1D);
  root.pushInt(1).pushString("b").pushString("base").pushInt(3).pushString("this").op(0x1C);
  root.pushString("attachMovie").op(0x52).op(0x17).op(0x07);
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  movie.tags().defineSprite(2, sprite).exportAsset(2, "base");
  movie.tags().doAction(root.bytes).showFrame();
  EXPECT_EQ(probeTraces(movie, 2), "target\nbase\nroot\n");
}

TEST(Avm1FrameModel, FrameArgumentsOfGotos) {
  // Five frames; frame 2 is labelled "lab", frame 3 "undefined"; frame 5 has an action.
  ActionAssembler a;
  gotoFrame2(a.pushNumber(4.5), false);  // not a whole number: a label, and there is none
  traceCurrentFrame(a);
  gotoFrame2(a.pushUndefined(), false);  // the label "undefined"
  traceCurrentFrame(a);
  gotoFrame2(a.pushString("lab"), false, 2);  // a scene bias counts from the label's frame
  traceCurrentFrame(a);
  gotoFrame2(a.pushString("/:2"), false);  // a path names the timeline
  traceCurrentFrame(a);
  gotoFrame2(a.pushInt(99), false);  // past the end: the last frame, whose actions do not run
  traceCurrentFrame(a);
  gotoFrame2(a.pushNumber(4294967298.0), false);  // frame numbers wrap to 32 bits
  traceCurrentFrame(a);
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  movie.tags().doAction(a.bytes).showFrame();
  movie.tags().frameLabel("lab").showFrame();
  movie.tags().frameLabel("undefined").showFrame();
  movie.tags().showFrame();
  movie.tags().doAction(traceText("frame 5 ran")).showFrame();
  EXPECT_EQ(probeTraces(movie, 1), "1\n3\n4\n2\n5\n2\n");
}

TEST(Avm1FrameModel, WaitForFrame2OnALoadedMovie) {
  // A movie read to its end answers for frames up to 16001; unknown labels are loaded.
  ActionAssembler a;
  a.pushInt(16001).record(0x8D, {2}).traceString("16001");
  a.pushInt(16002).record(0x8D, {2}).traceString("16002");
  a.pushString("nolabel").record(0x8D, {2}).traceString("nolabel");
  a.pushNumber(2.5).record(0x8D, {2}).traceString("2.5");
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  movie.tags().doAction(a.bytes).showFrame();
  EXPECT_EQ(probeTraces(movie, 1), "16001\nnolabel\n2.5\n");
}

TEST(Avm1FrameModel, OnlySpritesReadToTheirEndLoop) {
  struct Case {
    const char* name;
    bool endTag;
    bool trailingAction;
    const char* traces;
  };
  const Case cases[] = {
      {"complete", true, false, "s1\ns2\ns1\ns2\ns1\n"},
      {"no End tag", false, false, "s1\ns2\n"},
      {"a frame after the last ShowFrame", true, true, "s1\ns2\ns3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    swfbuilder::TagWriter inner;
    inner.doAction(traceText("s1")).showFrame().doAction(traceText("s2")).showFrame();
    if (c.trailingAction) inner.doAction(traceText("s3"));
    swfbuilder::Bytes body;
    putU16(body, 2);
    putU16(body, 2);
    body.insert(body.end(), inner.bytes().begin(), inner.bytes().end());
    if (c.endTag) putU16(body, 0);
    swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
    movie.tags().tag(39, body);
    movie.tags().placeObject2(swfbuilder::Place{}.at(1).character(2)).showFrame();
    EXPECT_EQ(probeTraces(movie, 5), c.traces);
  }
}

TEST(Avm1FrameModel, ScriptMadeClipsAreConstructedBeforeTheScriptGoesOn) {
  // function C() { trace("ctor " + this.p + " " + this.q); } C.prototype.q = "proto";
  // Object.registerClass("sym", C);
  // MovieClip.prototype.onConstruct = function () { trace("onConstruct " + this._name); };
  // createEmptyMovieClip("e", 2); attachMovie("sym", "m", 1, {p: "init"}); trace("attached");
  // (C does not extend MovieClip, so "m" has no onConstruct.)
  ActionAssembler ctor;
  ctor.pushString("ctor ").pushString("this").op(0x1C).pushString("p").op(0x4E).op(0x47);
  ctor.pushString(" ").op(0x47).pushString("this").op(0x1C).pushString("q").op(0x4E).op(0x47).trace();
  ActionAssembler onConstruct;
  onConstruct.pushString("onConstruct ").pushString("this").op(0x1C).pushString("_name").op(0x4E).op(0x47).trace();
  ActionAssembler a;
  a.defineFunction("C", {}, ctor);
  a.pushString("C").op(0x1C).pushString("prototype").op(0x4E).pushString("q").pushString("proto").op(0x4F);
  a.pushString("C").op(0x1C).pushString("sym").pushInt(2).pushString("Object").op(0x1C);
  a.pushString("registerClass").op(0x52).op(0x17);
  a.pushString("MovieClip").op(0x1C).pushString("prototype").op(0x4E).pushString("onConstruct");
  a.defineFunction("", {}, onConstruct).op(0x4F);
  a.pushInt(2).pushString("e").pushInt(2).pushString("this").op(0x1C).pushString("createEmptyMovieClip").op(0x52).op(0x17);
  a.pushString("p").pushString("init").pushInt(1).op(0x43);
  a.pushInt(1).pushString("m").pushString("sym").pushInt(4).pushString("this").op(0x1C);
  a.pushString("attachMovie").op(0x52).op(0x17);
  a.traceString("attached").op(0x07);
  swfbuilder::TagWriter empty;
  empty.showFrame();
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  movie.tags().defineSprite(2, empty).exportAsset(2, "sym");
  movie.tags().doAction(a.bytes).showFrame();
  EXPECT_EQ(probeTraces(movie, 1), "onConstruct e\nctor init proto\nattached\n");
}

TEST(Avm1FrameModel, DuplicatesKeepClipActionsAndDrawing) {
  // "src" has a load clip action tracing its name; duplicateMovieClip("copy", 5) gets a load
  // event too. An empty clip with a drawing duplicates with the drawing.
  ActionAssembler load;
  load.pushString("load ").pushString("").pushInt(13).op(0x22).op(0x47).trace();  // _name
  ActionAssembler a;
  a.pushInt(5).pushString("copy").pushInt(2).pushString("src").op(0x1C).pushString("duplicateMovieClip").op(0x52).op(0x17);
  a.pushInt(1).pushString("e").pushInt(2).pushString("this").op(0x1C).pushString("createEmptyMovieClip").op(0x52).op(0x17);
  a.pushInt(0xFF0000).pushInt(1).pushString("e").op(0x1C).pushString("beginFill").op(0x52).op(0x17);
  a.pushInt(40).pushInt(30).pushInt(2).pushString("e").op(0x1C).pushString("lineTo").op(0x52).op(0x17);
  a.pushInt(40).pushInt(0).pushInt(2).pushString("e").op(0x1C).pushString("lineTo").op(0x52).op(0x17);
  a.pushInt(0).pushString("e").op(0x1C).pushString("endFill").op(0x52).op(0x17);
  a.pushInt(7).pushString("e2").pushInt(2).pushString("e").op(0x1C).pushString("duplicateMovieClip").op(0x52).op(0x17);
  a.pushString("e2").op(0x1C).pushString("_width").op(0x4E).trace().op(0x07);
  swfbuilder::TagWriter empty;
  empty.showFrame();
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  movie.tags().defineSprite(2, empty);
  movie.tags().tag(26, placeWithClipAction(1, 2, "src", 0x01, load.bytes));
  movie.tags().doAction(a.bytes).showFrame();
  // src's PlaceObject stands before the script, so its load runs first.
  EXPECT_EQ(probeTraces(movie, 1), "load src\n30\nload copy\n");
}

TEST(Avm1FrameModel, LoadVariablesAndLoadMovieTakeFilesNextToTheMovie) {
  // Frame 1: c = createEmptyMovieClip("c", 1); c.loadMovie("child.swf?q=from%20url");
  //          loadVariables("vars.txt", "_root") (GetURL2 with the variables and target flags).
  // Frame 3: trace(a); trace(b); trace(c.q); stop. The child movie traces "child " + _name... of c.
  rwt::test::TempDir dir;
  swfbuilder::SwfBuilder child(8, 100, 100, 10.0);
  ActionAssembler childScript;
  childScript.pushString("child ").pushString("").pushInt(11).op(0x22).op(0x47).trace();  // _target
  child.tags().doAction(childScript.bytes).showFrame();
  child.save(dir.file("child.swf"));
  rwt::test::writeFile(dir.file("vars.txt"), "a=first&b=two%20words\r\n");
  ActionAssembler first;
  first.pushInt(1).pushString("c").pushInt(2).pushString("this").op(0x1C).pushString("createEmptyMovieClip").op(0x52).op(0x17);
  first.pushString("child.swf?q=from%20url").pushString("c").op(0x1C).callMethod("loadMovie", 1).op(0x17);
  first.pushString("vars.txt").pushString("_root").record(0x9A, {0xC0});
  ActionAssembler third;
  third.pushString("a").op(0x1C).trace().pushString("b").op(0x1C).trace();
  third.pushString("c").op(0x1C).pushString("q").op(0x4E).trace().op(0x07);
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  movie.tags().doAction(first.bytes).showFrame();
  movie.tags().showFrame();
  movie.tags().doAction(third.bytes).showFrame();
  movie.save(dir.file("movie.swf"));
  auto r = rwt::test::runProgram("rwtprobe", {dir.file("movie.swf"), "--frames", "3", "--trace", dir.file("trace.txt")});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(rwt::test::readFile(dir.file("trace.txt")), "child /c\nfirst\ntwo words\nfrom url\n");
}

TEST(Avm1FrameModel, LoadsOfMissingOrDamagedFilesLeaveTheClipAlone) {
  // c.loadMovie("missing.swf"); d.loadMovie("junk.swf") (not a movie); the clips stay empty
  // clips and the movie goes on.
  rwt::test::TempDir dir;
  rwt::test::writeFile(dir.file("junk.swf"), "FWS\x08 this is not a movie");
  ActionAssembler first;
  for (const char* name : {"c", "d"})
    first.pushInt(name[0] == 'c' ? 1 : 2).pushString(name).pushInt(2).pushString("this").op(0x1C)
        .pushString("createEmptyMovieClip").op(0x52).op(0x17);
  first.pushString("missing.swf").pushString("c").op(0x1C).callMethod("loadMovie", 1).op(0x17);
  first.pushString("junk.swf").pushString("d").op(0x1C).callMethod("loadMovie", 1).op(0x17);
  ActionAssembler second;
  second.pushString("c").op(0x1C).pushString("_totalframes").op(0x4E).trace();
  second.pushString("d").op(0x1C).pushString("_totalframes").op(0x4E).trace().op(0x07);
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  movie.tags().doAction(first.bytes).showFrame();
  movie.tags().doAction(second.bytes).showFrame();
  movie.save(dir.file("movie.swf"));
  auto r = rwt::test::runProgram("rwtprobe", {dir.file("movie.swf"), "--frames", "3", "--trace", dir.file("trace.txt")});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(rwt::test::readFile(dir.file("trace.txt")), "1\n1\n");
}

TEST(Avm1FrameModel, LockRootMakesAClipTheRootOfTheCodeInIt) {
  // attachMovie("sym", "locked", 1, {_lockroot: true}); attachMovie("sym", "plain", 2);
  // trace(plain._lockroot). The sprite's frame traces _root, which the locked clip answers.
  ActionAssembler sprite;
  sprite.pushString("_root").op(0x1C).trace();
  swfbuilder::TagWriter inner;
  inner.doAction(sprite.bytes).showFrame();
  ActionAssembler a;
  a.pushString("_lockroot").pushBool(true).pushInt(1).op(0x43);
  a.pushInt(1).pushString("locked").pushString("sym").pushInt(4).pushString("this").op(0x1C);
  a.pushString("attachMovie").op(0x52).op(0x17);
  a.pushInt(2).pushString("plain").pushString("sym").pushInt(3).pushString("this").op(0x1C);
  a.pushString("attachMovie").op(0x52).op(0x17);
  a.pushString("plain").op(0x1C).pushString("_lockroot").op(0x4E).trace().op(0x07);
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  movie.tags().defineSprite(2, inner).exportAsset(2, "sym");
  movie.tags().doAction(a.bytes).showFrame();
  EXPECT_EQ(probeTraces(movie, 1), "false\n_level0.locked\n_level0\n");
}

TEST(Avm1FrameModel, AttachMovieWithoutADepthNumberUsesDepthZero) {
  // attachMovie("sym", "m", undefined); trace(m.getDepth()); attachMovie("sym", "n", 2130690045);
  // trace(n) -- past the highest script depth: nothing is made.
  ActionAssembler a;
  a.pushUndefined().pushString("m").pushString("sym").pushInt(3).pushString("this").op(0x1C);
  a.pushString("attachMovie").op(0x52).op(0x17);
  a.pushString("m").op(0x1C).callMethod("getDepth", 0).trace();
  a.pushInt(2130690045).pushString("n").pushString("sym").pushInt(3).pushString("this").op(0x1C);
  a.pushString("attachMovie").op(0x52).op(0x17);
  a.pushString("n").op(0x1C).trace().op(0x07);
  swfbuilder::TagWriter empty;
  empty.showFrame();
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  movie.tags().defineSprite(2, empty).exportAsset(2, "sym");
  movie.tags().doAction(a.bytes).showFrame();
  EXPECT_EQ(probeTraces(movie, 1), "0\nundefined\n");
}
