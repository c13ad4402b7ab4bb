/*
 * Provides the helpers that attach native functions and classes to VM objects. It also sets the
 * order in which the built-ins are installed: every shared prototype is created first, then the
 * per-group installers fill them.
 */
#include "avm1/Builtins.h"

namespace avm1 {

FunctionObject* defineMethod(Vm& vm, Object* on, const std::string& name, NativeFunction fn,
                             uint16_t flags) {
  // The native is stored under its own name with the caller's flags.
  FunctionObject* f = vm.newNative(name, std::move(fn));
  on->defineOwn(name, Value(static_cast<Object*>(f)), flags);
  return f;
}

FunctionObject* defineClass(Vm& vm, const std::string& name, Object* proto, NativeFunction call,
                            NativeFunction construct) {
  FunctionObject* ctor = vm.newNative(name, std::move(call));
  ctor->construct = std::move(construct);
  // Links constructor and prototype both ways, then publishes the class on _global, which
  // therefore must exist before any class is defined.
  ctor->defineOwn("prototype", Value(proto), DontEnum | DontDelete);
  proto->defineOwn("constructor", Value(static_cast<Object*>(ctor)), DontEnum);
  vm.global->defineOwn(name, Value(static_cast<Object*>(ctor)), DontEnum);
  return ctor;
}

void installBuiltins(Vm& vm) {
  // The prototypes exist before anything refers to them.
  vm.objectProto = vm.make<Object>(nullptr);
  // Every prototype but _global's chains to objectProto, so objectProto is made first.
  vm.functionProto = vm.make<Object>(vm.objectProto);
  vm.global = vm.make<Object>(nullptr);  // _global has no prototype: no toString, no valueOf
  vm.arrayProto = vm.make<Object>(vm.objectProto);
  vm.stringProto = vm.make<Object>(vm.objectProto);
  vm.numberProto = vm.make<Object>(vm.objectProto);
  vm.booleanProto = vm.make<Object>(vm.objectProto);
  vm.errorProto = vm.make<Object>(vm.objectProto);
  vm.clipProto = vm.make<Object>(vm.objectProto);
  vm.textFieldProto = vm.make<Object>(vm.objectProto);
  vm.buttonProto = vm.make<Object>(vm.objectProto);
  // The installers run only after all prototypes exist, because they add methods to them and refer
  // to one another's.
  installObjectAndFunction(vm);
  installGlobals(vm);
  installArray(vm);
  installString(vm);
  installNumberBooleanMath(vm);
  installClipClasses(vm);
  installNatives(vm);
}

}  // namespace avm1
