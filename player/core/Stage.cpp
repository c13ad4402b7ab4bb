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
  if (scriptHost_) scriptHost_->movieLoaded(*root_);
  firstFrameShown_ = false;
  framesRun_ = 0;
  invalidate();
}

void Stage::unload() {
  if (root_) {
    // Removing the children reports them to the scripts and sounds.
    std::vector<int> depths;
    for (const auto& [depth, child] : root_->children()) depths.push_back(depth);
    for (int depth : depths) root_->removeChild(depth);
    if (soundSink_ && movie_) soundSink_->movieStopped(*movie_);
  }
  queue_.clear();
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
  for (std::size_t i = 0; i < constructs_.size() && i < 100000; ++i) {
    std::shared_ptr<DisplayObject> object = constructs_[i].lock();
    if (object && !object->removed() && scriptHost_)
      scriptHost_->clipEvent(static_cast<MovieClip&>(*object), ClipEvent::kConstruct);
  }
  constructs_.clear();
}

void Stage::ensureInitActions(std::uint16_t spriteId) {
  if (!scriptHost_ || !movie_ || !root_ || initActionsDone_.count(spriteId)) return;
  initActionsDone_.insert(spriteId);
  auto found = movie_->initActions.find(spriteId);
  if (found != movie_->initActions.end()) scriptHost_->runInitActions(*root_, spriteId, found->second);
}

void Stage::runActionQueue() {
  // Actions may queue more actions (gotos); a bound keeps a runaway script from hanging the step.
  std::size_t budget = 100000;
  while (!queue_.empty() && budget-- > 0) {
    QueuedAction item = std::move(queue_.front());
    queue_.pop_front();
    std::shared_ptr<DisplayObject> object = item.clip.lock();
    if (!object || !scriptHost_) continue;
    auto& clip = static_cast<MovieClip&>(*object);
    if (item.actions) {
      if (object->removed()) continue;
      scriptHost_->runFrameActions(clip, item.actions);
    } else {
      scriptHost_->clipEvent(clip, item.event);
    }
  }
  queue_.clear();
}

void Stage::objectRemoved(DisplayObject& object) {
  if (object.removed()) return;
  if (object.kind() == DisplayKind::kMovieClip) {
    auto& clip = static_cast<MovieClip&>(object);
    // Children unload before their parent.
    for (const auto& [depth, child] : clip.children()) objectRemoved(*child);
    if (scriptHost_) scriptHost_->clipEvent(clip, ClipEvent::kUnload);
    if (soundSink_) soundSink_->clipRemoved(clip);
  }
  // Flag after the children, so scripts saw a whole tree during unload.
  object.removed_ = true;
  if (scriptHost_) scriptHost_->objectRemoved(object);
  releaseObject();
}

bool Stage::reserveObject() {
  if (liveObjects_ >= kMaxDisplayObjects) return false;
  ++liveObjects_;
  return true;
}

void Stage::advanceClip(MovieClip& clip) {
  if (clip.removed()) return;
  clip.advanceTimeline();
  // Children step from the top of the display list down, as the reference player runs them.
  std::vector<std::shared_ptr<DisplayObject>> children;
  for (auto it = clip.children().rbegin(); it != clip.children().rend(); ++it) children.push_back(it->second);
  for (const auto& child : children) {
    if (child->kind() != DisplayKind::kMovieClip) continue;
    auto& sub = static_cast<MovieClip&>(*child);
    if (sub.createdThisStep() || sub.removed() || sub.parent() != &clip) continue;
    if (!enterNesting()) {
      leaveNesting();
      continue;
    }
    advanceClip(sub);
    leaveNesting();
  }
}

// Lists the clips children first (from the top of each display list down),
// the order in which they get their enterFrame events.
static void clearCreatedFlags(MovieClip& clip, std::vector<std::weak_ptr<DisplayObject>>* existing) {
  clip.setCreatedThisStep(false);
  for (auto it = clip.children().rbegin(); it != clip.children().rend(); ++it)
    if (it->second->kind() == DisplayKind::kMovieClip) clearCreatedFlags(static_cast<MovieClip&>(*it->second), existing);
  if (existing) existing->push_back(clip.shared_from_this());
}

void Stage::advanceFrame() {
  if (!root_) return;
  if (!firstFrameShown_) {
    firstFrameShown_ = true;
    root_->enterFirstFrame();
    runConstructs();
    runActionQueue();
    if (scriptHost_) scriptHost_->frameDone();
    return;
  }
  std::vector<std::weak_ptr<DisplayObject>> before;
  clearCreatedFlags(*root_, scriptHost_ ? &before : nullptr);
  std::shared_ptr<MovieClip> keep = root_;
  advanceClip(*root_);
  if (scriptHost_) {
    runConstructs();
    // Clips that were there before the step and still are get enterFrame,
    // before the step's frame actions run.
    for (const auto& weak : before) {
      std::shared_ptr<DisplayObject> clip = weak.lock();
      if (clip && !clip->removed() && scriptHost_)
        scriptHost_->clipEvent(static_cast<MovieClip&>(*clip), ClipEvent::kEnterFrame);
    }
    runActionQueue();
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
  if (steps <= 0) return 0;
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
