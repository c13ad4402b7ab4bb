// Scripts inside the player module, driven through rwtprobe on movies built in code.
#include <gtest/gtest.h>

#include "ActionAssembler.h"
#include "PlayerProbe.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "swfbuilder/SwfBuilder.h"

using namespace avm1test;

namespace {

// Runs a movie for a number of ticks; returns the traces and the FSCommand log.
struct ProbeRun {
  // Both strings are the whole contents of the files rwtprobe writes: every trace line, and for
  // commands one line per FSCommand holding its tick and the command name.
  std::string traces, commands;
  int exitCode = -1;
};

// Each call saves the movie into a fresh temporary directory and reads both output files before
// returning, while the directory still exists. A tickMs of 0 or less adds no --tick-ms option, so
// rwtprobe keeps its own clock.
ProbeRun probe(const swfbuilder::SwfBuilder& movie, int ticks, double tickMs = 0) {
  rwt::test::TempDir dir;
  movie.save(dir.file("movie.swf"));
  std::vector<std::string> args{dir.file("movie.swf"), "--frames", std::to_string(ticks), "--trace",
                                dir.file("trace.txt"), "--fscommands", dir.file("fs.txt")};
  // For example, tickMs 25 appends "--tick-ms" and std::to_string(25.0), which is "25.000000".
  if (tickMs > 0) args.insert(args.end(), {"--tick-ms", std::to_string(tickMs)});
  auto r = rwt::test::runProgram("rwtprobe", args);
  return {rwt::test::readFile(dir.file("trace.txt")), rwt::test::readFile(dir.file("fs.txt")), r.exitCode};
}

// Pushes the "FSCommand:"-prefixed command, then its arguments, then the 0x9A record with flag
// byte 0. The expected log shows the command name without the prefix.
swfbuilder::Bytes fsCommand(const std::string& command, const std::string& args) {
  ActionAssembler a;
  a.pushString("FSCommand:" + command).pushString(args).record(0x9A, {0});
  return a.bytes;
}

// Gives the bytes for one DoAction tag that traces the text as a constant.
swfbuilder::Bytes traceText(const std::string& text) {
  ActionAssembler a;
  a.traceString(text);
  return a.bytes;
}

}  // namespace

// At 12 fps the commands sit in frames 2 and 10. The log numbers each tick from 1, so each command
// is logged with the number of the frame that holds it.
TEST(Avm1Player, FsCommandsAreLoggedWithTheirTick) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 12.0);
  for (int frame = 1; frame <= 12; ++frame) {
    if (frame == 2) movie.tags().doAction(fsCommand("qvx_cmd_capture_start", ""));
    if (frame == 10) movie.tags().doAction(fsCommand("qvx_cmd_capture_stop", ""));
    movie.tags().showFrame();
  }
  ProbeRun run = probe(movie, 12);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.commands, "2 qvx_cmd_capture_start\n10 qvx_cmd_capture_stop\n");
}

TEST(Avm1Player, GotoInAFrameScriptSkipsFramesAndStopHolds) {
  // Frame 1 jumps to frame 3; frame 2 never runs; frame 4 stops the movie.
  swfbuilder::SwfBuilder movie(8, 100, 100, 12.0);
  ActionAssembler jump;
  // The pushed 3 is the target frame. Flag byte 1 makes the record play after the jump instead of
  // stopping there.
  jump.traceString("f1").pushNumber(3).record(0x9F, {1});  // gotoAndPlay(3)
  ActionAssembler stop;
  stop.traceString("f4").op(0x07);
  movie.tags().doAction(jump.bytes).showFrame();
  movie.tags().doAction(traceText("f2")).showFrame();
  movie.tags().doAction(traceText("f3")).showFrame();
  movie.tags().doAction(stop.bytes).showFrame();
  movie.tags().doAction(traceText("f5")).showFrame();
  // Eight ticks run past the fifth frame, so "f5" stays absent only if the stop in frame 4 holds
  // on every later tick.
  ProbeRun run = probe(movie, 8);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "f1\nf3\nf4\n");
}

// At 10 fps each frame adds 100 ms. The handler is set during tick 1's frame script and first runs
// on tick 2, so three ticks give getTimer values 100 and 200.
TEST(Avm1Player, ScriptMadeClipsHaveTargetsPropertiesAndEnterFrame) {
  // c = createEmptyMovieClip("c", 5); c._x = 12.5; trace(c._target); trace(c._x); trace(c.getDepth());
  // c.onEnterFrame = function () { trace("tick " + getTimer()); }  -- runs on later frames; stop()
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  ActionAssembler body;
  body.pushString("tick ").pushInt(0).pushString("getTimer").op(0x3D).op(0x47).trace();
  ActionAssembler a;
  // Arguments go on the stack last-first: depth 5, then name "c", then the count 2, then the
  // object and method name for 0x52. 0x1D then stores the result in variable c.
  a.pushString("c").pushInt(5).pushString("c").pushInt(2).pushString("this").op(0x1C);
  a.pushString("createEmptyMovieClip").op(0x52).op(0x1D);
  a.pushString("c").op(0x1C).pushString("_x").pushNumber(12.5).op(0x4F);
  a.pushString("c").op(0x1C).pushString("_target").op(0x4E).trace();
  a.pushString("c").op(0x1C).pushString("_x").op(0x4E).trace();
  // 0x4D swaps the clip with the pushed argument count 0, so the method name can follow the
  // object.
  a.pushString("c").op(0x1C).pushInt(0).op(0x4D).pushString("getDepth").op(0x52).trace();
  a.pushString("c").op(0x1C).pushString("onEnterFrame").defineFunction("", {}, body).op(0x4F);
  // The movie has two frames; without the stop it would loop back, and frame 1's script would run
  // again.
  a.op(0x07);  // stop: the frame script runs once
  movie.tags().doAction(a.bytes).showFrame();
  movie.tags().showFrame();
  ProbeRun run = probe(movie, 3);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "/c\n12.5\n5\ntick 100\ntick 200\n");
}

// 0xFF8000 is 255*65536 + 128*256 = 16744448, the first expected line. The written align "br"
// reads back in the form "RB".
TEST(Avm1Player, ColorAndStageReachTheDisplay) {
  // c = createEmptyMovieClip("c", 1); col = new Color(c); col.setRGB(0xFF8000);
  // trace(col.getRGB()); trace(col.getTransform().ra); trace(Stage.width + "x" + Stage.height);
  // Stage.align = "br"; trace(Stage.align);
  swfbuilder::SwfBuilder movie(8, 320, 240, 10.0);
  ActionAssembler a;
  a.pushString("c").pushInt(1).pushString("c").pushInt(2).pushString("this").op(0x1C);
  a.pushString("createEmptyMovieClip").op(0x52).op(0x1D);
  a.pushString("col").pushString("c").op(0x1C).pushInt(1).pushString("Color").op(0x40).op(0x1D);
  // 0x17 drops the unused return value of setRGB.
  a.pushInt(0xFF8000).pushString("col").op(0x1C).callMethod("setRGB", 1).op(0x17);
  a.pushString("col").op(0x1C).callMethod("getRGB", 0).trace();
  a.pushString("col").op(0x1C).callMethod("getTransform", 0).pushString("ra").op(0x4E).trace();
  a.pushString("Stage").op(0x1C).pushString("width").op(0x4E).pushString("x").op(0x47);
  a.pushString("Stage").op(0x1C).pushString("height").op(0x4E).op(0x47).trace();
  a.pushString("Stage").op(0x1C).pushString("align").pushString("br").op(0x4F);
  a.pushString("Stage").op(0x1C).pushString("align").op(0x4E).trace();
  a.op(0x07);
  movie.tags().doAction(a.bytes).showFrame();
  ProbeRun run = probe(movie, 1);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "16744448\n0\n320x240\nRB\n");
}

TEST(Avm1Player, TextFieldsFollowTheirBoundVariable) {
  // A text field bound to variable "v" with the text "init"; frame 2 reads v and changes it,
  // frame 3 reads the field's text.
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  ActionAssembler frame2, frame3;
  // Frame 2 traces "init" because v was filled from the field's initial text, then writes
  // "changed" for frame 3 to read back through the field.
  frame2.pushString("v").op(0x1C).trace().pushString("v").pushString("changed").op(0x1D);
  frame3.pushString("field").op(0x1C).pushString("text").op(0x4E).trace().op(0x07);
  defineBoundEditText(movie, 5, "v", "init");
  movie.tags().placeObject2(swfbuilder::Place{}.at(1).character(5).named("field")).showFrame();
  movie.tags().doAction(frame2.bytes).showFrame();
  movie.tags().doAction(frame3.bytes).showFrame();
  ProbeRun run = probe(movie, 3);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "init\nchanged\n");
}

TEST(Avm1Player, DrawingApiDrawsIntoTheClip) {
  // this.beginFill(0xFF0000); moveTo(10, 10); lineTo(60, 10); lineTo(60, 40); lineTo(10, 40);
  // endFill(); trace(_width + "x" + _height);
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  ActionAssembler a;
  // Arguments are pushed from last to first, and each call's result is popped with 0x17.
  auto call = [&](const char* method, std::vector<double> args) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) a.pushNumber(*it);
    a.pushString("this").op(0x1C).callMethod(method, static_cast<int>(args.size())).op(0x17);
  };
  call("beginFill", {0xFF0000});
  call("moveTo", {10, 10});
  call("lineTo", {60, 10});
  call("lineTo", {60, 40});
  call("lineTo", {10, 40});
  call("endFill", {});
  // The filled rectangle spans x 10 to 60 and y 10 to 40, giving 50x30.
  a.pushString("_width").op(0x1C).pushString("x").op(0x47).pushString("_height").op(0x1C).op(0x47).trace();
  a.op(0x07);
  movie.tags().doAction(a.bytes).showFrame();
  ProbeRun run = probe(movie, 1);
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.traces, "50x30\n");
}

TEST(Avm1Player, IntervalsFireByTheClockNotOncePerFrame) {
  // 10 fps; frame 1 stops and sets a 20 ms interval that traces "t".
  swfbuilder::SwfBuilder movie(8, 100, 100, 10.0);
  ActionAssembler body;
  body.traceString("t");
  ActionAssembler a;
  a.op(0x07);  // stop
  // Pushes the 20 ms delay, the function and the count 2 before calling setInterval by name.
  a.pushInt(20).defineFunction("", {}, body).pushInt(2).pushString("setInterval").op(0x3D).op(0x17);
  movie.tags().doAction(a.bytes).showFrame();
  movie.tags().showFrame();
  struct Case {
    int ticks;
    double tickMs;
    const char* traces;
  } cases[] = {
      {1, 0, ""},                // clock 0: nothing due yet
      {2, 0, "t\nt\nt\nt\nt\n"},  // one frame later (100 ms): due at 20, 40, 60, 80, 100
      {4, 25, "t\nt\nt\n"},      // clock 25, 50, 75 with no frame due: due at 20, 40, 60
  };
  // One movie is probed once per case. A tickMs of 0 leaves the clock stepping by the frame rate,
  // 100 ms here.
  for (const Case& c : cases) {
    ProbeRun run = probe(movie, c.ticks, c.tickMs);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.traces, c.traces) << c.ticks << " ticks of " << c.tickMs << " ms";
  }
}

TEST(Avm1Player, GetDepthIsHiddenFromSwf5Code) {
  // trace(typeof this.getDepth); trace(typeof this.gotoAndStop)
  for (int version : {5, 6}) {
    swfbuilder::SwfBuilder movie(version, 100, 100, 12.0);
    ActionAssembler a;
    for (const char* name : {"getDepth", "gotoAndStop"})
      a.pushString("this").op(0x1C).pushString(name).op(0x4E).op(0x44).trace();
    movie.tags().doAction(a.bytes).showFrame();
    ProbeRun run = probe(movie, 1);
    ASSERT_EQ(run.exitCode, 0);
    // Only SWF 5 hides getDepth; gotoAndStop is a function in both versions.
    EXPECT_EQ(run.traces, version == 5 ? "undefined\nfunction\n" : "function\nfunction\n") << version;
  }
}
