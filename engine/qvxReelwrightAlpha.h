#pragma once
#include "platform/PlatformBitmap.h"

namespace rwt {

// Merges two renderings of the same picture, one over black and one over
// white, into one 32-bit picture with alpha. A pixel rendered as K over black
// and P over white has coverage 1 - (P - K) / 255 (taken from the red
// channel) and the colour K / coverage. The white picture must have 32 bits
// and the size of the black one; the result is a new picture.
PlatformBitmap AlphaFromPair(const PlatformBitmap& black, const PlatformBitmap& white);

}  // namespace rwt
