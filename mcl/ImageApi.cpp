// The image calls of Mcl.h.
#include <algorithm>
#include <cstring>

#include "mcl/Handles.h"
#include "mcl/Image.h"
#include "mcl/Mcl.h"

extern "C" {
#include <libswscale/swscale.h>
}

using mcl::Image;

namespace mcl {

// Both images must already have their sizes; dst's buffer is written in place. Rows have no
// padding, so each stride is width * 4 bytes, and alpha is scaled with the colour channels since
// both sides are BGRA. A context is made and freed per call; false when either image is empty or
// swscale gives no context.
bool resampleImage(const Image& src, Image& dst) {
  if (src.empty() || dst.empty()) return false;
  SwsContext* context = sws_getContext(src.width, src.height, AV_PIX_FMT_BGRA, dst.width, dst.height, AV_PIX_FMT_BGRA,
                                       SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!context) return false;
  const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(src.pixels.data())};
  const int inStride[1] = {src.width * 4};
  std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(dst.pixels.data())};
  const int outStride[1] = {dst.width * 4};
  sws_scale(context, in, inStride, 0, src.height, out, outStride);
  sws_freeContext(context);
  return true;
}

}  // namespace mcl

namespace {

// Null for stale handles and for handles of other kinds, since all objects share one numbering.
Image* imageOf(MclHandle handle) { return mcl::handles().get<Image>(handle); }

bool validDepth(int bits) { return bits == 24 || bits == 32; }

// For example colour 0x0000FF becomes 0xFFFF0000.
std::uint32_t colourToPixel(std::uint32_t colour) {
  // 0x00BBGGRR to 0xAARRGGBB, opaque.
  return 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

}  // namespace

// Packs 0x00BBGGRR with red lowest; each channel is masked to 8 bits, so MclRGB(1, 2, 3) is
// 0x030201.
std::uint32_t MclRGB(int red, int green, int blue) {
  return static_cast<std::uint32_t>(red & 0xFF) | static_cast<std::uint32_t>(green & 0xFF) << 8 |
         static_cast<std::uint32_t>(blue & 0xFF) << 16;
}

// Returns handle 0 on a bad size or depth; a 0 width or height is allowed and gives an empty
// image. Pixels start opaque black.
MclHandle MclImgCreate(int width, int height, int bitsPerPixel) {
  if (width < 0 || height < 0 || width > 32768 || height > 32768 || !validDepth(bitsPerPixel)) return 0;
  auto image = std::make_unique<Image>();
  image->resize(width, height, bitsPerPixel);
  return mcl::handles().add(std::move(image));
}

// Unknown handles and handles of another kind are ignored.
void MclImgFree(MclHandle image) { mcl::handles().remove<Image>(image); }

// Existing pixels are discarded, not scaled; every pixel becomes opaque black again.
int MclImgRedim(MclHandle handle, int width, int height, int bitsPerPixel) {
  Image* image = imageOf(handle);
  if (!image) return MclErrorHandle;
  if (width < 0 || height < 0 || width > 32768 || height > 32768 || !validDepth(bitsPerPixel)) return MclErrorArgument;
  image->resize(width, height, bitsPerPixel);
  return MclOk;
}

// Alpha is always set to 255, even in a 32-bit image.
int MclImgClear(MclHandle handle, std::uint32_t colour) {
  Image* image = imageOf(handle);
  if (!image) return MclErrorHandle;
  std::fill(image->pixels.begin(), image->pixels.end(), colourToPixel(colour));
  return MclOk;
}

// Clips src placed at (x, y) to dst: with x = -10, a source 50 wide and dst 100 wide, columns 0 to
// 39 are written from source columns 10 to 49. Only a 32-bit source blends; a 24-bit one is copied
// opaque.
int MclImgInsert(MclHandle destination, MclHandle source, int x, int y) {
  Image* dst = imageOf(destination);
  Image* src = imageOf(source);
  if (!dst || !src) return MclErrorHandle;
  const bool blend = src->bitsPerPixel == 32;
  const int left = std::max(0, x), top = std::max(0, y);
  const int right = std::min(dst->width, x + src->width), bottom = std::min(dst->height, y + src->height);
  for (int row = top; row < bottom; ++row) {
    const std::uint32_t* in = src->row(row - y);
    std::uint32_t* out = dst->row(row);
    for (int col = left; col < right; ++col) {
      const std::uint32_t s = in[col - x];
      const std::uint32_t a = blend ? s >> 24 : 255;
      if (a == 255) {
        out[col] = s | 0xFF000000u;
        continue;
      }
      if (a == 0) continue;
      const std::uint32_t d = out[col];
      // Rounded blend: a = 128 mixing 255 over 0 gives (32640 + 127) / 255 = 128.
      auto mix = [a](std::uint32_t sc, std::uint32_t dc) { return (sc * a + dc * (255 - a) + 127) / 255; };
      const std::uint32_t r = mix((s >> 16) & 0xFF, (d >> 16) & 0xFF);
      const std::uint32_t g = mix((s >> 8) & 0xFF, (d >> 8) & 0xFF);
      const std::uint32_t b = mix(s & 0xFF, d & 0xFF);
      // Coverage accumulates: a translucent pixel over a translucent one.
      const std::uint32_t da = d >> 24;
      // a = 128 over da = 128 gives 128 + (16256 + 127) / 255 = 192; a 24-bit destination stays
      // opaque.
      const std::uint32_t outA = dst->bitsPerPixel == 32 ? a + (da * (255 - a) + 127) / 255 : 255;
      out[col] = outA << 24 | r << 16 | g << 8 | b;
    }
  }
  return MclOk;
}

// Outputs are zeroed first, so a bad handle reports a 0 by 0 image.
int MclImgGetInfo(MclHandle handle, std::int32_t& width, std::int32_t& height, std::int32_t& bitsPerPixel) {
  Image* image = imageOf(handle);
  width = height = bitsPerPixel = 0;
  if (!image) return MclErrorHandle;
  width = image->width;
  height = image->height;
  bitsPerPixel = image->bitsPerPixel;
  return MclOk;
}

int MclImgResample(MclHandle handle, int width, int height) {
  Image* image = imageOf(handle);
  if (!image) return MclErrorHandle;
  if (width <= 0 || height <= 0 || width > 32768 || height > 32768) return MclErrorArgument;
  // Same size returns before the empty check; a positive target size can only match a non-empty
  // image.
  if (width == image->width && height == image->height) return MclOk;
  if (image->empty()) return MclErrorArgument;
  Image resized;
  resized.resize(width, height, image->bitsPerPixel);
  // The image is replaced only after a successful resample, so on failure it is unchanged and
  // keeps its depth either way.
  if (!mcl::resampleImage(*image, resized)) return MclErrorInternal;
  *image = std::move(resized);
  return MclOk;
}

// Reads B, G, R and, for 32-bit bitmaps, A bytes per pixel, source row y at y * stride(); 24-bit
// pixels get alpha 255. Returns 0 when the depth is not 24 or 32, a size is negative, or the
// buffer is shorter than stride() * height.
MclHandle MclDIBToImg(const MclBitmap& bitmap) {
  if (!validDepth(bitmap.bitsPerPixel) || bitmap.width < 0 || bitmap.height < 0) return 0;
  if (bitmap.pixels.size() < static_cast<std::size_t>(bitmap.stride()) * bitmap.height) return 0;
  auto image = std::make_unique<Image>();
  image->resize(bitmap.width, bitmap.height, bitmap.bitsPerPixel);
  const int bytes = bitmap.bitsPerPixel / 8;
  for (int y = 0; y < bitmap.height; ++y) {
    const std::uint8_t* in = bitmap.pixels.data() + static_cast<std::size_t>(y) * bitmap.stride();
    std::uint32_t* out = image->row(y);
    for (int x = 0; x < bitmap.width; ++x, in += bytes) {
      const std::uint32_t alpha = bytes == 4 ? in[3] : 255;
      out[x] = alpha << 24 | static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[1]) << 8 | in[0];
    }
  }
  return mcl::handles().add(std::move(image));
}

// Sizes the bitmap to the image, then draws it at the origin through MclImgShow, which does the
// byte conversion.
int MclImgToDIB(MclHandle handle, MclBitmap& bitmap) {
  Image* image = imageOf(handle);
  if (!image) return MclErrorHandle;
  bitmap.resize(image->width, image->height, image->bitsPerPixel);
  return MclImgShow(handle, bitmap, 0, 0);
}

// bitsPerPixel is left as it was.
void MclReleaseDIB(MclBitmap& bitmap) {
  bitmap.pixels.clear();
  bitmap.pixels.shrink_to_fit();
  bitmap.width = bitmap.height = 0;
}

// Copies, without blending, the part of the image that falls inside the bitmap when its top left
// is at (x, y). 24-bit bitmaps drop alpha; 32-bit ones get the image's alpha, or 255 for a 24-bit
// image.
int MclImgShow(MclHandle handle, MclBitmap& bitmap, int x, int y) {
  Image* image = imageOf(handle);
  if (!image) return MclErrorHandle;
  if (!validDepth(bitmap.bitsPerPixel)) return MclErrorArgument;
  if (bitmap.pixels.size() < static_cast<std::size_t>(bitmap.stride()) * bitmap.height) return MclErrorArgument;
  const int bytes = bitmap.bitsPerPixel / 8;
  const int left = std::max(0, x), top = std::max(0, y);
  const int right = std::min(bitmap.width, x + image->width), bottom = std::min(bitmap.height, y + image->height);
  for (int row = top; row < bottom; ++row) {
    const std::uint32_t* in = image->row(row - y);
    // Starts at the first visible column, so out and col advance together.
    std::uint8_t* out = bitmap.pixels.data() + static_cast<std::size_t>(row) * bitmap.stride() + left * bytes;
    for (int col = left; col < right; ++col, out += bytes) {
      const std::uint32_t p = in[col - x];
      out[0] = static_cast<std::uint8_t>(p & 0xFF);
      out[1] = static_cast<std::uint8_t>((p >> 8) & 0xFF);
      out[2] = static_cast<std::uint8_t>((p >> 16) & 0xFF);
      if (bytes == 4) out[3] = static_cast<std::uint8_t>(image->bitsPerPixel == 32 ? p >> 24 : 255);
    }
  }
  return MclOk;
}
