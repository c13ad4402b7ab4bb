/*
 * Drives a Stage through movies built with swfbuilder and checks the display list and timelines:
 * placements, moves and removals across frames, gotos that keep or rebuild objects, nested clips,
 * a root that does not loop, change counting and depth conflicts. It also checks the order in
 * which a ScriptHost is called. stageFor loads a parsed movie and advances once so that the first
 * frame is on stage. Tests needing a script host or the loop setting build the Stage themselves
 * and set these before load.
 */
#include <gtest/gtest.h>

#include "core/Stage.h"
#include "swfbuilder/SwfBuilder.h"

using namespace rwtplayer;



namespace {

swfbuilder::ShapeBuilder square() {
  swfbuilder::ShapeBuilder shape;
  shape.solidFill(255, 0, 0).rectangle(0, 0, 200, 200);
  return shape;
}

// Without the first advanceFrame nothing of frame 1 is placed yet; the tests count frames from
// this point.
std::unique_ptr<Stage> stageFor(const swfbuilder::SwfBuilder& movie) {
  auto stage = std::make_unique<Stage>();
  stage->load(parseMovie(movie.build()));
  stage->advanceFrame();  // shows the first frame
  return stage;
}

}  // namespace

TEST(TimelineTest, PlaceMoveRemoveAcrossFrames) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  movie.tags().defineShape(1, square());
  movie.tags().placeObject2(swfbuilder::Place().at(1).character(1).transform(swfbuilder::Matrix::translate(100, 0))).showFrame();
  movie.tags().placeObject2(swfbuilder::Place().at(1).moved().transform(swfbuilder::Matrix::translate(300, 0))).showFrame();
  movie.tags().removeObject2(1).showFrame();
  auto stage = stageFor(movie);
  MovieClip& root = *stage->root();
  ASSERT_NE(root.childAt(1), nullptr);
  DisplayObject* first = root.childAt(1);
  EXPECT_EQ(first->matrix().tx, 100);
  stage->advanceFrame();
  EXPECT_EQ(root.currentFrame(), 2);
  // A moved placement updates the existing object in place, so the pointer stays valid and only
  // the matrix changes.
  ASSERT_EQ(root.childAt(1), first);  // moved, same object
  EXPECT_EQ(first->matrix().tx, 300);
  stage->advanceFrame();
  EXPECT_EQ(root.childAt(1), nullptr);
  // Looping back replays frame 1's placement, so depth 1 is filled again with the frame 1 matrix.
  stage->advanceFrame();  // loops to the first frame
  EXPECT_EQ(root.currentFrame(), 1);
  ASSERT_NE(root.childAt(1), nullptr);
  EXPECT_EQ(root.childAt(1)->matrix().tx, 100);
}

TEST(TimelineTest, GotoKeepsObjectsOfTheSamePlacementAndRebuildsTheRest) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  movie.tags().defineShape(1, square()).defineShape(2, square());
  movie.tags().placeObject2(swfbuilder::Place().at(1).character(1)).placeObject2(swfbuilder::Place().at(2).character(1)).showFrame();
  movie.tags().placeObject2(swfbuilder::Place().at(1).moved().transform(swfbuilder::Matrix::translate(40, 0))).showFrame();
  movie.tags().removeObject2(2).placeObject2(swfbuilder::Place().at(2).character(2)).showFrame();
  movie.tags().placeObject2(swfbuilder::Place().at(3).character(1)).showFrame();
  auto stage = stageFor(movie);
  MovieClip& root = *stage->root();
  DisplayObject* keeper = root.childAt(1);
  DisplayObject* replacedLater = root.childAt(2);

  // Jumping forward applies the skipped frames' commands: depth 1 gets the frame 2 move (tx 40),
  // depth 2 the frame 3 swap to character 2, and depth 3 the frame 4 placement.
  root.gotoFrame(4, false);  // forward jump over frames 2 and 3
  EXPECT_EQ(root.childAt(1), keeper);
  EXPECT_EQ(keeper->matrix().tx, 40);
  ASSERT_NE(root.childAt(2), nullptr);
  EXPECT_EQ(root.childAt(2)->characterId(), 2);
  EXPECT_NE(root.childAt(3), nullptr);

  root.gotoFrame(2, false);  // backwards: the frame 3 placement and frame 4 object go
  EXPECT_EQ(root.childAt(1), keeper);
  EXPECT_EQ(keeper->matrix().tx, 40);
  ASSERT_NE(root.childAt(2), nullptr);
  // Depth 2 must hold the frame 1 placement of character 1 again; that placement's object was
  // removed in frame 3, so a new one is built.
  EXPECT_EQ(root.childAt(2)->characterId(), 1);
  EXPECT_NE(root.childAt(2), replacedLater);  // rebuilt, not the removed one
  EXPECT_EQ(root.childAt(3), nullptr);
  // gotoFrame with false leaves the clip stopped.
  EXPECT_FALSE(root.playing());

  root.gotoFrame(1, false);
  EXPECT_EQ(root.childAt(1), keeper);
  EXPECT_EQ(keeper->matrix().tx, 0);  // the frame 1 transform again
}

TEST(TimelineTest, ScriptPlacedObjectsSurviveGotos) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  movie.tags().defineShape(1, square()).showFrame().showFrame().showFrame();
  auto stage = stageFor(movie);
  MovieClip& root = *stage->root();
  root.gotoFrame(3, false);
  // Depth 16384 is placed by script, not by a timeline tag, and the object must survive the
  // backward goto.
  DisplayObject* made = root.placeCharacter(1, 16384, "made");
  ASSERT_NE(made, nullptr);
  root.gotoFrame(1, false);
  EXPECT_EQ(root.childAt(16384), made);
  // With false the name compares without case, so "MADE" finds "made"; with true the match is
  // exact and fails.
  EXPECT_EQ(root.childByName("MADE", false), made);
  EXPECT_EQ(root.childByName("MADE", true), nullptr);
}

TEST(TimelineTest, NestedClipsHaveTheirOwnTimelines) {
  swfbuilder::TagWriter inner;
  inner.frameLabel("a").showFrame().frameLabel("b").showFrame().frameLabel("c").showFrame();
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  movie.tags().defineSprite(2, inner);
  movie.tags().showFrame();
  movie.tags().placeObject2(swfbuilder::Place().at(1).character(2).named("clip")).showFrame();
  movie.tags().showFrame().showFrame();
  auto stage = stageFor(movie);
  MovieClip& root = *stage->root();
  // The sprite is placed in root frame 2; it starts at its own frame 1 and then advances one frame
  // per stage frame.
  stage->advanceFrame();  // root frame 2: the clip appears at its first frame
  auto* clip = dynamic_cast<MovieClip*>(root.childByName("clip", true));
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->currentFrame(), 1);
  stage->advanceFrame();
  EXPECT_EQ(clip->currentFrame(), 2);
  EXPECT_EQ(clip->currentLabel(), "b");
  // Stopping the clip freezes its frame while the root keeps playing to frame 4.
  clip->stop();
  stage->advanceFrame();
  EXPECT_EQ(clip->currentFrame(), 2);
  EXPECT_EQ(root.currentFrame(), 4);
  EXPECT_TRUE(clip->gotoLabel("C", true));  // labels compare without case
  EXPECT_EQ(clip->currentFrame(), 3);
  // An unknown label returns false and leaves the frame unchanged.
  EXPECT_FALSE(clip->gotoLabel("missing", true));
  EXPECT_EQ(clip->currentFrame(), 3);
  // The path joins the root's name, _level0, to the instance name with a dot.
  EXPECT_EQ(clip->path(), "_level0.clip");
}

TEST(TimelineTest, RootStopsAtTheEndWhenNotLooping) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  movie.tags().showFrame().showFrame();
  auto stage = std::make_unique<Stage>();
  // Set before load, the loop flag makes the root stop at its last frame: five advances over two
  // frames end on frame 2, not playing.
  stage->setLoop(false);
  stage->load(parseMovie(movie.build()));
  for (int i = 0; i < 5; ++i) stage->advanceFrame();
  EXPECT_EQ(stage->root()->currentFrame(), 2);
  EXPECT_FALSE(stage->root()->playing());
}

TEST(TimelineTest, ChangesMarkThePictureAndIdleFramesDoNot) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  movie.tags().defineShape(1, square()).placeObject2(swfbuilder::Place().at(1).character(1)).showFrame();
  movie.tags().placeObject2(swfbuilder::Place().at(1).moved().transform(swfbuilder::Matrix::translate(20, 0))).showFrame();
  movie.tags().showFrame();
  auto stage = stageFor(movie);
  // changeCount rises when a frame alters the display list and stays the same on a frame with no
  // commands.
  std::uint64_t before = stage->changeCount();
  stage->advanceFrame();  // moves the square
  EXPECT_GT(stage->changeCount(), before);
  before = stage->changeCount();
  stage->advanceFrame();  // an empty frame
  EXPECT_EQ(stage->changeCount(), before);
}

// A script host that records what core asks of it, in order.
class RecordingHost : public ScriptHost {
 public:
  // Each callback appends one line, so comparing with an expected vector checks both the calls and
  // their order.
  std::vector<std::string> calls;
  void movieLoaded(MovieClip&) override { calls.push_back("loaded"); }
  void runInitActions(MovieClip&, std::uint16_t id, const ActionBytes&) override {
    calls.push_back("init " + std::to_string(id));
  }
  void runFrameActions(MovieClip& clip, const ActionBytes&) override {
    calls.push_back("frame " + clip.name() + " " + std::to_string(clip.currentFrame()));
  }
  void clipEvent(MovieClip& clip, ClipEvent event) override {
    // Names are indexed by the event's numeric value; events numbered 5 or above are not recorded.
    static const char* names[] = {"load", "enterFrame", "unload", "construct", "initialize"};
    if (static_cast<int>(event) < 5) calls.push_back(std::string(names[static_cast<int>(event)]) + " " + clip.name());
  }
  // Button actions are not recorded.
  void buttonAction(DisplayObject&, const ActionBytes&) override {}
  void objectRemoved(DisplayObject& object) override { calls.push_back("removed " + object.name()); }
  void frameDone() override { calls.push_back("done"); }
};

TEST(TimelineTest, ScriptHostSeesTheFrameModelInOrder) {
  swfbuilder::TagWriter inner;
  inner.doAction(swfbuilder::actionStop()).showFrame();
  swfbuilder::SwfBuilder movie(6, 100, 100, 12);
  movie.tags().defineSprite(2, inner).doInitAction(2, swfbuilder::actionPlay());
  movie.tags().placeObject2(swfbuilder::Place().at(1).character(2).named("c")).doAction(swfbuilder::actionPlay()).showFrame();
  movie.tags().removeObject2(1).showFrame();
  auto stage = std::make_unique<Stage>();
  auto host = std::make_unique<RecordingHost>();
  RecordingHost* calls = host.get();
  stage->setScriptHost(std::move(host));
  stage->load(parseMovie(movie.build()));
  stage->advanceFrame();
  // The DoAction tag stands after the PlaceObject: the clip's load and first
  // frame come before the root's actions; its load before its own frame.
  std::vector<std::string> first = {"loaded", "init 2", "initialize c", "construct c", "load c", "frame c 1",
                                    "frame _level0 1", "done"};
  // "init 2" runs before anything is placed, the clip's initialize and construct come before its
  // load, and "done" closes the frame.
  EXPECT_EQ(calls->calls, first);
  calls->calls.clear();
  stage->advanceFrame();
  // Removing c in frame 2 calls unload before objectRemoved; the root's frame 2 has no DoAction,
  // so only its enterFrame appears.
  std::vector<std::string> second = {"unload c", "removed c", "enterFrame _level0", "done"};
  EXPECT_EQ(calls->calls, second);
}

TEST(TimelineTest, PlacingOnATakenDepthFailsWithTheReferenceWarning) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  movie.tags().defineShape(1, square()).defineShape(2, square());
  movie.tags()
      .placeObject2(swfbuilder::Place().at(1).character(1))
      .placeObject2(swfbuilder::Place().at(1).character(2))
      .placeObject2(swfbuilder::Place().at(2).character(1))
      .placeObject2(swfbuilder::Place().at(2).character(2).moved())  // a move may swap the character
      .showFrame();
  auto stage = std::make_unique<Stage>();
  std::vector<std::string> traces;
  // traceSink collects the lines the stage traces, including warnings.
  stage->traceSink = [&traces](const std::string& line) { traces.push_back(line); };
  stage->load(parseMovie(movie.build()));
  stage->advanceFrame();
  // The second PlaceObject2 at depth 1 is not a move, so depth 1 keeps character 1 and one warning
  // is traced; the move at depth 2 swaps in character 2 without a warning.
  EXPECT_EQ(stage->root()->childAt(1)->characterId(), 1);
  EXPECT_EQ(stage->root()->childAt(2)->characterId(), 2);
  EXPECT_EQ(traces, std::vector<std::string>{"Warning: Failed to place object at depth 1."});
}

TEST(TimelineTest, ChildrenStepFromTheTopOfTheDisplayListDown) {
  swfbuilder::TagWriter inner;
  inner.doAction(swfbuilder::actionPlay()).showFrame().doAction(swfbuilder::actionPlay()).showFrame();
  swfbuilder::SwfBuilder movie(6, 100, 100, 12);
  movie.tags().defineSprite(2, inner);
  movie.tags()
      .placeObject2(swfbuilder::Place().at(1).character(2).named("low"))
      .placeObject2(swfbuilder::Place().at(9).character(2).named("high"))
      .showFrame()
      .showFrame();
  auto stage = std::make_unique<Stage>();
  auto host = std::make_unique<RecordingHost>();
  RecordingHost* calls = host.get();
  stage->setScriptHost(std::move(host));
  stage->load(parseMovie(movie.build()));
  stage->advanceFrame();
  calls->calls.clear();
  stage->advanceFrame();
  std::vector<std::string> frames;
  // rfind from position 0 matches only at the start, keeping the calls that begin with "frame ".
  for (const std::string& call : calls->calls)
    if (call.rfind("frame ", 0) == 0) frames.push_back(call);
  // Depth 9 runs its frame actions before depth 1: children step from the highest depth down.
  EXPECT_EQ(frames, (std::vector<std::string>{"frame high 2", "frame low 2"}));
}
