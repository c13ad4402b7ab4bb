/*
 * Copies a platform bitmap into a new media library image; the picture itself stays unchanged.
 */
#include "engine/MclDef.h"

namespace rwt {

MclHandle ImageFromPicture(const PlatformBitmap& picture) {
  MclBitmap bitmap;
  bitmap.width = picture.width;
  bitmap.height = picture.height;
  bitmap.bitsPerPixel = picture.bitsPerPixel;
  bitmap.pixels = picture.pixels;
  return MclDIBToImg(bitmap);
}

}  // namespace rwt
