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
                            Object* superProto);
};

// The object behind `super`: looks members up from the parent prototype, calls with the
// original `this`.
class SuperObject : public Object {
 public:
  SuperObject(Vm& vm, Object* parentProto, Value thisValue)
      : Object(vm, parentProto), thisValue(std::move(thisValue)) {}
  Value thisValue;
};

}  // namespace avm1
