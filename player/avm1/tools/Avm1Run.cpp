// avm1run: runs a movie's scripts on a small stand-in stage and prints its trace lines.
// It reads just enough of the SWF (frames, sprites, placements, actions) to measure the
// interpreter against the corpus; pictures and sound are not drawn.
//
// usage: avm1run MOVIE.swf FRAMES [--fscommands OUT.txt]
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "avm1/Clip.h"
#include "avm1/StringUtil.h"
#include "avm1/Vm.h"

using namespace avm1;

namespace {

// Reads little-endian integers and most-significant-first bit fields from a byte range. A read
// past the end returns 0 but still advances pos, so ok() turns false and loops that compare pos
// with an end stop.
struct Reader {
  const uint8_t* p;
  size_t size, pos = 0;
  uint32_t bitBuf = 0;
  int bitCount = 0;
  bool ok() const { return pos <= size; }
  uint8_t u8() { return pos < size ? p[pos++] : (pos++, 0); }
  uint16_t u16() { uint16_t a = u8(); return static_cast<uint16_t>(a | (u8() << 8)); }
  uint32_t u32() { uint32_t a = u16(); return a | (static_cast<uint32_t>(u16()) << 16); }
  // Byte reads do not reset bitCount, so this call is needed before a bit field that follows byte
  // reads; otherwise ub would go on with bits left in the old buffer.
  void align() { bitCount = 0; }
  // Example: with the next byte 0xB0 and n = 3, the bits 101 give 5, and 5 bits stay buffered for
  // the next call.
  uint32_t ub(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      if (bitCount == 0) { bitBuf = u8(); bitCount = 8; }
      v = (v << 1) | ((bitBuf >> (bitCount - 1)) & 1);
      --bitCount;
    }
    return v;
  }
  // Sign-extends the n-bit field: with n = 4 the bits 1110 give 14, bit 3 is set, so the high bits
  // fill with ones and the result is -2.
  int32_t sb(int n) {
    if (n == 0) return 0;
    uint32_t v = ub(n);
    if (v & (1u << (n - 1))) v |= ~0u << n;
    return static_cast<int32_t>(v);
  }
  // Also steps over the terminating zero; when the data ends with no terminator, pos still ends
  // one past size.
  std::string str() {
    std::string s;
    while (pos < size && p[pos]) s += static_cast<char>(p[pos++]);
    ++pos;
    return s;
  }
};

// One display-list change read from a frame: a placement or move at a depth, or a removal when
// remove is set; events pairs clip-event flag words with their action lists.
struct Placement {
  int depth = 0;
  int characterId = 0;
  bool move = false, hasCharacter = false, hasMatrix = false;
  double x = 0, y = 0;
  std::string name;
  std::vector<std::pair<uint32_t, std::shared_ptr<Code>>> events;
  bool remove = false;
};

// Holds what a frame carries until the tag that closes it: scripts queued on entry, init scripts
// keyed by character id, and display-list changes applied in order.
struct FrameData {
  std::vector<std::shared_ptr<Code>> actions;
  std::vector<std::pair<int, std::shared_ptr<Code>>> initActions;
  std::vector<Placement> placements;
  std::string label;
};

struct Timeline {
  std::vector<FrameData> frames;
};

// sprites holds nested timelines by character id; exports maps an export name to a character id,
// which attach uses.
struct Movie {
  int version = 0;
  double fps = 12;
  double width = 550, height = 400;
  Timeline root;
  std::map<int, Timeline> sprites;
  std::map<std::string, int> exports;
};

const uint32_t kEvLoad = 0x1, kEvEnterFrame = 0x2, kEvUnload = 0x4, kEvInitialize = 0x400000,
               kEvConstruct = 0x40000;

void parseTimeline(Movie& m, Reader& r, size_t end, Timeline& t, bool isRoot);

// Copies the bytes from pos up to end, with end clamped to the data size, as one action list of
// the movie's version; an empty range gives no bytes. pos is not moved, so callers set it to the
// tag end themselves.
std::shared_ptr<Code> codeFrom(Reader& r, size_t end, int version) {
  auto c = std::make_shared<Code>();
  c->swfVersion = version;
  if (end > r.size) end = r.size;
  if (r.pos < end) c->bytes.assign(r.p + r.pos, r.p + end);
  return c;
}

// Keeps depth, the move flag, character, translation, name and clip events, and passes over the
// other optional fields in the order the bits of f, and for code 70 of f2, announce them.
void parsePlace(Movie& m, Reader& r, size_t end, int code, Placement& pl) {
  uint8_t f = r.u8();
  uint8_t f2 = code == 70 ? r.u8() : 0;
  pl.depth = r.u16();
  pl.move = f & 1;
  if (code == 70 && (f2 & 8)) r.str();  // class name
  if (f & 2) { pl.hasCharacter = true; pl.characterId = r.u16(); }
  if (f & 4) {
    pl.hasMatrix = true;
    r.align();
    // The first two optional pairs are read only to step over them; the translation is divided by
    // 20, so 200 becomes 10.
    if (r.ub(1)) { int n = static_cast<int>(r.ub(5)); r.sb(n); r.sb(n); }
    if (r.ub(1)) { int n = static_cast<int>(r.ub(5)); r.sb(n); r.sb(n); }
    int n = static_cast<int>(r.ub(5));
    pl.x = r.sb(n) / 20.0;
    pl.y = r.sb(n) / 20.0;
    r.align();
  }
  if (f & 8) {
    r.align();
    bool add = r.ub(1), mult = r.ub(1);
    int n = static_cast<int>(r.ub(4));
    if (mult) for (int i = 0; i < 4; ++i) r.sb(n);
    if (add) for (int i = 0; i < 4; ++i) r.sb(n);
    r.align();
  }
  if (f & 16) r.u16();
  if (f & 32) pl.name = r.str();
  if (f & 64) r.u16();
  if (code == 70) {
    if (f2 & 1) {  // filters: skip is hard; give up on events in that case
      return;
    }
    if (f2 & 2) r.u8();
    if (f2 & 4) r.u8();
  }
  // From version 6 the header flags and each event's flags are 32-bit words, before that 16-bit; a
  // zero flags word ends the list.
  if (f & 128) {
    r.u16();
    bool wide = m.version >= 6;
    if (wide) r.u32(); else r.u16();
    while (r.pos < end) {
      uint32_t flags = wide ? r.u32() : r.u16();
      if (!flags) break;
      uint32_t size = r.u32();
      // Each event's end is clamped to the record end and pos jumps to it afterwards, so an
      // optional key byte or a bad size cannot move the next event's start.
      size_t e = std::min<size_t>(r.pos + size, end);
      if (flags & 0x20000) { r.u8(); }  // key press code
      pl.events.emplace_back(flags, codeFrom(r, e, m.version));
      r.pos = e;
    }
  }
}

// Reads tags up to end and splits them into frames of t; the tags read only on the root stay with
// the root frames.
void parseTimeline(Movie& m, Reader& r, size_t end, Timeline& t, bool isRoot) {
  FrameData cur;
  while (r.pos + 2 <= end) {
    uint16_t h = r.u16();
    // The upper 10 bits are the tag code and the lower 6 the length, with 0x3F meaning a 32-bit
    // length follows: 0x0306 gives code 12 and length 6.
    int code = h >> 6;
    size_t len = h & 0x3F;
    if (len == 0x3F) len = r.u32();
    // pos is set to next after every tag, so a handler that reads too few or too many bytes does
    // not shift the next tag.
    size_t body = r.pos, next = std::min(body + len, end);
    if (body + len > end) next = end;
    switch (code) {
      case 0: r.pos = end; break;
      // Closes the frame being gathered; tags after it fill a new FrameData.
      case 1: t.frames.push_back(cur); cur = FrameData(); break;
      case 12: cur.actions.push_back(codeFrom(r, next, m.version)); break;
      // Kept only on the root timeline; inside a sprite these tags are passed over.
      case 59:
        if (isRoot) {
          int id = r.u16();
          cur.initActions.emplace_back(id, codeFrom(r, next, m.version));
        }
        break;
      case 43: cur.label = r.str(); break;
      case 26: case 70: {
        Placement pl;
        parsePlace(m, r, next, code, pl);
        cur.placements.push_back(pl);
        break;
      }
      case 5: case 28: {
        Placement pl;
        if (code == 5) r.u16();
        pl.depth = r.u16();
        pl.remove = true;
        cur.placements.push_back(pl);
        break;
      }
      // The nested tags parse recursively up to this tag's end and are stored under the first
      // 16-bit field. Only the root reads them, so sprites hold no nested sprites.
      case 39:
        if (isRoot) {
          int id = r.u16();
          r.u16();
          Timeline sprite;
          parseTimeline(m, r, next, sprite, false);
          m.sprites[id] = std::move(sprite);
        }
        break;
      case 56: {
        int n = r.u16();
        // Stops when pos reaches the tag end, so a count larger than the entries present cannot
        // read into the next tag.
        for (int i = 0; i < n && r.pos < next; ++i) {
          int id = r.u16();
          m.exports[r.str()] = id;
        }
        break;
      }
      default: break;
    }
    r.pos = next;
    if (code == 0) break;
  }
  // Trailing tags form a last frame only if they hold scripts or placements, and an empty timeline
  // still gets one frame, so totalFrames is at least 1 and frame 1 can always be applied.
  if (!cur.actions.empty() || !cur.placements.empty()) t.frames.push_back(cur);
  if (t.frames.empty()) t.frames.emplace_back();
}

// Byte 3 is the version and bytes 4 to 7 the little-endian total length. A body marked 'C' is
// inflated with zlib into a buffer of that length, capped at 64 MiB; 'F' is used as is; any other
// mark fails.
bool loadMovie(const std::string& path, Movie& m) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  if (file.size() < 8) return false;
  m.version = file[3];
  uint32_t total = file[4] | file[5] << 8 | file[6] << 16 | static_cast<uint32_t>(file[7]) << 24;
  std::vector<uint8_t> body;
  if (file[0] == 'C') {
    body.resize(std::min<uint32_t>(total, 64u << 20));
    uLongf out = body.size();
    uncompress(body.data(), &out, file.data() + 8, file.size() - 8);
    body.resize(out);
  } else if (file[0] == 'F') {
    body.assign(file.begin() + 8, file.end());
  } else {
    return false;
  }
  Reader r{body.data(), body.size()};
  // The stage rectangle is four signed fields of nbits each, divided by 20: 0 to 11000 by 0 to
  // 8000 gives 550 by 400.
  int nbits = static_cast<int>(r.ub(5));
  int32_t xmin = r.sb(nbits), xmax = r.sb(nbits), ymin = r.sb(nbits), ymax = r.sb(nbits);
  m.width = (xmax - xmin) / 20.0;
  m.height = (ymax - ymin) / 20.0;
  r.align();
  // An 8.8 fixed-point rate: 0x0C00 reads as 12; zero falls back to 12. The frame count after it
  // is skipped, since frames come from the tags.
  m.fps = r.u16() / 256.0;
  if (m.fps <= 0) m.fps = 12;
  r.u16();
  parseTimeline(m, r, body.size(), m.root, true);
  return true;
}

// ---- the stand-in stage ----

class Stage;

class SimpleClip : public ClipBackend {
 public:
  Stage& stage;
  ClipObject* object = nullptr;
  SimpleClip* parentClip = nullptr;
  std::map<int, SimpleClip*> kids;  // by depth
  std::string instanceName;
  int depthValue = 0;
  const Timeline* timeline = nullptr;
  int frame = 0;  // 1-based; 0 before the first frame
  bool playing = true;
  // Indexed by the Prop constants; getNumber and setNumber ignore indexes outside 0 to PropCount -
  // 1.
  double props[PropCount] = {};
  std::vector<std::pair<uint32_t, std::shared_ptr<Code>>> events;
  // Set only for clips placed by timeline tags; these alone are dropped when the parent rewinds.
  bool fromTimeline = false;
  int characterId = 0;

  SimpleClip(Stage& s) : stage(s) {
    props[PropXScale] = props[PropYScale] = 100;
    props[PropAlpha] = 100;
    props[PropVisible] = 1;
  }
  ClipObject* parent() override { return parentClip ? parentClip->object : nullptr; }
  // The first child in depth order whose name matches wins, compared exactly or ignoring ASCII
  // case as cs asks.
  ClipObject* childByName(const std::string& name, bool cs) override {
    for (auto& [d, k] : kids) {
      if (cs ? k->instanceName == name : strcasecmp(k->instanceName.c_str(), name.c_str()) == 0) return k->object;
    }
    return nullptr;
  }
  std::vector<ClipObject*> children() override {
    std::vector<ClipObject*> out;
    for (auto& [d, k] : kids) out.push_back(k->object);
    return out;
  }
  std::string name() override { return instanceName; }
  void setName(const std::string& n) override { instanceName = n; }
  double getNumber(int p) override { return p >= 0 && p < PropCount ? props[p] : 0; }
  void setNumber(int p, double v) override { if (p >= 0 && p < PropCount) props[p] = v; }
  int depth() override { return depthValue; }
  void play() override { playing = true; }
  void stop() override { playing = false; }
  bool isPlaying() override { return playing; }
  int currentFrame() override { return frame; }
  int totalFrames() override { return timeline ? static_cast<int>(timeline->frames.size()) : 1; }
  void gotoFrame(int f, bool play) override;
  bool gotoLabel(const std::string& label, bool play) override {
    if (!timeline) return false;
    for (size_t i = 0; i < timeline->frames.size(); ++i)
      if (strcasecmp(timeline->frames[i].label.c_str(), label.c_str()) == 0) {
        gotoFrame(static_cast<int>(i) + 1, play);
        return true;
      }
    return false;
  }
  // A string that is wholly a number in range picks that frame ("3" gives frames[2]); anything
  // else, "0" and "3a" included, is looked up as a label without case.
  std::vector<std::shared_ptr<Code>> frameScripts(const std::string& f) override {
    if (!timeline) return {};
    char* e;
    long n = std::strtol(f.c_str(), &e, 10);
    if (*e == 0 && n >= 1 && n <= static_cast<long>(timeline->frames.size())) return timeline->frames[n - 1].actions;
    for (auto& fr : timeline->frames)
      if (strcasecmp(fr.label.c_str(), f.c_str()) == 0) return fr.actions;
    return {};
  }
  ClipObject* createEmpty(const std::string& name, int depth) override;
  ClipObject* attach(const std::string& exportName, const std::string& name, int depth) override;
  ClipObject* duplicate(const std::string& name, int depth) override;
  void remove() override;
  // A clip already at d takes this clip's old depth; otherwise the old slot is just emptied. The
  // root has no siblings and is left alone.
  void swapDepths(int d) override {
    if (!parentClip) return;
    auto& sib = parentClip->kids;
    auto it = sib.find(d);
    SimpleClip* other = it == sib.end() ? nullptr : it->second;
    sib.erase(depthValue);
    if (other) { other->depthValue = depthValue; sib[depthValue] = other; }
    depthValue = d;
    sib[d] = this;
  }
  // Depths -5 and 3 give 4; a single child at -5 gives 0, since the result is never below 0.
  int nextHighestDepth() override { return kids.empty() ? 0 : std::max(0, kids.rbegin()->first + 1); }
  ClipObject* atDepth(int d) override {
    auto it = kids.find(d);
    return it == kids.end() ? nullptr : it->second->object;
  }
  void bounds(ClipObject*, double& a, double& b, double& c, double& d) override { a = b = c = d = 0; }
  // Only translation counts: a point 5,5 in a clip at 10,0 inside one at 0,20 maps to 15,25.
  void localToGlobal(double& x, double& y) override {
    for (SimpleClip* c = this; c; c = c->parentClip) { x += c->props[PropX]; y += c->props[PropY]; }
  }
  void globalToLocal(double& x, double& y) override {
    for (SimpleClip* c = this; c; c = c->parentClip) { x -= c->props[PropX]; y -= c->props[PropY]; }
  }
  bool hitTestPoint(double, double, bool) override { return false; }
  void applyFrame(int f);
};

// Host for the Vm and owner of every clip. step() runs one frame: enterFrame of all clips from the
// second tick on, queued scripts, timeline advance with placements, queued scripts again, then due
// timers. clips is never shrunk, so pointers to removed clips stay valid.
class Stage : public Host {
 public:
  Movie movie;
  std::unique_ptr<Vm> vm;
  std::vector<std::unique_ptr<SimpleClip>> clips;
  SimpleClip* root = nullptr;
  int tick = 0;
  std::vector<std::string> traces;
  std::vector<std::string> fscommands;
  // Frame and init scripts wait here with their clip, so they run after the placements of the
  // step.
  struct Queued { std::shared_ptr<Code> code; SimpleClip* clip; };
  std::vector<Queued> queue;
  // Character ids whose init script has been queued; each id's init actions are queued at most
  // once per stage.
  std::map<int, bool> initDone;
  int instanceCounter = 0;

  void trace(const std::string& line) override { std::cout << line << "\n"; }
  void fsCommand(const std::string& c, const std::string& a) override {
    fscommands.push_back(std::to_string(tick) + " " + c + " " + a);
  }
  // Time follows the frame count, not the wall clock: at 12 fps tick 4 reads 250 ms, and ticks 0
  // and 1 read 0.
  double timerMs() override { return tick > 0 ? (tick - 1) * 1000.0 / movie.fps : 0; }

  // A clip already at that depth in the parent is removed first, so a slot never holds two clips.
  SimpleClip* newClip(SimpleClip* parent, const std::string& name, int depth, const Timeline* tl) {
    clips.push_back(std::make_unique<SimpleClip>(*this));
    SimpleClip* c = clips.back().get();
    c->parentClip = parent;
    c->instanceName = name;
    c->depthValue = depth;
    c->timeline = tl;
    c->object = vm->make<ClipObject>(vm->clipProto, c);
    if (parent) {
      auto it = parent->kids.find(depth);
      if (it != parent->kids.end()) it->second->remove();
      parent->kids[depth] = c;
    }
    return c;
  }

  // Runs each clip-event action list whose flags share a bit with ev, then the clip's member named
  // handler if it is a function.
  void runEvent(SimpleClip* c, uint32_t ev, const char* handler) {
    for (auto& [flags, code] : c->events)
      if (flags & ev) vm->runActions(code, c->object);
    if (handler && c->object) {
      Value h = vm->getMember(Value(static_cast<Object*>(c->object)), handler);
      if (h.isObject() && h.object->kind == ObjectKind::Function) vm->callHandler(h, Value(static_cast<Object*>(c->object)), {});
    }
  }

  void runQueue() {
    // size() is read each time, so scripts queued by running scripts run in the same pass; the
    // 100000 cap ends a chain that keeps queuing. q is a copy because running may grow the queue
    // and move its storage.
    for (size_t i = 0; i < queue.size() && i < 100000; ++i) {
      Queued q = queue[i];
      if (q.clip->object->removed()) continue;
      vm->runActions(q.code, q.clip->object);
    }
    queue.clear();
  }

  // kids is copied first because handlers may add or remove children; the reverse walk takes
  // higher depths first. A clip still at frame 0 has shown no frame and gets no enterFrame.
  void enterFrame(SimpleClip* c) {
    // Children first, then the clip, as enterFrame runs in the reference player.
    std::vector<SimpleClip*> kids;
    for (auto& [d, k] : c->kids) kids.push_back(k);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) enterFrame(*it);
    if (c->object->removed()) return;
    if (c->frame > 0) runEvent(c, kEvEnterFrame, "onEnterFrame");
  }

  // A clip shows frame 1 on its first advance; after that only a playing clip with more than one
  // frame moves on, wrapping from the last frame to 1. Children advance after their parent,
  // including any its new frame placed.
  void advance(SimpleClip* c) {
    if (c->object->removed()) return;
    if (c->frame == 0) c->applyFrame(1);
    else if (c->playing && c->totalFrames() > 1) {
      int next = c->frame + 1;
      if (next > c->totalFrames()) next = 1;
      c->applyFrame(next);
    }
    std::vector<SimpleClip*> kids;
    for (auto& [d, k] : c->kids) kids.push_back(k);
    for (SimpleClip* k : kids) advance(k);
  }

  // Timers see the time the next tick will report: at tick 1 and 12 fps that is 83.3 ms.
  void step() {
    ++tick;
    if (tick > 1) enterFrame(root);
    runQueue();
    advance(root);
    runQueue();
    vm->runTimers(timerMs() + 1000.0 / movie.fps);
  }
};

// Replays each frame after the current one up to f; a target at or before the current frame first
// drops timeline children and restarts from 0, so going from 5 to 2 replays frames 1 and 2. Init
// scripts of every passed frame are queued, frame scripts only of f.
void SimpleClip::applyFrame(int f) {
  if (!timeline || f < 1 || f > static_cast<int>(timeline->frames.size())) return;
  if (f <= frame) {
    // Rewind: timeline children go, then the frames replay from the first.
    std::vector<SimpleClip*> drop;
    for (auto& [d, k] : kids)
      if (k->fromTimeline) drop.push_back(k);
    for (SimpleClip* k : drop) k->remove();
    frame = 0;
  }
  for (int i = frame + 1; i <= f; ++i) {
    const FrameData& fd = timeline->frames[i - 1];
    for (auto& [id, code] : fd.initActions) {
      if (stage.initDone[id]) continue;
      stage.initDone[id] = true;
      stage.queue.push_back({code, this});
    }
    for (const Placement& pl : fd.placements) {
      if (pl.remove) {
        // Tag depths are stored with 16384 taken off, so tag depth 16385 is child key 1;
        // placements below use the same shift.
        auto it = kids.find(pl.depth - 16384);
        if (it != kids.end()) it->second->remove();
        continue;
      }
      int depth = pl.depth - 16384;
      auto it = kids.find(depth);
      // A move at an occupied depth only updates the position; a move at an empty depth goes on
      // and places a new clip if the record names a character.
      if (pl.move && it != kids.end()) {
        if (pl.hasMatrix) { it->second->props[PropX] = pl.x; it->second->props[PropY] = pl.y; }
        continue;
      }
      if (!pl.hasCharacter) continue;
      auto sp = stage.movie.sprites.find(pl.characterId);
      const Timeline* tl = sp == stage.movie.sprites.end() ? nullptr : &sp->second;
      // Unnamed placements get names from one counter for the whole stage: instance1, instance2,
      // and so on.
      std::string name = pl.name.empty() ? "instance" + std::to_string(++stage.instanceCounter) : pl.name;
      SimpleClip* c = stage.newClip(this, name, depth, tl);
      c->fromTimeline = true;
      c->characterId = pl.characterId;
      c->events = pl.events;
      c->props[PropX] = pl.x;
      c->props[PropY] = pl.y;
      // Initialize and construct events run before load, both at once during placement rather than
      // through the queue.
      stage.runEvent(c, kEvInitialize | kEvConstruct, nullptr);
      stage.runEvent(c, kEvLoad, nullptr);
    }
  }
  frame = f;
  for (auto& code : timeline->frames[f - 1].actions) stage.queue.push_back({code, this});
}

// playing is set even when nothing else changes; f is clamped to 1 to totalFrames, and a clip
// already at f is left as is.
void SimpleClip::gotoFrame(int f, bool play) {
  playing = play;
  if (!timeline) return;
  if (f < 1) f = 1;
  if (f > totalFrames()) f = totalFrames();
  if (f == frame) return;
  applyFrame(f);
}

ClipObject* SimpleClip::createEmpty(const std::string& name, int depth) {
  return stage.newClip(this, name, depth, nullptr)->object;
}

// An unknown export name gives null. For a registered class the prototype replaces the clip's and
// the constructor runs on the clip before frame 1 is applied, so that frame's events find the
// class already set up.
ClipObject* SimpleClip::attach(const std::string& exportName, const std::string& name, int depth) {
  auto e = stage.movie.exports.find(exportName);
  if (e == stage.movie.exports.end()) return nullptr;
  auto sp = stage.movie.sprites.find(e->second);
  SimpleClip* c = stage.newClip(this, name, depth, sp == stage.movie.sprites.end() ? nullptr : &sp->second);
  auto reg = stage.vm->registeredClasses.find(stage.vm->registeredClassKey(exportName));
  if (reg != stage.vm->registeredClasses.end()) {
    Value proto = stage.vm->getMember(Value(reg->second), "prototype");
    if (proto.isObject()) c->object->proto = proto.object;
    stage.vm->callHandler(Value(reg->second), Value(static_cast<Object*>(c->object)), {});
  }
  c->applyFrame(1);
  return c->object;
}

// The copy is a sibling that shares the timeline and copies events and all properties; it starts
// at frame 1 whatever frame the original is on. The root cannot be copied.
ClipObject* SimpleClip::duplicate(const std::string& name, int depth) {
  if (!parentClip) return nullptr;
  SimpleClip* c = stage.newClip(parentClip, name, depth, timeline);
  c->events = events;
  std::copy(std::begin(props), std::end(props), std::begin(c->props));
  c->applyFrame(1);
  return c->object;
}

// The child list is captured before onUnload runs, so children the handler adds are not removed.
// The parent's slot is cleared only if it still holds this clip, and the cleared backend makes a
// second call return at once.
void SimpleClip::remove() {
  if (!parentClip || !object->backend) return;
  std::vector<SimpleClip*> drop;
  for (auto& [d, k] : kids) drop.push_back(k);
  stage.runEvent(this, kEvUnload, "onUnload");
  for (SimpleClip* k : drop) k->remove();
  auto it = parentClip->kids.find(depthValue);
  if (it != parentClip->kids.end() && it->second == this) parentClip->kids.erase(it);
  object->backend = nullptr;
}

}  // namespace

// fscommand lines are written only when both option words are given; trace lines go to standard
// output as they come.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: avm1run MOVIE.swf FRAMES [--fscommands OUT.txt]\n");
    return 2;
  }
  Stage stage;
  if (!loadMovie(argv[1], stage.movie)) {
    std::fprintf(stderr, "avm1run: cannot read %s\n", argv[1]);
    return 1;
  }
  int frames = std::atoi(argv[2]);
  stage.vm = std::make_unique<Vm>(stage, stage.movie.version);
  // The root clip is made after the Vm because newClip needs it; it has no parent and depth 0.
  stage.root = stage.newClip(nullptr, "", 0, &stage.movie.root);
  stage.vm->root = stage.root->object;
  for (int i = 0; i < frames; ++i) stage.step();
  if (argc >= 5 && std::strcmp(argv[3], "--fscommands") == 0) {
    std::ofstream out(argv[4]);
    for (auto& l : stage.fscommands) out << l << "\n";
  }
  return 0;
}
