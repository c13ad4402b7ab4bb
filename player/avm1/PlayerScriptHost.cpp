#include "avm1/PlayerScriptHost.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

#include "avm1/StringUtil.h"
#include "avm1/TextFieldProperties.h"
#include "core/Bounds.h"
#include "core/HitTest.h"
#include "core/MovieClip.h"
#include "core/SystemImports.h"
#ifdef RWT_AVM1_HTML_TEXT
#include "render/HtmlText.h"
#include "render/TextRenderer.h"
#endif

namespace avm1 {

using rwtplayer::DisplayKind;
using rwtplayer::DisplayObject;
using rwtplayer::MovieClip;

namespace {

// Timeline depths of scripts are offset: script depth 0 is depth 16384 of the display list.
constexpr int kDepthOffset = 16384;
// The deepest depth scripts may place at.
constexpr int kMaxScriptDepth = 2130690044;

using rwtplayer::localBounds;
using rwtplayer::transformRect;

// The size (twips) of the field's text, when the renderer is there to lay it out.
bool measureFieldText(const rwtplayer::MovieDefinition* movie, const rwtplayer::EditTextObject& field, double& width,
                      double& height) {
#ifdef RWT_AVM1_HTML_TEXT
  if (!movie) return false;
  rwtplayer::TextExtent extent = rwtplayer::measureEditText(field, *movie);
  width = extent.width;
  height = extent.height;
  return true;
#else
  (void)movie, (void)field, (void)width, (void)height;
  return false;
#endif
}

// An auto-sized field fits its box to its text plus the 2-pixel gutter on each side: the
// height always, the width unless the field wraps. The left edge, the centre or the right
// edge stays where it was (autoSize "left", "center", "right").
void applyFieldAutoSize(const rwtplayer::MovieDefinition* movie, rwtplayer::EditTextObject& field) {
  int mode = field.options().autoSize;
  double width = 0, height = 0;
  if (mode == 0 || !measureFieldText(movie, field, width, height)) return;
  constexpr double kGutters = 80;
  rwtplayer::EditTextDefinition& def = field.editableDefinition();
  rwtplayer::Rect& b = def.bounds;
  auto newHeight = static_cast<int32_t>(std::round(std::min(height + kGutters, 1e9)));
  b.yMax = b.yMin + newHeight;
  if (!def.wordWrap) {
    auto oldWidth = static_cast<double>(b.xMax - b.xMin);
    auto newWidth = static_cast<int32_t>(std::round(std::min(width + kGutters + def.leftMargin + def.rightMargin, 1e9)));
    b.xMax = b.xMin + newWidth;
    double shift = mode == 2 ? (oldWidth - newWidth) / 2 : mode == 3 ? oldWidth - newWidth : 0;
    if (shift != 0) {
      rwtplayer::Matrix m = field.matrix();
      m.tx += std::round(shift * m.a);
      m.ty += std::round(shift * m.b);
      field.setMatrix(m);
    }
  }
  field.invalidate();
}

}  // namespace

// A display object of core as the clip object sees it.
class CoreClipBackend : public ClipBackend {
 public:
  CoreClipBackend(PlayerScriptHost& host, DisplayObject& object)
      : host_(host), object_(std::static_pointer_cast<DisplayObject>(object.shared_from_this())) {}

  DisplayObject* object() const {
    auto o = object_.lock();
    return o && !o->removed() ? o.get() : nullptr;
  }
  MovieClip* clip() const {
    DisplayObject* o = object();
    return o && o->kind() == DisplayKind::kMovieClip ? static_cast<MovieClip*>(o) : nullptr;
  }

  ClipObject* parent() override {
    DisplayObject* o = object();
    if (!o) return nullptr;
    if (o->parent()) return host_.objectFor(o->parent());
    return o->owner() ? host_.objectFor(o->owner()) : nullptr;
  }
  ClipObject* childByName(const std::string& name, bool caseSensitive) override {
    DisplayObject* o = object();
    if (o && o->kind() == DisplayKind::kButton) {
      // A button's state clips answer by name.
      for (const auto& child : static_cast<rwtplayer::ButtonObject*>(o)->stateChildren()) {
        bool same = caseSensitive ? child->name() == name : toLowerAscii(child->name()) == toLowerAscii(name);
        if (same) return host_.objectFor(child.get());
      }
      return nullptr;
    }
    MovieClip* c = clip();
    if (!c) return nullptr;
    // The lowest depth wins when names repeat.
    std::string folded = caseSensitive ? name : foldCase(name);
    for (const auto& [d, child] : c->children()) {
      bool same = caseSensitive ? child->name() == name : foldCase(child->name()) == folded;
      if (same) {
        if (ClipObject* obj = host_.objectFor(child.get())) return obj;
        // A named shape is no script object: the name leads to the clip that holds it.
        return host_.objectFor(c);
      }
    }
    return nullptr;
  }
  std::vector<ClipObject*> children() override {
    std::vector<ClipObject*> out;
    if (MovieClip* c = clip())
      for (const auto& [d, child] : c->children())
        if (ClipObject* obj = host_.objectFor(child.get())) out.push_back(obj);
    return out;
  }
  std::string name() override {
    DisplayObject* o = object();
    if (!o) return std::string();
    // A level has no instance name until a script gives it one.
    return o->parent() || o->owner() || levelNamed_ ? o->name() : std::string();
  }
  void setName(const std::string& name) override {
    DisplayObject* o = object();
    if (!o) return;
    o->setName(name);
    levelNamed_ = true;
  }
  double getNumber(int p) override {
    DisplayObject* o = object();
    if (!o) return 0;
    const rwtplayer::Matrix& m = o->matrix();
    switch (p) {
      case PropX: return m.tx / 20.0;
      case PropY: return m.ty / 20.0;
      case PropXScale: return transform(m).xScale * 100.0;
      case PropYScale: return transform(m).yScale * 100.0;
      case PropRotation: return transform(m).rotation * 180.0 / M_PI;
      case PropAlpha: return o->colorTransform().aMul * 100.0;
      case PropVisible: return o->visible() ? 1 : 0;
      case PropWidth:
      case PropHeight: {
        rwtplayer::Rect r = transformRect(m, localBounds(*o));
        if (r.empty()) return 0;
        return (p == PropWidth ? r.xMax - r.xMin : r.yMax - r.yMin) / 20.0;
      }
      case PropXMouse:
      case PropYMouse: return 0;
      default: return 0;
    }
  }
  void setNumber(int p, double v) override {
    DisplayObject* o = object();
    if (!o) return;
    rwtplayer::Matrix m = o->matrix();
    Transform t = transform(m);
    switch (p) {
      case PropX: m.tx = positionTwips(v); break;
      case PropY: m.ty = positionTwips(v); break;
      case PropXScale: t.xScale = v / 100.0; break;
      case PropYScale: t.yScale = v / 100.0; break;
      case PropRotation: {
        // Rotation is kept within -180..180; an infinite angle has no place and reads NaN.
        double r = std::fmod(v, 360.0);
        if (r > 180) r -= 360;
        if (r < -180) r += 360;
        t.rotation = r * M_PI / 180.0;
        break;
      }
      case PropAlpha: {
        // Alpha is kept in 8.8 fixed point, cut towards zero: 2 reads back as 1.953125.
        rwtplayer::ColorTransform ct = o->colorTransform();
        double fixed = std::isfinite(v) ? std::trunc(std::clamp(v * 2.56, -32768.0, 32767.0)) : 0;
        ct.aMul = fixed / 256.0;
        o->setColorTransform(ct);
        o->setScriptTransformed(true);
        return;
      }
      case PropVisible: o->setVisible(v != 0); return;
      case PropWidth:
      case PropHeight: {
        if (o->kind() == DisplayKind::kEditText) {
          // A text field takes the size for its own box, whatever its scale.
          resizeField(static_cast<rwtplayer::EditTextObject&>(*o), p == PropWidth, v);
          return;
        }
        rwtplayer::Rect r = localBounds(*o);
        double size = p == PropWidth ? (r.xMax - r.xMin) / 20.0 : (r.yMax - r.yMin) / 20.0;
        if (size <= 0) {
          // A size set on an object with nothing along that axis collapses it: content added
          // later stays invisible, 0 by 0.
          t.xScale = t.yScale = 0;
        } else if (p == PropWidth) t.xScale = v / size;
        else t.yScale = v / size;
        break;
      }
      default: return;
    }
    if (p != PropX && p != PropY) {
      // The scales and the rotation scripts set are kept as given (a negative scale stays
      // negative); the matrix is built from them with the skew it had.
      m.a = t.xScale * std::cos(t.rotation);
      m.b = t.xScale * std::sin(t.rotation);
      m.c = -t.yScale * std::sin(t.rotation + t.skew);
      m.d = t.yScale * std::cos(t.rotation + t.skew);
      // An infinite scale reads back as set; the display list keeps finite numbers.
      for (double* v : {&m.a, &m.b, &m.c, &m.d})
        if (!std::isfinite(*v)) *v = 0;
    }
    o->setMatrix(m);
    o->setScriptTransformed(true);
    transform_ = t;
    transformFor_ = m;
    transformKnown_ = true;
  }
  // Positions are whole twips within the 32-bit range the display list keeps; an infinite
  // position becomes the lowest one, as in the reference player.
  static double positionTwips(double pixels) {
    if (std::isinf(pixels)) return -2147483648.0;
    return std::clamp(std::round(pixels * 20.0), -2147483648.0, 2147483647.0);
  }
  // Scales, rotation (radians) and the angle of the y axis against the x axis.
  struct Transform {
    double xScale = 1, yScale = 1, rotation = 0, skew = 0;
  };
  // What scripts set last, while the matrix is still the one built from it; else what the
  // matrix shows, with positive scales.
  Transform transform(const rwtplayer::Matrix& m) {
    if (transformKnown_ && transformFor_ == m) return transform_;
    Transform t;
    t.xScale = std::sqrt(m.a * m.a + m.b * m.b);
    t.yScale = std::sqrt(m.c * m.c + m.d * m.d);
    t.rotation = std::atan2(m.b, m.a);
    t.skew = std::atan2(-m.c, m.d) - t.rotation;
    return t;
  }
  static void resizeField(rwtplayer::EditTextObject& field, bool width, double pixels) {
    if (!(pixels >= 0)) return;
    rwtplayer::Rect& b = field.editableDefinition().bounds;
    double size = std::min(pixels * 20, 1e9);
    if (width) b.xMax = b.xMin + static_cast<int32_t>(std::round(size));
    else b.yMax = b.yMin + static_cast<int32_t>(std::round(size));
    field.invalidate();
  }
  void drawClear() override {
    if (MovieClip* c = clip()) c->drawing().clear();
  }
  void drawLineStyle(double width, uint32_t rgb, double alpha, bool noScale, int caps, int joints,
                     double miterLimit) override {
    MovieClip* c = clip();
    if (!c) return;
    rwtplayer::Rgba color{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb),
                          static_cast<uint8_t>(std::lround(alpha * 2.55))};
    c->drawing().lineStyle(width < 0 ? -1 : width * 20, color, noScale, static_cast<rwtplayer::CapStyle>(caps),
                           static_cast<rwtplayer::JoinStyle>(joints), miterLimit);
  }
  void drawBeginFill(uint32_t rgb, double alpha) override {
    MovieClip* c = clip();
    if (!c) return;
    rwtplayer::FillStyle fill;
    fill.color = {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb),
                  static_cast<uint8_t>(std::lround(alpha * 2.55))};
    c->drawing().beginFill(fill);
  }
  void drawBeginGradientFill(const ScriptGradient& g) override {
    MovieClip* c = clip();
    if (!c) return;
    rwtplayer::FillStyle fill;
    fill.kind = !g.radial ? rwtplayer::FillKind::kLinearGradient
                : g.focalPoint != 0 ? rwtplayer::FillKind::kFocalGradient
                                    : rwtplayer::FillKind::kRadialGradient;
    // The gradient square is the same in pixels and twips units: only the move scales.
    fill.matrix = {g.a, g.b, g.c, g.d, g.tx * 20, g.ty * 20};
    fill.spread = static_cast<rwtplayer::SpreadMode>(g.spread);
    fill.linearRgb = g.linearRgb;
    fill.focalPoint = g.focalPoint;
    for (const ScriptGradient::Stop& s : g.stops)
      fill.stops.push_back({static_cast<uint8_t>(s.ratio),
                            {static_cast<uint8_t>(s.rgb >> 16), static_cast<uint8_t>(s.rgb >> 8),
                             static_cast<uint8_t>(s.rgb), static_cast<uint8_t>(std::lround(s.alpha * 2.55))}});
    c->drawing().beginFill(fill);
  }
  void drawEndFill() override {
    if (MovieClip* c = clip()) c->drawing().endFill();
  }
  // Pen positions are whole twips within the 32-bit range.
  static double twips(double px) { return std::clamp(std::round(px * 20), -2147483647.0, 2147483647.0); }
  void drawMoveTo(double x, double y) override {
    if (MovieClip* c = clip()) c->drawing().moveTo(twips(x), twips(y));
  }
  void drawLineTo(double x, double y) override {
    if (MovieClip* c = clip()) c->drawing().lineTo(twips(x), twips(y));
  }
  void drawCurveTo(double cx, double cy, double x, double y) override {
    if (MovieClip* c = clip()) c->drawing().curveTo(twips(cx), twips(cy), twips(x), twips(y));
  }
  ScriptColorTransform colorTransform() override {
    DisplayObject* o = object();
    if (!o) return {};
    const rwtplayer::ColorTransform& c = o->colorTransform();
    return {c.rMul * 100, c.gMul * 100, c.bMul * 100, c.aMul * 100, c.rAdd, c.gAdd, c.bAdd, c.aAdd};
  }
  void setColorTransform(const ScriptColorTransform& s) override {
    DisplayObject* o = object();
    if (!o) return;
    rwtplayer::ColorTransform c;
    c.rMul = s.ra / 100;
    c.gMul = s.ga / 100;
    c.bMul = s.ba / 100;
    c.aMul = s.aa / 100;
    c.rAdd = s.rb;
    c.gAdd = s.gb;
    c.bAdd = s.bb;
    c.aAdd = s.ab;
    o->setColorTransform(c);
    o->setScriptTransformed(true);
  }
  std::string url() override { return "file:///movie.swf"; }
  int movieVersion() override {
    const rwtplayer::MovieDefinition* movie = host_.stage().movie();
    return movie ? movie->version() : -1;
  }
  int depth() override {
    DisplayObject* o = object();
    if (!o) return 0;
    return o->parent() ? o->depth() - kDepthOffset : 0;
  }
  void play() override { if (MovieClip* c = clip()) c->play(); }
  void stop() override { if (MovieClip* c = clip()) c->stop(); }
  void gotoFrame(int frame, bool play) override {
    if (MovieClip* c = clip()) c->gotoFrame(std::max(1, frame), play);
  }
  bool gotoLabel(const std::string& label, bool play) override {
    MovieClip* c = clip();
    return c && c->gotoLabel(label, play);
  }
  bool isPlaying() override { return clip() && clip()->playing(); }
  int frameOfLabel(const std::string& label) override {
    MovieClip* c = clip();
    if (!c) return 0;
    auto found = c->timeline().labels.find(label);
    if (found != c->timeline().labels.end()) return found->second + 1;
    for (const auto& [name, index] : c->timeline().labels)
      if (toLowerAscii(name) == toLowerAscii(label)) return index + 1;
    return 0;
  }
  bool frameLoaded(int32_t frame) override {
    MovieClip* c = clip();
    if (!c) return true;
    // Frame numbers wrap: the zero-based index of frame -2147483647 is the lowest there is.
    auto index = static_cast<int32_t>(static_cast<uint32_t>(frame) - 1u);
    // A timeline read to its end answers for every frame a movie may have.
    if (c->timeline().loaded()) return index <= rwtplayer::kMaxFramesPerTimeline;
    return index < c->timeline().completeFrames;
  }
  int currentFrame() override { return clip() ? clip()->currentFrame() : 1; }
  int totalFrames() override { return clip() ? clip()->totalFrames() : 1; }
  std::vector<std::shared_ptr<Code>> frameScripts(const std::string& frame) override {
    MovieClip* c = clip();
    if (!c) return {};
    int index = -1;
    char* end = nullptr;
    long n = std::strtol(frame.c_str(), &end, 10);
    if (!frame.empty() && end && *end == 0) index = static_cast<int>(n) - 1;
    else {
      for (const auto& [label, i] : c->timeline().labels)
        if (toLowerAscii(label) == toLowerAscii(frame)) index = i;
    }
    if (index < 0 || index >= c->totalFrames()) return {};
    std::vector<std::shared_ptr<Code>> out;
    for (const auto& a : c->timeline().frames[static_cast<size_t>(index)].actions)
      if (a) out.push_back(host_.vm() ? codeFor(a) : nullptr);
    return out;
  }
  ClipObject* createEmpty(const std::string& name, int depth) override {
    MovieClip* c = clip();
    if (!c) return nullptr;
    MovieClip* made = c->createEmptyClip(name, depth + kDepthOffset);
    return made ? host_.objectFor(made) : nullptr;
  }
  ClipObject* attach(const std::string& exportName, const std::string& name, int depth) override {
    MovieClip* c = clip();
    const rwtplayer::MovieDefinition* movie = c ? c->movie() : nullptr;
    if (!c || !movie) return nullptr;
    // Export names match without regard to case.
    auto found = movie->exports.find(exportName);
    if (found == movie->exports.end()) {
      for (auto it = movie->exports.begin(); it != movie->exports.end(); ++it)
        if (toLowerAscii(it->first) == toLowerAscii(exportName)) found = it;
    }
    if (found == movie->exports.end()) return nullptr;
    DisplayObject* made = c->placeCharacter(found->second, depth + kDepthOffset, name);
    return made ? host_.objectFor(made) : nullptr;
  }
  ClipObject* duplicate(const std::string& name, int depth) override {
    DisplayObject* o = object();
    if (!o || !o->parent() || depth < -kDepthOffset || depth > kMaxScriptDepth) return nullptr;
    MovieClip* parent = o->parent();
    DisplayObject* made = nullptr;
    if (!o->characterId() && o->kind() == DisplayKind::kEditText) {
      // A text field made by script has no character: its copy is a new field without size or
      // text that keeps only its type.
      rwtplayer::EditTextDefinition def;
      def.readOnly = !static_cast<rwtplayer::EditTextObject*>(o)->options().input;
      made = parent->createTextField(name, depth + kDepthOffset, def, 0, 0);
      if (made) {
        made->setMatrix(o->matrix());
        made->setColorTransform(o->colorTransform());
        made->setVisible(o->visible());
      }
    } else {
      made = parent->duplicateChild(*o, depth + kDepthOffset, name);
    }
    return made ? host_.objectFor(made) : nullptr;
  }
  void constructNew() override { host_.stage().runConstructs(); }
  double bytesTotal() override {
    MovieClip* c = clip();
    const rwtplayer::MovieDefinition* movie = host_.stage().movie();
    // Empty clips made by scripts hold no part of the file.
    if (!c || !movie || (c->parent() && !c->characterId())) return 0;
    return movie->header.declaredLength;
  }
  void remove() override {
    DisplayObject* o = object();
    if (o && o->parent()) o->parent()->removeChild(o->depth());
  }
  bool opaqueBackground(uint32_t& rgb) override {
    DisplayObject* o = object();
    if (!o || !o->opaqueBackground()) return false;
    const rwtplayer::Rgba& c = *o->opaqueBackground();
    rgb = static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
    return true;
  }
  void setOpaqueBackground(int64_t rgb) override {
    DisplayObject* o = object();
    if (!o) return;
    if (rgb < 0) o->setOpaqueBackground(std::nullopt);
    else o->setOpaqueBackground(rwtplayer::Rgba{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                                static_cast<uint8_t>(rgb), 255});
  }
  void setMask(ClipObject* mask) override {
    DisplayObject* o = object();
    if (!o) return;
    auto* other = mask ? dynamic_cast<CoreClipBackend*>(mask->backend) : nullptr;
    o->setScriptMask(other ? other->object() : nullptr);
  }
  void swapDepths(int depth) override {
    DisplayObject* o = object();
    if (!o || !o->parent()) return;
    o->parent()->swapChildren(o->depth(), depth + kDepthOffset);
    // A clip moved by script no longer follows its timeline's placements.
    o->setScriptTransformed(true);
  }
  int nextHighestDepth() override {
    MovieClip* c = clip();
    if (!c || c->children().empty()) return 0;
    return std::max(c->children().rbegin()->first + 1 - kDepthOffset, 0);
  }
  ClipObject* atDepth(int depth) override {
    MovieClip* c = clip();
    return c ? host_.objectFor(c->childAt(depth + kDepthOffset)) : nullptr;
  }
  void bounds(ClipObject* space, double& x0, double& y0, double& x1, double& y1) override {
    x0 = y0 = x1 = y1 = 0;
    DisplayObject* o = object();
    if (!o) return;
    rwtplayer::Rect r = localBounds(*o);
    if (r.empty()) {
      x0 = y0 = x1 = y1 = std::nan("");  // nothing to bound: the caller reports it
      return;
    }
    rwtplayer::Matrix m;
    auto* other = space ? dynamic_cast<CoreClipBackend*>(space->backend) : nullptr;
    if (other && other->object() && other->object() != o) {
      m = other->object()->worldMatrix().inverse() * o->worldMatrix();
    }
    r = transformRect(m, r);
    x0 = r.xMin / 20.0;
    y0 = r.yMin / 20.0;
    x1 = r.xMax / 20.0;
    y1 = r.yMax / 20.0;
  }
  // Points move in whole twips, as the display list keeps positions.
  static void transformPoint(const rwtplayer::Matrix& m, double& x, double& y) {
    double px = std::round(x * 20), py = std::round(y * 20);
    x = std::round(m.a * px + m.c * py + m.tx) / 20.0;
    y = std::round(m.b * px + m.d * py + m.ty) / 20.0;
  }
  void localToGlobal(double& x, double& y) override {
    if (DisplayObject* o = object()) transformPoint(o->worldMatrix(), x, y);
  }
  void globalToLocal(double& x, double& y) override {
    DisplayObject* o = object();
    if (!o) return;
    // The inverse keeps its translation in whole twips too.
    rwtplayer::Matrix m = o->worldMatrix().inverse();
    m.tx = std::round(m.tx);
    m.ty = std::round(m.ty);
    transformPoint(m, x, y);
  }
  // The box around the object on the stage, in twips; false when it shows nothing.
  bool stageBox(rwtplayer::Rect& box) {
    DisplayObject* o = object();
    if (!o) return false;
    rwtplayer::Rect local = localBounds(*o);
    if (local.empty()) return false;
    box = transformRect(o->worldMatrix(), local);  // may have no area when scaled to nothing
    return true;
  }
  bool hitTestPoint(double x, double y, bool shapeFlag) override {
    rwtplayer::Rect box;
    if (std::isnan(x) || std::isnan(y) || !stageBox(box)) return false;
    // The point is given in the root's space.
    if (MovieClip* root = host_.stage().root()) {
      const rwtplayer::Matrix m = root->matrix();
      double px = x * 20, py = y * 20;
      x = (m.a * px + m.c * py + m.tx) / 20.0;
      y = (m.b * px + m.d * py + m.ty) / 20.0;
    }
    if (shapeFlag) return rwtplayer::hitTestShape(*object(), x * 20, y * 20);
    return x * 20 >= box.xMin && x * 20 <= box.xMax && y * 20 >= box.yMin && y * 20 <= box.yMax;
  }
  bool hitTestObject(ClipObject* other) override {
    auto* that = other ? dynamic_cast<CoreClipBackend*>(other->backend) : nullptr;
    rwtplayer::Rect a, b;
    if (!that || !stageBox(a) || !that->stageBox(b)) return false;
    return a.xMin <= b.xMax && b.xMin <= a.xMax && a.yMin <= b.yMax && b.yMin <= a.yMax;
  }
  bool isTextField() override {
    DisplayObject* o = object();
    return o && o->kind() == DisplayKind::kEditText;
  }
  rwtplayer::EditTextObject* field() const {
    DisplayObject* o = object();
    return o && o->kind() == DisplayKind::kEditText ? static_cast<rwtplayer::EditTextObject*>(o) : nullptr;
  }
  Value textProperty(const std::string& name) override {
    rwtplayer::EditTextObject* t = field();
    Vm* vm = host_.vm();
    if (!t || !vm) return Value();
    std::string n = toLowerAscii(name);
    if (n == "text" || n == "htmltext" || n == "length") {
      host_.pullBoundVariable(*t);
      if (n == "htmltext") return Value(t->text());
      std::string plain = t->html() ? plainTextOf(*t) : t->text();
      if (n == "length") return Value(static_cast<double>(utf16Length(plain)));
      return Value(plain);
    }
    if (n == "html") return Value(t->html());
    if (n == "textwidth" || n == "textheight") {
      host_.pullBoundVariable(*t);
      double w = 0, h = 0;
      if (!measure(*t, w, h)) return Value();
      // Whole pixels, cut: the fraction of a pixel the text takes is left out.
      return Value(std::trunc((n == "textwidth" ? w : h) / 20.0));
    }
    if (n == "variable") {
      const std::string& v = t->definition().variableName;
      return v.empty() ? Value::null() : Value(v);
    }
    Value out;
    return getTextFieldProperty(*vm, *t, name, out) ? out : Value();
  }
  bool setTextProperty(const std::string& name, const Value& v) override {
    rwtplayer::EditTextObject* t = field();
    Vm* vm = host_.vm();
    if (!t || !vm) return false;
    std::string n = toLowerAscii(name);
    if (n == "text" || n == "htmltext") {
      std::string text = vm->toString(v);
      // Plain text in an HTML field keeps its characters and line breaks.
      t->setText(n == "text" && t->html() ? escapeHtml(text) : text);
      host_.pushBoundVariable(*t);
      applyAutoSize(*t);
      return true;
    }
    if (n == "html") {
      t->setHtml(vm->toBoolean(v));
      applyAutoSize(*t);
      return true;
    }
    if (n == "variable") {
      t->editableDefinition().variableName = v.isNullish() ? std::string() : vm->toString(v);
      host_.pullBoundVariable(*t);
      applyAutoSize(*t);
      return true;
    }
    bool known = setTextFieldProperty(*vm, *t, name, v);
    if (known) applyAutoSize(*t);
    return known;
  }
  bool measure(const rwtplayer::EditTextObject& field, double& width, double& height) {
    return measureFieldText(host_.stage().movie(), field, width, height);
  }
  void applyAutoSize(rwtplayer::EditTextObject& field) { applyFieldAutoSize(host_.stage().movie(), field); }
  static std::string escapeHtml(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      char c = text[i];
      if (c == '&') out += "&amp;";
      else if (c == '<') out += "&lt;";
      else if (c == '>') out += "&gt;";
      else if (c == '\r' || c == '\n') {
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "<br>";
      } else {
        out += c;
      }
    }
    return out;
  }
  // Whether the markup ends with a closed paragraph (</p> or </li>), possibly inside further
  // closing tags such as </textformat>.
  static bool endsWithClosedParagraph(const std::string& html) {
    size_t end = html.size();
    while (true) {
      while (end > 0 && std::isspace(static_cast<unsigned char>(html[end - 1]))) --end;
      if (end == 0 || html[end - 1] != '>') return false;
      size_t open = html.rfind('<', end - 1);
      if (open == std::string::npos || open + 1 >= end || html[open + 1] != '/') return false;
      std::string name = toLowerAscii(html.substr(open + 2, end - 1 - (open + 2)));
      while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
      if (name == "p" || name == "li") return true;
      end = open;
    }
  }
  // The text of an HTML field without its markup: paragraphs end in "\r"; in a multiline field
  // a closed paragraph at the end keeps its "\r" too.
  static std::string plainTextOf(const rwtplayer::EditTextObject& field) {
#ifdef RWT_AVM1_HTML_TEXT
    std::vector<uint32_t> out;
    auto paragraphs = rwtplayer::parseHtmlText(field.text(), rwtplayer::TextStyle{}, rwtplayer::TextAlign::kLeft);
    for (size_t i = 0; i < paragraphs.size(); ++i) {
      if (i > 0) out.push_back('\r');
      for (const auto& run : paragraphs[i].runs) out.insert(out.end(), run.text.begin(), run.text.end());
    }
    if (field.definition().multiline && endsWithClosedParagraph(field.text())) out.push_back('\r');
    return rwtplayer::encodeUtf8(out);
#else
    return field.text();
#endif
  }
  ClipObject* createTextField(const std::string& name, int depth, double x, double y, double w, double h) override {
    MovieClip* c = clip();
    if (!c) return nullptr;
    // A dynamic field in the 12 point black system font, without text.
    rwtplayer::EditTextDefinition def;
    def.bounds = {0, static_cast<int32_t>(twips(std::max(0.0, w))), 0, static_cast<int32_t>(twips(std::max(0.0, h)))};
    def.readOnly = true;
    def.fontHeight = 240;
    rwtplayer::EditTextObject* made = c->createTextField(name, depth + kDepthOffset, def, twips(x), twips(y));
    return made ? host_.objectFor(made) : nullptr;
  }

 private:
  std::shared_ptr<Code> codeFor(const rwtplayer::ActionBytes& a);
  bool levelNamed_ = false;
  Transform transform_;
  rwtplayer::Matrix transformFor_;
  bool transformKnown_ = false;
  PlayerScriptHost& host_;
  std::weak_ptr<DisplayObject> object_;
};

std::shared_ptr<Code> CoreClipBackend::codeFor(const rwtplayer::ActionBytes& a) {
  auto code = std::make_shared<Code>();
  code->bytes = *a;
  code->swfVersion = host_.vm()->swfVersion;
  return code;
}

PlayerScriptHost::PlayerScriptHost(rwtplayer::Stage& stage) : stage_(stage) {}

PlayerScriptHost::~PlayerScriptHost() {
  // Clip objects may outlive their backends inside the machine: detach them first.
  for (auto& [object, backend] : backends_)
    if (auto* clip = static_cast<ClipObject*>(object->scriptObject())) clip->backend = nullptr;
  vm_.reset();
}

void PlayerScriptHost::movieLoaded(rwtplayer::MovieClip& root) {
  for (auto& [object, backend] : backends_) object->setScriptObject(nullptr);
  backends_.clear();
  codes_.clear();
  const rwtplayer::MovieDefinition* movie = stage_.movie();
  vm_ = std::make_unique<Vm>(*this, movie ? movie->version() : 10);
  if (movie && movie->maxRecursionDepth) vm_->limits.maxCallDepth = movie->maxRecursionDepth;
  originSet_ = false;
  clockOrigin_ = rwtplayer::imports::timeGetTime();
  originSet_ = true;
  vm_->root = objectFor(&root);
  if (movie) {
    const rwtplayer::Rect& frame = movie->header.frameSize;
    vm_->stageWidth = (frame.xMax - frame.xMin) / 20.0;
    vm_->stageHeight = (frame.yMax - frame.yMin) / 20.0;
  }
  // FlashVars and the movie URL's query become root variables.
  for (const auto& [name, value] : stage_.rootVariables()) vm_->setMember(Value(vm_->root), name, Value(value));
  // Init actions run before the first frame, in tag order, whether or not their sprite is
  // ever placed (class definitions and registrations live there).
  if (movie)
    for (std::uint16_t id : movie->initActionOrder) stage_.ensureInitActions(id);
}

ClipObject* PlayerScriptHost::objectFor(DisplayObject* object) {
  if (!object || !vm_) return nullptr;
  if (object->kind() != DisplayKind::kMovieClip && object->kind() != DisplayKind::kEditText &&
      object->kind() != DisplayKind::kButton)
    return nullptr;
  if (auto* existing = static_cast<ClipObject*>(object->scriptObject())) return existing;
  auto backend = std::make_unique<CoreClipBackend>(*this, *object);
  Object* proto = object->kind() == DisplayKind::kEditText ? vm_->textFieldProto
                 : object->kind() == DisplayKind::kButton  ? vm_->buttonProto
                                                           : vm_->clipProto;
  ClipObject* clip = vm_->make<ClipObject>(proto, backend.get());
  if (object->kind() == DisplayKind::kEditText) clip->className = "TextField";
  if (object->kind() == DisplayKind::kButton) clip->className = "Button";
  object->setScriptObject(clip);
  backends_[object] = std::move(backend);
  clip->createdPath = vm_->targetPath(clip);
  return clip;
}

std::shared_ptr<Code> PlayerScriptHost::codeFor(const rwtplayer::ActionBytes& actions, int swfVersion) {
  auto found = codes_.find(actions.get());
  if (found != codes_.end()) return found->second;
  auto code = std::make_shared<Code>();
  code->bytes = *actions;
  // Code keeps the version of the movie it comes from (a loaded movie may differ).
  code->swfVersion = swfVersion > 0 ? swfVersion : vm_->swfVersion;
  codes_[actions.get()] = code;
  return code;
}

void PlayerScriptHost::runInitActions(rwtplayer::MovieClip& root, std::uint16_t, const rwtplayer::ActionBytes& actions) {
  if (!vm_ || !actions) return;
  vm_->runActions(codeFor(actions), objectFor(&root));
}

void PlayerScriptHost::runFrameActions(rwtplayer::MovieClip& clip, const rwtplayer::ActionBytes& actions) {
  if (!vm_ || !actions) return;
  if (ClipObject* target = objectFor(&clip)) vm_->runActions(codeFor(actions, versionOf(clip)), target);
}

Object* PlayerScriptHost::registeredClass(rwtplayer::MovieClip& clip) {
  // A sprite exported under a name given to Object.registerClass gets that class.
  const rwtplayer::MovieDefinition* movie = clip.movie();
  if (!movie || !clip.characterId()) return nullptr;
  for (const auto& [name, id] : movie->exports) {
    if (id != clip.characterId()) continue;
    auto reg = vm_->registeredClasses.find(vm_->registeredClassKey(name));
    if (reg != vm_->registeredClasses.end()) return reg->second;
  }
  return nullptr;
}

void PlayerScriptHost::clipEvent(rwtplayer::MovieClip& clip, rwtplayer::ClipEvent event) {
  using rwtplayer::ClipEvent;
  if (!vm_) return;
  ClipObject* object = objectFor(&clip);
  if (!object) return;
  uint32_t flag = 0;
  const char* handler = nullptr;
  switch (event) {
    case ClipEvent::kLoad: flag = rwtplayer::kClipLoad; handler = "onLoad"; break;
    case ClipEvent::kEnterFrame: flag = rwtplayer::kClipEnterFrame; handler = "onEnterFrame"; break;
    case ClipEvent::kUnload: flag = rwtplayer::kClipUnload; handler = "onUnload"; break;
    case ClipEvent::kConstruct: flag = rwtplayer::kClipConstruct; break;
    case ClipEvent::kInitialize: flag = rwtplayer::kClipInitialize; break;
    case ClipEvent::kData: flag = rwtplayer::kClipData; handler = "onData"; break;
    case ClipEvent::kMouseDown: flag = rwtplayer::kClipMouseDown; handler = "onMouseDown"; break;
    case ClipEvent::kMouseUp: flag = rwtplayer::kClipMouseUp; handler = "onMouseUp"; break;
    case ClipEvent::kMouseMove: flag = rwtplayer::kClipMouseMove; handler = "onMouseMove"; break;
    case ClipEvent::kKeyDown: flag = rwtplayer::kClipKeyDown; handler = "onKeyDown"; break;
    case ClipEvent::kKeyUp: flag = rwtplayer::kClipKeyUp; handler = "onKeyUp"; break;
  }
  // Construction: the registered class's prototype first, then the
  // on(construct) clip actions and onConstruct, then the class constructor.
  Object* classObject = event == ClipEvent::kConstruct ? registeredClass(clip) : nullptr;
  if (classObject) {
    Value proto = vm_->getMember(Value(classObject), "prototype");
    if (proto.isObject()) object->proto = proto.object;
  }
  // SWF 5 clip events use only the low 16 bits.
  for (const auto& action : clip.clipActions())
    if ((action.events & flag) && action.actions) vm_->runActions(codeFor(action.actions, versionOf(clip)), object);
  if (event == ClipEvent::kConstruct) {
    if (!clip.removed()) {
      Value h = vm_->getMember(Value(static_cast<Object*>(object)), "onConstruct");
      if (h.isObject() && h.object->kind == ObjectKind::Function)
        vm_->callHandler(h, Value(static_cast<Object*>(object)), {});
    }
    if (classObject) vm_->callHandler(Value(classObject), Value(static_cast<Object*>(object)), {});
    return;
  }
  if (handler && (!clip.removed() || event == ClipEvent::kUnload)) {
    Value h = vm_->getMember(Value(static_cast<Object*>(object)), handler);
    if (h.isObject() && h.object->kind == ObjectKind::Function)
      vm_->callHandler(h, Value(static_cast<Object*>(object)), {});
  }
}

void PlayerScriptHost::buttonAction(rwtplayer::DisplayObject& button, const rwtplayer::ActionBytes& actions) {
  if (!vm_ || !actions) return;
  // Button actions run on the timeline that holds the button.
  ClipObject* target = objectFor(button.parent());
  if (target) vm_->runActions(codeFor(actions), target);
}

void PlayerScriptHost::objectRemoved(rwtplayer::DisplayObject& object) {
  auto found = backends_.find(&object);
  if (found == backends_.end()) return;
  if (auto* clip = static_cast<ClipObject*>(object.scriptObject())) clip->backend = nullptr;
  object.setScriptObject(nullptr);
  backends_.erase(found);
}

bool PlayerScriptHost::hasUnloadHandler(rwtplayer::MovieClip& clip) {
  if (!vm_) return false;
  for (const auto& action : clip.clipActions())
    if ((action.events & rwtplayer::kClipUnload) && action.actions) return true;
  if (ClipObject* object = objectFor(&clip)) {
    Value h = vm_->getMember(Value(static_cast<Object*>(object)), "onUnload");
    if (h.isObject() && h.object->kind == ObjectKind::Function) return true;
  }
  for (const auto& [depth, child] : clip.children())
    if (child->kind() == DisplayKind::kMovieClip && hasUnloadHandler(static_cast<MovieClip&>(*child))) return true;
  return false;
}

int PlayerScriptHost::versionOf(rwtplayer::MovieClip& clip) const {
  const rwtplayer::MovieDefinition* movie = clip.movie();
  return movie ? movie->version() : 0;
}

void PlayerScriptHost::frameDone() {
  if (!vm_) return;
  // What the frame's action lists left on their shared stack ends with the frame.
  vm_->sharedStack.clear();
  applyLoads();
  vm_->runTimers(timerMs());
  if (MovieClip* root = stage_.root()) syncBoundTextFields(*root, 0);
}

// A text field with a variable name shows that variable of its timeline (a path may name
// another timeline). Scripts write the variable; the field follows once per frame.
void PlayerScriptHost::syncBoundTextFields(MovieClip& clip, int depth) {
  if (depth > 64) return;
  for (const auto& [d, child] : clip.children()) {
    if (child->kind() == DisplayKind::kMovieClip) {
      syncBoundTextFields(static_cast<MovieClip&>(*child), depth + 1);
      continue;
    }
    // Fields inside a button belong to the timeline that holds the button.
    if (child->kind() == DisplayKind::kButton) {
      for (const auto& part : static_cast<rwtplayer::ButtonObject&>(*child).stateChildren())
        if (part->kind() == DisplayKind::kEditText) syncBoundField(static_cast<rwtplayer::EditTextObject&>(*part), clip);
      continue;
    }
    if (child->kind() == DisplayKind::kEditText) syncBoundField(static_cast<rwtplayer::EditTextObject&>(*child), clip);
  }
}

void PlayerScriptHost::clockAdvanced() {
  if (vm_) vm_->runTimers(timerMs());
}

void PlayerScriptHost::timerFired() {
  stage_.runActionQueue();
  stage_.finishRemovals();
}

void PlayerScriptHost::syncBoundField(rwtplayer::EditTextObject& field, MovieClip& timeline) {
  Object* holder = nullptr;
  std::string name;
  if (!boundVariable(field, &timeline, holder, name)) return;
  Value v = vm_->getMember(Value(holder), name);
  if (v.isUndefined()) {
    // An unset variable takes the field's text, as the reference player initialises it.
    vm_->setMember(Value(holder), name, Value(field.text()));
    return;
  }
  std::string text = vm_->toString(v);
  if (text == field.text()) return;
  field.setText(text);
  applyFieldAutoSize(stage_.movie(), field);
}

// The variable name may start with a path to another timeline ("/a/b:v", "a.b.v").
bool PlayerScriptHost::boundVariable(rwtplayer::EditTextObject& field, MovieClip* timeline, Object*& holder,
                                     std::string& name) {
  const std::string& variable = field.definition().variableName;
  if (!timeline) timeline = field.parent();
  if (variable.empty() || !vm_ || !timeline) return false;
  holder = objectFor(timeline);
  name = variable;
  size_t split = variable.find_last_of(":.");
  if (split != std::string::npos) {
    holder = vm_->resolveTarget(holder, variable.substr(0, split));
    name = variable.substr(split + 1);
  }
  return holder != nullptr;
}

void PlayerScriptHost::pullBoundVariable(rwtplayer::EditTextObject& field) {
  Object* holder = nullptr;
  std::string name;
  if (!boundVariable(field, nullptr, holder, name)) return;
  Value v = vm_->getMember(Value(holder), name);
  if (v.isUndefined()) return;
  std::string text = vm_->toString(v);
  if (text == field.text()) return;
  field.setText(text);
  applyFieldAutoSize(stage_.movie(), field);
}

void PlayerScriptHost::pushBoundVariable(rwtplayer::EditTextObject& field) {
  Object* holder = nullptr;
  std::string name;
  if (boundVariable(field, nullptr, holder, name)) vm_->setMember(Value(holder), name, Value(field.text()));
}

// The trace log breaks lines at "\r" too (text fields end their paragraphs so).
void PlayerScriptHost::trace(const std::string& line) {
  if (line.find('\r') == std::string::npos) {
    stage_.trace(line);
    return;
  }
  std::string text;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\r') text += line[i];
    else if (i + 1 >= line.size() || line[i + 1] != '\n') text += '\n';
  }
  stage_.trace(text);
}

void PlayerScriptHost::fsCommand(const std::string& command, const std::string& args) {
  stage_.fsCommand(command, args);
}

// loadMovie and loadVariables: the GetURL2 flags (shifted down) say whether the target names
// a clip (1) and whether variables are loaded (2). Pages for browser windows are dropped.
void PlayerScriptHost::getUrl(const std::string& url, const std::string& target, int method) {
  if (!vm_) return;
  bool variables = method & 2;
  Object* holder = nullptr;
  std::string lowered = toLowerAscii(target);
  if (method & 1) {
    holder = vm_->resolveTarget(vm_->root, target);
  } else if (lowered == "_level0") {
    holder = vm_->root;  // loadMovieNum / loadVariablesNum into the first level
  }
  auto* clip = dynamic_cast<ClipObject*>(holder);
  auto* backend = clip ? dynamic_cast<CoreClipBackend*>(clip->backend) : nullptr;
  DisplayObject* object = backend ? backend->object() : nullptr;
  if (!object || object->kind() != DisplayKind::kMovieClip) return;
  if (!variables && url.empty()) {
    static_cast<MovieClip*>(object)->unloadMovie();
    return;
  }
  load(*static_cast<MovieClip*>(object), url, variables);
}

void PlayerScriptHost::load(MovieClip& clip, const std::string& url, bool variables) {
  if (!stage_.fetchSink) return;
  auto request = std::make_shared<PendingLoad>();
  request->clip = std::static_pointer_cast<DisplayObject>(clip.shared_from_this());
  request->variables = variables;
  size_t mark = url.find('?');
  if (mark != std::string::npos) request->query = url.substr(mark + 1);
  std::weak_ptr<std::vector<std::shared_ptr<PendingLoad>>> done = loads_;
  stage_.fetchSink(url.substr(0, mark), [request, done](bool ok, std::vector<std::uint8_t> data) {
    std::lock_guard lock(rwtplayer::playerMutex());
    auto list = done.lock();
    if (!list) return;  // the movie went away meanwhile
    request->ok = ok;
    request->data = std::move(data);
    request->arrived = true;
    list->push_back(request);
  });
}

// "a=1&b=x%20y" into name/value pairs, in order.
static std::vector<std::pair<std::string, std::string>> decodeVariables(const std::string& text) {
  auto decode = [](const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '+') {
        out.push_back(' ');
      } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
        out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
        i += 2;
      } else {
        out.push_back(s[i]);
      }
    }
    return out;
  };
  std::vector<std::pair<std::string, std::string>> vars;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    std::string pair = text.substr(start, end - start);
    while (!pair.empty() && (pair.back() == '\r' || pair.back() == '\n')) pair.pop_back();
    size_t eq = pair.find('=');
    if (!pair.empty()) vars.emplace_back(decode(pair.substr(0, eq)), eq == std::string::npos ? "" : decode(pair.substr(eq + 1)));
    start = end + 1;
  }
  return vars;
}

// Loads that arrived since the last frame take effect: variables land on their clip (which
// then gets its data event); movies replace the clip's content.
void PlayerScriptHost::applyLoads() {
  if (!vm_ || loads_->empty()) return;
  std::vector<std::shared_ptr<PendingLoad>> arrived;
  arrived.swap(*loads_);
  for (const auto& request : arrived) {
    std::shared_ptr<DisplayObject> object = request->clip.lock();
    if (!object || object->removed() || !request->ok) continue;
    auto& clip = static_cast<MovieClip&>(*object);
    ClipObject* target = objectFor(&clip);
    if (!target) continue;
    if (request->variables) {
      std::string text(request->data.begin(), request->data.end());
      for (const auto& [name, value] : decodeVariables(text)) vm_->setMember(Value(target), name, Value(value));
      stage_.queueClipEvent(clip, rwtplayer::ClipEvent::kData);
      continue;
    }
    std::shared_ptr<rwtplayer::MovieDefinition> movie;
    try {
      movie = rwtplayer::parseMovie(request->data);
    } catch (const rwtplayer::SwfError&) {
      continue;
    }
    if (!movie) continue;
    if (!clip.parent()) {
      // A movie loaded into the level replaces it: the level's variables go (globals stay)
      // and the stage takes the new movie's size.
      std::vector<std::string> names;
      for (const auto& property : target->ownProperties()) names.push_back(property.name);
      for (const auto& name : names) target->removeOwn(name);
      const rwtplayer::Rect& frame = movie->header.frameSize;
      vm_->stageWidth = (frame.xMax - frame.xMin) / 20.0;
      vm_->stageHeight = (frame.yMax - frame.yMin) / 20.0;
    }
    // The URL's query becomes variables of the clip, as FlashVars do for the first movie.
    for (const auto& [name, value] : decodeVariables(request->query)) vm_->setMember(Value(target), name, Value(value));
    clip.loadMovie(movie);
  }
  stage_.runActionQueue();
}

void PlayerScriptHost::stageSettings(const std::string& scaleMode, const std::string& align) {
  // The renderer's scale modes: show all, no border, exact fit, no scale.
  static const char* const kModes[] = {"showAll", "noBorder", "exactFit", "noScale"};
  for (int mode = 0; mode < 4; ++mode)
    if (scaleMode == kModes[mode] && stage_.scriptScaleMode() != mode) stage_.setScriptScaleMode(mode);
  if (align != stage_.scriptAlign()) stage_.setScriptAlign(align);
}

bool PlayerScriptHost::viewportSize(double& width, double& height) {
  if (stage_.viewportWidth() <= 0 || stage_.viewportHeight() <= 0) return false;
  width = stage_.viewportWidth();
  height = stage_.viewportHeight();
  return true;
}

double PlayerScriptHost::timerMs() {
  double now = rwtplayer::imports::timeGetTime();
  return std::max(0.0, now - clockOrigin_);
}

}  // namespace avm1

namespace rwtplayer {

std::unique_ptr<ScriptHost> createAvm1ScriptHost(Stage& stage) {
  return std::make_unique<avm1::PlayerScriptHost>(stage);
}

}  // namespace rwtplayer
