/*
 * Reads a script value as a frame number or a label on a clip; frameNumber then looks labels up on
 * that clip's timeline.
 */
#include "avm1/FrameArgument.h"

#include <cmath>

#include "avm1/Clip.h"
#include "avm1/Vm.h"

namespace avm1 {

namespace {

// NaN and infinities are not whole numbers, so they end up as labels.
bool wholeNumber(double n) { return std::isfinite(n) && std::floor(n) == n; }

}  // namespace

FrameArgument frameArgument(Vm& vm, ClipObject* clip, Object* base, const Value& frame) {
  FrameArgument out;
  out.clip = clip;
  if (frame.isNumber()) {
    if (wholeNumber(frame.number)) {
      out.isNumber = true;
      out.number = toInt32(frame.number);
    } else {
      out.label = vm.toString(frame);
    }
    return out;
  }
  std::string text = vm.toString(frame);
  if (frame.isString()) {
    // The last colon splits the string: "a:b:5" resolves the path "a:b" and reads frame "5".
    size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
      out.clip = dynamic_cast<ClipObject*>(vm.resolveTarget(base, text.substr(0, colon)));
      text = text.substr(colon + 1);
    }
    double n = stringToNumber(text, vm.swfVersion);
    if (wholeNumber(n)) {
      out.isNumber = true;
      out.number = toInt32(n);
      return out;
    }
  }
  out.label = text;
  return out;
}

int32_t frameNumber(const FrameArgument& frame) {
  if (frame.isNumber) return frame.number;
  // With no timeline to look the label up on, the result is 0, meaning no frame.
  if (!frame.clip || !frame.clip->backend) return 0;
  return frame.clip->backend->frameOfLabel(frame.label);
}

}  // namespace avm1
