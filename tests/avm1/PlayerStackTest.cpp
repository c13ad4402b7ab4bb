// The stack that a frame's action lists share, and the log's line breaks, in the player module.
#include <gtest/gtest.h>

#include "ActionAssembler.h"
#include "support/RunProgram.h"
#include "support/TempDir.h"
#include "swfbuilder/SwfBuilder.h"

using namespace avm1test;

TEST(Avm1PlayerStack, ActionListsOfAFrameShareTheStack) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 12.0);
  ActionAssembler leave, take, stop;
  leave.pushString("left by the first list");
  take.trace();
  stop.op(0x07);
  // Frame 1: the second list finds what the first left. Frame 2: the stack starts empty.
  movie.tags().doAction(leave.bytes).doAction(take.bytes).doAction(leave.bytes).showFrame();
  movie.tags().doAction(take.bytes).doAction(stop.bytes).showFrame();

  rwt::test::TempDir dir;
  movie.save(dir.file("movie.swf"));
  auto r = rwt::test::runProgram("rwtprobe", {dir.file("movie.swf"), "--frames", "3", "--trace", dir.file("trace.txt")});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(rwt::test::readFile(dir.file("trace.txt")), "left by the first list\nundefined\n");

  // A carriage return in a traced text starts a new line of the log.
  ActionAssembler cr;
  cr.traceString("one\rtwo");
  swfbuilder::SwfBuilder text(8, 100, 100, 12.0);
  text.tags().doAction(cr.bytes).showFrame();
  text.save(dir.file("text.swf"));
  r = rwt::test::runProgram("rwtprobe", {dir.file("text.swf"), "--frames", "1", "--trace", dir.file("text.txt")});
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(rwt::test::readFile(dir.file("text.txt")), "one\ntwo\n");
}
