#include "core/Stage.h"

#include <cmath>

namespace rwtplayer {

std::recursive_mutex& playerMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

Stage::Stage() = default;

Stage::~Stage() { unload(); }

void Stage::load(std::shared_ptr<const MovieDefinition> movie) {
  unload();
  movie_ = std::move(movie);
  scriptScaleMode_ = -1;  // a new movie starts with the host's settings
  scriptAlign_.clear();
  if (soundSink_) {
    soundSink_->movieLoaded(*movie_, frameRate());
    for (const auto& [id, character] : movie_->dictionary) {
      if (character->kind() == CharacterKind::kSound)
        soundSink_->defineSound(*movie_, static_cast<const SoundCharacter&>(*character).tag);
      if (character->kind() == CharacterKind::kButton)
        for (const SoundCommand& sound : static_cast<const ButtonCharacter&>(*character).sounds)
          soundSink_->defineSound(*movie_, sound);
    }
  }
  root_ = std::make_shared<MovieClip>(*this, nullptr, movie_->root);
  root_->setName("_level0");
  instanceCount_ = 0;
  executionList_.clear();
  addToExecutionList(*root_);
  if (scriptHost_) scriptHost_->movieLoaded(*root_);
  firstFrameShown_ = false;
  framesRun_ = 0;
  invalidate();
}

void Stage::unload() {
  tearingDown_ = true;
  if (root_) {
    // Removing the children reports them to the scripts and sounds.
    std::vector<int> depths;
    for (const auto& [depth, child] : root_->children()) depths.push_back(depth);
    for (int depth : depths) root_->removeChild(depth);
    if (soundSink_ && movie_) soundSink_->movieStopped(*movie_);
  }
  queue_.clear();
  constructs_.clear();
  executionList_.clear();
  parkedClips_.clear();
  tearingDown_ = false;
  root_.reset();
  movie_.reset();
  initActionsDone_.clear();
  liveObjects_ = 0;
  invalidate();
}

double Stage::frameRate() const {
  if (!movie_) return 12.0;
  double fps = movie_->header.frameRate;
  if (!(fps > 0)) return 12.0;
  return std::min(fps, 1000.0);
}

void Stage::setScriptHost(std::unique_ptr<ScriptHost> host) { scriptHost_ = std::move(host); }

void Stage::queueFrameActions(MovieClip& clip, const ActionBytes& actions) {
  if (!scriptHost_ || !actions) return;
  queue_.push_back({std::static_pointer_cast<DisplayObject>(clip.shared_from_this()), actions, ClipEvent::kLoad});
}

void Stage::queueClipEvent(MovieClip& clip, ClipEvent event) {
  if (!scriptHost_) return;
  queue_.push_back({std::static_pointer_cast<DisplayObject>(clip.shared_from_this()), nullptr, event});
}

void Stage::queueConstruct(MovieClip& clip) {
  if (!scriptHost_) return;
  constructs_.push_back(std::static_pointer_cast<DisplayObject>(clip.shared_from_this()));
}

void Stage::runConstructs() {
  // Constructors may make more clips; they are constructed after the current ones.
  std::size_t budget = 100000;
  while (!constructs_.empty() && budget > 0) {
    std::vector<std::weak_ptr<DisplayObject>> pending;
    pending.swap(constructs_);
    for (const auto& weak : pending) {
      if (budget-- == 0) break;
      std::shared_ptr<DisplayObject> object = weak.lock();
      if (object && !object->removed() && scriptHost_)
        scriptHost_->clipEvent(static_cast<MovieClip&>(*object), ClipEvent::kConstruct);
    }
  }
  constructs_.clear();
}

void Stage::ensureInitActions(std::uint16_t spriteId, const MovieDefinition* movie) {
  if (!movie) movie = movie_.get();
  if (!scriptHost_ || !movie || !root_ || initActionsDone_.count({movie, spriteId})) return;
  initActionsDone_.insert({movie, spriteId});
  auto found = movie->initActions.find(spriteId);
  if (found != movie->initActions.end()) scriptHost_->runInitActions(*root_, spriteId, found->second);
}

void Stage::runActionQueue() {
  // Actions may queue more actions (gotos); a bound keeps a runaway script from hanging the step.
  std::size_t budget = 100000;
  runConstructs();
  while (!queue_.empty() && budget-- > 0) {
    QueuedAction item = std::move(queue_.front());
    queue_.pop_front();
    std::shared_ptr<DisplayObject> object = item.clip.lock();
    if (!object || !scriptHost_) continue;
    auto& clip = static_cast<MovieClip&>(*object);
    // A clip taken off the display list before its entry came up gets only its unload.
    bool gone = object->removed() || clip.inParkedTree();
    if (item.actions) {
      if (gone) continue;
      scriptHost_->runFrameActions(clip, item.actions);
    } else {
      if (gone && item.event != ClipEvent::kUnload) continue;
      scriptHost_->clipEvent(clip, item.event);
    }
    // Clips made by gotos in that script are constructed before the next entry.
    runConstructs();
  }
  queue_.clear();
}

bool Stage::wantsUnloadQueued(MovieClip& clip) const {
  return scriptHost_ && !tearingDown_ && !clip.removed() && scriptHost_->hasUnloadHandler(clip);
}

void Stage::queueUnload(MovieClip& clip) {
  for (const auto& [depth, child] : clip.children())
    if (child->kind() == DisplayKind::kMovieClip) queueUnload(static_cast<MovieClip&>(*child));
  queueClipEvent(clip, ClipEvent::kUnload);
  if (clip.parked()) parkedClips_.push_back(std::static_pointer_cast<DisplayObject>(clip.shared_from_this()));
}

void Stage::finishRemovals() {
  std::vector<std::weak_ptr<DisplayObject>> parked;
  parked.swap(parkedClips_);
  for (const auto& weak : parked) {
    std::shared_ptr<DisplayObject> object = weak.lock();
    if (!object || object->removed() || !object->parent()) continue;
    object->parent()->removeParked(static_cast<MovieClip&>(*object));
  }
}

void Stage::objectRemoved(DisplayObject& object, bool fireUnload) {
  if (object.removed()) return;
  if (object.kind() == DisplayKind::kMovieClip) {
    auto& clip = static_cast<MovieClip&>(object);
    // Children unload before their parent.
    for (const auto& [depth, child] : clip.children()) objectRemoved(*child, fireUnload);
    if (scriptHost_ && fireUnload) scriptHost_->clipEvent(clip, ClipEvent::kUnload);
    if (soundSink_) soundSink_->clipRemoved(clip);
  } else if (object.kind() == DisplayKind::kButton) {
    // The clips of a button's state go with it.
    for (const auto& child : static_cast<ButtonObject&>(object).stateChildren()) objectRemoved(*child, fireUnload);
  }
  // Flag after the children, so scripts saw a whole tree during unload.
  object.removed_ = true;
  if (scriptHost_) scriptHost_->objectRemoved(object);
  // A button's state objects are not counted against the limit.
  if (!object.owner()) releaseObject();
}

bool Stage::reserveObject() {
  if (liveObjects_ >= kMaxDisplayObjects) return false;
  ++liveObjects_;
  return true;
}

void Stage::advanceFrame() {
  if (!root_) return;
  if (!firstFrameShown_) {
    firstFrameShown_ = true;
    root_->enterFirstFrame();
    runConstructs();
    runActionQueue();
    finishRemovals();
    if (scriptHost_) scriptHost_->frameDone();
    return;
  }
  std::shared_ptr<MovieClip> keep = root_;
  // The clips there at the start of the step run from the newest to the
  // oldest; clips made on the way start at their first frame and wait.
  std::vector<std::shared_ptr<DisplayObject>> running;
  std::vector<std::weak_ptr<DisplayObject>> alive;
  for (const auto& weak : executionList_) {
    std::shared_ptr<DisplayObject> object = weak.lock();
    if (!object || object->removed()) continue;
    alive.push_back(weak);
    running.push_back(std::move(object));
  }
  executionList_.swap(alive);
  for (auto it = running.rbegin(); it != running.rend(); ++it) {
    auto& clip = static_cast<MovieClip&>(**it);
    if (clip.removed() || clip.inParkedTree()) continue;
    clip.setCreatedThisStep(false);
    if (scriptHost_) queueClipEvent(clip, ClipEvent::kEnterFrame);
    clip.advanceTimeline();
  }
  if (scriptHost_) {
    runConstructs();
    runActionQueue();
    finishRemovals();
    scriptHost_->frameDone();
  }
}

int Stage::advanceToClock(std::uint32_t nowMs) {
  if (!root_) return 0;
  if (!firstFrameShown_) {
    clockOriginMs_ = nowMs;
    framesRun_ = 0;
    advanceFrame();
    return 1;
  }
  std::uint32_t elapsed = nowMs - static_cast<std::uint32_t>(clockOriginMs_);
  // The clock counts whole milliseconds: a frame is due once the clock is
  // within one millisecond of its exact time.
  auto due = static_cast<std::int64_t>(std::floor((elapsed + 1.0) * frameRate() / 1000.0));
  std::int64_t steps = due - framesRun_;
  if (steps <= 0) {
    if (scriptHost_) scriptHost_->clockAdvanced();
    return 0;
  }
  if (steps > kMaxFramesPerAdvance) {
    framesRun_ = due - kMaxFramesPerAdvance;
    steps = kMaxFramesPerAdvance;
  }
  for (std::int64_t i = 0; i < steps; ++i) {
    ++framesRun_;
    advanceFrame();
  }
  return static_cast<int>(steps);
}

}  // namespace rwtplayer
