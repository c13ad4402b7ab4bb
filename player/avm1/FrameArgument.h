// Frame arguments of gotos and waits (GotoFrame2, WaitForFrame2, gotoAndPlay, gotoAndStop):
// which timeline and which frame a script value names.
#pragma once

#include <cstdint>
#include <string>

#include "avm1/Value.h"

namespace avm1 {

class ClipBackend;
class ClipObject;
class Object;
class Vm;

struct FrameArgument {
  ClipObject* clip = nullptr;  // the timeline: the caller's, or the one a "path:" prefix names
  bool isNumber = false;
  int32_t number = 0;  // 1-based, wrapped to 32 bits
  std::string label;
};

// A whole number (or a string spelling one) is a frame number; any other value is a label
// spelt as the value converts to a string ("4.5", "NaN", "undefined", "false"). A string
// "path:frame" names a frame of the timeline at path, resolved from base.
FrameArgument frameArgument(Vm& vm, ClipObject* clip, Object* base, const Value& frame);

// The 1-based frame the argument names on its clip, or 0 when it names no frame.
int32_t frameNumber(const FrameArgument& frame);

}  // namespace avm1
