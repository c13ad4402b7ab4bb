#pragma once
// The pictures of one capture step: an owning list of bitmaps.
#include <memory>
#include <vector>

#include "platform/PlatformBitmap.h"

namespace rwt {

class TqvxFramesList {
 public:
  TqvxFramesList() = default;
  ~TqvxFramesList();
  TqvxFramesList(const TqvxFramesList&) = delete;
  TqvxFramesList& operator=(const TqvxFramesList&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  // nullptr outside 0 .. Count() - 1.
  PlatformBitmap* Item(int index) const;
  // Takes ownership; refuses an empty picture (false).
  bool Add(std::unique_ptr<PlatformBitmap> picture);
  // Frees every picture, letting the application process its messages after
  // each; false when something went wrong.
  bool Clear();

 private:
  std::vector<std::unique_ptr<PlatformBitmap>> items_;
};

}  // namespace rwt
