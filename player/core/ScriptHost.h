#pragma once
// What the player core asks of a script engine. Core keeps every action
// block of a movie (frame actions, init actions, clip actions, button
// actions) and calls the script host at the moments of the frame model; the
// ActionScript engine implements this interface and acts on core through
// Stage and MovieClip.
//
// Frame model of one step (Stage::advanceFrame), all on the host's thread:
//   1. the clips run from the newest to the oldest (the root last); each
//      queues its enterFrame event and, when playing, moves one frame (clips
//      made during the step start at their first frame and do not move
//      again). A frame's tags apply in order: a DoAction block is queued where
//      its tag stands, so it runs after the events and first frames of the
//      clips that earlier tags made and before those of later tags;
//   2. for a sprite whose init actions were not run yet, runInitActions is
//      called before its first instance is made;
//   3. a new clip gets clipEvent(kInitialize) at once, then queues kLoad and
//      its first frame (so its children follow it);
//   4. kConstruct for the new clips in the order they were made, after the
//      display-list pass (clips made by scripts are constructed before the
//      script goes on);
//   5. the queue runs: runFrameActions / clipEvent in queue order;
//   6. a removed clip with unload handlers moves below the timeline depths
//      and queues kUnload (children first); it leaves the display list after
//      the queue ran. Clips without such handlers leave at once;
//   7. frameDone(); then the picture is drawn.
// Gotos issued by scripts apply at once (display list rebuilt) and queue the
// target frame's actions.
#include <cstdint>
#include <memory>
#include <string>

#include "swf/ControlTags.h"

namespace rwtplayer {

class DisplayObject;
class MovieClip;
class Stage;

enum class ClipEvent : std::uint8_t {
  kLoad, kEnterFrame, kUnload, kConstruct, kInitialize, kData,
  kMouseDown, kMouseUp, kMouseMove, kKeyDown, kKeyUp,
};

class ScriptHost {
 public:
  virtual ~ScriptHost() = default;

  // A movie became the timeline of a level (root: _level0).
  virtual void movieLoaded(MovieClip& root) = 0;
  // DoInitAction of a sprite, once per movie, before its first instance.
  virtual void runInitActions(MovieClip& root, std::uint16_t spriteId, const ActionBytes& actions) = 0;
  // One DoAction block of a frame that clip has entered.
  virtual void runFrameActions(MovieClip& clip, const ActionBytes& actions) = 0;
  // A clip event: the host runs the clip's matching PlaceObject clip actions
  // (clip.clipActions()) and the event methods of its script object.
  virtual void clipEvent(MovieClip& clip, ClipEvent event) = 0;
  // A button's actions for a condition (BUTTONCONDACTION flags).
  virtual void buttonAction(DisplayObject& button, const ActionBytes& actions) = 0;
  // The object left the display list; its script object may be released.
  virtual void objectRemoved(DisplayObject& object) = 0;
  // True when removing the clip would run script: an unload clip action or
  // an onUnload method on it or on a clip inside it.
  virtual bool hasUnloadHandler(MovieClip& clip) {
    (void)clip;
    return false;
  }
  // End of a frame step, after the queue ran.
  virtual void frameDone() = 0;
  // The clock moved on while no frame fell due: timers due by now fire.
  virtual void clockAdvanced() {}
};

// The player module creates its script host through this factory when the
// ActionScript engine is linked in; without one, movies play without scripts.
using ScriptHostFactory = std::unique_ptr<ScriptHost> (*)(Stage& stage);

}  // namespace rwtplayer

namespace rwtplayer {
// Defined by the ActionScript library (player/avm1) when it is linked into
// the module: makes the script host of a stage.
std::unique_ptr<ScriptHost> createAvm1ScriptHost(Stage& stage);
}  // namespace rwtplayer
