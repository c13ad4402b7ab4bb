// What the script machine needs from the player around it.
#pragma once

#include <string>

namespace avm1 {

class Host {
 public:
  virtual ~Host() = default;
  virtual void trace(const std::string& line) = 0;
  // fscommand() and getURL("FSCommand:...") end here.
  virtual void fsCommand(const std::string& command, const std::string& args) = 0;
  virtual void getUrl(const std::string& url, const std::string& target, int method) {
    (void)url; (void)target; (void)method;
  }
  // What scripts set on the Stage object: the scale mode by name ("noScale"...) and the
  // alignment letters ("LT").
  virtual void stageSettings(const std::string& scaleMode, const std::string& align) {
    (void)scaleMode;
    (void)align;
  }
  // The size of the window the movie is drawn into, in pixels; false when unknown.
  virtual bool viewportSize(double& width, double& height) {
    (void)width;
    (void)height;
    return false;
  }
  // Milliseconds since the movie started, on the player's virtual clock.
  virtual double timerMs() = 0;
  // After each setInterval/setTimeout callback: the player runs the actions it queued
  // (onLoad of attached clips, frames entered by gotos) before the next callback.
  virtual void timerFired() {}
  // A number in [0, 1) for Math.random and random().
  virtual double random();
};

}  // namespace avm1
