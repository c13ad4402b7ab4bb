/*
 * Owns the pictures of one step. A lookup outside the range gives nullptr, an empty picture is
 * refused, and clearing frees the pictures one at a time from the back.
 */
#include "engine/qvxFramesList.h"

#include "platform/EventLoop.h"

namespace rwt {

TqvxFramesList::~TqvxFramesList() { Clear(); }

PlatformBitmap* TqvxFramesList::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

bool TqvxFramesList::Add(std::unique_ptr<PlatformBitmap> picture) {
  if (!picture) return false;
  try {
    items_.push_back(std::move(picture));
    return true;
  } catch (...) {
    // Out of memory while growing the list: the picture is dropped.
    return false;
  }
}

bool TqvxFramesList::Clear() {
  try {
    while (!items_.empty()) {
      items_.pop_back();
      EventLoop::main().processPendingMessages();
    }
    return true;
  } catch (...) {
    // After an exception, the remaining pictures are freed at once without pumping, and the false
    // result reports the failure.
    items_.clear();
    return false;
  }
}

}  // namespace rwt
