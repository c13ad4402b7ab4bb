#pragma once
// The stage of one player object: the loaded movie, its root clip, the frame
// clock and the step that plays frames, the picture's change flag, the
// script host and the sinks for traces, FSCommands and sounds.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "core/MovieClip.h"
#include "core/MovieDefinition.h"
#include "core/ScriptHost.h"

namespace rwtplayer {

// One lock for every player object of the process: frames run on the host's
// thread, the sound mixer (own thread) reads the state under it.
std::recursive_mutex& playerMutex();

// The sound system's view of the timelines: core hands on every sound tag of
// a frame entered, and tells when clips go away or the movie stops.
class SoundSink {
 public:
  virtual ~SoundSink() = default;
  virtual void movieLoaded(const MovieDefinition& movie, double frameRate) = 0;
  virtual void soundTag(const MovieDefinition& movie, MovieClip& timeline, int frame, const SoundCommand& tag) = 0;
  virtual void defineSound(const MovieDefinition& movie, const SoundCommand& tag) = 0;
  virtual void clipRemoved(MovieClip& clip) = 0;
  // The timeline stopped playing (stop(), or the end of a timeline that does not loop).
  virtual void timelineStopped(MovieClip& clip) = 0;
  virtual void movieStopped(const MovieDefinition& movie) = 0;
};

class Stage {
 public:
  Stage();
  ~Stage();

  // Loads a movie as _level0 (replacing the current one). Throws SwfError
  // when the data is not a movie.
  void load(std::shared_ptr<const MovieDefinition> movie);
  void unload();
  bool loaded() const { return root_ != nullptr; }
  const MovieDefinition* movie() const { return movie_.get(); }
  std::shared_ptr<const MovieDefinition> moviePointer() const { return movie_; }
  MovieClip* root() const { return root_.get(); }

  // Runs one frame step of every timeline (see ScriptHost.h for the order).
  void advanceFrame();
  // Frame steps due between the last clock reading and now (milliseconds of
  // the imported clock); runs them and returns how many ran. The first call
  // after a load shows the first frame.
  int advanceToClock(std::uint32_t nowMs);
  double frameRate() const;

  // What scripts set through the Stage object: a scale mode that overrides the
  // host's (-1 for none; values of the renderer's ScaleMode) and the alignment
  // letters ("LT", "B"...). The host tells the size of the window it draws
  // into, which scripts read under noScale.
  int scriptScaleMode() const { return scriptScaleMode_; }
  void setScriptScaleMode(int mode) { scriptScaleMode_ = mode; invalidate(); }
  const std::string& scriptAlign() const { return scriptAlign_; }
  void setScriptAlign(std::string align) { scriptAlign_ = std::move(align); invalidate(); }
  void setViewport(int width, int height) { viewportWidth_ = width; viewportHeight_ = height; }
  int viewportWidth() const { return viewportWidth_; }
  int viewportHeight() const { return viewportHeight_; }

  // Picture reuse: set by every change of what is drawn.
  void invalidate() { ++changeCount_; }
  std::uint64_t changeCount() const { return changeCount_; }

  // Scripts.
  void setScriptHost(std::unique_ptr<ScriptHost> host);
  ScriptHost* scriptHost() const { return scriptHost_.get(); }
  void queueFrameActions(MovieClip& clip, const ActionBytes& actions);
  void queueClipEvent(MovieClip& clip, ClipEvent event);
  // Construct events of new clips run after the step's display-list changes.
  void queueConstruct(MovieClip& clip);
  void runConstructs();
  // Runs the init actions of a sprite once (before its first instance); movie: the
  // movie the sprite belongs to (null: the stage's).
  void ensureInitActions(std::uint16_t spriteId, const MovieDefinition* movie = nullptr);
  // Fetches a file or URL for the scripts (loadMovie, loadVariables), relative to the
  // movie's location; done may run before this returns or later on the host's thread.
  using FetchDone = std::function<void(bool ok, std::vector<std::uint8_t> data)>;
  std::function<void(const std::string& url, FetchDone done)> fetchSink;
  void runActionQueue();

  // Root variables: FlashVars and the query part of the movie URL.
  std::map<std::string, std::string>& rootVariables() { return rootVariables_; }
  // Output of the scripts.
  std::function<void(const std::string&)> traceSink;
  std::function<void(const std::string&, const std::string&)> fsCommandSink;
  void trace(const std::string& line) { if (traceSink) traceSink(line); }
  void fsCommand(const std::string& command, const std::string& args) { if (fsCommandSink) fsCommandSink(command, args); }

  void setSoundSink(SoundSink* sink) { soundSink_ = sink; }
  SoundSink* soundSink() const { return soundSink_; }

  // Objects removed from the display list are reported to the scripts and
  // sounds; fireUnload false when the unload events were queued already.
  void objectRemoved(DisplayObject& object, bool fireUnload = true);
  // Removal with unload handlers: queues the unload events of the clip and the
  // clips inside it (children first); the clip leaves at the end of the step.
  bool wantsUnloadQueued(MovieClip& clip) const;
  void queueUnload(MovieClip& clip);
  // Takes the clips whose unload ran off the display list.
  void finishRemovals();
  // Clips run their frames from the newest to the oldest.
  void addToExecutionList(MovieClip& clip) { executionList_.push_back(std::static_pointer_cast<DisplayObject>(clip.shared_from_this())); }
  // "instance1", "instance2"... for objects placed without a name.
  std::string nextInstanceName() { return "instance" + std::to_string(++instanceCount_); }
  // Counts display objects against a limit (hostile movies).
  bool reserveObject();
  // Guards nested construction (a sprite that places itself): false past the limit.
  bool enterNesting() { return ++nesting_ <= kMaxNesting; }
  void leaveNesting() { --nesting_; }
  // The root timeline loops at its end unless looping is off.
  bool loop() const { return loop_; }
  void setLoop(bool loop) { loop_ = loop; }
  void releaseObject() { if (liveObjects_ > 0) --liveObjects_; }

 private:

  std::shared_ptr<const MovieDefinition> movie_;
  std::shared_ptr<MovieClip> root_;
  std::unique_ptr<ScriptHost> scriptHost_;
  SoundSink* soundSink_ = nullptr;
  std::set<std::pair<const MovieDefinition*, std::uint16_t>> initActionsDone_;
  struct QueuedAction {
    std::weak_ptr<DisplayObject> clip;
    ActionBytes actions;  // empty: a clip event
    ClipEvent event = ClipEvent::kLoad;
  };
  std::deque<QueuedAction> queue_;
  std::vector<std::weak_ptr<DisplayObject>> constructs_;
  std::vector<std::weak_ptr<DisplayObject>> executionList_;  // oldest first
  std::vector<std::weak_ptr<DisplayObject>> parkedClips_;
  int instanceCount_ = 0;
  bool tearingDown_ = false;
  std::map<std::string, std::string> rootVariables_;
  std::uint64_t changeCount_ = 1;
  bool firstFrameShown_ = false;
  double clockOriginMs_ = 0;   // clock reading of the first frame
  std::int64_t framesRun_ = 0;  // frame steps since the first frame
  std::size_t liveObjects_ = 0;
  int scriptScaleMode_ = -1;
  std::string scriptAlign_;
  int viewportWidth_ = 0, viewportHeight_ = 0;
  int nesting_ = 0;
  bool loop_ = true;
  static constexpr int kMaxNesting = 64;
};

// Display objects alive at once per stage.
inline constexpr std::size_t kMaxDisplayObjects = 200000;
// Frame steps run by one clock reading at most (a clock jump never hangs the host).
inline constexpr int kMaxFramesPerAdvance = 600;

}  // namespace rwtplayer
