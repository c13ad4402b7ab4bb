// Installs the built-in classes and global functions into a machine.
#pragma once

#include <string>

#include "avm1/Vm.h"

namespace avm1 {

void installBuiltins(Vm& vm);

// Pieces, one per group of built-ins.
void installObjectAndFunction(Vm& vm);
void installGlobals(Vm& vm);
void installArray(Vm& vm);
void installString(Vm& vm);
void installNumberBooleanMath(Vm& vm);
void installClipClasses(Vm& vm);
void installNatives(Vm& vm);

// Helpers for defining built-ins.
FunctionObject* defineMethod(Vm& vm, Object* on, const std::string& name, NativeFunction fn,
                             uint16_t flags = DontEnum);
FunctionObject* defineClass(Vm& vm, const std::string& name, Object* proto, NativeFunction call,
                            NativeFunction construct);
inline Value arg(const Args& a, size_t i) { return i < a.size() ? a[i] : Value(); }

}  // namespace avm1
