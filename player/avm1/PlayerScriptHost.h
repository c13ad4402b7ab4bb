// The script host of a player stage: runs the movie's actions in a script machine and binds
// the display objects of core to script clip objects.
#pragma once

#include <map>
#include <memory>

#include "avm1/Clip.h"
#include "avm1/Host.h"
#include "avm1/Vm.h"
#include "core/ScriptHost.h"
#include "core/Stage.h"

namespace avm1 {

class CoreClipBackend;

class PlayerScriptHost : public rwtplayer::ScriptHost, public Host {
 public:
  explicit PlayerScriptHost(rwtplayer::Stage& stage);
  ~PlayerScriptHost() override;

  // rwtplayer::ScriptHost
  void movieLoaded(rwtplayer::MovieClip& root) override;
  void runInitActions(rwtplayer::MovieClip& root, std::uint16_t spriteId, const rwtplayer::ActionBytes& actions) override;
  void runFrameActions(rwtplayer::MovieClip& clip, const rwtplayer::ActionBytes& actions) override;
  void clipEvent(rwtplayer::MovieClip& clip, rwtplayer::ClipEvent event) override;
  void buttonAction(rwtplayer::DisplayObject& button, const rwtplayer::ActionBytes& actions) override;
  void objectRemoved(rwtplayer::DisplayObject& object) override;
  bool hasUnloadHandler(rwtplayer::MovieClip& clip) override;
  void frameDone() override;
  void clockAdvanced() override;

  // avm1::Host
  void trace(const std::string& line) override;
  void fsCommand(const std::string& command, const std::string& args) override;
  void getUrl(const std::string& url, const std::string& target, int method) override;
  double timerMs() override;
  void timerFired() override;
  void stageSettings(const std::string& scaleMode, const std::string& align) override;
  bool viewportSize(double& width, double& height) override;

  // The script object of a display object (made on first use); null for shapes and for
  // objects scripts cannot reach.
  ClipObject* objectFor(rwtplayer::DisplayObject* object);
  rwtplayer::Stage& stage() { return stage_; }
  // A field bound to a variable shows the variable's value (pull) and writes its text
  // back to it (push); unbound fields are left alone.
  void pullBoundVariable(rwtplayer::EditTextObject& field);
  void pushBoundVariable(rwtplayer::EditTextObject& field);
  Vm* vm() { return vm_.get(); }

 private:
  std::shared_ptr<Code> codeFor(const rwtplayer::ActionBytes& actions, int swfVersion = 0);
  int versionOf(rwtplayer::MovieClip& clip) const;
  // A loadMovie or loadVariables request; the fetch may answer at once or later.
  struct PendingLoad {
    std::weak_ptr<rwtplayer::DisplayObject> clip;
    bool variables = false;
    std::string query;
    bool arrived = false;
    bool ok = false;
    std::vector<std::uint8_t> data;
  };
  void load(rwtplayer::MovieClip& clip, const std::string& url, bool variables);
  void applyLoads();
  // The class registered for the clip's exported sprite, or null.
  Object* registeredClass(rwtplayer::MovieClip& clip);
  void syncBoundTextFields(rwtplayer::MovieClip& clip, int depth);
  void syncBoundField(rwtplayer::EditTextObject& field, rwtplayer::MovieClip& timeline);
  // The object and name a field's variable refers to; timeline: where the field lives
  // (null: its parent).
  bool boundVariable(rwtplayer::EditTextObject& field, rwtplayer::MovieClip* timeline, Object*& holder,
                     std::string& name);

  rwtplayer::Stage& stage_;
  std::unique_ptr<Vm> vm_;
  std::map<const void*, std::shared_ptr<Code>> codes_;
  std::map<rwtplayer::DisplayObject*, std::unique_ptr<CoreClipBackend>> backends_;
  double clockOrigin_ = 0;
  bool originSet_ = false;
  // Loads that arrived, taken up at the end of the next frame step.
  std::shared_ptr<std::vector<std::shared_ptr<PendingLoad>>> loads_ =
      std::make_shared<std::vector<std::shared_ptr<PendingLoad>>>();
};

}  // namespace avm1
