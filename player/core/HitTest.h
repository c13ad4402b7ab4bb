#pragma once
// The shape test of hitTest: whether an object draws anything at a point of
// the stage, following fills (by their outlines), lines (by their widths),
// texts and bitmaps (by their boxes), masks and what scripts drew.
#include "core/DisplayObject.h"

namespace rwtplayer {

// The point is in stage twips.
bool hitTestShape(const DisplayObject& object, double stageX, double stageY);

}  // namespace rwtplayer
