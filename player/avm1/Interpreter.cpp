#include "avm1/Interpreter.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "avm1/Clip.h"
#include "avm1/FrameArgument.h"
#include "avm1/StringUtil.h"

namespace avm1 {
namespace {

struct Frame {
  Frame(Vm& v, std::shared_ptr<Code> c, std::vector<Value>* sharedStack = nullptr)
      : vm(v), code(std::move(c)), stack(sharedStack ? *sharedStack : ownStack) {}
  Vm& vm;
  std::shared_ptr<Code> code;
  std::vector<Value> ownStack;
  std::vector<Value>& stack;
  std::vector<Value> registers;
  // A function has as many registers as it asks for; numbers beyond them reach the registers
  // of the code that called it.
  Frame* outer = nullptr;
  Value* reg(size_t r) {
    Frame* f = this;
    for (int guard = 0; f && guard < 100000; ++guard) {
      if (r < f->registers.size()) return &f->registers[r];
      f = f->outer;
    }
    return nullptr;
  }
  std::shared_ptr<std::vector<std::string>> constants;
  std::shared_ptr<Scope> scope;
  Object* target = nullptr;          // current target (SetTarget changes it)
  Object* originalTarget = nullptr;  // the timeline the code belongs to
  Value thisValue;
  Object* activation = nullptr;
  FunctionObject* callee = nullptr;
  Object* superProto = nullptr;
  int version = 10;
  bool suppressThis = false;
  bool thisAssigned = false;  // a script set `this` itself
  // Code of a clip that has left the display list ends at its next call (as the reference
  // player checks there).
  ClipObject* haltWhenRemoved = nullptr;
};

enum class Exit { Normal, Return, Jump, End };

struct Result {
  Exit exit = Exit::Normal;
  size_t target = 0;
  Value value;
};

class Runner {
 public:
  explicit Runner(Frame& f) : f_(f), vm_(f.vm), bytes_(f.code->bytes) {}
  Result run(size_t start, size_t end);

 private:
  Frame& f_;
  Vm& vm_;
  const std::vector<uint8_t>& bytes_;

  Value pop() {
    if (f_.stack.empty()) return Value();
    Value v = std::move(f_.stack.back());
    f_.stack.pop_back();
    return v;
  }
  void push(Value v) {
    if (f_.stack.size() > 1'000'000) throw ScriptAbort("stack overflow");
    f_.stack.push_back(std::move(v));
  }
  void pushBool(bool b) {
    if (f_.version < 5) push(Value(b ? 1.0 : 0.0));
    else push(Value(b));
  }
  double num(const Value& v) { return vm_.toNumber(v); }
  std::string str(const Value& v) { return vm_.toString(v); }

  uint16_t u16(size_t at) const { return static_cast<uint16_t>(bytes_[at] | (bytes_[at + 1] << 8)); }
  std::string cstr(size_t& at, size_t end) const {
    size_t b = at;
    while (at < end && bytes_[at]) ++at;
    std::string s(reinterpret_cast<const char*>(bytes_.data()) + b, at - b);
    if (at < end) ++at;
    return s;
  }

  // Variables and paths.
  Value getVariable(const std::string& name);
  void setVariable(const std::string& name, const Value& value);
  bool splitPath(const std::string& name, Object*& holder, std::string& var);
  // A name with a slash or a colon: the object it leads to and the variable named there
  // (`whole`: the name is a target path and names the object itself). False for other names.
  bool slashPath(const std::string& name, Object*& holder, std::string& var, bool& whole);
  // "a.b.c" read from the first scope object where the whole path exists.
  bool dottedLookup(const std::string& name, Value& holder, Value& value);
  // Runs `walk` from the value a dotted path's first name stands for: an ordinary name from
  // each scope object that has it, nearest first; this, _root, _global, _parent and _levelN
  // from what they name. True when a walk succeeds.
  bool walkFromHead(const std::string& first, const std::function<bool(const Value&)>& walk);
  Object* pathBase() { return f_.target ? f_.target : (f_.version < 5 ? nullptr : vm_.root); }
  // The timeline entry of the scope chain follows tellTarget; an invalid target leaves it.
  Object* scopeObject(Object* o) {
    if (o == f_.originalTarget && f_.target) o = f_.target;
    return liveTarget(o);
  }
  // A target clip that has left the display list gives way to the own timeline; an own
  // timeline that has left gives way to the clip now at its path, or else the root.
  Object* liveTarget(Object* o) {
    auto* c = dynamic_cast<ClipObject*>(o);
    if (!c || !c->removed()) return o;
    auto* own = dynamic_cast<ClipObject*>(f_.originalTarget);
    if (o != f_.originalTarget && !(own && own->removed())) return f_.originalTarget;
    ClipObject* live = vm_.liveClip(c);
    return live ? static_cast<Object*>(live) : vm_.root;
  }
  Value lookupPlain(const std::string& name, bool& found, Object** holder = nullptr);
  Object* resolveTargetValue(const Value& v);
  Object* resolveDottedPath(const std::string& path);
  // `var name = v` and named functions: a local in functions, whatever the name looks like;
  // on a timeline a name with a path sets the variable there.
  void defineLocal(const std::string& name, const Value& v) {
    if (f_.activation) {
      vm_.setMember(Value(f_.activation), name, v);
      return;
    }
    Object* holder = nullptr;
    std::string var;
    bool whole = false;
    if (slashPath(name, holder, var, whole)) {
      if (holder && !whole && !var.empty()) vm_.setMember(Value(holder), var, v);
      return;
    }
    if (f_.version >= 5 && name.find('.') != std::string::npos && splitPath(name, holder, var)) {
      if (holder && !var.empty()) vm_.setMember(Value(holder), var, v);
      return;
    }
    if (Object* t = variableTarget()) vm_.setMember(Value(t), name, v);
  }
  // The timeline that takes new variables: the target, or the own timeline when a
  // tellTarget named nothing. A clip that has left the display list gives way as in scopes.
  Object* variableTarget() { return scopeObject(f_.target ? f_.target : f_.originalTarget); }
  // The clip timeline actions go to: after a tellTarget that named nothing, the root.
  ClipObject* targetClip() { return dynamic_cast<ClipObject*>(f_.target ? liveTarget(f_.target) : vm_.root); }
  // Where the path prefix of a frame argument ("clip:label") starts: the live target, or
  // the path base when a tellTarget named nothing.
  Object* frameBase() { return f_.target ? liveTarget(f_.target) : pathBase(); }

  void doPush(size_t at, size_t end);
  void callFunctionAction();
  void callMethodAction();
  void newObjectAction(bool method);
  void gotoFrame2(uint8_t flags, int bias);
  void getUrl(const std::string& url, const std::string& target, int method);
  FunctionObject* defineFunction(size_t at, size_t end, bool v2, size_t& bodyEnd);
  Result doTry(size_t at, size_t next, size_t end, size_t& after);
  void enumerateInto(Object* o);
  Value binaryArith(uint8_t op, const Value& a, const Value& b);
};

// "a.b.c" -> {"a", "b", "c"}; empty names between dots are kept.
static std::vector<std::string> splitAtDots(const std::string& path) {
  std::vector<std::string> parts;
  size_t b = 0;
  while (b <= path.size()) {
    size_t e = path.find('.', b);
    if (e == std::string::npos) e = path.size();
    parts.push_back(path.substr(b, e - b));
    b = e + 1;
  }
  return parts;
}

// "a.b.c": each scope object in turn is tried as the start of the path; the first where every
// step reaches an object wins.
Object* Runner::resolveDottedPath(const std::string& path) {
  std::vector<std::string> parts = splitAtDots(path);
  auto walk = [&](Value v) -> Object* {
    for (size_t i = 1; i < parts.size(); ++i) {
      if (!v.isObject()) return nullptr;
      v = vm_.getMember(v, parts[i]);
    }
    return v.isObject() ? v.object : nullptr;
  };
  Object* reached = nullptr;
  if (walkFromHead(parts[0], [&](const Value& start) { return (reached = walk(start)) != nullptr; })) return reached;
  bool found;
  return walk(lookupPlain(parts[0], found));
}

bool Runner::walkFromHead(const std::string& first, const std::function<bool(const Value&)>& walk) {
  std::string head = vm_.caseSensitive() ? first : toLowerAscii(first);
  bool special = head == "this" || head == "_root" || head == "_global" || head == "_parent" ||
                 head.rfind("_level", 0) == 0;
  if (!special) {
    for (Scope* s = f_.scope.get(); s; s = s->parent.get()) {
      Object* o = scopeObject(s->object);
      if (o && vm_.hasProperty(o, first) && walk(vm_.getMember(Value(o), first))) return true;
    }
    return false;
  }
  bool found;
  Value h = lookupPlain(first, found);
  return found && walk(h);
}

// The target of GetProperty, SetProperty, SetTarget2 and the clip actions. A clip stands for
// the clip at its target path (the first of that name); other values are read as a path.
Object* Runner::resolveTargetValue(const Value& v) {
  if (auto* clip = dynamic_cast<ClipObject*>(v.object)) {
    ClipObject* live = vm_.liveClip(clip);
    if (!live) return nullptr;
    Object* byPath = vm_.resolveTarget(vm_.root, vm_.targetPath(live), std::max(f_.version, 5));
    return byPath ? byPath : live;
  }
  std::string path = str(v);  // other objects name their target through toString
  if (path.empty()) return f_.target;  // "" is the current target
  return vm_.resolveTarget(pathBase(), path, f_.version);
}

bool Runner::slashPath(const std::string& name, Object*& holder, std::string& var, bool& whole) {
  size_t colon = name.rfind(':');
  size_t slash = name.find('/');
  if (colon == std::string::npos && slash == std::string::npos) return false;
  std::string path;
  whole = false;
  // The variable follows the last ':' or, from version 5, the last '.' when that comes later
  // ("/a/b.x", "o:c.f"); the dots of ".." do not count.
  size_t sep = colon;
  if (f_.version >= 5) {
    for (size_t i = name.size(); i-- > 0 && (sep == std::string::npos || i > sep);) {
      if (name[i] != '.') continue;
      bool inParent = (i > 0 && name[i - 1] == '.') || (i + 1 < name.size() && name[i + 1] == '.');
      if (!inParent) {
        sep = i;
        break;
      }
    }
  }
  if (sep == std::string::npos) {
    path = name;
    var.clear();
    whole = true;
  } else {
    path = name.substr(0, sep);
    var = name.substr(sep + 1);
  }
  if (path.empty()) holder = f_.version < 5 ? nullptr : pathBase();
  else holder = vm_.resolveTarget(pathBase(), path, f_.version);
  return true;
}

bool Runner::dottedLookup(const std::string& name, Value& holderOut, Value& valueOut) {
  std::vector<std::string> parts = splitAtDots(name);
  if (parts.size() < 2) return false;
  // Walks from the head's value to the last name; true when the last name exists there.
  auto walk = [&](Value v) -> bool {
    for (size_t i = 1; i + 1 < parts.size(); ++i) {
      if (!v.isObject()) return false;
      v = vm_.getMember(v, parts[i]);
    }
    const std::string& last = parts.back();
    if (v.isObject()) {
      if (!vm_.hasProperty(v.object, last)) return false;
      holderOut = v;
      valueOut = vm_.getMember(v, last);
      return true;
    }
    if (v.isNullish()) return false;
    Value r = vm_.getMember(v, last);  // members of strings, numbers and booleans
    if (r.isUndefined()) return false;
    holderOut = v;
    valueOut = r;
    return true;
  };
  return walkFromHead(parts[0], walk);
}

// "a.b.c" as an assignment target: "a.b" from the first scope object where it leads to an object.
bool Runner::splitPath(const std::string& name, Object*& holder, std::string& var) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 >= name.size()) return false;
  var = name.substr(dot + 1);
  holder = resolveDottedPath(name.substr(0, dot));
  return true;
}

Value Runner::lookupPlain(const std::string& name, bool& found, Object** holder) {
  found = true;
  std::string lower = vm_.caseSensitive() ? name : toLowerAscii(name);
  // Only the exact word is the keyword; other spellings are looked up like any name (clips
  // answer them with themselves).
  if (name == "this" && !f_.suppressThis)
    return f_.thisValue.isUndefined() && !f_.callee && !f_.thisAssigned ? Value(f_.target) : f_.thisValue;
  for (Scope* s = f_.scope.get(); s; s = s->parent.get()) {
    if (s->object == f_.originalTarget && !f_.target && clipPropertyIndex(name) >= 0) return Value();
    Object* o = scopeObject(s->object);
    if (!o) continue;
    // Version 4 code knows no global object: NaN, Infinity and the classes read as undefined.
    if (o == vm_.global && f_.version < 5) continue;
    if (vm_.hasProperty(o, name)) {
      if (holder) *holder = o;
      return vm_.getMember(Value(o), name);
    }
  }
  if (lower == "_global") return Value(vm_.global);
  if (lower == "_root") {
    ClipObject* c = targetClip();
    return Value(c && c->backend ? c->lockedRoot() : vm_.root);
  }
  if (lower.rfind("_level", 0) == 0) {
    // The level number is read as far as there are digits.
    if (lower.size() > 6 && std::isdigit(static_cast<unsigned char>(lower[6]))) {
      if (Object* o = vm_.levelObject(std::atol(lower.c_str() + 6))) return Value(o);
    }
    found = false;
    return Value();
  }
  if (lower == "_parent") {
    auto* c = targetClip();
    if (c && c->backend && c->backend->parent()) return Value(static_cast<Object*>(c->backend->parent()));
    found = false;
    return Value();
  }
  found = false;
  return Value();
}

Value Runner::getVariable(const std::string& name) {
  Value v;
  Object* holder = nullptr;
  std::string var;
  bool whole = false;
  if (slashPath(name, holder, var, whole)) {
    if (holder) v = whole ? Value(holder) : vm_.getMember(Value(holder), var);
  } else if (f_.version >= 5 && name.find('.') != std::string::npos) {
    Value at;
    if (!dottedLookup(name, at, v)) v = Value();
  } else {
    bool found;
    v = lookupPlain(name, found);
  }
  // Movie clips are no values in SWF 4 scripts.
  if (f_.version < 5 && dynamic_cast<ClipObject*>(v.object)) return Value();
  return v;
}

void Runner::setVariable(const std::string& name, const Value& value) {
  // `this` is a variable of the running frame: assigning it changes what the frame sees.
  if (name == "this" && !f_.suppressThis) {
    f_.thisValue = value;
    f_.thisAssigned = true;
    return;
  }
  {
    Object* holder = nullptr;
    std::string var;
    bool whole = false;
    if (slashPath(name, holder, var, whole)) {
      if (holder && !whole && !var.empty()) vm_.setMember(Value(holder), var, value);
      return;
    }
    if (f_.version >= 5 && name.find('.') != std::string::npos && splitPath(name, holder, var)) {
      if (holder && !var.empty()) vm_.setMember(Value(holder), var, value);
      return;
    }
  }
  for (Scope* s = f_.scope.get(); s; s = s->parent.get()) {
    Object* o = scopeObject(s->object);
    if (!o || o == vm_.global) continue;
    if (vm_.hasProperty(o, name)) {
      vm_.setMember(Value(o), name, value);
      return;
    }
  }
  if (Object* t = variableTarget()) vm_.setMember(Value(t), name, value);
}

void Runner::doPush(size_t at, size_t end) {
  while (at < end) {
    uint8_t type = bytes_[at++];
    switch (type) {
      case 0: push(Value(cstr(at, end))); break;
      case 1: {
        if (at + 4 > end) return;
        float fl;
        std::memcpy(&fl, &bytes_[at], 4);
        at += 4;
        push(Value(static_cast<double>(fl)));
        break;
      }
      case 2: push(Value::null()); break;
      case 3: push(Value()); break;
      case 4: {
        if (at >= end) return;
        uint8_t r = bytes_[at++];
        Value* slot = f_.reg(r);
        push(slot ? *slot : Value());
        break;
      }
      case 5:
        if (at >= end) return;
        push(Value(bytes_[at++] != 0));
        break;
      case 6: {
        if (at + 8 > end) return;
        uint8_t b[8];
        // Stored as two little-endian 32-bit halves, high half first.
        for (int i = 0; i < 4; ++i) b[i] = bytes_[at + 4 + i];
        for (int i = 0; i < 4; ++i) b[4 + i] = bytes_[at + i];
        double d;
        std::memcpy(&d, b, 8);
        at += 8;
        push(Value(d));
        break;
      }
      case 7: {
        if (at + 4 > end) return;
        int32_t i;
        std::memcpy(&i, &bytes_[at], 4);
        at += 4;
        push(Value(static_cast<double>(i)));
        break;
      }
      case 8:
      case 9: {
        size_t need = type == 8 ? 1 : 2;
        if (at + need > end) return;
        size_t idx = type == 8 ? bytes_[at] : u16(at);
        at += need;
        if (f_.constants && idx < f_.constants->size()) push(Value((*f_.constants)[idx]));
        else push(Value());
        break;
      }
      default: return;  // an unknown type ends the record
    }
  }
}

void Runner::enumerateInto(Object* o) {
  push(Value::null());
  if (!o) return;
  // The loop pops names from the top, so the first name to visit is pushed last.
  auto names = vm_.enumerate(o);
  for (auto it = names.rbegin(); it != names.rend(); ++it) push(Value(*it));
}

static Args popArgs(Runner&, std::vector<Value>& stack, double count) {
  Args args;
  if (std::isnan(count) || count < 0) count = 0;
  size_t n = static_cast<size_t>(std::min(count, static_cast<double>(stack.size())));
  args.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    args.push_back(std::move(stack.back()));
    stack.pop_back();
  }
  return args;
}

// super(): the constructor the current class extends, run on the same `this`.
static Value callSuperConstructor(Vm& vm, SuperObject& s, Args args) {
  Value ctor;
  // The prototype chain may have changed since the function began (a class can pick its
  // superclass at run time by setting __proto__): the constructor is found where home was.
  if (s.depth > 0 && s.thisValue.isObject()) {
    Object* base = s.thisValue.object;
    for (int i = 0; i < s.depth && base; ++i) base = base->proto;
    if (base) {
      Property* p = base->findOwn("__constructor__");
      if (p && !p->isVirtual() && p->value.isObject() && p->value.object->kind == ObjectKind::Function) ctor = p->value;
    }
  }
  if (!ctor.isObject()) ctor = s.home ? vm.getMember(Value(s.home), "__constructor__") : Value();
  if (!ctor.isObject() && s.proto) ctor = vm.getMember(Value(s.proto), "constructor");
  Value proto = ctor.isObject() ? vm.getMember(ctor, "prototype") : Value();
  // A built-in class makes the object one of its kind (a Number, a String...), as `new` would.
  auto* native = ctor.isObject() ? dynamic_cast<FunctionObject*>(ctor.object) : nullptr;
  if (native && native->construct && s.thisValue.isObject()) {
    if (vm.callDepth >= vm.limits.maxCallDepth) throw ScriptAbort("recursion limit");
    ++vm.callDepth;
    struct DepthGuard {
      int& d;
      ~DepthGuard() { --d; }
    } guard{vm.callDepth};
    Value made = native->construct(vm, s.thisValue, args);
    // Arrays are made as new objects: their elements move over to `this`.
    if (made.isObject() && made.object != s.thisValue.object && made.object->kind == ObjectKind::Array) {
      double length = vm.toNumber(vm.getMember(made, "length"));
      for (double i = 0; i < length; ++i) {
        vm.charge(1);
        std::string index = numberToString(i);
        vm.setMember(s.thisValue, index, vm.getMember(made, index));
      }
      vm.setMember(s.thisValue, "length", Value(length));
    }
    return made;
  }
  return vm.call(ctor, s.thisValue, std::move(args), proto.isObject() ? proto.object : nullptr);
}

void Runner::callFunctionAction() {
  std::string name = str(pop());
  Args args = popArgs(*this, f_.stack, num(pop()));
  std::string lower = vm_.caseSensitive() ? name : toLowerAscii(name);
  if (lower == "super") {
    Value superValue = getVariable("super");
    if (auto* s = dynamic_cast<SuperObject*>(superValue.object)) push(callSuperConstructor(vm_, *s, std::move(args)));
    else push(Value());
    return;
  }
  // A path call ("_root.clip.play", "/clip:play") runs on the object the path leads to.
  Object* pathHolder = nullptr;
  std::string var;
  bool whole = false;
  if (slashPath(name, pathHolder, var, whole)) {
    Value fn = !pathHolder ? Value() : whole ? Value(pathHolder) : vm_.getMember(Value(pathHolder), var);
    push(vm_.call(fn, pathHolder ? Value(pathHolder) : Value(), std::move(args)));
    return;
  }
  if (f_.version >= 5 && name.find('.') != std::string::npos) {
    Value at, fn;
    if (!dottedLookup(name, at, fn)) at = fn = Value();
    push(vm_.call(fn, at, std::move(args)));
    return;
  }
  // A plain call runs with `this` set to the scope object the function was found on: the
  // timeline, _global, a with object or the activation of the calling function.
  Object* holder = nullptr;
  bool found;
  Value fn = lookupPlain(name, found, &holder);
  Value thisValue = holder && !dynamic_cast<FunctionObject*>(holder) ? Value(holder) : Value();
  if (holder && holder->proto == nullptr && holder != vm_.global && holder != f_.activation) thisValue = Value();
  // SWF 5 code knows nothing of the defining timeline of a later movie's function: the
  // function runs on the caller's timeline, by the caller's rules.
  if (auto* callee = dynamic_cast<FunctionObject*>(fn.object);
      fn.isObject() && callee && callee->code && f_.version <= 5 && callee->swfVersion >= 6)
    vm_.swf5PlainCall = {f_.target, f_.version};
  push(vm_.call(fn, thisValue, std::move(args)));
  vm_.swf5PlainCall = {};
}

void Runner::callMethodAction() {
  Value nameValue = pop();
  Value object = pop();
  Args args = popArgs(*this, f_.stack, num(pop()));
  std::string name = nameValue.isUndefined() ? "" : str(nameValue);
  auto* super = dynamic_cast<SuperObject*>(object.object);
  if (name.empty()) {
    // Calling the object itself.
    if (super) push(callSuperConstructor(vm_, *super, std::move(args)));
    else push(vm_.call(object, Value(), std::move(args)));
    return;
  }
  if (!object.isObject() && !object.isString() && !object.isNumber() && !object.isBoolean()) {
    push(Value());
    return;
  }
  // The method's home is the object it was found on: `super` inside it starts above that.
  Value thisValue = super ? super->thisValue : object;
  Object* home = nullptr;
  if (object.isObject()) vm_.findProperty(super ? super->proto : object.object, name, &home);
  Value fn = vm_.getMember(object, name);
  push(vm_.call(fn, thisValue, std::move(args), home));
}

void Runner::newObjectAction(bool method) {
  Value ctor;
  if (method) {
    Value nameValue = pop();
    Value object = pop();
    std::string name = nameValue.isUndefined() ? "" : str(nameValue);
    ctor = name.empty() ? object : vm_.getMember(object, name);
  } else {
    ctor = getVariable(str(pop()));
  }
  Args args = popArgs(*this, f_.stack, num(pop()));
  if (!ctor.isObject() || ctor.object->kind != ObjectKind::Function) {
    push(Value());
    return;
  }
  push(vm_.construct(ctor, std::move(args)));
}

void Runner::getUrl(const std::string& url, const std::string& target, int method) {
  if (url.size() >= 10 && toLowerAscii(url.substr(0, 10)) == "fscommand:") {
    vm_.host.fsCommand(url.substr(10), target);
    return;
  }
  vm_.host.getUrl(url, target, method);
}

void Runner::gotoFrame2(uint8_t flags, int bias) {
  Value frame = pop();
  bool play = flags & 1;
  FrameArgument f = frameArgument(vm_, targetClip(), frameBase(), frame);
  if (!f.clip || !f.clip->backend) return;
  // A scene bias counts from the frame the number or label names.
  int64_t n = f.isNumber || frameNumber(f) ? int64_t{frameNumber(f)} + bias : 0;
  if (n >= 1) f.clip->backend->gotoFrame(static_cast<int>(std::min<int64_t>(n, INT32_MAX)), play);
}

FunctionObject* Runner::defineFunction(size_t at, size_t end, bool v2, size_t& bodyEnd) {
  auto* fn = vm_.make<FunctionObject>(vm_.functionProto);
  fn->name = cstr(at, end);
  if (at + 2 > end) return nullptr;
  uint16_t count = u16(at);
  at += 2;
  if (v2) {
    if (at + 3 > end) return nullptr;
    fn->registerCount = bytes_[at];
    fn->flags = static_cast<uint16_t>(bytes_[at + 1] << 8 | bytes_[at + 2]);
    at += 3;
    fn->isFunction2 = true;
  }
  for (uint16_t i = 0; i < count && at < end; ++i) {
    FunctionParam p;
    if (v2) p.reg = bytes_[at++];
    p.name = cstr(at, end);
    fn->params.push_back(p);
  }
  if (at + 2 > end) return nullptr;
  uint16_t codeSize = u16(at);
  at += 2;
  // `at` is now the end of the record; the body follows it.
  fn->code = f_.code;
  fn->start = bodyEnd;
  fn->end = std::min(bodyEnd + codeSize, bytes_.size());
  bodyEnd = fn->end;
  fn->scope = f_.scope;
  fn->constants = f_.constants;
  fn->target = f_.originalTarget;
  fn->swfVersion = f_.version;
  Object* proto = vm_.newObject();
  proto->defineOwn("constructor", Value(static_cast<Object*>(fn)), DontEnum);
  fn->defineOwn("prototype", Value(proto), DontEnum);
  return fn;
}

Value Runner::binaryArith(uint8_t op, const Value& a, const Value& b) {
  double x = num(a), y = num(b);
  switch (op) {
    case 0x0A: return Value(x + y);
    case 0x0B: return Value(x - y);
    case 0x0C: return Value(x * y);
    case 0x0D:
      if (y == 0 && f_.version < 5) return Value("#ERROR#");
      return Value(x / y);
    case 0x3F: return Value(std::fmod(x, y));
  }
  return Value();
}

Result Runner::doTry(size_t at, size_t next, size_t end, size_t& after) {
  Result r;
  if (at + 7 > end) {
    after = end;
    return r;
  }
  uint8_t flags = bytes_[at];
  size_t trySize = u16(at + 1), catchSize = u16(at + 3), finallySize = u16(at + 5);
  at += 7;
  bool catchInRegister = flags & 4, hasFinally = flags & 2, hasCatch = flags & 1;
  std::string catchName;
  uint8_t catchRegister = 0;
  if (catchInRegister) catchRegister = at < end ? bytes_[at] : 0;
  else catchName = cstr(at, end);
  size_t limit = bytes_.size();
  size_t tryStart = next, tryEnd = std::min(tryStart + trySize, limit);
  size_t catchStart = tryEnd, catchEnd = std::min(catchStart + catchSize, limit);
  size_t finStart = catchEnd, finEnd = std::min(finStart + finallySize, limit);
  after = finEnd;

  Result body;
  bool pending = false;
  Value pendingThrow;
  try {
    body = run(tryStart, tryEnd);
  } catch (ScriptThrow& t) {
    if (hasCatch) {
      if (catchInRegister) {
        if (Value* slot = f_.reg(catchRegister)) *slot = t.value;
      } else {
        // The catch variable lives where `var` would put it.
        Object* holder = f_.activation ? f_.activation : variableTarget();
        if (holder) vm_.setMember(Value(holder), catchName, t.value);
      }
      try {
        body = run(catchStart, catchEnd);
      } catch (ScriptThrow& t2) {
        pending = true;
        pendingThrow = t2.value;
      }
    } else {
      pending = true;
      pendingThrow = t.value;
    }
  }
  if (hasFinally) {
    Result fin = run(finStart, finEnd);
    if (fin.exit != Exit::Normal) return fin;  // return or jump out of finally wins
  }
  if (pending) throw ScriptThrow{pendingThrow};
  return body;
}

Result Runner::run(size_t start, size_t end) {
  // Every nested body (call, with, try) runs here: one bound for all keeps hostile code from
  // exhausting the native stack.
  if (++vm_.runDepth > Limits::kMaxRunDepth) {
    --vm_.runDepth;
    throw ScriptAbort("actions nested too deeply");
  }
  struct DepthGuard {
    int& d;
    ~DepthGuard() { --d; }
  } depthGuard{vm_.runDepth};
  size_t pc = start;
  end = std::min(end, bytes_.size());
  while (pc < end) {
    if (++vm_.actionsRun > vm_.limits.maxActionsPerRun) throw ScriptAbort("script time limit");
    uint8_t op = bytes_[pc];
    if (op == 0) return Result{Exit::End, 0, Value()};
    size_t at = pc + 1;
    size_t next = at;
    if (op >= 0x80) {
      if (pc + 3 > end) return Result{Exit::End, 0, Value()};
      size_t len = u16(pc + 1);
      at = pc + 3;
      next = at + len;
      if (next > end) return Result{Exit::End, 0, Value()};  // a record running past the end
    }
    size_t recEnd = next;
    ClipObject* clip = targetClip();
    switch (op) {
      // ---- SWF 3 ----
      case 0x04: if (clip && clip->backend) clip->backend->gotoFrame(clip->backend->currentFrame() + 1, false); break;
      case 0x05: if (clip && clip->backend) clip->backend->gotoFrame(std::max(1, clip->backend->currentFrame() - 1), false); break;
      case 0x06: if (clip && clip->backend) clip->backend->play(); break;
      case 0x07: if (clip && clip->backend) clip->backend->stop(); break;
      case 0x08: break;  // toggle quality: no effect on the picture we draw
      case 0x09: break;  // stop sounds: handled by the sound mixer when bound
      case 0x81:
        if (at + 2 <= recEnd && clip && clip->backend) clip->backend->gotoFrame(u16(at) + 1, false);
        break;
      case 0x83: {
        std::string url = cstr(at, recEnd);
        std::string target = cstr(at, recEnd);
        getUrl(url, target, 0);
        break;
      }
      case 0x8A: {  // WaitForFrame
        if (at + 3 > recEnd) break;
        int frame = u16(at) + 1;
        int skip = bytes_[at + 2];
        bool loaded = !clip || !clip->backend || clip->backend->frameLoaded(frame);
        if (!loaded) {
          for (int i = 0; i < skip && next < end; ++i) {
            next += bytes_[next] >= 0x80 && next + 3 <= end ? 3 + u16(next + 1) : 1;
          }
        }
        break;
      }
      case 0x8B: {  // SetTarget
        std::string path = cstr(at, recEnd);
        if (path.empty()) f_.target = f_.originalTarget;
        // A target that names nothing leaves no target: its properties read as undefined,
        // variables stay with the own timeline and timeline actions go to the root.
        else f_.target = vm_.resolveTarget(f_.originalTarget, path, f_.version);
        break;
      }
      case 0x8C: {
        std::string label = cstr(at, recEnd);
        if (clip && clip->backend) clip->backend->gotoLabel(label, false);
        break;
      }
      // ---- SWF 4 ----
      case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x3F: {
        Value b = pop(), a = pop();
        push(binaryArith(op, a, b));
        break;
      }
      case 0x0E: {
        Value b = pop(), a = pop();
        double y = num(b), x = num(a);
        pushBool(x == y);
        break;
      }
      case 0x0F: {
        Value b = pop(), a = pop();
        double x = num(a), y = num(b);
        pushBool(x < y);
        break;
      }
      case 0x10: {
        Value b = pop(), a = pop();
        pushBool(vm_.toBoolean(a) && vm_.toBoolean(b));
        break;
      }
      case 0x11: {
        Value b = pop(), a = pop();
        pushBool(vm_.toBoolean(a) || vm_.toBoolean(b));
        break;
      }
      case 0x12: pushBool(!vm_.toBoolean(pop())); break;
      case 0x13: {
        Value b = pop(), a = pop();
        pushBool(str(a) == str(b));
        break;
      }
      case 0x14: push(Value(static_cast<double>(utf16Length(str(pop()))))); break;
      case 0x31: push(Value(static_cast<double>(utf16Length(str(pop()))))); break;
      case 0x15: case 0x35: {  // StringExtract: string, 1-based index, count
        double count = num(pop());
        double index = num(pop());
        std::u16string s = toUtf16(str(pop()));
        long long i = static_cast<long long>(toInt32(index)) - 1;
        long long c = toInt32(count);
        if (i < 0) i = 0;
        if (c < 0) c = static_cast<long long>(s.size());
        if (static_cast<size_t>(i) > s.size()) i = static_cast<long long>(s.size());
        push(Value(fromUtf16(s.substr(static_cast<size_t>(i), static_cast<size_t>(c)))));
        break;
      }
      case 0x17: pop(); break;
      case 0x18: push(Value(static_cast<double>(toInt32(num(pop()))))); break;  // int() wraps to 32 bits
      case 0x1C: push(getVariable(str(pop()))); break;
      case 0x1D: {
        Value v = pop();
        setVariable(str(pop()), v);
        break;
      }
      case 0x20: {  // SetTarget2
        Value t = pop();
        // Values other than clips are read as a path once; "" goes back to the own timeline.
        if (!dynamic_cast<ClipObject*>(t.object)) t = Value(str(t));
        if (t.isString() && t.string.empty()) f_.target = f_.originalTarget;
        else f_.target = resolveTargetValue(t);  // null when it names nothing, as SetTarget
        break;
      }
      case 0x21: {
        Value b = pop(), a = pop();
        Value r(str(a) + str(b));
        vm_.checkString(r.string);
        push(std::move(r));
        break;
      }
      case 0x22: {  // GetProperty
        double n = num(pop());
        int index = std::isnan(n) ? -1 : toInt32(n);  // no number: no property
        Object* t = resolveTargetValue(pop());
        auto* c = dynamic_cast<ClipObject*>(t);
        push(c ? c->getClipProperty(index) : Value());
        break;
      }
      case 0x23: {
        Value v = pop();
        double n = num(pop());
        int index = std::isnan(n) ? -1 : toInt32(n);
        Object* t = resolveTargetValue(pop());
        if (auto* c = dynamic_cast<ClipObject*>(t)) c->setClipProperty(index, v);
        break;
      }
      case 0x24: {  // CloneSprite
        double depth = num(pop());
        std::string name = str(pop());
        auto* source = dynamic_cast<ClipObject*>(resolveTargetValue(pop()));
        // Depths past the highest one scripts may use make nothing.
        bool valid = !std::isnan(depth) && depth >= 0 && depth <= 2130706428.0;
        if (source && source->backend && valid) {
          // The copy may replace its source (same depth): construct through the copy.
          ClipObject* copy = source->backend->duplicate(name, toInt32(depth) - 16384);
          if (copy && copy->backend) copy->backend->constructNew();
        }
        break;
      }
      case 0x25: {
        auto* c = dynamic_cast<ClipObject*>(resolveTargetValue(pop()));
        if (c && c->backend && c->backend->depth() >= 0) c->backend->remove();
        break;
      }
      case 0x26: {
        Value v = pop();
        vm_.host.trace(v.isUndefined() ? "undefined" : str(v));
        break;
      }
      case 0x27: {  // StartDrag: target, lock, constrain [, x1 y1 x2 y2]
        pop();
        pop();
        if (vm_.toBoolean(pop())) { pop(); pop(); pop(); pop(); }
        break;
      }
      case 0x28: break;
      case 0x29: {
        Value b = pop(), a = pop();
        pushBool(str(a) < str(b));
        break;
      }
      case 0x30: {
        double max = num(pop());
        double r = std::floor(vm_.host.random() * (std::isnan(max) || max < 0 ? 0 : max));
        push(Value(r));
        break;
      }
      case 0x32: case 0x36: {
        std::u16string s = toUtf16(str(pop()));
        // A character outside the basic plane has no single code: it reads as U+FFFD.
        char16_t c = s.empty() ? 0 : s[0];
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        push(Value(static_cast<double>(c)));
        break;
      }
      case 0x33: case 0x37: {
        uint32_t code = toUint32(num(pop())) & 0xFFFF;
        push(Value(code == 0 ? std::string() : fromUtf16(std::u16string(1, static_cast<char16_t>(code)))));
        break;
      }
      case 0x34: push(Value(std::floor(vm_.host.timerMs()))); break;
      case 0x96: doPush(at, recEnd); break;
      case 0x99: {  // Jump
        if (at + 2 > recEnd) break;
        long long target = static_cast<long long>(next) + static_cast<int16_t>(u16(at));
        if (target < 0 || static_cast<size_t>(target) > bytes_.size()) return Result{Exit::End, 0, Value()};
        if (static_cast<size_t>(target) < start || static_cast<size_t>(target) > end)
          return Result{Exit::Jump, static_cast<size_t>(target), Value()};
        pc = static_cast<size_t>(target);
        continue;
      }
      case 0x9D: {  // If
        if (at + 2 > recEnd) break;
        if (!vm_.toBoolean(pop())) break;
        long long target = static_cast<long long>(next) + static_cast<int16_t>(u16(at));
        if (target < 0 || static_cast<size_t>(target) > bytes_.size()) return Result{Exit::End, 0, Value()};
        if (static_cast<size_t>(target) < start || static_cast<size_t>(target) > end)
          return Result{Exit::Jump, static_cast<size_t>(target), Value()};
        pc = static_cast<size_t>(target);
        continue;
      }
      case 0x9E: {  // Call: runs a frame's actions on the target
        Value frame = pop();
        if (clip && clip->backend) {
          auto scripts = clip->backend->frameScripts(str(frame));
          for (auto& code : scripts) Interpreter::runTimeline(vm_, code, clip, clip);
        }
        if (f_.haltWhenRemoved && f_.haltWhenRemoved->removed()) return Result{Exit::End, 0, Value()};
        break;
      }
      case 0x9A: {  // GetURL2
        uint8_t flags = at < recEnd ? bytes_[at] : 0;
        std::string target = str(pop());
        std::string url = str(pop());
        getUrl(url, target, flags >> 6);
        break;
      }
      case 0x9F: {
        uint8_t flags = at < recEnd ? bytes_[at] : 0;
        int bias = (flags & 2) && at + 3 <= recEnd ? u16(at + 1) : 0;
        gotoFrame2(flags, bias);
        break;
      }
      case 0x8D: {  // WaitForFrame2
        uint8_t skip = at < recEnd ? bytes_[at] : 0;
        Value frame = pop();
        bool loaded = true;
        FrameArgument f = frameArgument(vm_, clip, frameBase(), frame);
        if (f.clip && f.clip->backend) {
          // A label that names no frame waits for nothing.
          int32_t n = frameNumber(f);
          loaded = (!f.isNumber && n == 0) || f.clip->backend->frameLoaded(n);
        }
        if (!loaded) {
          for (int i = 0; i < skip && next < end; ++i)
            next += bytes_[next] >= 0x80 && next + 3 <= end ? 3 + u16(next + 1) : 1;
        }
        break;
      }
      // ---- SWF 5 ----
      case 0x3A: {  // Delete
        std::string name = str(pop());
        Value o = pop();
        pushBool(o.isObject() && vm_.deleteMember(o.object, name));
        break;
      }
      case 0x3B: {  // Delete2
        std::string name = str(pop());
        bool done = false;
        {
          Object* holder = nullptr;
          std::string var;
          bool whole = false;
          if (slashPath(name, holder, var, whole)) {
            pushBool(holder && !whole && vm_.deleteMember(holder, var));
            break;
          }
          size_t dot = name.rfind('.');
          if (f_.version >= 5 && dot != std::string::npos && dot > 0 && dot + 1 < name.size()) {
            // A path that ends on a string, number or boolean deletes nothing; the reference
            // player logs that it no longer makes objects of them.
            Value at = getVariable(name.substr(0, dot));
            if (at.isString() || at.isNumber() || at.isBoolean())
              vm_.host.trace("Parameters of primitive types are no longer coerced into the required type - Object.");
            pushBool(at.isObject() && vm_.deleteMember(at.object, name.substr(dot + 1)));
            break;
          }
        }
        for (Scope* s = f_.scope.get(); s && !done; s = s->parent.get()) {
          Object* o = scopeObject(s->object);
          if (o && o->findOwn(name)) {
            pushBool(vm_.deleteMember(o, name));
            done = true;
          }
        }
        if (!done) pushBool(false);
        break;
      }
      case 0x3C: {  // DefineLocal
        Value v = pop();
        std::string name = str(pop());
        defineLocal(name, v);
        break;
      }
      case 0x41: {  // DefineLocal2: `var name;` creates the variable when it is missing
        std::string name = str(pop());
        Object* holder = f_.activation ? f_.activation : variableTarget();
        std::string var = name;
        bool whole = false;
        if (!f_.activation && slashPath(name, holder, var, whole) && whole) holder = nullptr;
        if (holder && !var.empty() && !holder->findOwn(var)) vm_.setMember(Value(holder), var, Value());
        break;
      }
      case 0x3D:
        callFunctionAction();
        if (f_.haltWhenRemoved && f_.haltWhenRemoved->removed()) return Result{Exit::End, 0, Value()};
        break;
      case 0x3E: return Result{Exit::Return, 0, pop()};
      // Constructors are calls too: a clip removed by then ends its code here (for NewMethod
      // only when it was asked of an object, as with CallMethod).
      case 0x40:
      case 0x53: {
        bool onObject = op == 0x40 || (f_.stack.size() >= 2 && f_.stack[f_.stack.size() - 2].isObject());
        newObjectAction(op == 0x53);
        if (onObject && f_.haltWhenRemoved && f_.haltWhenRemoved->removed()) return Result{Exit::End, 0, Value()};
        break;
      }
      case 0x42: {  // InitArray
        Args items = popArgs(*this, f_.stack, num(pop()));
        push(Value(static_cast<Object*>(vm_.newArray(items))));
        break;
      }
      case 0x43: {  // InitObject
        double n = num(pop());
        Object* o = vm_.newObject();
        if (std::isnan(n) || n < 0) n = 0;
        std::vector<std::pair<std::string, Value>> pairs;
        for (double i = 0; i < n && !f_.stack.empty(); ++i) {
          Value v = pop();
          std::string name = str(pop());
          pairs.emplace_back(name, v);
        }
        // Members are created in the order they come off the stack (last written first).
        for (auto& [name, value] : pairs) vm_.setMember(Value(o), name, value);
        push(Value(o));
        break;
      }
      case 0x44: push(Value(vm_.typeOf(pop()))); break;
      case 0x45: {
        Value v = pop();
        auto* c = dynamic_cast<ClipObject*>(v.object);
        push(c ? Value(vm_.targetPath(c)) : Value());
        break;
      }
      case 0x46: {
        Value v = getVariable(str(pop()));
        enumerateInto(v.isObject() ? v.object : nullptr);
        break;
      }
      case 0x55: {
        Value v = pop();
        enumerateInto(v.isObject() ? v.object : nullptr);
        break;
      }
      case 0x47: {  // Add2
        Value bv = pop(), av = pop();
        Value b = vm_.toPrimitive(bv), a = vm_.toPrimitive(av);
        // Objects without a primitive value join as their own text (toString of the operand).
        if (a.isObject()) a = Value(str(av));
        if (b.isObject()) b = Value(str(bv));
        if (a.isString() || b.isString()) {
          Value r(str(a) + str(b));
          vm_.checkString(r.string);
          push(std::move(r));
        }
        else push(Value(num(a) + num(b)));
        break;
      }
      case 0x48: {
        Value b = pop(), a = pop();
        push(vm_.lessThan(a, b));
        break;
      }
      case 0x67: {  // Greater
        Value b = pop(), a = pop();
        push(vm_.lessThan(b, a));
        break;
      }
      case 0x49: {
        Value b = pop(), a = pop();
        push(Value(vm_.looseEquals(a, b)));
        break;
      }
      case 0x66: {
        Value b = pop(), a = pop();
        push(Value(vm_.strictEquals(a, b)));
        break;
      }
      case 0x68: {
        Value b = pop(), a = pop();
        push(Value(str(a) > str(b)));
        break;
      }
      case 0x4A: push(Value(num(pop()))); break;
      case 0x4B: push(Value(str(pop()))); break;
      case 0x4C: {
        Value v = f_.stack.empty() ? Value() : f_.stack.back();
        push(v);
        break;
      }
      case 0x4D: {
        Value b = pop(), a = pop();
        push(b);
        push(a);
        break;
      }
      case 0x4E: {  // GetMember
        Value name = pop();
        Value o = pop();
        push(vm_.getMember(o, str(name)));
        break;
      }
      case 0x4F: {  // SetMember
        Value v = pop();
        Value name = pop();
        Value o = pop();
        vm_.setMember(o, str(name), v);
        break;
      }
      case 0x50: push(Value(num(pop()) + 1)); break;
      case 0x51: push(Value(num(pop()) - 1)); break;
      case 0x52: {
        bool onObject = f_.stack.size() >= 2 && f_.stack[f_.stack.size() - 2].isObject();
        callMethodAction();
        if (onObject && f_.haltWhenRemoved && f_.haltWhenRemoved->removed()) return Result{Exit::End, 0, Value()};
        break;
      }
      case 0x60: case 0x61: case 0x62: case 0x63: case 0x64: case 0x65: {
        double bn = num(pop()), an = num(pop());
        int32_t b = toInt32(bn), a = toInt32(an);
        double r = 0;
        switch (op) {
          case 0x60: r = a & b; break;
          case 0x61: r = a | b; break;
          case 0x62: r = a ^ b; break;
          case 0x63: r = static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31)); break;
          case 0x64: r = a >> (b & 31); break;
          case 0x65:
            // Movies up to version 8 read the unsigned result back as a signed 32-bit number.
            if (f_.version <= 8) r = static_cast<int32_t>(static_cast<uint32_t>(a) >> (b & 31));
            else r = static_cast<uint32_t>(a) >> (b & 31);
            break;
        }
        push(Value(r));
        break;
      }
      case 0x87: {  // StoreRegister
        if (at >= recEnd) break;
        uint8_t r = bytes_[at];
        if (Value* slot = f_.reg(r)) *slot = f_.stack.empty() ? Value() : f_.stack.back();
        break;
      }
      case 0x88: {  // ConstantPool
        if (at + 2 > recEnd) break;
        uint16_t count = u16(at);
        size_t p = at + 2;
        auto pool = std::make_shared<std::vector<std::string>>();
        for (uint16_t i = 0; i < count && p < recEnd; ++i) pool->push_back(cstr(p, recEnd));
        f_.constants = pool;
        break;
      }
      case 0x94: {  // With
        if (at + 2 > recEnd) break;
        size_t bodyEnd = std::min(next + u16(at), bytes_.size());
        Value o = pop();
        Object* obj = o.isObject() ? o.object : vm_.toObject(o);
        if (!obj) {
          pc = bodyEnd;  // with(undefined) skips its body
          continue;
        }
        auto saved = f_.scope;
        f_.scope = std::make_shared<Scope>(Scope{obj, saved});
        Result r;
        try {
          r = run(next, bodyEnd);
        } catch (...) {
          f_.scope = saved;
          throw;
        }
        f_.scope = saved;
        if (r.exit == Exit::Normal) { pc = bodyEnd; continue; }
        if (r.exit == Exit::Jump && r.target >= start && r.target <= end) { pc = r.target; continue; }
        return r;
      }
      case 0x9B: case 0x8E: {  // DefineFunction, DefineFunction2
        size_t bodyEnd = next;
        FunctionObject* fn = defineFunction(at, recEnd, op == 0x8E, bodyEnd);
        if (!fn) break;
        if (fn->name.empty()) push(Value(static_cast<Object*>(fn)));
        else defineLocal(fn->name, Value(static_cast<Object*>(fn)));
        pc = bodyEnd;
        continue;
      }
      // ---- SWF 6 and 7 ----
      case 0x54: {  // InstanceOf
        Value ctor = pop();
        Value o = pop();
        push(Value(vm_.instanceOf(o, ctor.isObject() ? ctor.object : nullptr)));
        break;
      }
      case 0x69: {  // Extends
        Value superclass = pop();
        Value subclass = pop();
        if (!subclass.isObject() || !superclass.isObject()) break;
        Value superProto = vm_.getMember(superclass, "prototype");
        Object* proto = vm_.make<Object>(superProto.isObject() ? superProto.object : nullptr);
        proto->defineOwn("__constructor__", superclass, DontEnum);
        vm_.setMember(subclass, "prototype", Value(proto));
        break;
      }
      case 0x2B: {  // CastOp
        Value o = pop();
        Value ctor = pop();
        push(vm_.instanceOf(o, ctor.isObject() ? ctor.object : nullptr) ? o : Value::null());
        break;
      }
      case 0x2C: {  // ImplementsOp
        Value ctor = pop();
        Args ifaces = popArgs(*this, f_.stack, num(pop()));
        if (!ctor.isObject()) break;
        Value proto = vm_.getMember(ctor, "prototype");
        if (proto.isObject()) proto.object->defineOwn("__implements__", Value(static_cast<Object*>(vm_.newArray(ifaces))), DontEnum);
        break;
      }
      case 0x2A: throw ScriptThrow{pop()};
      case 0x8F: {  // Try
        size_t after = next;
        Result r = doTry(at, next, recEnd, after);
        if (r.exit == Exit::Normal) { pc = after; continue; }
        if (r.exit == Exit::Jump && r.target >= start && r.target <= end) { pc = r.target; continue; }
        return r;
      }
      default: break;  // unknown actions are skipped by their length
    }
    if (vm_.hasPendingThrow) {
      vm_.hasPendingThrow = false;
      throw ScriptThrow{std::move(vm_.pendingThrow)};
    }
    pc = next;
  }
  return Result{};
}

}  // namespace

namespace {
// Makes a frame the one whose registers called code reaches, for as long as it runs.
// While a frame runs, the machine follows the rules of its code's SWF version:
// a function of one movie called from another runs by its own movie's rules, and
// what the natives it calls see (conversions, version-bound members) follows it.
struct ActiveFrame {
  ActiveFrame(Vm& v, Frame& f) : vm(v), saved(v.activeFrame), savedVersion(v.swfVersion) {
    f.outer = static_cast<Frame*>(saved);
    vm.activeFrame = &f;
  }
  ~ActiveFrame() {
    vm.activeFrame = saved;
    vm.swfVersion = savedVersion;
  }
  void useVersion(int version) {
    if (version > 0) vm.swfVersion = version;
  }
  Vm& vm;
  void* saved;
  int savedVersion;
};

// Action lists of timelines share one stack through a frame: what one leaves, the next finds.
// A list started while another one runs gets its own.
struct SharedStackUse {
  explicit SharedStackUse(Vm& v) : vm(v), owner(!v.sharedStackInUse) { vm.sharedStackInUse = true; }
  ~SharedStackUse() {
    if (owner) vm.sharedStackInUse = false;
  }
  std::vector<Value>* stack() { return owner ? &vm.sharedStack : nullptr; }
  Vm& vm;
  bool owner;
};
}  // namespace

void Interpreter::runTimeline(Vm& vm, std::shared_ptr<Code> code, Object* target, Object* thisObject) {
  SharedStackUse shared(vm);
  Frame f(vm, code, shared.stack());
  ActiveFrame active(vm, f);
  f.registers.resize(4);
  f.scope = std::make_shared<Scope>(Scope{vm.global, nullptr});
  f.scope = std::make_shared<Scope>(Scope{target, f.scope});
  f.target = target;
  f.originalTarget = target;
  f.thisValue = Value(thisObject);
  f.version = code->swfVersion;
  active.useVersion(f.version);
  f.haltWhenRemoved = dynamic_cast<ClipObject*>(target);
  Runner runner(f);
  runner.run(0, code->bytes.size());
}

Value Interpreter::callFunction(Vm& vm, FunctionObject& fn, const Value& thisValue, Args& args,
                                Object* home) {
  Frame f(vm, fn.code);
  ActiveFrame active(vm, f);
  Vm::PlainCallContext plainCall = vm.swf5PlainCall;
  vm.swf5PlainCall = {};
  f.version = plainCall.target ? plainCall.version : fn.swfVersion;
  active.useVersion(f.version);
  f.constants = fn.constants;
  f.callee = &fn;
  f.target = plainCall.target ? plainCall.target : fn.target ? fn.target : vm.root;
  if (auto* c = dynamic_cast<ClipObject*>(f.target); c && c->removed()) f.target = vm.root;
  f.originalTarget = f.target;
  f.haltWhenRemoved = dynamic_cast<ClipObject*>(f.target);
  f.thisValue = thisValue;
  Object* activation = vm.make<Object>(nullptr);
  f.activation = activation;
  if (plainCall.target) {
    f.scope = std::make_shared<Scope>(Scope{vm.global, nullptr});
    f.scope = std::make_shared<Scope>(Scope{plainCall.target, f.scope});
    f.scope = std::make_shared<Scope>(Scope{activation, f.scope});
  } else {
    f.scope = std::make_shared<Scope>(Scope{activation, fn.scope});
  }
  if (!home && thisValue.isObject()) home = thisValue.object->proto;

  ArrayObject* arguments = vm.newArray(args);
  arguments->defineOwn("callee", Value(static_cast<Object*>(&fn)), DontEnum);
  arguments->defineOwn("caller", Value::null(), DontEnum);
  SuperObject* superObject = home ? vm.make<SuperObject>(home->proto, thisValue, home) : nullptr;
  if (superObject && thisValue.isObject()) {
    int steps = 0;
    for (Object* p = thisValue.object; p && steps < 256; p = p->proto, ++steps)
      if (p == home) {
        superObject->depth = steps;
        break;
      }
  }

  if (fn.isFunction2) {
    f.registers.resize(fn.registerCount);
    uint16_t fl = fn.flags;
    // High byte: preload parent, preload root, suppress super, preload super, suppress
    // arguments, preload arguments, suppress this, preload this. Low byte bit 0: preload global.
    bool preloadParent = fl & 0x8000, preloadRoot = fl & 0x4000, suppressSuper = fl & 0x2000,
         preloadSuper = fl & 0x1000, suppressArgs = fl & 0x0800, preloadArgs = fl & 0x0400,
         suppressThis = fl & 0x0200, preloadThis = fl & 0x0100, preloadGlobal = fl & 0x0001;
    // Arguments go to their registers first; preloaded values follow from register 1.
    for (size_t i = 0; i < fn.params.size(); ++i) {
      Value arg = i < args.size() ? args[i] : Value();
      if (fn.params[i].reg) {
        if (fn.params[i].reg < f.registers.size()) f.registers[fn.params[i].reg] = arg;
      } else {
        activation->defineOwn(fn.params[i].name, arg);
      }
    }
    size_t reg = 1;
    auto put = [&](const Value& v) {
      if (reg < f.registers.size()) f.registers[reg] = v;
      ++reg;
    };
    if (preloadThis) put(thisValue);
    if (preloadArgs) put(Value(static_cast<Object*>(arguments)));
    if (preloadSuper) put(superObject ? Value(superObject) : Value());
    if (preloadRoot) {
      auto* c = dynamic_cast<ClipObject*>(f.target);
      put(Value(c && c->backend ? c->lockedRoot() : vm.root));
    }
    // The reference player fills _global before _parent (the file format documents the reverse).
    if (preloadGlobal) put(Value(vm.global));
    if (preloadParent) {
      auto* c = dynamic_cast<ClipObject*>(f.target);
      ClipObject* parent = c && c->backend ? c->backend->parent() : nullptr;
      put(parent ? Value(static_cast<Object*>(parent)) : Value());
    }
    if (!suppressArgs) activation->defineOwn("arguments", Value(static_cast<Object*>(arguments)));
    if (!suppressSuper && superObject) activation->defineOwn("super", Value(superObject));
    f.suppressThis = suppressThis;
  } else {
    f.registers.resize(4);
    activation->defineOwn("arguments", Value(static_cast<Object*>(arguments)));
    if (superObject) activation->defineOwn("super", Value(superObject));
    for (size_t i = 0; i < fn.params.size(); ++i)
      activation->defineOwn(fn.params[i].name, i < args.size() ? args[i] : Value());
  }
  Runner runner(f);
  Result r = runner.run(fn.start, fn.end);
  if (r.exit == Exit::Return) return r.value;
  return Value();
}

}  // namespace avm1
