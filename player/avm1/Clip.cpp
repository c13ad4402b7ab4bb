/*
 * Binds script-visible clip objects to a ClipBackend that holds the display state, and installs
 * the MovieClip, Button, TextField, Stage and Color classes and the drawing API. ClipObject
 * answers the underscore display properties, text-field properties, child clip names and path
 * keywords (this, _parent, _root, _level0, _global) through getSpecial and setSpecial, ahead of
 * ordinary stored members. Each native method first resolves the receiver's backend through
 * backendOf and does nothing, usually returning undefined, when there is none. Quality, sound
 * buffer time, the version-5 focus rectangle and the bounds mode live in vm.settings and are
 * shared by every clip.
 */
#include "avm1/Clip.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "avm1/Builtins.h"
#include "avm1/FrameArgument.h"
#include "avm1/BuiltinsBroadcaster.h"
#include "avm1/Interpreter.h"
#include "avm1/StringUtil.h"
#include "avm1/Vm.h"

namespace avm1 {

// Order must match the Prop index constants, since an index is used both to name a property and to
// read or write it.
static const char* const kPropertyNames[PropCount] = {
    "_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha", "_visible",
    "_width", "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url",
    "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse"};

// Quality levels 0 to 3; _quality names a level by its index here.
static const char* const kQualityNames[] = {"LOW", "MEDIUM", "HIGH", "BEST"};

const char* clipPropertyName(int index) {
  // Out-of-range indexes give "".
  return index >= 0 && index < PropCount ? kPropertyNames[index] : "";
}

int clipPropertyIndex(const std::string& name) {
  // Names must start with an underscore and match in any case, whatever the movie version: "_X"
  // finds the index of "_x".
  if (name.empty() || name[0] != '_') return -1;
  std::string l = toLowerAscii(name);
  for (int i = 0; i < PropCount; ++i)
    if (l == kPropertyNames[i]) return i;
  return -1;
}

// backend may be null; such a clip then answers no special members at all.
ClipObject::ClipObject(Vm& v, Object* p, ClipBackend* b) : Object(v, p, ObjectKind::Clip), backend(b) {
  className = "MovieClip";
}

Value ClipObject::getClipProperty(int index) {
  if (!backend) return Value();
  switch (index) {
    case PropTarget: {
      // Slash syntax: "/" for the root, "/a/b" below it.
      std::string path = vm.targetPath(this);
      size_t dot = path.find('.');
      if (dot == std::string::npos) return Value("/");
      std::string rest = path.substr(dot + 1);
      for (char& c : rest)
        if (c == '.') c = '/';
      return Value("/" + rest);
    }
    case PropName: return Value(backend->name());
    case PropUrl: return Value(backend->url());
    case PropDropTarget: return Value("");
    case PropCurrentFrame: return Value(static_cast<double>(backend->currentFrame()));
    case PropTotalFrames:
    // _framesloaded reports the total, since the whole movie is present.
    case PropFramesLoaded: return Value(static_cast<double>(backend->totalFrames()));
    case PropVisible: return Value(backend->getNumber(index) != 0);
    case PropQuality: return Value(kQualityNames[vm.settings.quality & 3]);
    // Derived from the shared quality: BEST (3) gives 2, LOW (0) gives 0, MEDIUM and HIGH give 1.
    case PropHighQuality: return Value(vm.settings.quality == 3 ? 2 : vm.settings.quality == 0 ? 0 : 1);
    case PropSoundBufTime: return Value(vm.settings.soundBufferTime);
    case PropFocusRect:
      // Up to version 5 this is the shared setting as 1 or 0; later it is the clip's own value,
      // null until one is set.
      if (vm.swfVersion <= 5) return Value(vm.settings.focusRect ? 1 : 0);
      return focusRect ? Value(*focusRect) : Value::null();
    default:
      if (index < 0 || index >= PropCount) return Value();
      return Value(backend->getNumber(index));
  }
}

// The name of a value as _name takes it: an object's toString must give a string.
static std::string nameText(Vm& vm, const Value& v) {
  // From version 7 the reference player names a clip "0" for NaN.
  if (v.isNumber() && std::isnan(v.number) && vm.swfVersion >= 7) return "0";
  // Primitives and clips use plain conversion; another object needs a toString function that
  // returns a string, so an object whose toString returns 5 gives "[type Object]".
  if (!v.isObject() || dynamic_cast<ClipObject*>(v.object)) return vm.toString(v);
  Value f = vm.getMember(v, "toString");
  if (f.isObject() && f.object->kind == ObjectKind::Function) {
    Value r = vm.call(f, v, {});
    if (r.isString()) return r.string;
  }
  return "[type Object]";
}

void ClipObject::setClipProperty(int index, const Value& value) {
  if (!backend) return;
  switch (index) {
    case PropName: backend->setName(nameText(vm, value)); return;
    case PropTarget:
    case PropCurrentFrame:
    case PropTotalFrames:
    case PropFramesLoaded:
    case PropUrl:
    case PropDropTarget:
    case PropXMouse:
    case PropYMouse: return;  // read-only
    case PropQuality: {
      // The level name matches in any case; an unknown name leaves the quality unchanged.
      std::string wanted = toLowerAscii(vm.toString(value));
      for (int q = 0; q < 4; ++q)
        if (wanted == toLowerAscii(kQualityNames[q])) vm.settings.quality = q;
      return;
    }
    case PropHighQuality: {
      // 0 is low, 2 and more best, anything else high; what is no number changes nothing.
      if (value.isNullish()) return;
      double n = vm.toNumber(value);
      if (std::isnan(n)) return;
      double level = std::trunc(n);
      // The value is truncated first: 1.7 gives HIGH (2), -0.5 truncates to -0, which equals 0 and
      // gives LOW, and 5 gives BEST.
      vm.settings.quality = level >= 2 ? 3 : level == 0 ? 0 : 2;
      return;
    }
    case PropSoundBufTime: {
      if (value.isNullish()) return;
      double n = vm.toNumber(value);
      if (std::isnan(n)) return;
      // Both infinities become -2147483648; finite values are clamped to the 32-bit range and
      // truncated, so 2.9 gives 2 and 1e12 gives 2147483647.
      vm.settings.soundBufferTime = std::isinf(n) ? -2147483648.0 : std::trunc(std::clamp(n, -2147483648.0, 2147483647.0));
      return;
    }
    case PropFocusRect: {
      // Objects turn it off without being asked for a value; what is no number changes nothing.
      bool on = false;
      if (value.isNullish()) return;
      if (!value.isObject()) {
        // Strings are converted with stringToNumber instead of the VM's own conversion.
        double n = value.isString() ? stringToNumber(value.string, 7) : vm.toNumber(value);
        if (std::isnan(n)) return;
        on = n != 0;
      }
      // Up to version 5 the switch is shared by all clips; later each clip keeps its own.
      if (vm.swfVersion <= 5) vm.settings.focusRect = on;
      else focusRect = on;
      return;
    }
    default: {
      if (index < 0 || index >= PropCount) return;
      // The reference player ignores undefined, null and NaN for display properties;
      // _visible takes a number too ("false" is NaN and changes nothing).
      if (value.isNullish()) return;
      double n = vm.toNumber(value);
      if (std::isnan(n)) return;
      // _visible is stored as 1 or 0 whatever number is given.
      backend->setNumber(index, index == PropVisible ? (n != 0 ? 1 : 0) : n);
    }
  }
}

// Lookups run in a fixed order: display properties, then text-field properties (a text field
// answers nothing else), then own stored variables, then path keywords and children. A variable
// therefore cannot hide _x, but a variable named _parent hides the parent, and a child named _root
// wins over the _root keyword. Returning false lets ordinary member lookup go on.
bool ClipObject::getSpecial(const std::string& name, Value& out) {
  if (!backend) return false;
  int index = clipPropertyIndex(name);
  if (index >= 0) {
    out = getClipProperty(index);
    return true;
  }
  if (backend->isTextField()) {
    Value v = backend->textProperty(name);
    if (!v.isUndefined()) {
      out = v;
      return true;
    }
    return false;
  }
  // Own variables come before children of the same name.
  if (findOwn(name)) return false;
  if (key(name) == "this") {
    out = Value(static_cast<Object*>(this));
    return true;
  }
  // A clip does not lock _root until a script says so.
  if (key(name) == key("_lockroot")) {
    out = Value(false);
    return true;
  }
  if (ClipObject* child = backend->childByName(name, vm.caseSensitive())) {
    out = Value(static_cast<Object*>(child));
    return true;
  }
  if (name == "_parent" || (!vm.caseSensitive() && toLowerAscii(name) == "_parent")) {
    ClipObject* p = backend->parent();
    // The root has no parent, so its _parent is undefined.
    out = p ? Value(static_cast<Object*>(p)) : Value();
    return true;
  }
  if (key(name) == key("_root")) {
    // _root honours _lockroot: see lockedRoot.
    out = Value(lockedRoot());
    return true;
  }
  if (key(name) == key("_level0")) {
    out = Value(vm.root);
    return true;
  }
  if (key(name) == key("_global")) {
    out = Value(vm.global);
    return true;
  }
  return false;
}

Object* ClipObject::lockedRoot() {
  int guard = 0;
  // Walks from this clip through its parents; the first with a stored, non-virtual, truthy
  // _lockroot is the root, otherwise vm.root; the guard stops after 1000 levels.
  for (ClipObject* c = this; c && c->backend && guard++ < 1000; c = c->backend->parent()) {
    const Property* lock = c->findOwn("_lockroot");
    if (lock && !lock->isVirtual() && vm.toBoolean(lock->value)) return c;
  }
  return vm.root;
}

// Only display and text-field properties are intercepted; true is returned even when
// setClipProperty ignored the value, so such an assignment never creates a variable of the same
// name. Anything else, _parent and child names included, is stored as an ordinary variable.
bool ClipObject::setSpecial(const std::string& name, const Value& value) {
  if (!backend) return false;
  int index = clipPropertyIndex(name);
  if (index >= 0) {
    setClipProperty(index, value);
    return true;
  }
  if (backend->isTextField()) return backend->setTextProperty(name, value);
  return false;
}

void ClipObject::enumerateSpecial(std::vector<std::string>& names) {
  if (!backend) return;
  for (ClipObject* kid : backend->children())
    if (kid->backend) names.push_back(kid->backend->name());
}

// ---- MovieClip methods ----

static ClipBackend* backendOf(const Value& self) {
  auto* c = dynamic_cast<ClipObject*>(self.object);
  // Non-clip receivers and clips without a backend give null, which every method below takes as
  // "do nothing".
  return c ? c->backend : nullptr;
}

// Depths scripts may place clips at; a depth that is no number counts as 0.
static bool validDepth(double d) { return std::isnan(d) || (d >= -16384 && d <= 2130690044); }

static Value clipValue(ClipObject* c) { return c ? Value(static_cast<Object*>(c)) : Value(); }

// Frame numbers wrap to 32 bits; frames before the first are ignored.
static void gotoFrameValue(Vm& vm, const Value& self, const Value& frame, bool play) {
  // frameArgument may resolve to a clip other than self, which is why its clip and backend are
  // checked again.
  auto* clip = dynamic_cast<ClipObject*>(self.object);
  if (!clip || !clip->backend) return;
  FrameArgument f = frameArgument(vm, clip, clip, frame);
  if (!f.clip || !f.clip->backend) return;
  int32_t n = frameNumber(f);
  if (n >= 1) f.clip->backend->gotoFrame(n, play);
}

static Object* boundsObject(Vm& vm, double x0, double y0, double x1, double y1) {
  Object* o = vm.newObject();
  o->defineOwn("xMin", Value(x0));
  o->defineOwn("xMax", Value(x1));
  o->defineOwn("yMin", Value(y0));
  o->defineOwn("yMax", Value(y1));
  return o;
}

// A read-only or read-write property backed by native functions.
static void defineAccessor(Vm& vm, Object* on, const std::string& name, NativeFunction get, NativeFunction set) {
  // The stored value stays undefined and the getter supplies the result; without a setter the
  // property cannot be written by script.
  Property& p = on->defineOwn(name, Value(), DontEnum | DontDelete);
  p.getter = vm.newNative(name, std::move(get));
  p.setter = set ? vm.newNative(name, std::move(set)) : nullptr;
}

static void installStageAndColor(Vm& vm) {
  // Stage: the movie's size and how it is fitted to the window.
  Object* stage = vm.newObject();
  vm.global->defineOwn("Stage", Value(stage), DontEnum);
  initializeBroadcaster(vm, stage);  // listeners hear onResize
  // scaleMode takes the four modes in any case; anything else means showAll.
  Object* settings = vm.newObject();
  settings->defineOwn("scaleMode", Value("showAll"));
  settings->defineOwn("align", Value(""));
  // Under noScale the stage is the window the movie is drawn into.
  auto size = [settings](bool width) {
    return [settings, width](Vm& vm, const Value&, Args&) -> Value {
      double w = 0, h = 0;
      // Size is worked out on each read: under noScale the host's viewport when it reports one,
      // otherwise the movie's stage size.
      if (vm.toString(vm.getMember(Value(settings), "scaleMode")) == "noScale" && vm.host.viewportSize(w, h))
        return Value(width ? w : h);
      return Value(width ? vm.stageWidth : vm.stageHeight);
    };
  };
  defineAccessor(vm, stage, "width", size(true), nullptr);
  defineAccessor(vm, stage, "height", size(false), nullptr);
  auto tell = [settings](Vm& vm) {
    vm.host.stageSettings(vm.toString(vm.getMember(Value(settings), "scaleMode")),
                          vm.toString(vm.getMember(Value(settings), "align")));
  };
  defineAccessor(
      vm, stage, "scaleMode",
      [settings](Vm& vm, const Value&, Args&) -> Value { return vm.getMember(Value(settings), "scaleMode"); },
      [settings, tell, stage](Vm& vm, const Value&, Args& a) -> Value {
        std::string wanted = toLowerAscii(vm.toString(arg(a, 0)));
        std::string mode = "showAll";
        // The four names match in any case and are stored in their own casing: "NOSCALE" becomes
        // "noScale", anything else "showAll".
        for (const char* m : {"showAll", "exactFit", "noBorder", "noScale"})
          if (wanted == toLowerAscii(m)) mode = m;
        // Sizes are read before and after the change so onResize is sent only when the visible
        // size changed.
        double width = vm.toNumber(vm.getMember(Value(stage), "width"));
        double height = vm.toNumber(vm.getMember(Value(stage), "height"));
        settings->defineOwn("scaleMode", Value(mode));
        tell(vm);
        // The size scripts see may change with the mode: listeners hear of it at once.
        if (vm.toNumber(vm.getMember(Value(stage), "width")) != width ||
            vm.toNumber(vm.getMember(Value(stage), "height")) != height)
          broadcastMessage(vm, stage, "onResize", {});
        return Value();
      });
  // align keeps the letters L, T, R and B found in the text, in that order.
  defineAccessor(
      vm, stage, "align",
      [settings](Vm& vm, const Value&, Args&) -> Value { return vm.getMember(Value(settings), "align"); },
      [settings, tell](Vm& vm, const Value&, Args& a) -> Value {
        std::string text = toLowerAscii(vm.toString(arg(a, 0)));
        std::string align;
        for (char c : std::string("ltrb"))
          if (text.find(c) != std::string::npos) align += static_cast<char>(c - 'a' + 'A');
        settings->defineOwn("align", Value(align));
        tell(vm);
        return Value();
      });
  stage->defineOwn("showMenu", Value(true), DontEnum);

  // Color: the colour transform of a target clip.
  Object* cp = vm.newObject();
  // Color() called bare gives undefined; new Color(target) stores the target as a hidden member,
  // which each method resolves again when it runs.
  defineClass(
      vm, "Color", cp, [](Vm&, const Value&, Args&) -> Value { return Value(); },
      [](Vm& vm, const Value& self, Args& a) -> Value {
        self.object->defineOwn("target", arg(a, 0), DontEnum);
        (void)vm;
        return self;
      });
  auto targetOf = [](Vm& vm, const Value& self) -> ClipBackend* {
    Value t = vm.getMember(self, "target");
    ClipObject* clip = dynamic_cast<ClipObject*>(t.object);
    // A string target is resolved from the root, so the Color follows whatever clip stands at that
    // path.
    if (!clip && t.isString() && vm.root) clip = dynamic_cast<ClipObject*>(vm.resolveTarget(vm.root, t.string));
    return clip ? clip->backend : nullptr;
  };
  defineMethod(vm, cp, "setRGB", [targetOf](Vm& vm, const Value& self, Args& a) -> Value {
    ClipBackend* b = targetOf(vm, self);
    if (!b || a.empty()) return Value();
    uint32_t rgb = toUint32(vm.toNumber(a[0]));
    ScriptColorTransform ct = b->colorTransform();
    // The multiply terms for red, green and blue become 0 and the add terms take the colour:
    // 0xFF8000 gives rb 255, gb 128, bb 0; the alpha terms are left as they were.
    ct.ra = ct.ga = ct.ba = 0;
    ct.rb = (rgb >> 16) & 0xFF;
    ct.gb = (rgb >> 8) & 0xFF;
    ct.bb = rgb & 0xFF;
    b->setColorTransform(ct);
    return Value();
  });
  defineMethod(vm, cp, "getRGB", [targetOf](Vm& vm, const Value& self, Args&) -> Value {
    ClipBackend* b = targetOf(vm, self);
    if (!b) return Value();
    ScriptColorTransform ct = b->colorTransform();
    // Only the add terms are read, each wrapped to 0..255 through 32 bits, so an rb of -1 reads as
    // 255.
    auto channel = [](double v) { return static_cast<uint32_t>(toInt32(v)) & 0xFF; };
    return Value(static_cast<double>(channel(ct.rb) << 16 | channel(ct.gb) << 8 | channel(ct.bb)));
  });
  defineMethod(vm, cp, "setTransform", [targetOf](Vm& vm, const Value& self, Args& a) -> Value {
    ClipBackend* b = targetOf(vm, self);
    if (!b || a.empty() || !a[0].isObject()) return Value();
    ScriptColorTransform ct = b->colorTransform();
    struct Field {
      const char* name;
      double ScriptColorTransform::*member;
    };
    static const Field fields[] = {{"ra", &ScriptColorTransform::ra}, {"ga", &ScriptColorTransform::ga},
                                   {"ba", &ScriptColorTransform::ba}, {"aa", &ScriptColorTransform::aa},
                                   {"rb", &ScriptColorTransform::rb}, {"gb", &ScriptColorTransform::gb},
                                   {"bb", &ScriptColorTransform::bb}, {"ab", &ScriptColorTransform::ab}};
    for (const Field& f : fields) {
      if (!vm.hasProperty(a[0].object, f.name)) continue;  // absent fields keep their value
      double v = vm.toNumber(vm.getMember(a[0], f.name));
      // A field that converts to NaN keeps its current value.
      if (!std::isnan(v)) ct.*f.member = v;
    }
    b->setColorTransform(ct);
    return Value();
  });
  defineMethod(vm, cp, "getTransform", [targetOf](Vm& vm, const Value& self, Args&) -> Value {
    ClipBackend* b = targetOf(vm, self);
    if (!b) return Value();
    ScriptColorTransform ct = b->colorTransform();
    Object* o = vm.newObject();
    o->defineOwn("ra", Value(ct.ra));
    o->defineOwn("rb", Value(ct.rb));
    o->defineOwn("ga", Value(ct.ga));
    o->defineOwn("gb", Value(ct.gb));
    o->defineOwn("ba", Value(ct.ba));
    o->defineOwn("bb", Value(ct.bb));
    o->defineOwn("aa", Value(ct.aa));
    o->defineOwn("ab", Value(ct.ab));
    return Value(o);
  });
}

// The matrix of beginGradientFill: a gradient box {matrixType: "box", x, y, w, h, r}, a 3x3
// matrix {a, b, d, e, g, h} or a 2x3 one {a, b, c, d, tx, ty}.
static bool readGradientMatrix(Vm& vm, const Value& m, ScriptGradient& g) {
  if (!m.isObject()) return false;
  auto field = [&](const char* name) { return vm.toNumber(vm.getMember(m, name)); };
  if (vm.toString(vm.getMember(m, "matrixType")) == "box") {
    double w = field("w"), h = field("h"), r = field("r");
    // With w = 100, h = 50 and r = 0 this gives a = 100 / 1638.4, b = c = 0 and d = 50 / 1638.4,
    // and tx, ty land at the centre of the box, x + 50 and y + 25.
    g.a = std::cos(r) * w / 1638.4;
    g.b = std::sin(r) * w / 1638.4;
    g.c = -std::sin(r) * h / 1638.4;
    g.d = std::cos(r) * h / 1638.4;
    g.tx = field("x") + w / 2;
    g.ty = field("y") + h / 2;
  } else if (vm.hasProperty(m.object, "g")) {
    // An own or inherited g member selects the 3x3 form, whose d, e, g, h take the places of c, d,
    // tx, ty.
    g.a = field("a"), g.b = field("b"), g.c = field("d"), g.d = field("e"), g.tx = field("g"), g.ty = field("h");
  } else {
    g.a = field("a"), g.b = field("b"), g.c = field("c"), g.d = field("d"), g.tx = field("tx"), g.ty = field("ty");
  }
  // Non-finite entries become 0, so missing fields give a zero matrix rather than NaN.
  for (double* v : {&g.a, &g.b, &g.c, &g.d, &g.tx, &g.ty})
    if (!std::isfinite(*v)) *v = 0;
  return true;
}

// beginGradientFill(type, colors, alphas, ratios, matrix[, spread, interpolation, focal]).
// False for calls the reference player ignores: a wrong argument count or type name, arrays of
// different lengths, ratios outside (-1, 256).
static bool readGradient(Vm& vm, const Args& a, ScriptGradient& g) {
  if (a.size() < 5 || a.size() > 8) return false;
  std::string type = vm.toString(a[0]);
  if (type != "linear" && type != "radial") return false;
  g.radial = type == "radial";
  if (!a[1].isObject() || !a[2].isObject() || !a[3].isObject()) return false;
  auto length = [&](const Value& v) { return toInt32(vm.toNumber(vm.getMember(v, "length"))); };
  int count = length(a[1]);
  // Lengths are compared before the cap, so three arrays of 20 are accepted and cut to 15 stops,
  // while lengths of 3, 3 and 2 are rejected.
  if (count <= 0 || count != length(a[2]) || count != length(a[3])) return false;
  count = std::min(count, 15);  // the format holds at most 15 stops
  for (int i = 0; i < count; ++i) {
    std::string index = std::to_string(i);
    double ratio = vm.toNumber(vm.getMember(a[3], index));
    if (std::isnan(ratio)) ratio = 0;
    if (ratio <= -1 || ratio >= 256) return false;
    double alpha = vm.toNumber(vm.getMember(a[2], index));
    ScriptGradient::Stop stop;
    stop.rgb = toUint32(vm.toNumber(vm.getMember(a[1], index))) & 0xFFFFFF;
    // Colours are cut to 24 bits, a NaN alpha is 0 and other alphas are clamped to 0..100.
    stop.alpha = std::isnan(alpha) ? 0 : std::clamp(alpha, 0.0, 100.0);
    stop.ratio = static_cast<int>(ratio);  // towards zero: -0.99 is 0, 255.9 is 255
    g.stops.push_back(stop);
  }
  if (!readGradientMatrix(vm, a[4], g)) return false;
  if (a.size() > 5) {
    std::string spread = vm.toString(a[5]);
    // Any spread other than "reflect" or "repeat" is 0.
    g.spread = spread == "reflect" ? 1 : spread == "repeat" ? 2 : 0;
  }
  if (a.size() > 6) g.linearRgb = vm.toString(a[6]) == "linearRGB";
  if (a.size() > 7) {
    double focal = vm.toNumber(a[7]);
    // A NaN focal point is 0; others are clamped to -1..1.
    g.focalPoint = std::isnan(focal) ? 0 : std::clamp(focal, -1.0, 1.0);
  }
  return true;
}

static void installDrawing(Vm& vm, Object* mp) {
  auto m = [&](const char* name, NativeFunction fn) { defineMethod(vm, mp, name, std::move(fn)); };
  // A missing, undefined or NaN argument takes the fallback.
  auto number = [](Vm& vm, const Args& a, size_t i, double fallback) {
    if (i >= a.size() || a[i].isUndefined()) return fallback;
    double v = vm.toNumber(a[i]);
    return std::isnan(v) ? fallback : v;
  };
  m("clear", [](Vm&, const Value& self, Args&) -> Value {
    if (auto* b = backendOf(self)) b->drawClear();
    return Value();
  });
  m("lineStyle", [number](Vm& vm, const Value& self, Args& a) -> Value {
    auto* b = backendOf(self);
    if (!b) return Value();
    // lineStyle() with no thickness passes a width of -1; larger widths are capped at 255.
    double width = a.empty() || a[0].isUndefined() ? -1 : number(vm, a, 0, -1);
    if (width > 255) width = 255;
    uint32_t rgb = toUint32(number(vm, a, 1, 0)) & 0xFFFFFF;
    double alpha = std::clamp(number(vm, a, 2, 100), 0.0, 100.0);
    std::string scaleMode = a.size() > 4 ? toLowerAscii(vm.toString(a[4])) : "normal";
    // Gives the position of the name in the list, matched in any case, and 0 when the argument is
    // missing or unknown: caps "square" gives 2.
    auto pick = [&](size_t i, std::initializer_list<const char*> names) {
      if (i >= a.size()) return 0;
      std::string v = toLowerAscii(vm.toString(a[i]));
      int k = 0;
      for (const char* n : names) {
        if (v == n) return k;
        ++k;
      }
      return 0;
    };
    int caps = pick(5, {"round", "none", "square"});
    int joints = pick(6, {"round", "bevel", "miter"});
    // Only a scale mode of "none" sets the flag; the miter limit defaults to 3.
    b->drawLineStyle(width, rgb, alpha, scaleMode == "none", caps, joints, number(vm, a, 7, 3));
    return Value();
  });
  m("beginFill", [number](Vm& vm, const Value& self, Args& a) -> Value {
    auto* b = backendOf(self);
    if (!b) return Value();
    if (a.empty() || a[0].isUndefined()) {
      b->drawEndFill();  // no colour: no fill
      return Value();
    }
    b->drawBeginFill(toUint32(number(vm, a, 0, 0)) & 0xFFFFFF, std::clamp(number(vm, a, 1, 100), 0.0, 100.0));
    return Value();
  });
  m("beginGradientFill", [](Vm& vm, const Value& self, Args& a) -> Value {
    auto* b = backendOf(self);
    if (!b) return Value();
    if (a.empty() || a[0].isUndefined()) {
      b->drawEndFill();  // no type: no fill
      return Value();
    }
    ScriptGradient g;
    if (!readGradient(vm, a, g)) return Value();  // a call the reference player rejects changes nothing
    b->drawBeginGradientFill(g);
    return Value();
  });
  m("endFill", [](Vm&, const Value& self, Args&) -> Value {
    if (auto* b = backendOf(self)) b->drawEndFill();
    return Value();
  });
  m("moveTo", [number](Vm& vm, const Value& self, Args& a) -> Value {
    auto* b = backendOf(self);
    // Calls with fewer than two arguments are ignored; a NaN or undefined coordinate becomes 0.
    if (b && a.size() >= 2) b->drawMoveTo(number(vm, a, 0, 0), number(vm, a, 1, 0));
    return Value();
  });
  m("lineTo", [number](Vm& vm, const Value& self, Args& a) -> Value {
    auto* b = backendOf(self);
    if (b && a.size() >= 2) b->drawLineTo(number(vm, a, 0, 0), number(vm, a, 1, 0));
    return Value();
  });
  m("curveTo", [number](Vm& vm, const Value& self, Args& a) -> Value {
    auto* b = backendOf(self);
    if (b && a.size() >= 4)
      b->drawCurveTo(number(vm, a, 0, 0), number(vm, a, 1, 0), number(vm, a, 2, 0), number(vm, a, 3, 0));
    return Value();
  });
}

void installClipClasses(Vm& vm) {
  installBroadcaster(vm);  // before the Stage object, which is one
  Object* mp = vm.clipProto;
  // Neither form makes a clip: the call gives undefined and new gives a plain object with no
  // backend, on which every method does nothing.
  defineClass(
      vm, "MovieClip", mp, [](Vm&, const Value&, Args&) -> Value { return Value(); },
      [](Vm&, const Value& self, Args&) -> Value { return self; });
  auto m = [&](const char* name, NativeFunction fn) { defineMethod(vm, mp, name, std::move(fn)); };
  m("play", [](Vm&, const Value& self, Args&) -> Value {
    if (auto* b = backendOf(self)) b->play();
    return Value();
  });
  m("stop", [](Vm&, const Value& self, Args&) -> Value {
    if (auto* b = backendOf(self)) b->stop();
    return Value();
  });
  m("gotoAndPlay", [](Vm& vm, const Value& self, Args& a) -> Value {
    gotoFrameValue(vm, self, arg(a, 0), true);
    return Value();
  });
  m("gotoAndStop", [](Vm& vm, const Value& self, Args& a) -> Value {
    gotoFrameValue(vm, self, arg(a, 0), false);
    return Value();
  });
  m("nextFrame", [](Vm&, const Value& self, Args&) -> Value {
    if (auto* b = backendOf(self)) b->gotoFrame(b->currentFrame() + 1, false);
    return Value();
  });
  m("prevFrame", [](Vm&, const Value& self, Args&) -> Value {
    // prevFrame never goes below frame 1 and, like nextFrame, stops.
    if (auto* b = backendOf(self)) b->gotoFrame(std::max(1, b->currentFrame() - 1), false);
    return Value();
  });
  // Loading goes through the host as the GetURL2 action does: 1 = into this clip, 2 = variables.
  m("loadMovie", [](Vm& vm, const Value& self, Args& a) -> Value {
    if (backendOf(self)) vm.host.getUrl(vm.toString(arg(a, 0)), vm.targetPath(self.object), 1);
    return Value();
  });
  m("unloadMovie", [](Vm& vm, const Value& self, Args&) -> Value {
    // Unloading goes through the same path with an empty URL.
    if (backendOf(self)) vm.host.getUrl("", vm.targetPath(self.object), 1);
    return Value();
  });
  m("loadVariables", [](Vm& vm, const Value& self, Args& a) -> Value {
    if (backendOf(self)) vm.host.getUrl(vm.toString(arg(a, 0)), vm.targetPath(self.object), 3);
    return Value();
  });
  // Movies play from memory: what is loaded is the whole movie.
  m("getBytesLoaded", [](Vm&, const Value& self, Args&) -> Value {
    auto* b = backendOf(self);
    // Loaded bytes are always reported as the total.
    return b ? Value(b->bytesTotal()) : Value();
  });
  m("getBytesTotal", [](Vm&, const Value& self, Args&) -> Value {
    auto* b = backendOf(self);
    return b ? Value(b->bytesTotal()) : Value();
  });
  m("getSWFVersion", [](Vm&, const Value& self, Args&) -> Value {
    auto* b = backendOf(self);
    return b ? Value(b->movieVersion()) : Value();
  });
  m("getDepth", [](Vm&, const Value& self, Args&) -> Value {
    auto* b = backendOf(self);
    return b ? Value(b->depth()) : Value();
  });
  m("getNextHighestDepth", [](Vm&, const Value& self, Args&) -> Value {
    auto* b = backendOf(self);
    return b ? Value(b->nextHighestDepth()) : Value();
  });
  m("getInstanceAtDepth", [](Vm& vm, const Value& self, Args& a) -> Value {
    auto* b = backendOf(self);
    if (!b || a.empty()) return Value();
    // The depth is taken as a 32-bit integer; an empty depth gives undefined.
    return clipValue(b->atDepth(toInt32(vm.toNumber(a[0]))));
  });
  m("createEmptyMovieClip", [](Vm& vm, const Value& self, Args& a) -> Value {
    auto* b = backendOf(self);
    if (!b || a.size() < 2) return Value();
    ClipObject* c = b->createEmpty(vm.toString(a[0]), toInt32(vm.toNumber(a[1])));
    // The backend's constructNew runs on the new clip before it is returned.
    if (c && c->backend) c->backend->constructNew();
    return clipValue(c);
  });
  m("createTextField", [](Vm& vm, const Value& self, Args& a) -> Value {
    auto* b = backendOf(self);
    if (!b || a.size() < 6) return Value();
    auto number = [&](size_t i) {
      double v = vm.toNumber(a[i]);
      return std::isnan(v) ? 0.0 : v;
    };
    // Position and size arguments that convert to NaN become 0.
    ClipObject* made = b->createTextField(vm.toString(a[0]), toInt32(number(1)), number(2), number(3), number(4),
                                          number(5));
    // The new field is returned from version 8 on.
    return vm.swfVersion >= 8 ? clipValue(made) : Value();
  });
  m("attachMovie", [](Vm& vm, const Value& self, Args& a) -> Value {
    auto* b = backendOf(self);
    if (!b || a.size() < 3) return Value();
    // The depth is checked before anything is attached; a NaN depth passes the check.
    if (!validDepth(vm.toNumber(a[2]))) return Value();
    ClipObject* c = b->attach(vm.toString(a[0]), vm.toString(a[1]), toInt32(vm.toNumber(a[2])));
    // Initial members are set through setMember, so display properties such as _x in the init
    // object go through setSpecial.
    if (c && a.size() > 3 && a[3].isObject())
      for (auto& name : vm.enumerate(a[3].object)) vm.setMember(Value(static_cast<Object*>(c)), name, vm.getMember(a[3], name));
    // The class constructor sees the init object's properties.
    if (c && c->backend) c->backend->constructNew();
    return clipValue(c);
  });
  m("duplicateMovieClip", [](Vm& vm, const Value& self, Args& a) -> Value {
    auto* b = backendOf(self);
    if (!b || a.size() < 2) return Value();
    // The name converts before the depth, each once.
    std::string name = vm.toString(a[0]);
    double depth = vm.toNumber(a[1]);
    if (!validDepth(depth)) return Value();
    ClipObject* c = b->duplicate(name, toInt32(depth));
    if (c && a.size() > 2 && a[2].isObject())
      for (auto& key : vm.enumerate(a[2].object)) vm.setMember(Value(static_cast<Object*>(c)), key, vm.getMember(a[2], key));
    if (c && c->backend) c->backend->constructNew();
    return clipValue(c);
  });
  m("removeMovieClip", [](Vm&, const Value& self, Args&) -> Value {
    auto* b = backendOf(self);
    // Only clips created by script (depth 0 and up) can be removed.
    if (b && b->depth() >= 0 && b->parent()) b->remove();
    return Value();
  });
  m("swapDepths", [](Vm& vm, const Value& self, Args& a) -> Value {
    auto* b = backendOf(self);
    if (!b || a.empty() || a[0].isUndefined()) return Value();
    // A clip (or a target path naming one) swaps with that clip when both share a parent;
    // anything else is a depth, taken as a 32-bit integer.
    auto* other = dynamic_cast<ClipObject*>(a[0].object);
    // A target path is resolved from this clip.
    if (!other && a[0].isString() && !a[0].string.empty())
      other = dynamic_cast<ClipObject*>(vm.resolveTarget(self.object, a[0].string));
    int depth = 0;
    if (other) {
      // A clip with another parent, or no backend, leaves both depths as they were.
      if (!other->backend || other->backend->parent() != b->parent()) return Value();
      depth = other->backend->depth();
    } else {
      double d = vm.toNumber(a[0]);
      depth = std::isnan(d) ? 0 : toInt32(d);
      // Only numeric depths are range-checked; another clip's depth is used as it is.
      if (!validDepth(depth)) return Value();
    }
    b->swapDepths(depth);
    return Value();
  });
  m("setMask", [](Vm& vm, const Value& self, Args& a) -> Value {
    auto* b = backendOf(self);
    if (!b || a.empty()) return Value();
    // A clip, a text field or a target path masks; null or undefined removes the mask.
    Value target = a[0];
    auto* mask = dynamic_cast<ClipObject*>(target.object);
    if (!mask && target.isString()) mask = dynamic_cast<ClipObject*>(vm.resolveTarget(self.object, target.string));
    // A value that resolves to no clip gives false; a clip without a backend clears the mask and
    // still gives true.
    if (!mask && !target.isNullish()) return Value(false);
    b->setMask(mask && mask->backend ? mask : nullptr);
    return Value(true);
  });
  auto bounds = [](Vm& vm, const Value& self, Args& a) -> Value {
    auto* b = backendOf(self);
    if (!b) return Value();
    double x0, y0, x1, y1;
    // An argument that is not a clip passes null as the coordinate space.
    b->bounds(dynamic_cast<ClipObject*>(arg(a, 0).object), x0, y0, x1, y1);
    // A clip that shows nothing reports one corner value for all four: 6710886.35 until
    // code of version 8 or later asks, 6710886.4 from then on.
    if (vm.swfVersion >= 8) vm.settings.wideInvalidBounds = true;
    // The flag is kept in the shared settings, so once version-8 code has asked, older code also
    // sees the later value.
    if (std::isnan(x0)) x0 = y0 = x1 = y1 = vm.settings.wideInvalidBounds ? 6710886.4 : 6710886.35;
    return Value(boundsObject(vm, x0, y0, x1, y1));
  };
  m("getBounds", bounds);
  m("getRect", bounds);
  auto convert = [](bool toGlobal) {
    return [toGlobal](Vm& vm, const Value& self, Args& a) -> Value {
      auto* b = backendOf(self);
      Value pt = arg(a, 0);
      if (!b || !pt.isObject()) return Value();
      // Only a point with its own numeric x and y is converted; others are left alone.
      if (!pt.object->findOwn("x") || !pt.object->findOwn("y")) return Value();
      Value vx = vm.getMember(pt, "x"), vy = vm.getMember(pt, "y");
      if (!vx.isNumber() || !vy.isNumber()) return Value();
      double x = vx.number, y = vy.number;
      if (toGlobal) b->localToGlobal(x, y);
      else b->globalToLocal(x, y);
      // The converted point is written back into the same object; the method itself returns
      // undefined.
      vm.setMember(pt, "x", Value(x));
      vm.setMember(pt, "y", Value(y));
      return Value();
    };
  };
  m("localToGlobal", convert(true));
  m("globalToLocal", convert(false));
  m("hitTest", [](Vm& vm, const Value& self, Args& a) -> Value {
    auto* b = backendOf(self);
    if (!b) return Value(false);
    if (a.size() >= 2) {
      // Two or more arguments test a point; a third argument, taken as a boolean, is passed with
      // it. Otherwise the first argument is a clip or a path, and one that resolves to nothing
      // gives false.
      return Value(b->hitTestPoint(vm.toNumber(a[0]), vm.toNumber(a[1]), a.size() > 2 && vm.toBoolean(a[2])));
    }
    // The other object may be given by a target path.
    Value target = arg(a, 0);
    auto* other = dynamic_cast<ClipObject*>(target.object);
    if (!other && target.isString() && !target.string.empty())
      other = dynamic_cast<ClipObject*>(vm.resolveTarget(self.object, target.string));
    return Value(other != nullptr && b->hitTestObject(other));
  });
  // A colour under the clip's box; undefined or null removes it.
  defineAccessor(
      vm, mp, "opaqueBackground",
      [](Vm&, const Value& self, Args&) -> Value {
        auto* b = backendOf(self);
        uint32_t rgb = 0;
        // undefined when the clip has no background colour.
        return b && b->opaqueBackground(rgb) ? Value(static_cast<double>(rgb)) : Value();
      },
      [](Vm& vm, const Value& self, Args& a) -> Value {
        auto* b = backendOf(self);
        if (!b || a.empty()) return Value();
        // Null or undefined passes -1 to remove the colour; other values are cut to 24 bits.
        if (a[0].isNullish()) b->setOpaqueBackground(-1);
        else b->setOpaqueBackground(toUint32(vm.toNumber(a[0])) & 0xFFFFFF);
        return Value();
      });
  installStageAndColor(vm);
  installDrawing(vm, mp);
  // getDepth came with Flash Player 6 and does not exist for code of SWF 5 movies
  // (a SWF 5 movie loaded into a later one included).
  if (Property* p = mp->findOwn("getDepth")) p->flags |= HiddenIn5;
  defineMethod(vm, vm.textFieldProto, "removeTextField", [](Vm&, const Value& self, Args&) -> Value {
    auto* b = backendOf(self);
    // Like removeMovieClip: only fields at script depths go.
    if (b && b->isTextField() && b->depth() >= 0 && b->parent()) b->remove();
    return Value();
  });
  // Buttons are objects of their own class: the display properties, no timeline methods.
  defineClass(
      vm, "Button", vm.buttonProto, [](Vm&, const Value&, Args&) -> Value { return Value(); },
      [](Vm&, const Value& self, Args&) -> Value { return self; });
  // Buttons get their own getDepth, since they do not share the MovieClip prototype.
  defineMethod(vm, vm.buttonProto, "getDepth", [](Vm&, const Value& self, Args&) -> Value {
    auto* b = backendOf(self);
    return b ? Value(b->depth()) : Value();
  });
  // TextField is a function that makes nothing; its prototype member is vm.textFieldProto, the
  // object removeTextField was defined on above.
  vm.global->defineOwn("TextField", Value(static_cast<Object*>(vm.newNative("TextField", [](Vm&, const Value&, Args&) -> Value { return Value(); }))), DontEnum);
  vm.getMember(Value(vm.global), "TextField").object->defineOwn("prototype", Value(vm.textFieldProto), DontEnum);
}

}  // namespace avm1
