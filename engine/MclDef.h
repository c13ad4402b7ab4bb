#pragma once
// The engine's binding to the media library: the library's calls and the
// moves between the platform bitmap and the library's bitmap, which share
// one pixel layout (blue-green-red(-alpha), rows top-down, padded to 4 bytes).
#include "mcl/Mcl.h"
#include "platform/PlatformBitmap.h"

namespace rwt {

inline MclBitmap TakeAsMclBitmap(PlatformBitmap& picture) {
  MclBitmap bitmap;
  bitmap.width = picture.width;
  bitmap.height = picture.height;
  bitmap.bitsPerPixel = picture.bitsPerPixel;
  bitmap.pixels = std::move(picture.pixels);
  picture.width = picture.height = 0;
  return bitmap;
}

inline void GiveBackFromMclBitmap(MclBitmap& bitmap, PlatformBitmap& picture) {
  picture.width = bitmap.width;
  picture.height = bitmap.height;
  picture.bitsPerPixel = bitmap.bitsPerPixel;
  picture.pixels = std::move(bitmap.pixels);
  bitmap.width = bitmap.height = 0;
}

// A new library image holding a copy of the picture (0 on failure).
MclHandle ImageFromPicture(const PlatformBitmap& picture);

// Owns one library image handle.
class TMclImage {
 public:
  TMclImage() = default;
  explicit TMclImage(MclHandle handle) : handle_(handle) {}
  ~TMclImage() { Reset(); }
  TMclImage(const TMclImage&) = delete;
  TMclImage& operator=(const TMclImage&) = delete;
  TMclImage(TMclImage&& other) noexcept : handle_(other.Release()) {}
  TMclImage& operator=(TMclImage&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  MclHandle Get() const { return handle_; }
  MclHandle Release() {
    MclHandle handle = handle_;
    handle_ = 0;
    return handle;
  }
  void Reset(MclHandle handle = 0) {
    if (handle_ != 0) MclImgFree(handle_);
    handle_ = handle;
  }

 private:
  MclHandle handle_ = 0;
};

}  // namespace rwt
