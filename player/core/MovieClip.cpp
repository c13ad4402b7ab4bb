/*
 * Implements a movie clip's display list and timeline. Children live in children_ keyed by depth.
 * instantiate creates an object from the clip's movie dictionary after reserving a stage object
 * slot, and attach inserts it, names it and, for clips, raises the initialize, construct and load
 * events before entering its first frame. Playback goes through runFrameCommands for one-frame
 * steps and through rebuildTo for jumps, which replays commands from frame 0 and reconciles
 * children with the result while keeping script-made objects (placedFrame_ < 0). detach either
 * removes a child or, when unload handlers must run, parks it at a negative depth until
 * removeParked takes it out.
 */
#include "core/MovieClip.h"

#include <algorithm>
#include <cctype>

#include "core/Stage.h"

namespace rwtplayer {

MovieClip::MovieClip(Stage& stage, std::shared_ptr<const Character> character,
                     std::shared_ptr<const TimelineDefinition> timeline)
    : DisplayObject(DisplayKind::kMovieClip, stage, std::move(character)), timeline_(std::move(timeline)) {
  // With no timeline or no frames, the clip gets a one-frame empty timeline marked complete and
  // ended, so frame 0 can always be indexed below.
  if (!timeline_ || timeline_->frames.empty()) {
    auto empty = std::make_shared<TimelineDefinition>();
    empty->frames.emplace_back();
    empty->completeFrames = 1;
    empty->ended = true;
    timeline_ = empty;
  }
}

// Clips holding a loaded movie use it; sprites made by instantiate inherit their parent's movie_,
// so clips nested in a loaded movie see it too.
const MovieDefinition* MovieClip::movie() const { return movie_ ? movie_.get() : stage_.movie(); }

std::shared_ptr<const MovieDefinition> MovieClip::moviePointer() const {
  return movie_ ? movie_ : stage_.moviePointer();
}

void MovieClip::loadMovie(std::shared_ptr<const MovieDefinition> movie) {
  // A null movie, or one without a root timeline, leaves the clip as it is.
  if (!movie || !movie->root) return;
  // Depths are collected first because detach erases entries and may insert parked ones, which
  // would break a loop over children_.
  std::vector<int> depths;
  for (const auto& [depth, child] : children_) depths.push_back(depth);
  for (int depth : depths) detach(depth);
  drawing_.reset();
  movie_ = std::move(movie);
  timeline_ = movie_->root;
  // currentFrame_ goes back to 0 so enterFirstFrame, which acts only at 0, runs frame 0 after the
  // new movie's init actions are ensured.
  currentFrame_ = 0;
  playing_ = true;
  for (std::uint16_t id : movie_->initActionOrder) stage_.ensureInitActions(id, movie_.get());
  enterFirstFrame();
  invalidate();
}

void MovieClip::unloadMovie() {
  std::vector<int> depths;
  for (const auto& [depth, child] : children_) depths.push_back(depth);
  for (int depth : depths) detach(depth);
  drawing_.reset();
  auto empty = std::make_shared<TimelineDefinition>();
  empty->frames.emplace_back();
  empty->completeFrames = 1;
  empty->ended = true;
  timeline_ = empty;
  // Frame 1 is set directly, so enterFirstFrame will not run the empty timeline again.
  currentFrame_ = 1;
  invalidate();
}

const std::string& MovieClip::currentLabel() const {
  static const std::string none;
  // currentFrame_ is 1-based, so the scan starts at its frame index and walks back to the nearest
  // labelled frame; the static empty string keeps the returned reference valid.
  for (int f = currentFrame_ - 1; f >= 0; --f)
    if (!timeline_->frames[f].label.empty()) return timeline_->frames[f].label;
  return none;
}

Drawing& MovieClip::drawing() {
  if (!drawing_) drawing_ = std::make_unique<Drawing>();
  // Callers get a mutable reference and may edit the drawing, so every access invalidates.
  invalidate();
  return *drawing_;
}

void MovieClip::play() { playing_ = true; }
void MovieClip::stop() {
  // The sound sink hears only of a change from playing to stopped.
  if (playing_ && stage_.soundSink()) stage_.soundSink()->timelineStopped(*this);
  playing_ = false;
}

DisplayObject* MovieClip::childAt(int depth) const {
  auto found = children_.find(depth);
  return found == children_.end() ? nullptr : found->second.get();
}

DisplayObject* MovieClip::childByName(const std::string& name, bool caseSensitive) const {
  auto same = [&](const std::string& other) {
    if (caseSensitive) return other == name;
    return other.size() == name.size() &&
           std::equal(other.begin(), other.end(), name.begin(), [](char a, char b) {
             // Bytes are cast to unsigned char before std::tolower, which is undefined for
             // negative values; the first match in depth order wins.
             return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
  };
  for (const auto& [depth, child] : children_)
    if (same(child->name())) return child.get();
  return nullptr;
}

std::shared_ptr<DisplayObject> MovieClip::instantiate(std::uint16_t characterId) {
  const MovieDefinition* movie = this->movie();
  if (!movie) return nullptr;
  auto found = movie->dictionary.find(characterId);
  if (found == movie->dictionary.end()) return nullptr;
  // The slot is reserved before the switch; kinds that cannot be displayed give it back in the
  // default branch.
  if (!stage_.reserveObject()) return nullptr;
  const std::shared_ptr<Character>& character = found->second;
  switch (character->kind()) {
    case CharacterKind::kShape: return std::make_shared<DisplayObject>(DisplayKind::kShape, stage_, character);
    case CharacterKind::kMorphShape: return std::make_shared<DisplayObject>(DisplayKind::kMorphShape, stage_, character);
    case CharacterKind::kStaticText: return std::make_shared<DisplayObject>(DisplayKind::kStaticText, stage_, character);
    case CharacterKind::kBitmap: return std::make_shared<DisplayObject>(DisplayKind::kBitmap, stage_, character);
    case CharacterKind::kEditText: return std::make_shared<EditTextObject>(stage_, character);
    case CharacterKind::kButton: return std::make_shared<ButtonObject>(stage_, character);
    case CharacterKind::kSprite: {
      auto clip = std::make_shared<MovieClip>(stage_, character, static_cast<const SpriteCharacter&>(*character).timeline);
      // A null movie_ here means the stage's movie.
      clip->movie_ = movie_;
      return clip;
    }
    default:
      stage_.releaseObject();
      return nullptr;
  }
}

bool MovieClip::attach(std::shared_ptr<DisplayObject> object, int depth) {
  int levels = 0;
  // levels counts this clip and all its ancestors. At kMaxTreeDepth the attach fails and releases
  // the slot its caller reserved, so every caller must have reserved one.
  for (const DisplayObject* up = this; up; up = up->parent()) ++levels;
  if (levels >= kMaxTreeDepth) {
    stage_.releaseObject();
    return false;
  }
  // Whatever occupies the depth leaves first, possibly by being parked.
  detach(depth);
  object->parent_ = this;
  object->depth_ = depth;
  DisplayObject* raw = object.get();
  children_[depth] = std::move(object);
  invalidate();
  // Unnamed clips, text fields and buttons get names in creation order.
  if (raw->name_.empty() && (raw->kind() == DisplayKind::kMovieClip || raw->kind() == DisplayKind::kEditText ||
                             raw->kind() == DisplayKind::kButton))
    raw->name_ = stage_.nextInstanceName();
  // Construct after attaching, so the new clip knows its parent and path.
  if (!stage_.enterNesting()) {
    // Over the nesting limit, the object stays attached but is not built; leaveNesting runs on
    // both paths to balance enterNesting.
    stage_.leaveNesting();
    return true;
  }
  if (raw->kind() == DisplayKind::kButton) static_cast<ButtonObject*>(raw)->buildUpState();
  if (raw->kind() == DisplayKind::kMovieClip) {
    auto* clip = static_cast<MovieClip*>(raw);
    // Order matters: the clip joins the execution list, its character's init actions are ensured,
    // initialize fires at once, then construct and load are queued before enterFirstFrame places
    // its children and queues frame actions.
    clip->setCreatedThisStep(true);
    stage_.addToExecutionList(*clip);
    if (raw->characterId()) stage_.ensureInitActions(raw->characterId(), clip->movie());
    if (ScriptHost* host = stage_.scriptHost()) host->clipEvent(*clip, ClipEvent::kInitialize);
    stage_.queueConstruct(*clip);
    // Load comes before the first frame's actions; the children placed by
    // that frame follow.
    stage_.queueClipEvent(*clip, ClipEvent::kLoad);
    clip->enterFirstFrame();
  }
  stage_.leaveNesting();
  return true;
}

void MovieClip::detach(int depth) {
  auto found = children_.find(depth);
  if (found == children_.end()) return;
  std::shared_ptr<DisplayObject> object = found->second;
  // Only non-negative depths are parked; a clip already parked at a negative depth is removed
  // outright.
  if (object->kind() == DisplayKind::kMovieClip && depth >= 0 && stage_.wantsUnloadQueued(static_cast<MovieClip&>(*object))) {
    // A clip with unload handlers leaves after they ran: it moves below the
    // timeline depths now and goes at the end of the step.
    int parkedDepth = -depth - 1;
    // If that parked depth is taken, the clip is removed at once instead.
    if (!children_.count(parkedDepth)) {
      auto& clip = static_cast<MovieClip&>(*object);
      children_.erase(found);
      clip.depth_ = parkedDepth;
      // A placedFrame_ of -1 makes rebuildTo treat the parked clip as script-made and leave it
      // alone.
      clip.placedFrame_ = -1;
      clip.parked_ = true;
      children_[parkedDepth] = object;
      stage_.queueUnload(clip);
      invalidate();
      return;
    }
  }
  children_.erase(found);
  // The stage is told before the parent link is cleared.
  stage_.objectRemoved(*object);
  object->parent_ = nullptr;
  invalidate();
}

DisplayObject* MovieClip::placeCharacter(std::uint16_t characterId, int depth, const std::string& name) {
  std::shared_ptr<DisplayObject> object = instantiate(characterId);
  if (!object) return nullptr;
  object->name_ = name;
  object->placedFrame_ = -1;
  DisplayObject* raw = object.get();
  return attach(std::move(object), depth) ? raw : nullptr;
}

DisplayObject* MovieClip::duplicateChild(const DisplayObject& source, int depth, const std::string& name) {
  std::shared_ptr<DisplayObject> object;
  // Objects with a character are instantiated again; a clip without one becomes a new empty clip;
  // any other kind without a character gives null.
  if (source.characterId()) {
    object = instantiate(source.characterId());
  } else if (source.kind() == DisplayKind::kMovieClip && stage_.reserveObject()) {
    object = std::make_shared<MovieClip>(stage_, nullptr, nullptr);
  }
  if (!object) return nullptr;
  object->name_ = name;
  object->placedFrame_ = -1;
  // Name and depth come from the arguments; placedFrame_ -1 marks the copy as script-made, and
  // clip depth and opaque background are not copied.
  object->matrix_ = source.matrix_;
  object->colorTransform_ = source.colorTransform_;
  object->visible_ = source.visible_;
  object->ratio_ = source.ratio_;
  object->filters_ = source.filters_;
  object->blendMode_ = source.blendMode_;
  object->cacheAsBitmap_ = source.cacheAsBitmap_;
  object->clipActions_ = source.clipActions_;
  if (object->kind() == DisplayKind::kMovieClip && source.kind() == DisplayKind::kMovieClip) {
    const auto& from = static_cast<const MovieClip&>(source);
    // The drawing is copied into a new Drawing, so later edits to either clip do not touch the
    // other.
    if (from.drawing_) static_cast<MovieClip&>(*object).drawing_ = std::make_unique<Drawing>(*from.drawing_);
  }
  DisplayObject* raw = object.get();
  return attach(std::move(object), depth) ? raw : nullptr;
}

MovieClip* MovieClip::createEmptyClip(const std::string& name, int depth) {
  if (!stage_.reserveObject()) return nullptr;
  auto clip = std::make_shared<MovieClip>(stage_, nullptr, nullptr);
  clip->name_ = name;
  MovieClip* raw = clip.get();
  return attach(std::move(clip), depth) ? raw : nullptr;
}

EditTextObject* MovieClip::createTextField(const std::string& name, int depth, const EditTextDefinition& definition,
                                           double x, double y) {
  if (!stage_.reserveObject()) return nullptr;
  auto character = std::make_shared<EditTextCharacter>();
  character->edit = definition;
  auto field = std::make_shared<EditTextObject>(stage_, std::move(character));
  field->name_ = name;
  field->matrix_.tx = x;
  field->matrix_.ty = y;
  EditTextObject* raw = field.get();
  return attach(std::move(field), depth) ? raw : nullptr;
}

void MovieClip::removeChild(int depth) { detach(depth); }

bool MovieClip::inParkedTree() const {
  // True when this clip or any ancestor is parked.
  for (const MovieClip* up = this; up; up = up->parent_)
    if (up->parked_) return true;
  return false;
}

void MovieClip::removeParked(MovieClip& child) {
  auto found = children_.find(child.depth_);
  // The depth may have been reused since parking, so the entry must be this very child.
  if (found == children_.end() || found->second.get() != &child) return;
  // keep holds the child alive past the erase while the stage is told and its parent link is
  // cleared.
  std::shared_ptr<DisplayObject> keep = found->second;
  children_.erase(found);
  stage_.objectRemoved(child, false);
  child.parent_ = nullptr;
  invalidate();
}

void MovieClip::swapChildren(int depth, int newDepth) {
  if (depth == newDepth) return;
  auto a = children_.find(depth);
  if (a == children_.end()) return;
  std::shared_ptr<DisplayObject> moving = a->second;
  // The moving object leaves first, so an occupant of newDepth can take the old depth; if newDepth
  // is empty, the old depth ends up free (swapping 3 with an empty 7 leaves 3 empty).
  children_.erase(a);
  auto b = children_.find(newDepth);
  if (b != children_.end()) {
    std::shared_ptr<DisplayObject> other = b->second;
    other->depth_ = depth;
    children_[depth] = other;
  }
  moving->depth_ = newDepth;
  children_[newDepth] = moving;
  invalidate();
}

void MovieClip::applyPlace(const PlaceCommand& place, int frameIndex) {
  int depth = place.depth;
  DisplayObject* existing = childAt(depth);
  // A tag that places a character without the move flag on an occupied depth is refused.
  if (place.characterId && existing && !place.move) {
    // A new object cannot go where one is; the reference player says so in its log.
    stage_.trace("Warning: Failed to place object at depth " + std::to_string(depth) + ".");
    return;
  }
  // A new object is made for an empty depth or a different character; the same character with move
  // set falls through to update the existing one.
  if (place.characterId && (!existing || existing->characterId() != *place.characterId)) {
    std::shared_ptr<DisplayObject> object = instantiate(*place.characterId);
    if (!object) return;
    if (existing && place.move) {
      // Replacing the character keeps the transform unless the tag gives one.
      object->matrix_ = existing->matrix_;
      object->colorTransform_ = existing->colorTransform_;
      object->ratio_ = existing->ratio_;
      object->name_ = existing->name_;
      object->clipDepth_ = existing->clipDepth_;
    }
    // Recording the placing frame lets rebuildTo tell whether this child is the one the timeline
    // expects.
    object->placedFrame_ = frameIndex;
    if (place.matrix) object->matrix_ = *place.matrix;
    if (place.colorTransform) object->colorTransform_ = *place.colorTransform;
    if (place.ratio) object->ratio_ = *place.ratio;
    if (place.name) object->name_ = *place.name;
    if (place.clipDepth) object->clipDepth_ = *place.clipDepth;
    object->filters_ = place.filters;
    // A missing blend mode becomes 0.
    object->blendMode_ = place.blendMode.value_or(0);
    object->cacheAsBitmap_ = place.cacheAsBitmap;
    object->opaqueBackground_ = place.backgroundColor;
    if (place.visible) object->visible_ = *place.visible;
    object->clipActions_ = place.clipActions;
    attach(std::move(object), depth);
    return;
  }
  if (!existing || !place.move) return;
  // Objects a script has transformed keep their matrix and color transform; the other properties
  // still follow the timeline.
  if (!existing->scriptTransformed_) {
    if (place.matrix) existing->setMatrix(*place.matrix);
    if (place.colorTransform) existing->setColorTransform(*place.colorTransform);
  }
  if (place.ratio) existing->setRatio(*place.ratio);
  if (place.name) existing->name_ = *place.name;
  if (place.clipDepth) existing->setClipDepth(*place.clipDepth);
  // An empty filter list leaves the current filters in place.
  if (!place.filters.empty()) existing->filters_ = place.filters;
  if (place.blendMode) existing->blendMode_ = *place.blendMode;
  if (place.visible) existing->setVisible(*place.visible);
  if (place.backgroundColor) existing->setOpaqueBackground(place.backgroundColor);
}

void MovieClip::applyRemove(const RemoveCommand& remove) {
  DisplayObject* existing = childAt(remove.depth);
  if (!existing) return;
  // When the tag names a character, only an object of that character is removed.
  if (remove.characterId && existing->characterId() != *remove.characterId) return;
  detach(remove.depth);
}

void MovieClip::queueActionsBefore(const FrameDefinition& frame, std::size_t position, std::size_t& next) {
  for (; next < frame.actions.size(); ++next) {
    // next is an in/out cursor, so each block is queued once. A block with no recorded position
    // counts as position 0; with positions {0, 2}, a call for position 1 queues block 0 and one
    // for position 2 queues block 1.
    std::size_t at = next < frame.actionPositions.size() ? frame.actionPositions[next] : 0;
    if (at > position) return;
    stage_.queueFrameActions(*this, frame.actions[next]);
  }
}

void MovieClip::runFrameCommands(int frameIndex, bool queueActions) {
  if (frameIndex < 0 || frameIndex >= totalFrames()) return;
  const FrameDefinition& frame = timeline_->frames[frameIndex];
  // DoAction blocks are queued where their tags stand: before the events and
  // first frames of the clips that later tags create, after those of earlier tags.
  std::size_t nextActions = queueActions ? 0 : frame.actions.size();
  for (std::size_t i = 0; i < frame.commands.size(); ++i) {
    queueActionsBefore(frame, i, nextActions);
    const FrameCommand& command = frame.commands[i];
    if (const auto* place = std::get_if<PlaceCommand>(&command)) {
      applyPlace(*place, frameIndex);
    } else if (const auto* remove = std::get_if<RemoveCommand>(&command)) {
      applyRemove(*remove);
    } else if (const auto* sound = std::get_if<SoundCommand>(&command)) {
      // Sounds of movies loaded into clips are not handed on (the sound system knows the stage's movie).
      if (queueActions && stage_.soundSink() && stage_.movie() && movie() == stage_.movie())
        stage_.soundSink()->soundTag(*stage_.movie(), *this, frameIndex, *sound);
    }
  }
  // Blocks positioned after the last command are queued here.
  queueActionsBefore(frame, frame.commands.size(), nextActions);
}

// The display list a timeline has at a frame, worked out from its first frame.
struct MovieClip::Slot {
  std::uint16_t characterId = 0;
  int placedFrame = 0;
  // Points into the timeline's command list, so it is valid only while timeline_ holds that
  // timeline.
  const PlaceCommand* lastPlace = nullptr;
  Matrix matrix;
  ColorTransform colorTransform;
  std::uint16_t ratio = 0;
  int clipDepth = 0;
  std::string name;
};

void MovieClip::rebuildTo(int target, bool queueActions) {
  std::map<int, Slot> slots;
  // Frames 0 to target are replayed with the same place and remove rules as applyPlace and
  // applyRemove.
  for (int f = 0; f <= target && f < totalFrames(); ++f) {
    for (const FrameCommand& command : timeline_->frames[f].commands) {
      if (const auto* place = std::get_if<PlaceCommand>(&command)) {
        auto found = slots.find(place->depth);
        bool exists = found != slots.end();
        if (place->characterId && exists && !place->move) continue;  // the depth is taken
        if (place->characterId && (!exists || found->second.characterId != *place->characterId)) {
          Slot slot;
          // A replacement with move keeps the earlier slot's transform, name and clip depth unless
          // the tag sets them.
          if (exists && place->move) slot = found->second;
          slot.characterId = *place->characterId;
          slot.placedFrame = f;
          slot.lastPlace = place;
          if (place->matrix) slot.matrix = *place->matrix;
          if (place->colorTransform) slot.colorTransform = *place->colorTransform;
          if (place->ratio) slot.ratio = *place->ratio;
          if (place->clipDepth) slot.clipDepth = *place->clipDepth;
          if (place->name) slot.name = *place->name;
          slots[place->depth] = slot;
        } else if (exists && place->move) {
          Slot& slot = found->second;
          if (place->matrix) slot.matrix = *place->matrix;
          if (place->colorTransform) slot.colorTransform = *place->colorTransform;
          if (place->ratio) slot.ratio = *place->ratio;
          if (place->clipDepth) slot.clipDepth = *place->clipDepth;
          if (place->name) slot.name = *place->name;
        }
      } else if (const auto* remove = std::get_if<RemoveCommand>(&command)) {
        auto found = slots.find(remove->depth);
        if (found != slots.end() && (!remove->characterId || found->second.characterId == *remove->characterId))
          slots.erase(found);
      }
    }
  }
  // Timeline objects not in the target list go; script-made ones stay.
  std::vector<int> gone;
  for (const auto& [depth, child] : children_) {
    // Script-made children (placedFrame_ < 0) always stay.
    if (child->placedFrame_ < 0) continue;
    auto found = slots.find(depth);
    // A child stays only if its slot has the same character placed in the same frame; otherwise it
    // is a different timeline instance and is rebuilt.
    if (found == slots.end() || found->second.characterId != child->characterId() ||
        found->second.placedFrame != child->placedFrame_)
      gone.push_back(depth);
  }
  for (int depth : gone) detach(depth);
  auto make = [&](int depth, const Slot& slot) {
    std::shared_ptr<DisplayObject> object = instantiate(slot.characterId);
    if (!object) return;
    object->placedFrame_ = slot.placedFrame;
    object->matrix_ = slot.matrix;
    object->colorTransform_ = slot.colorTransform;
    object->ratio_ = slot.ratio;
    object->clipDepth_ = slot.clipDepth;
    object->name_ = slot.name;
    if (slot.lastPlace) {
      object->filters_ = slot.lastPlace->filters;
      object->blendMode_ = slot.lastPlace->blendMode.value_or(0);
      object->cacheAsBitmap_ = slot.lastPlace->cacheAsBitmap;
      object->opaqueBackground_ = slot.lastPlace->backgroundColor;
      object->clipActions_ = slot.lastPlace->clipActions;
    }
    attach(std::move(object), depth);
  };
  // Objects of earlier frames come first; those the target frame places
  // follow in tag order, between its DoAction blocks.
  for (const auto& [depth, slot] : slots) {
    // A script-made object holds its depth against the timeline; slots placed in the target frame
    // itself are made later, in tag order.
    DisplayObject* existing = childAt(depth);
    if (existing && existing->placedFrame_ < 0) continue;
    if (!existing && slot.placedFrame == target) continue;
    if (existing) {
      // As in applyPlace, script-transformed objects keep their matrix and color transform.
      if (!existing->scriptTransformed_) {
        existing->setMatrix(slot.matrix);
        existing->setColorTransform(slot.colorTransform);
      }
      existing->setRatio(slot.ratio);
      existing->setClipDepth(slot.clipDepth);
      existing->name_ = slot.name;
      continue;
    }
    make(depth, slot);
  }
  if (target < 0 || target >= totalFrames()) return;
  const FrameDefinition& frame = timeline_->frames[target];
  std::size_t nextActions = queueActions ? 0 : frame.actions.size();
  for (std::size_t i = 0; i < frame.commands.size(); ++i) {
    queueActionsBefore(frame, i, nextActions);
    const auto* place = std::get_if<PlaceCommand>(&frame.commands[i]);
    if (!place) continue;
    auto found = slots.find(place->depth);
    // Only the command that produced the slot in the target frame creates it; earlier tags at the
    // same depth in that frame are skipped.
    if (found == slots.end() || found->second.lastPlace != place || found->second.placedFrame != target) continue;
    // The object may already exist because it was kept from before.
    if (!childAt(place->depth)) make(place->depth, found->second);
  }
  queueActionsBefore(frame, frame.commands.size(), nextActions);
}

void MovieClip::gotoFrame(int frame, bool andPlay) {
  // A jump past the end stops at the last frame without running its actions.
  bool pastEnd = frame > totalFrames();
  frame = std::clamp(frame, 1, totalFrames());
  playing_ = andPlay;
  // Going to the current frame only changes the playing state.
  if (frame == currentFrame_) return;
  int target = frame - 1;
  // Only a one-frame step forward runs incrementally; every other jump, backward included,
  // rebuilds.
  if (frame == currentFrame_ + 1) {
    runFrameCommands(target, !pastEnd);
  } else {
    // A jump makes the frames before the target at once; the target frame's
    // actions follow the clips they made.
    rebuildTo(target, !pastEnd);
    if (!pastEnd) passSoundTags(target);
  }
  currentFrame_ = frame;
  invalidate();
}

void MovieClip::passSoundTags(int frameIndex) {
  // As in runFrameCommands, sound tags go out only for clips playing the stage's movie.
  if (!stage_.soundSink() || !stage_.movie() || movie() != stage_.movie()) return;
  for (const FrameCommand& command : timeline_->frames[frameIndex].commands)
    if (const auto* sound = std::get_if<SoundCommand>(&command))
      stage_.soundSink()->soundTag(*stage_.movie(), *this, frameIndex, *sound);
}

bool MovieClip::gotoLabel(const std::string& label, bool andPlay) {
  auto found = timeline_->labels.find(label);
  if (found == timeline_->labels.end()) {
    // Labels compare without case in the reference player.
    for (const auto& [name, frame] : timeline_->labels) {
      if (name.size() == label.size() &&
          std::equal(name.begin(), name.end(), label.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          })) {
        // Labels map to 0-based frame indices, and gotoFrame is 1-based, hence the + 1; the first
        // case-insensitive match in map order wins.
        gotoFrame(frame + 1, andPlay);
        return true;
      }
    }
    return false;
  }
  gotoFrame(found->second + 1, andPlay);
  return true;
}

void MovieClip::advanceTimeline() {
  // Stopped clips and clips that have not yet entered a frame (frame 0) do not advance.
  if (!playing_ || currentFrame_ == 0) return;
  int total = totalFrames();
  // A single-frame timeline neither reruns nor loops.
  if (total <= 1) return;
  if (currentFrame_ < total) {
    // currentFrame_ is 1-based, so it is also the index of the next frame: from frame 3 this runs
    // index 3, which is frame 4.
    runFrameCommands(currentFrame_, true);
    ++currentFrame_;
  } else {
    // Only a clip with no parent stops at the end, and only when the stage does not loop.
    if (!parent_ && !stage_.loop()) {
      stop();
      return;
    }
    // A sprite still loading (a frame after its last ShowFrame, or no End
    // tag) waits at its last frame instead of looping.
    if (!timeline_->loaded()) return;
    // Looping rebuilds to frame 0 with its actions, then passes frame 0's sound tags, as a jump
    // does.
    rebuildTo(0, true);
    currentFrame_ = 1;
    passSoundTags(0);
  }
}

void MovieClip::enterFirstFrame() {
  // Runs only once per timeline; loadMovie resets currentFrame_ to 0 so it can run again.
  if (currentFrame_ != 0) return;
  currentFrame_ = 1;
  runFrameCommands(0, true);
  invalidate();
}

}  // namespace rwtplayer
