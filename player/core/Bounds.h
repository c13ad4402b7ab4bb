#pragma once
// Boxes around display objects, in twips, as scripts (_width, getBounds,
// hitTest) and the renderer (opaque backgrounds) see them.
#include "core/DisplayObject.h"

namespace rwtplayer {

// The box around a box after a transform; corners round to whole twips.
Rect transformRect(const Matrix& m, const Rect& r);
// The box around what an object draws, in its own space: its character, what
// scripts drew into it (with half line widths) and its children.
Rect localBounds(const DisplayObject& object, int depth = 0);

}  // namespace rwtplayer
