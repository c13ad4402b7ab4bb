#include "avm1/Vm.h"

#include <cmath>
#include <cstdlib>

#include "avm1/Builtins.h"
#include "avm1/Clip.h"
#include "avm1/Interpreter.h"
#include "avm1/StringUtil.h"

namespace avm1 {

double Host::random() { return std::rand() / (RAND_MAX + 1.0); }

Vm::Vm(Host& h, int version) : host(h), swfVersion(version) { installBuiltins(*this); }
Vm::~Vm() = default;

Object* Vm::newObject() { return make<Object>(objectProto); }

ArrayObject* Vm::newArray(const std::vector<Value>& items) {
  auto* a = make<ArrayObject>(arrayProto);
  for (size_t i = 0; i < items.size(); ++i) a->defineOwn(std::to_string(i), items[i]);
  a->length = static_cast<double>(items.size());
  return a;
}

FunctionObject* Vm::newNative(const std::string& name, NativeFunction fn, int arity) {
  (void)arity;
  auto* f = make<FunctionObject>(functionProto);
  f->name = name;
  f->native = std::move(fn);
  return f;
}

Object* Vm::newError(const std::string& message) {
  Object* e = make<Object>(errorProto, ObjectKind::Error);
  e->defineOwn("message", Value(message));
  return e;
}

// ---- conversions ----

Value Vm::toPrimitive(const Value& v, bool preferString) {
  if (!v.isObject()) return v;
  Object* o = v.object;
  // The conversion methods are looked up without __resolve.
  auto method = [&](const char* name) -> Value {
    try {
      return getMember(v, name, false);
    } catch (ScriptThrow& t) {
      if (!hasPendingThrow) {
        hasPendingThrow = true;
        pendingThrow = t.value;
      }
      return Value();
    }
  };
  // The number hint asks valueOf only; an object that stays an object reads as NaN.
  // The string hint asks toString (clips answer with their target path).
  if (!preferString && o->kind != ObjectKind::Date) {
    Value f = method("valueOf");
    if (f.isObject() && dynamic_cast<FunctionObject*>(f.object)) return call(f, v, {});
    // Version 5 has nothing to convert with when valueOf is no function.
    if (swfVersion < 6) return Value();
    if (!findProperty(o, "toString")) return Value();  // nothing to convert with
    return v;
  }
  if (auto* clip = dynamic_cast<ClipObject*>(o)) {
    Property* own = findProperty(o, "toString");
    if (own && own->value.isObject() && !static_cast<FunctionObject*>(own->value.object)->native) {
      Value r = call(own->value, v, {});
      if (!r.isObject()) return r;
    }
    return Value(targetPath(clip));
  }
  if (dynamic_cast<SuperObject*>(o)) return Value("[type Object]");
  Value f = method("toString");
  if (f.isObject() && dynamic_cast<FunctionObject*>(f.object)) {
    Value r = call(f, v, {});
    if (!r.isObject()) return r;
  }
  if (o->kind == ObjectKind::Function) return Value("[type Function]");
  return Value("[type Object]");
}

double Vm::toNumber(const Value& v) {
  switch (v.type) {
    case ValueType::Undefined: return swfVersion >= 7 ? NAN : 0;
    case ValueType::Null: return swfVersion >= 7 ? NAN : 0;
    case ValueType::Boolean: return v.boolean ? 1 : 0;
    case ValueType::Number: return v.number;
    case ValueType::String: return stringToNumber(v.string, swfVersion);
    case ValueType::Object: {
      Value p = toPrimitive(v);
      if (p.isObject()) return swfVersion < 5 ? 0 : NAN;
      if (swfVersion < 5 && p.isUndefined()) return 0;
      return toNumber(p);
    }
  }
  return NAN;
}

std::string Vm::toString(const Value& v) {
  switch (v.type) {
    case ValueType::Undefined: return swfVersion >= 7 ? "undefined" : "";
    case ValueType::Null: return "null";
    case ValueType::Boolean: return v.boolean ? "true" : "false";
    case ValueType::Number: return numberToString(v.number);
    case ValueType::String: return v.string;
    case ValueType::Object: {
      Value p = toPrimitive(v, true);
      if (p.isObject()) return "[type Object]";
      return toString(p);
    }
  }
  return "";
}

bool Vm::toBoolean(const Value& v) const {
  switch (v.type) {
    case ValueType::Undefined:
    case ValueType::Null: return false;
    case ValueType::Boolean: return v.boolean;
    case ValueType::Number: return v.number != 0 && !std::isnan(v.number);
    case ValueType::String:
      if (swfVersion >= 7) return !v.string.empty();
      {
        double n = stringToNumber(v.string, swfVersion);
        return n != 0 && !std::isnan(n);
      }
    case ValueType::Object: return true;
  }
  return false;
}

Object* Vm::toObject(const Value& v) {
  switch (v.type) {
    case ValueType::Object: return v.object;
    case ValueType::String: {
      Object* o = make<Object>(stringProto, ObjectKind::String);
      o->primitive = v;
      o->defineOwn("length", Value(static_cast<double>(utf16Length(v.string))), DontEnum | DontDelete);
      return o;
    }
    case ValueType::Number: {
      Object* o = make<Object>(numberProto, ObjectKind::Number);
      o->primitive = v;
      return o;
    }
    case ValueType::Boolean: {
      Object* o = make<Object>(booleanProto, ObjectKind::Boolean);
      o->primitive = v;
      return o;
    }
    default: return nullptr;
  }
}

std::string Vm::typeOf(const Value& v) const {
  switch (v.type) {
    case ValueType::Undefined: return "undefined";
    case ValueType::Null: return "null";
    case ValueType::Boolean: return "boolean";
    case ValueType::Number: return "number";
    case ValueType::String: return "string";
    case ValueType::Object:
      if (v.object->kind == ObjectKind::Function) return "function";
      if (auto* c = dynamic_cast<ClipObject*>(v.object)) {
        // Buttons and text fields are plain objects to typeof.
        if (c->className != "MovieClip" || (c->backend && c->backend->isTextField())) return "object";
        return "movieclip";
      }
      return "object";
  }
  return "undefined";
}

// ---- members ----

Property* Vm::findProperty(Object* o, const std::string& name, Object** holder) {
  int guard = 0;
  for (Object* p = o; p && guard < 256; p = p->proto, ++guard) {
    if (Property* prop = p->findOwn(name)) {
      if (!prop->visibleIn(swfVersion)) continue;
      if (holder) *holder = p;
      return prop;
    }
  }
  return nullptr;
}

static bool isProtoName(const Vm& vm, const std::string& name) {
  if (vm.caseSensitive()) return name == "__proto__";
  if (name.size() != 9) return false;
  std::string l = name;
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l == "__proto__";
}

static bool isResolveName(const Vm& vm, const std::string& name) {
  if (vm.caseSensitive()) return name == "__resolve";
  return name.size() == 9 && toLowerAscii(name) == "__resolve";
}

namespace {

// One getter, setter or watcher call of a property, counted while it runs. `entered` is false
// when the property already has kMaxPropertyNesting calls running: the caller then uses the
// stored value instead of calling.
struct AccessorCall {
  AccessorCall(Object* object, const std::string& name) : o(object), key(object->key(name)) {
    int& depth = o->accessorDepth[key];
    int limit = o->vm.swfVersion >= 7 ? Object::kMaxPropertyNesting : Object::kMaxPropertyNestingBefore7;
    if (depth < limit) {
      ++depth;
      entered = true;
    }
  }
  ~AccessorCall() {
    auto it = o->accessorDepth.find(key);
    if (it == o->accessorDepth.end()) return;
    if (entered) --it->second;
    if (it->second <= 0) o->accessorDepth.erase(it);
  }
  AccessorCall(const AccessorCall&) = delete;
  AccessorCall& operator=(const AccessorCall&) = delete;
  Object* o;
  std::string key;
  bool entered = false;
};

}  // namespace

Value Vm::getMember(const Value& target, const std::string& name, bool resolve) {
  Object* o = nullptr;
  switch (target.type) {
    case ValueType::Object: o = target.object; break;
    case ValueType::String:
      if (name == "length") {
        return Value(static_cast<double>(utf16Length(target.string)));
      }
      o = stringProto;
      break;
    case ValueType::Number: o = numberProto; break;
    case ValueType::Boolean: o = booleanProto; break;
    default: return Value();
  }
  auto* super = dynamic_cast<SuperObject*>(o);
  if (isProtoName(*this, name)) {
    if (super) return o->proto && o->proto->proto ? Value(o->proto->proto) : Value();
    if (target.isObject()) return o->proto ? Value(o->proto) : Value();
    return Value(o);
  }
  // Getters reached through super run on the original object.
  const Value& self = super ? super->thisValue : target;
  int guard = 0;
  for (Object* p = o; p; p = p->proto, ++guard) {
    // A prototype loop ends every script, as the reference player's recursion limit does.
    if (guard >= 256) throw ScriptAbort("prototype chain too long");
    Value special;
    if (p->getSpecial(name, special)) return special;
    if (Property* prop = p->findOwn(name)) {
      if (!prop->visibleIn(swfVersion)) continue;
      if (prop->isVirtual()) {
        AccessorCall nested(p, name);
        if (!nested.entered) return prop->value;
        return call(Value(prop->getter), self, {});
      }
      return prop->value;
    }
  }
  if (resolve && target.isObject() && !isResolveName(*this, name)) return resolveMissing(target, name);
  return Value();
}

// A member no object of the chain has goes to the first `__resolve` of the chain that holds an
// object. Only stored values count: primitives and clips are passed over and a getter is not
// run. A `__resolve` that is no function answers undefined.
Value Vm::resolveMissing(const Value& target, const std::string& name) {
  int guard = 0;
  for (Object* p = target.object; p && guard < 256; p = p->proto, ++guard) {
    Property* prop = p->findOwn("__resolve");
    if (!prop || !prop->visibleIn(swfVersion)) continue;
    const Value& handler = prop->value;
    if (!handler.isObject() || dynamic_cast<ClipObject*>(handler.object)) continue;
    if (handler.object->kind != ObjectKind::Function) return Value();
    return call(handler, target, {Value(name)});
  }
  return Value();
}

void Vm::setMember(const Value& target, const std::string& name, const Value& value) {
  if (!target.isObject()) return;
  Object* o = target.object;
  if (isProtoName(*this, name)) {
    o->proto = value.isObject() ? value.object : nullptr;
    return;
  }
  Value v = value;
  auto w = o->watchers.find(o->key(name));
  if (w != o->watchers.end()) {
    AccessorCall nested(o, name);
    if (nested.entered) {
      Property* prop = o->findOwn(name);
      // The old value is the stored one: a getter is not asked.
      Value old;
      if (prop) old = prop->value;
      else if (Property* inherited = findProperty(o, name); inherited && !inherited->isVirtual()) old = inherited->value;
      Object::Watcher watcher = w->second;
      try {
        v = call(Value(watcher.callback), target, {Value(name), old, value, watcher.userData});
      } catch (ScriptThrow&) {
        // A watcher that throws leaves the property undefined.
        if (!o->setSpecial(name, Value())) {
          if (Property* p = o->findOwn(name); p && !p->isVirtual()) p->value = Value();
          else if (!p) o->defineOwn(name, Value());
        }
        throw;
      }
    }
  }
  if (o->setSpecial(name, v)) return;
  if (Property* own = o->findOwn(name)) {
    if (own->isVirtual()) {
      if (own->setter) {
        AccessorCall nested(o, name);
        if (nested.entered) call(Value(own->setter), target, {v});
      }
      // Every assignment also lands in the stored value, after the setter: it is what the
      // property reads once its accessors are nested too deeply.
      if (Property* again = o->findOwn(name); again && again->isVirtual()) again->value = v;
      return;
    }
    if (own->flags & ReadOnly) return;
    own->value = v;
    o->afterOwnSet(name);
    return;
  }
  // An inherited virtual property takes the assignment through its setter.
  int guard = 0;
  for (Object* p = o->proto; p && guard < 256; p = p->proto, ++guard) {
    if (Property* prop = p->findOwn(name)) {
      if (prop->isVirtual() && prop->visibleIn(swfVersion)) {
        if (prop->setter) {
          AccessorCall nested(p, name);
          if (nested.entered) call(Value(prop->setter), target, {v});
        }
        return;
      }
      break;
    }
  }
  o->defineOwn(name, v);
  o->afterOwnSet(name);
}

bool Vm::deleteMember(Object* o, const std::string& name) {
  if (!o) return false;
  Property* p = o->findOwn(name);
  if (!p || (p->flags & DontDelete)) return false;
  return o->removeOwn(name);
}

bool Vm::hasProperty(Object* o, const std::string& name) {
  Value special;
  for (Object* p = o; p; p = p->proto)
    if (p->getSpecial(name, special)) return true;
  return findProperty(o, name) != nullptr;
}

std::vector<std::string> Vm::enumerate(Object* o) {
  // The reference player pushes the names of the object and then of each prototype, each in
  // order of creation, and the loop pops them: the visit order is the reverse of that list.
  std::vector<std::string> pushed;
  std::unordered_map<std::string, bool> seen;
  int guard = 0;
  for (Object* p = o; p && guard < 256; p = p->proto, ++guard) {
    std::vector<std::string> special;
    p->enumerateSpecial(special);
    for (auto& s : special)
      if (seen.emplace(p->key(s), true).second) pushed.push_back(s);
    for (const Property& prop : p->ownProperties()) {
      if (!seen.emplace(p->key(prop.name), true).second) continue;
      // Members hidden from this version still show in for-in; only DontEnum hides them.
      if (prop.flags & DontEnum) continue;
      pushed.push_back(prop.name);
    }
  }
  return std::vector<std::string>(pushed.rbegin(), pushed.rend());
}

bool Vm::instanceOf(const Value& v, Object* constructor) {
  if (!v.isObject() || !constructor) return false;
  Value protoValue = getMember(Value(constructor), "prototype");
  if (!protoValue.isObject()) return false;
  Object* proto = protoValue.object;
  int guard = 0;
  for (Object* p = v.object->proto; p && guard < 256; p = p->proto, ++guard) {
    if (p == proto) return true;
    // Interfaces declared with implements.
    Value ifaces = p->findOwn("__implements__") ? p->findOwn("__implements__")->value : Value();
    (void)ifaces;
  }
  // Interfaces: each prototype in the chain may list implemented constructors.
  guard = 0;
  for (Object* p = v.object->proto; p && guard < 256; p = p->proto, ++guard) {
    Property* list = p->findOwn("__implements__");
    if (!list || !list->value.isObject()) continue;
    auto* arr = dynamic_cast<ArrayObject*>(list->value.object);
    if (!arr) continue;
    for (long long i = 0; i < static_cast<long long>(arr->length); ++i) {
      Property* e = arr->findOwn(std::to_string(i));
      if (e && e->value.isObject() && e->value.object != constructor &&
          instanceOfInterface(e->value.object, constructor))
        return true;
      if (e && e->value.isObject() && e->value.object == constructor) return true;
    }
  }
  return false;
}

bool Vm::instanceOfInterface(Object* iface, Object* constructor) {
  // An interface's prototype may itself extend other interfaces.
  Value protoValue = getMember(Value(iface), "prototype");
  if (!protoValue.isObject()) return false;
  return instanceOf(Value(make<Object>(protoValue.object)), constructor);
}

// ---- calls ----

Value Vm::call(const Value& function, const Value& thisValue, Args args, Object* home) {
  if (!function.isObject()) return Value();
  auto* f = dynamic_cast<FunctionObject*>(function.object);
  if (!f) return Value();
  // The action list that starts a chain of calls is the first level of the limit.
  if (callDepth + 1 >= limits.maxCallDepth) throw ScriptAbort("recursion limit");
  ++callDepth;
  struct DepthGuard {
    int& d;
    ~DepthGuard() { --d; }
  } guard{callDepth};
  if (f->native) return f->native(*this, thisValue, args);
  if (!f->code) return Value();
  return Interpreter::callFunction(*this, *f, thisValue, args, home);
}

Value Vm::construct(const Value& constructor, Args args) {
  if (!constructor.isObject()) return Value();
  auto* f = dynamic_cast<FunctionObject*>(constructor.object);
  if (!f) return Value();
  Value protoValue = getMember(constructor, "prototype");
  Object* o = make<Object>(protoValue.isObject() ? protoValue.object : objectProto);
  o->defineOwn("__constructor__", constructor, DontEnum);
  if (swfVersion < 7) o->defineOwn("constructor", constructor, DontEnum);
  if (f->construct) {
    if (callDepth + 1 >= limits.maxCallDepth) throw ScriptAbort("recursion limit");
    ++callDepth;
    struct DepthGuard {
      int& d;
      ~DepthGuard() { --d; }
    } guard{callDepth};
    Value r = f->construct(*this, Value(o), args);
    return r.isObject() ? r : Value(o);
  }
  call(constructor, Value(o), std::move(args), protoValue.isObject() ? protoValue.object : nullptr);
  return Value(o);
}

Value Vm::callMethod(const Value& object, const std::string& name, Args args) {
  Value f = getMember(object, name);
  return call(f, object, std::move(args));
}

Value Vm::callHandler(const Value& function, const Value& thisValue, Args args) {
  if (aborted) return Value();
  actionsRun = 0;
  hasPendingThrow = false;
  try {
    return call(function, thisValue, std::move(args));
  } catch (ScriptThrow& t) {
    host.trace("Warning: Uncaught exception, " + toString(t.value));
  } catch (ScriptAbort&) {
    aborted = true;
  }
  return Value();
}

void Vm::runActions(std::shared_ptr<Code> code, Object* target, Object* thisObject) {
  if (aborted || !code) return;
  actionsRun = 0;
  hasPendingThrow = false;
  try {
    Interpreter::runTimeline(*this, std::move(code), target, thisObject ? thisObject : target);
  } catch (ScriptThrow& t) {
    host.trace("Warning: Uncaught exception, " + toString(t.value));
  } catch (ScriptAbort&) {
    aborted = true;
  }
}

// ---- comparison ----

bool Vm::strictEquals(const Value& a, const Value& b) const {
  if (a.type != b.type) return false;
  switch (a.type) {
    case ValueType::Undefined:
    case ValueType::Null: return true;
    case ValueType::Boolean: return a.boolean == b.boolean;
    case ValueType::Number:
      // Strict equality holds for NaN itself in this language.
      return a.number == b.number || (std::isnan(a.number) && std::isnan(b.number));
    case ValueType::String: return a.string == b.string;
    case ValueType::Object: return a.object == b.object;
  }
  return false;
}

bool Vm::looseEquals(const Value& a, const Value& b) {
  // Values of one type compare as strict equality does: NaN equals NaN here, while a number
  // converted from another type compares by IEEE rules below.
  if (a.type == b.type) return strictEquals(a, b);
  if (a.isNullish() && b.isNullish()) return true;
  // An object without any conversion (such as _global) reads as undefined.
  if (a.isObject() && b.isNullish()) return toPrimitive(a).isNullish();
  if (b.isObject() && a.isNullish()) return toPrimitive(b).isNullish();
  if (a.isNullish() || b.isNullish()) return false;
  if (a.isNumber() && b.isString()) return a.number == toNumber(b);
  if (a.isString() && b.isNumber()) return toNumber(a) == b.number;
  if (a.isBoolean()) return looseEquals(Value(a.boolean ? 1.0 : 0.0), b);
  if (b.isBoolean()) return looseEquals(a, Value(b.boolean ? 1.0 : 0.0));
  if ((a.isNumber() || a.isString()) && b.isObject()) {
    Value p = toPrimitive(b);
    if (p.isObject()) return false;
    return looseEquals(a, p);
  }
  if (a.isObject() && (b.isNumber() || b.isString())) {
    Value p = toPrimitive(a);
    if (p.isObject()) return false;
    return looseEquals(p, b);
  }
  return false;
}

Value Vm::lessThan(const Value& a, const Value& b) {
  // An object that stays an object compares false; a clip reads as NaN. The left side is
  // converted first and settles the result before the right side is asked.
  auto plainObject = [](const Value& v) { return v.isObject() && !dynamic_cast<ClipObject*>(v.object); };
  Value pa = toPrimitive(a);
  if (plainObject(pa)) return Value(false);
  Value pb = toPrimitive(b);
  if (plainObject(pb)) return Value(false);
  if (pa.isString() && pb.isString()) return Value(pa.string < pb.string);
  double x = toNumber(pa), y = toNumber(pb);
  if (std::isnan(x) || std::isnan(y)) return Value();
  return Value(x < y);
}

// ---- paths ----

std::string Vm::targetPath(Object* o) {
  auto* clip = dynamic_cast<ClipObject*>(o);
  if (!clip) return "";
  clip = liveClip(clip);
  std::vector<std::string> names;
  ClipObject* c = clip;
  int guard = 0;
  while (c && c->backend && guard++ < 1000) {
    ClipObject* parent = c->backend->parent();
    if (!parent) {
      names.push_back("_level" + std::to_string(c->backend->depth()));
      break;
    }
    names.push_back(c->backend->name());
    c = parent;
  }
  std::string out;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!out.empty()) out += '.';
    out += *it;
  }
  return out;
}

static ClipObject* asClip(Object* o) { return dynamic_cast<ClipObject*>(o); }

ClipObject* Vm::liveClip(ClipObject* clip) {
  if (!clip || clip->backend || clip->createdPath.empty() || !root) return clip && clip->backend ? clip : nullptr;
  auto* found = asClip(resolveTarget(root, clip->createdPath, 6));
  return found && found->backend ? found : nullptr;
}

// "_levelN" followed by anything: the level's number, or -1 when the name is no level name.
static long levelNumber(const std::string& name, bool caseSensitive, bool flashAlias) {
  auto starts = [&](const char* prefix) {
    if (name.size() < 7) return false;
    std::string head = name.substr(0, 6);
    return caseSensitive ? head == prefix : toLowerAscii(head) == prefix;
  };
  if (!starts("_level") && !(flashAlias && starts("_flash"))) return -1;
  if (!std::isdigit(static_cast<unsigned char>(name[6]))) return -1;
  long n = 0;
  for (size_t i = 6; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) && n < 100000; ++i)
    n = n * 10 + (name[i] - '0');
  return n;
}

Object* Vm::levelObject(long number) { return number == 0 ? root : nullptr; }

Object* Vm::resolveTarget(Object* base, const std::string& path) { return resolveTarget(base, path, swfVersion); }

// Target paths. A leading '/' starts at the root, ".." is the parent, names are children.
// SWF 4 knows only slashes; a first name starting with "_levelN" (or "_flashN") names that
// level, whatever follows up to the first slash. Later versions also take ':' between names
// and '.' before the first slash, and the names _root, _parent, _global, this and _levelN
// anywhere. A name that finds nothing, or an empty name between separators, makes the whole
// path invalid (null).
Object* Vm::resolveTarget(Object* base, const std::string& path, int version) {
  // Paths relative to a clip that has left the display list start at the root.
  if (auto* c = asClip(base); c && c->removed()) base = root;
  if (path.empty()) return base;
  const bool swf4 = version < 5;
  Object* cur = base;
  size_t i = 0;
  if (swf4) {
    // The whole first name counts as the level name: "_level0:x" is _level0 itself.
    long level = levelNumber(path.substr(0, path.find('/')), false, true);
    if (level >= 0) {
      size_t slash = path.find('/');
      cur = levelObject(level);
      if (!cur || slash == std::string::npos) return cur;
      i = slash + 1;
    } else if (path[0] == '/') {
      cur = root;
      i = 1;
    }
  } else if (path[0] == '/') {
    cur = root;
    i = 1;
  }
  bool dots = !swf4;  // dots separate names until the first slash
  int guard = 0;
  while (i < path.size()) {
    if (++guard > 1000 || !cur) return nullptr;
    size_t j = i;
    bool parent = path.compare(i, 2, "..") == 0 &&
                  (i + 2 == path.size() || path[i + 2] == '/' || (!swf4 && path[i + 2] == ':'));
    if (parent) {
      j = i + 2;
    } else {
      while (j < path.size() && path[j] != '/' && (swf4 || (path[j] != ':' && !(dots && path[j] == '.')))) ++j;
    }
    std::string part = path.substr(i, j - i);
    if (part.empty()) return nullptr;
    Object* next = nullptr;
    auto* clip = asClip(cur);
    if (parent) {
      next = clip && clip->backend ? clip->backend->parent() : nullptr;
    } else if (swf4) {
      next = clip && clip->backend ? clip->backend->childByName(part, caseSensitive()) : nullptr;
    } else {
      std::string key = caseSensitive() ? part : toLowerAscii(part);
      long level = levelNumber(part, caseSensitive(), false);
      if (level >= 0) next = levelObject(level);
      else if (key == "_root") next = root;
      else if (key == "_global") next = global;
      else if (key == "this") next = cur;
      else if (key == "_parent") next = clip && clip->backend ? clip->backend->parent() : nullptr;
      else {
        Value v = getMember(Value(cur), part);
        if (v.isObject()) next = v.object;
      }
    }
    if (!next) return nullptr;
    cur = next;
    if (j >= path.size()) break;
    if (path[j] == '/') dots = false;
    i = j + 1;
  }
  return cur;
}

}  // namespace avm1
