// Executes action records: the stack machine, registers, constant pool, scope chain,
// with, try/catch/finally and function calls.
#pragma once

#include <memory>

#include "avm1/Vm.h"

namespace avm1 {

class Interpreter {
 public:
  static void runTimeline(Vm& vm, std::shared_ptr<Code> code, Object* target, Object* thisObject);
  static Value callFunction(Vm& vm, FunctionObject& f, const Value& thisValue, Args& args,
                            Object* home);
};

// The object behind `super` in a function whose home is the prototype `home` (the object the
// method was found on): members are looked up from home's prototype, calls keep `this`.
class SuperObject : public Object {
 public:
  SuperObject(Vm& vm, Object* parentProto, Value thisValue, Object* home)
      : Object(vm, parentProto), thisValue(std::move(thisValue)), home(home) {}
  Value thisValue;
  Object* home;
  // Steps from `this` to home along the prototype chain when the function began (-1: not on
  // it). super() looks its constructor up that many steps from `this` when it is called.
  int depth = -1;
};

}  // namespace avm1
