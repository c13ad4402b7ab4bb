#pragma once
// A movie clip: a display object with its own timeline and display list.
// Frames are numbered from 1 here, as scripts see them (_currentframe).
#include <map>
#include <memory>
#include <string>

#include "core/DisplayObject.h"
#include "core/Drawing.h"
#include "core/MovieDefinition.h"

namespace rwtplayer {

// How deep clips may nest in a display list (scripts could nest without end).
inline constexpr int kMaxTreeDepth = 200;

class MovieClip : public DisplayObject {
 public:
  // character: the sprite (or nullptr for the root and for clips made by scripts).
  MovieClip(Stage& stage, std::shared_ptr<const Character> character,
            std::shared_ptr<const TimelineDefinition> timeline);

  const TimelineDefinition& timeline() const { return *timeline_; }
  // The movie whose characters this clip places: the stage's, or one loaded into the clip
  // (or into a clip above it).
  const MovieDefinition* movie() const;
  std::shared_ptr<const MovieDefinition> moviePointer() const;
  // Plays another movie in this clip (loadMovie): the children go, the movie's root
  // timeline starts at its first frame. Its init actions run first.
  void loadMovie(std::shared_ptr<const MovieDefinition> movie);
  // Empties the clip (unloadMovie): no children, no drawing, one empty frame.
  void unloadMovie();
  int currentFrame() const { return currentFrame_; }  // 1-based; 0 before the first frame ran
  int totalFrames() const { return timeline_->frameCount(); }
  const std::string& currentLabel() const;
  bool playing() const { return playing_; }
  void play();
  void stop();
  // Jumps to frame (1-based, clamped) and rebuilds the display list as the
  // timeline has it there; the frame's actions are queued and its sound tags
  // handed on.
  void gotoFrame(int frame, bool andPlay);
  // False when the label does not exist (nothing happens then).
  bool gotoLabel(const std::string& label, bool andPlay);
  void nextFrame() { gotoFrame(currentFrame_ + 1, false); }
  void prevFrame() { gotoFrame(currentFrame_ - 1, false); }

  // The display list by depth.
  const std::map<int, std::shared_ptr<DisplayObject>>& children() const { return children_; }
  DisplayObject* childAt(int depth) const;
  // By instance name; case-insensitive when caseSensitive is false (SWF 6 and older).
  DisplayObject* childByName(const std::string& name, bool caseSensitive) const;
  // Places a character of the movie's dictionary (attachMovie and friends);
  // replaces what was at that depth. nullptr when the id is unknown.
  DisplayObject* placeCharacter(std::uint16_t characterId, int depth, const std::string& name);
  // A copy of a child of this clip (duplicateMovieClip): same character,
  // transform, clip actions and drawing, at another depth.
  DisplayObject* duplicateChild(const DisplayObject& source, int depth, const std::string& name);
  // An empty clip (createEmptyMovieClip).
  MovieClip* createEmptyClip(const std::string& name, int depth);
  // A text field made by a script (createTextField) from its own definition,
  // placed at (x, y) in twips.
  EditTextObject* createTextField(const std::string& name, int depth, const EditTextDefinition& definition,
                                  double x, double y);
  void removeChild(int depth);
  // Moves the object at depth to newDepth, swapping with what is there.
  void swapChildren(int depth, int newDepth);

  // What scripts draw into the clip, under its children. Taking it for
  // drawing marks the picture as changed.
  Drawing& drawing();
  const Drawing* drawingIfAny() const { return drawing_.get(); }

  // One step of this clip's timeline (not its children): moves to the next
  // frame when playing, loops to the first at the end.
  void advanceTimeline();
  // Runs the first frame (display list and actions) of a new clip.
  void enterFirstFrame();
  // Children created during the current step do not advance in it.
  bool createdThisStep() const { return createdInStep_; }
  void setCreatedThisStep(bool on) { createdInStep_ = on; }
  // A clip taken off the display list while its unload handlers are queued
  // waits below the timeline depths (scripts still reach it) until the step ends.
  bool parked() const { return parked_; }
  // True when this clip or one of its parents is parked.
  bool inParkedTree() const;
  // Removes a parked child for good (its unload events already ran).
  void removeParked(MovieClip& child);

 private:
  struct Slot;
  void runFrameCommands(int frameIndex, bool queueActions);
  // Queues the frame's DoAction blocks that stand before the command at position.
  void queueActionsBefore(const FrameDefinition& frame, std::size_t position, std::size_t& next);
  void applyPlace(const PlaceCommand& place, int frameIndex);
  void applyRemove(const RemoveCommand& remove);
  // Rebuilds the display list as the timeline has it at frameIndex; the
  // objects of that frame itself are made in tag order, with its actions
  // queued where their tags stand.
  void rebuildTo(int frameIndex, bool queueActions);
  // Hands the frame's sound tags to the sound system (a frame reached by a jump or a loop).
  void passSoundTags(int frameIndex);
  std::shared_ptr<DisplayObject> instantiate(std::uint16_t characterId);
  // False (and nothing attached) when the tree is already too deep.
  bool attach(std::shared_ptr<DisplayObject> object, int depth);
  void detach(int depth);

  std::shared_ptr<const TimelineDefinition> timeline_;
  std::shared_ptr<const MovieDefinition> movie_;  // null: the stage's movie
  std::map<int, std::shared_ptr<DisplayObject>> children_;
  int currentFrame_ = 0;
  bool playing_ = true;
  bool createdInStep_ = false;
  bool parked_ = false;
  std::unique_ptr<Drawing> drawing_;
};

}  // namespace rwtplayer
