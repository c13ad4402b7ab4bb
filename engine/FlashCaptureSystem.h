#pragma once
#include <memory>

#include "engine/CaptureDevice.h"

namespace rwt {

// The capture players of a conversion as the player host makes them: each a
// TqvxFlashAVCapture on the process's player module.
std::shared_ptr<ICaptureSystem> CreateFlashCaptureSystem();

}  // namespace rwt
