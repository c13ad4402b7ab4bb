// The ActionScript 1/2 virtual machine: global objects, conversions that may run script code,
// member and variable access, and the interpreter loop over action records.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "avm1/Host.h"
#include "avm1/Object.h"
#include "avm1/StringUtil.h"
#include "avm1/Value.h"

namespace avm1 {

// Bytes of one action list (a DoAction body, a clip event, a button action).
struct Code {
  std::vector<uint8_t> bytes;
  int swfVersion = 10;
};

struct Scope {
  Object* object = nullptr;
  std::shared_ptr<Scope> parent;
};

// A value thrown by `throw`, unwinding to the nearest try.
struct ScriptThrow {
  Value value;
};

// Ends every running script at once: time limit or recursion limit reached.
struct ScriptAbort : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Limits {
  uint64_t maxActionsPerRun = 20'000'000;  // stands in for the reference player's script time-out
  int maxCallDepth = 256;                  // levels: the running action list and its nested calls
  static constexpr int kMaxRunDepth = 1000;  // nested action bodies of all calls together
};

class ClipObject;

class Vm {
 public:
  Vm(Host& host, int swfVersion);
  ~Vm();
  Vm(const Vm&) = delete;
  Vm& operator=(const Vm&) = delete;

  Host& host;
  int swfVersion;
  Limits limits;

  // Objects live until the machine ends; the machine owns all of them.
  template <class T, class... A>
  T* make(A&&... a) {
    auto p = std::make_unique<T>(*this, std::forward<A>(a)...);
    T* raw = p.get();
    objects_.push_back(std::move(p));
    return raw;
  }
  Object* newObject();
  ArrayObject* newArray(const std::vector<Value>& items = {});
  FunctionObject* newNative(const std::string& name, NativeFunction fn, int arity = 0);
  Object* newError(const std::string& message);

  // Well-known objects.
  Object* global = nullptr;
  Object* objectProto = nullptr;
  Object* functionProto = nullptr;
  Object* arrayProto = nullptr;
  Object* stringProto = nullptr;
  Object* numberProto = nullptr;
  Object* booleanProto = nullptr;
  Object* errorProto = nullptr;
  Object* clipProto = nullptr;
  Object* textFieldProto = nullptr;
  Object* buttonProto = nullptr;
  Object* root = nullptr;  // _root / _level0
  // The movie's stage size in pixels, for the Stage object.
  double stageWidth = 550, stageHeight = 400;
  // Player-wide settings scripts read and write as properties of any clip (_quality,
  // _highquality, _soundbuftime, and _focusrect up to version 5).
  struct PlayerSettings {
    int quality = 2;  // 0 LOW, 1 MEDIUM, 2 HIGH, 3 BEST
    double soundBufferTime = 5;
    bool focusRect = true;
    // Once code of version 8 or later asked for bounds, empty clips report the wider value.
    bool wideInvalidBounds = false;
  } settings;

  bool caseSensitive() const { return swfVersion >= 7; }

  // Conversions.
  Value toPrimitive(const Value& v, bool preferString = false);
  double toNumber(const Value& v);
  std::string toString(const Value& v);
  bool toBoolean(const Value& v) const;
  Object* toObject(const Value& v);
  std::string typeOf(const Value& v) const;

  // Members.
  // `resolve`: a missing member goes to __resolve (conversions look members up without it).
  Value getMember(const Value& target, const std::string& name, bool resolve = true);
  // What `__resolve` answers for a member the target's chain does not have.
  Value resolveMissing(const Value& target, const std::string& name);
  void setMember(const Value& target, const std::string& name, const Value& value);
  bool deleteMember(Object* o, const std::string& name);
  bool hasProperty(Object* o, const std::string& name);
  Property* findProperty(Object* o, const std::string& name, Object** holder = nullptr);
  std::vector<std::string> enumerate(Object* o);
  bool instanceOf(const Value& v, Object* constructor);
  bool instanceOfInterface(Object* iface, Object* constructor);

  // Calls.
  // `home`: the object the function was found on (its `super` starts above it).
  Value call(const Value& function, const Value& thisValue, Args args, Object* home = nullptr);
  Value construct(const Value& constructor, Args args);
  Value callMethod(const Value& object, const std::string& name, Args args);

  // Runs an action list on a timeline (frame script, init action, clip event).
  void runActions(std::shared_ptr<Code> code, Object* target, Object* thisObject = nullptr);
  // Runs a function as an event handler of a clip, catching what it throws.
  Value callHandler(const Value& function, const Value& thisValue, Args args);

  // Comparison helpers shared by actions and built-ins.
  bool looseEquals(const Value& a, const Value& b);
  bool strictEquals(const Value& a, const Value& b) const;
  Value lessThan(const Value& a, const Value& b);  // undefined when NaN is involved

  // Target paths ("/a/b", "../c", "_root.a", "_level0/a") relative to `base`, read with the
  // rules of the given movie version; null when the path names nothing.
  Object* resolveTarget(Object* base, const std::string& path, int version);
  Object* resolveTarget(Object* base, const std::string& path);
  Object* levelObject(long number);
  std::string targetPath(Object* clip);  // "_level0.a.b"
  // A clip that has left the display list stands for the clip now at the path it had when it
  // was made (null when there is none); a clip on the display list stands for itself.
  ClipObject* liveClip(ClipObject* clip);

  // Called by the player for timers: runs due setInterval/setTimeout callbacks.
  void runTimers(double nowMs);

  // Counts work against the script time limit; long built-in loops charge per element.
  void charge(uint64_t units) {
    actionsRun += units;
    if (actionsRun > limits.maxActionsPerRun) throw ScriptAbort("script time limit");
  }
  // Longest string a script may build; longer results end the script like the time limit.
  static constexpr size_t kMaxStringLength = 32u << 20;
  void checkString(const std::string& s) {
    if (s.size() > kMaxStringLength) throw ScriptAbort("string too long");
    charge(s.size() / 256);
  }

  // The interpreter's running frame (registers beyond a function's own reach it) and the stack
  // that timeline action lists share until the frame is done.
  void* activeFrame = nullptr;
  // Set by a plain call of SWF 5 code to a function of a later movie: the function
  // runs on the caller's timeline and by its rules (taken by the next call).
  struct PlainCallContext {
    Object* target = nullptr;
    int version = 0;
  } swf5PlainCall;
  std::vector<Value> sharedStack;
  bool sharedStackInUse = false;

  // A getter that throws while a value converts to a primitive: the conversion goes on without
  // it and the exception is raised when the running action is complete.
  bool hasPendingThrow = false;
  Value pendingThrow;

  uint64_t actionsRun = 0;
  int callDepth = 0;
  int runDepth = 0;
  bool aborted = false;  // set once a limit is hit: the movie's scripts stop for good

  // Timers (setInterval / setTimeout).
  struct Timer {
    int id;
    Value function;
    Value thisValue;
    std::string methodName;
    Args args;
    double interval;
    double due;
    bool repeat;
  };
  std::vector<Timer> timers;
  int nextTimerId = 1;

  // Used by the interpreter: exceptions from native code that scripts can catch.
  [[noreturn]] void throwValue(const Value& v) { throw ScriptThrow{v}; }

  // Registered classes for attachMovie (Object.registerClass), by registeredClassKey.
  std::unordered_map<std::string, Object*> registeredClasses;
  std::string registeredClassKey(const std::string& symbol) const {
    return caseSensitive() ? symbol : toLowerAscii(symbol);
  }

 private:
  std::vector<std::unique_ptr<Object>> objects_;
  friend class Interpreter;
};

}  // namespace avm1
