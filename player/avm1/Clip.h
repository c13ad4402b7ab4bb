// A display object (movie clip, text field, button) as scripts see it. Its picture-side state
// lives in the player; the clip reaches it through a ClipBackend.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avm1/Object.h"

namespace avm1 {

class ClipObject;
struct Code;

// Indices of the GetProperty/SetProperty actions.
enum ClipProperty : int {
  PropX = 0, PropY, PropXScale, PropYScale, PropCurrentFrame, PropTotalFrames, PropAlpha,
  PropVisible, PropWidth, PropHeight, PropRotation, PropTarget, PropFramesLoaded, PropName,
  PropDropTarget, PropUrl, PropHighQuality, PropFocusRect, PropSoundBufTime, PropQuality,
  PropXMouse, PropYMouse, PropCount
};
// Property names by index; lookups by name ignore case.
const char* clipPropertyName(int index);
int clipPropertyIndex(const std::string& name);

// A colour transform as the Color class reads and writes it: multipliers in percent,
// offsets in colour units.
struct ScriptColorTransform {
  double ra = 100, ga = 100, ba = 100, aa = 100;
  double rb = 0, gb = 0, bb = 0, ab = 0;
};

// A gradient fill as beginGradientFill gives it: up to 15 stops, the matrix from the gradient
// square (-819.2..819.2 pixels) to the clip's space in pixels.
struct ScriptGradient {
  bool radial = false;
  struct Stop {
    uint32_t rgb;
    double alpha;  // percent
    int ratio;     // 0..255
  };
  std::vector<Stop> stops;
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  int spread = 0;  // 0 pad, 1 reflect, 2 repeat
  bool linearRgb = false;
  double focalPoint = 0;
};

class ClipBackend {
 public:
  virtual ~ClipBackend() = default;
  // The drawing API, in pixels of the clip's space. A negative width means no line; alpha in
  // percent; caps 0 round, 1 none, 2 square; joints 0 round, 1 bevel, 2 miter.
  virtual void drawClear() {}
  virtual void drawLineStyle(double width, uint32_t rgb, double alpha, bool noScale, int caps, int joints,
                             double miterLimit) {
    (void)width; (void)rgb; (void)alpha; (void)noScale; (void)caps; (void)joints; (void)miterLimit;
  }
  virtual void drawBeginFill(uint32_t rgb, double alpha) { (void)rgb; (void)alpha; }
  virtual void drawBeginGradientFill(const ScriptGradient& gradient) { (void)gradient; }
  virtual void drawEndFill() {}
  virtual void drawMoveTo(double x, double y) { (void)x; (void)y; }
  virtual void drawLineTo(double x, double y) { (void)x; (void)y; }
  virtual void drawCurveTo(double cx, double cy, double x, double y) { (void)cx; (void)cy; (void)x; (void)y; }
  virtual ScriptColorTransform colorTransform() { return {}; }
  virtual void setColorTransform(const ScriptColorTransform& ct) { (void)ct; }
  virtual ClipObject* parent() = 0;
  virtual ClipObject* childByName(const std::string& name, bool caseSensitive) = 0;
  virtual std::vector<ClipObject*> children() = 0;
  virtual std::string name() = 0;
  virtual void setName(const std::string& name) = 0;
  virtual double getNumber(int property) = 0;
  virtual void setNumber(int property, double value) = 0;
  virtual std::string url() { return ""; }
  // The movie the object comes from: its length as its header declares it (all of it is
  // loaded at once) and its version; -1 when there is none.
  virtual int movieVersion() { return -1; }
  virtual int depth() = 0;
  // Timeline control; frames are 1-based here.
  virtual void play() = 0;
  virtual void stop() = 0;
  virtual void gotoFrame(int frame, bool play) = 0;
  virtual bool gotoLabel(const std::string& label, bool play) = 0;
  // The 1-based frame of a label (labels match without case), 0 when there is none.
  virtual int frameOfLabel(const std::string& label) { (void)label; return 0; }
  // Whether a frame (1-based) counts as loaded for WaitForFrame.
  virtual bool frameLoaded(int32_t frame) { return frame <= totalFrames(); }
  virtual bool isPlaying() = 0;
  virtual int currentFrame() = 0;
  virtual int totalFrames() = 0;
  // The action lists of a frame given by number (1-based) or label, for the Call action.
  virtual std::vector<std::shared_ptr<Code>> frameScripts(const std::string& frame) {
    (void)frame;
    return {};
  }
  // Size of the movie the clip comes from, as its header states (getBytesTotal); a movie
  // played from memory is loaded whole.
  virtual double bytesTotal() { return 0; }
  // Display list changes; each returns the new clip or null.
  virtual ClipObject* createEmpty(const std::string& name, int depth) = 0;
  virtual ClipObject* attach(const std::string& exportName, const std::string& name, int depth) = 0;
  virtual ClipObject* duplicate(const std::string& name, int depth) = 0;
  virtual ClipObject* createTextField(const std::string& name, int depth, double x, double y,
                                      double w, double h) {
    (void)name; (void)depth; (void)x; (void)y; (void)w; (void)h;
    return nullptr;
  }
  // Runs the construction (registered class, onConstruct) of the clips just made; called
  // once the new clip has the properties of its init object.
  virtual void constructNew() {}
  virtual void remove() = 0;
  // opaqueBackground: false when the object has none; a negative colour removes it.
  virtual bool opaqueBackground(uint32_t& rgb) { (void)rgb; return false; }
  virtual void setOpaqueBackground(int64_t rgb) { (void)rgb; }
  // setMask: null removes the mask.
  virtual void setMask(ClipObject* mask) { (void)mask; }
  virtual void swapDepths(int depth) = 0;
  virtual int nextHighestDepth() = 0;
  virtual ClipObject* atDepth(int depth) = 0;
  // Bounds in the coordinate space of `space` (null: own space), in pixels; NaN when the
  // object shows nothing.
  virtual void bounds(ClipObject* space, double& xMin, double& yMin, double& xMax, double& yMax) = 0;
  virtual void localToGlobal(double& x, double& y) = 0;
  virtual void globalToLocal(double& x, double& y) = 0;
  // x and y in the root's space.
  virtual bool hitTestPoint(double x, double y, bool shapeFlag) = 0;
  // Whether the boxes of both objects on the stage meet.
  virtual bool hitTestObject(ClipObject* other) { (void)other; return false; }
  // Text fields.
  virtual bool isTextField() { return false; }
  virtual std::string text() { return ""; }
  virtual void setText(const std::string& t) { (void)t; }
  virtual Value textProperty(const std::string& name) { (void)name; return Value(); }
  virtual bool setTextProperty(const std::string& name, const Value& v) { (void)name; (void)v; return false; }
};

class ClipObject : public Object {
 public:
  ClipObject(Vm& vm, Object* proto, ClipBackend* backend);
  ClipBackend* backend;  // null once the clip has left the display list
  std::optional<bool> focusRect;  // _focusrect of this object from version 6 on; unset is null
  std::string createdPath;  // target path when the script object was made
  bool removed() const { return backend == nullptr; }
  bool getSpecial(const std::string& name, Value& out) override;
  bool setSpecial(const std::string& name, const Value& value) override;
  void enumerateSpecial(std::vector<std::string>& names) override;
  // What _root means for code on this clip: the nearest clip up the parents (itself
  // included) whose _lockroot is set, else _level0.
  Object* lockedRoot();
  Value getClipProperty(int index);
  void setClipProperty(int index, const Value& value);
};

}  // namespace avm1
