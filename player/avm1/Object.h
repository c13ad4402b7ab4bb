// Script objects: ordered properties with flags, a prototype link, virtual properties
// (addProperty), watchers, and the function and array kinds.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "avm1/Value.h"

namespace avm1 {

class Vm;
struct Scope;
struct Code;

enum PropertyFlag : uint16_t {
  DontEnum = 1,
  DontDelete = 2,
  ReadOnly = 4,
  // Version bits (ASSetPropFlags): the property does not exist for movies of these versions.
  HiddenIn5 = 0x80,
  HiddenIn6 = 0x100,
  HiddenBelow7 = 0x400,
  HiddenBelow8 = 0x1000,
  HiddenBelow9 = 0x2000,
  HiddenBelow10 = 0x4000,
};

struct Property {
  std::string name;
  Value value;
  Object* getter = nullptr;  // addProperty: both set for a virtual property
  Object* setter = nullptr;
  uint16_t flags = 0;  // PropertyFlag bits and the version bits below
  bool isVirtual() const { return getter != nullptr; }
  bool visibleIn(int swfVersion) const;
};

enum class ObjectKind : uint8_t { Plain, Function, Array, String, Number, Boolean, Clip, Date, Error, Other };

class Object {
 public:
  Object(Vm& vm, Object* proto, ObjectKind kind = ObjectKind::Plain);
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  Vm& vm;
  Object* proto;
  ObjectKind kind;
  Value primitive;          // boxed String, Number and Boolean values; Date time
  std::string className;    // "MovieClip", "TextField"... for typeof and clip checks

  // Own properties, without prototype walk, getters or watchers.
  Property* findOwn(const std::string& name);
  const Property* findOwn(const std::string& name) const;
  Property& defineOwn(const std::string& name, const Value& value, uint16_t flags = 0);
  bool removeOwn(const std::string& name);
  const std::vector<Property>& ownProperties() const { return properties_; }
  std::vector<Property>& ownProperties() { return properties_; }

  struct Watcher {
    Object* callback = nullptr;
    Value userData;
  };
  std::unordered_map<std::string, Watcher> watchers;  // keyed by normalised name
  // Getter, setter and watcher calls running for each property (normalised name). Past
  // kMaxPropertyNesting nested calls (one call before version 7) a property reads and writes
  // its stored value directly, which is how the reference player ends recursion through
  // accessors and watchers.
  std::unordered_map<std::string, int> accessorDepth;
  static constexpr int kMaxPropertyNesting = 65;
  static constexpr int kMaxPropertyNestingBefore7 = 1;

  // Hooks for objects whose members live elsewhere (clips, arrays). Return true when handled.
  virtual bool getSpecial(const std::string& name, Value& out);
  virtual bool setSpecial(const std::string& name, const Value& value);
  virtual void afterOwnSet(const std::string& name) { (void)name; }
  // Extra enumerable names (clip children) listed before own properties.
  virtual void enumerateSpecial(std::vector<std::string>& names) { (void)names; }

  std::string key(const std::string& name) const;

 private:
  std::vector<Property> properties_;
  std::unordered_map<std::string, size_t> index_;
  void reindex();
};

using Args = std::vector<Value>;
using NativeFunction = std::function<Value(Vm&, const Value& thisValue, Args& args)>;

struct FunctionParam {
  uint8_t reg = 0;
  std::string name;
};

// A function defined by DefineFunction or DefineFunction2 (code) or by the player (native).
class FunctionObject : public Object {
 public:
  FunctionObject(Vm& vm, Object* proto);
  NativeFunction native;
  NativeFunction construct;  // when set, used by `new` instead of native
  std::shared_ptr<Code> code;
  size_t start = 0, end = 0;
  std::string name;
  std::vector<FunctionParam> params;
  bool isFunction2 = false;
  uint16_t flags = 0;          // DefineFunction2 preload and suppress flags
  uint8_t registerCount = 0;
  std::shared_ptr<Scope> scope;
  std::shared_ptr<std::vector<std::string>> constants;
  Object* target = nullptr;    // timeline the function was defined on
  int swfVersion = 0;
};

class ArrayObject : public Object {
 public:
  ArrayObject(Vm& vm, Object* proto);
  double length = 0;
  bool getSpecial(const std::string& name, Value& out) override;
  bool setSpecial(const std::string& name, const Value& value) override;
  void afterOwnSet(const std::string& name) override;
};

// Index of an array element name, or -1 when the name is no array index.
long long arrayIndex(const std::string& name);

}  // namespace avm1
