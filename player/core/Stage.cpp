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
    if (scriptHost_) scriptHost_->clipEvent(clip, ClipEvent::kUnload);
    for (const auto& [depth, child] : clip.children()) objectRemoved(*child);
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
  std::vector<std::shared_ptr<DisplayObject>> children;
  for (const auto& [depth, child] : clip.children()) children.push_back(child);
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

static void clearCreatedFlags(MovieClip& clip, std::vector<MovieClip*>* existing) {
  clip.setCreatedThisStep(false);
  if (existing) existing->push_back(&clip);
  for (const auto& [depth, child] : clip.children())
    if (child->kind() == DisplayKind::kMovieClip) clearCreatedFlags(static_cast<MovieClip&>(*child), existing);
}

void Stage::advanceFrame() {
  if (!root_) return;
  if (!firstFrameShown_) {
    firstFrameShown_ = true;
    root_->enterFirstFrame();
    runActionQueue();
    if (scriptHost_) scriptHost_->frameDone();
    return;
  }
  std::vector<MovieClip*> before;
  clearCreatedFlags(*root_, scriptHost_ ? &before : nullptr);
  std::shared_ptr<MovieClip> keep = root_;
  advanceClip(*root_);
  if (scriptHost_) {
    for (MovieClip* clip : before) {
      // Clips removed during the step are skipped (they were flagged).
      if (!clip->removed()) queueClipEvent(*clip, ClipEvent::kEnterFrame);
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
