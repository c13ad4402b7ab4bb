// The image calls of Mcl.h.
#include <algorithm>
#include <cstring>
#include <new>

#include "mcl/Handles.h"
#include "mcl/Image.h"
#include "mcl/Mcl.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

using mcl::Image;

namespace mcl {

bool scaleToImage(const std::uint8_t* const planes[], const int strides[], int format, int width, int height,
                  Image& dst) {
  if (dst.empty() || width <= 0 || height <= 0) return false;
  SwsContext* context = sws_getContext(width, height, static_cast<AVPixelFormat>(format), dst.width, dst.height,
                                       AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!context) return false;
  // swscale may write past the end of a row; it gets a padded frame of its own.
  AVFrame* frame = av_frame_alloc();
  bool ok = frame != nullptr;
  if (ok) {
    frame->format = AV_PIX_FMT_BGRA;
    frame->width = dst.width;
    frame->height = dst.height;
    ok = av_frame_get_buffer(frame, 0) >= 0;
  }
  if (ok) {
    sws_scale(context, planes, strides, 0, height, frame->data, frame->linesize);
    for (int y = 0; y < dst.height; ++y)
      std::memcpy(dst.row(y), frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0],
                  static_cast<std::size_t>(dst.width) * 4);
  }
  av_frame_free(&frame);
  sws_freeContext(context);
  return ok;
}

bool resampleImage(const Image& src, Image& dst) {
  if (src.empty()) return false;
  const std::uint8_t* planes[4] = {reinterpret_cast<const std::uint8_t*>(src.pixels.data()), nullptr, nullptr, nullptr};
  const int strides[4] = {src.width * 4, 0, 0, 0};
  return scaleToImage(planes, strides, AV_PIX_FMT_BGRA, src.width, src.height, dst);
}

Resampler::~Resampler() {
  sws_freeContext(context_);
  av_frame_free(&frame_);
}

bool Resampler::resample(const Image& src, Image& dst) {
  if (src.empty() || dst.empty()) return false;
  context_ = sws_getCachedContext(context_, src.width, src.height, AV_PIX_FMT_BGRA, dst.width, dst.height,
                                  AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!context_) return false;
  if (!frame_ || frame_->width != dst.width || frame_->height != dst.height) {
    av_frame_free(&frame_);
    frame_ = av_frame_alloc();
    if (!frame_) return false;
    frame_->format = AV_PIX_FMT_BGRA;
    frame_->width = dst.width;
    frame_->height = dst.height;
    if (av_frame_get_buffer(frame_, 0) < 0) {
      av_frame_free(&frame_);
      return false;
    }
  }
  const std::uint8_t* planes[4] = {reinterpret_cast<const std::uint8_t*>(src.pixels.data()), nullptr, nullptr, nullptr};
  const int strides[4] = {src.width * 4, 0, 0, 0};
  sws_scale(context_, planes, strides, 0, src.height, frame_->data, frame_->linesize);
  for (int y = 0; y < dst.height; ++y)
    std::memcpy(dst.row(y), frame_->data[0] + static_cast<std::ptrdiff_t>(y) * frame_->linesize[0],
                static_cast<std::size_t>(dst.width) * 4);
  return true;
}

}  // namespace mcl

namespace {

Image* imageOf(MclHandle handle) { return mcl::handles().get<Image>(handle); }

bool validDepth(int bits) { return bits == 24 || bits == 32; }

// Images up to 16384 x 16384 pixels (1 GiB); larger sizes are refused
// rather than attempted.
bool validSize(int width, int height) {
  return width >= 0 && height >= 0 && width <= 16384 && height <= 16384;
}

std::uint32_t colourToPixel(std::uint32_t colour) {
  // 0x00BBGGRR to 0xAARRGGBB, opaque.
  return 0xFF000000u | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

}  // namespace

std::uint32_t MclRGB(int red, int green, int blue) {
  return static_cast<std::uint32_t>(red & 0xFF) | static_cast<std::uint32_t>(green & 0xFF) << 8 |
         static_cast<std::uint32_t>(blue & 0xFF) << 16;
}

MclHandle MclImgCreate(int width, int height, int bitsPerPixel) {
  if (!validSize(width, height) || !validDepth(bitsPerPixel)) return 0;
  try {
    auto image = std::make_unique<Image>();
    image->resize(width, height, bitsPerPixel);
    return mcl::handles().add(std::move(image));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

void MclImgFree(MclHandle image) { mcl::handles().remove<Image>(image); }

int MclImgRedim(MclHandle handle, int width, int height, int bitsPerPixel) {
  Image* image = imageOf(handle);
  if (!image) return MclErrorHandle;
  if (!validSize(width, height) || !validDepth(bitsPerPixel)) return MclErrorArgument;
  try {
    image->resize(width, height, bitsPerPixel);
  } catch (const std::bad_alloc&) {
    return MclErrorInternal;
  }
  return MclOk;
}

int MclImgClear(MclHandle handle, std::uint32_t colour) {
  Image* image = imageOf(handle);
  if (!image) return MclErrorHandle;
  std::fill(image->pixels.begin(), image->pixels.end(), colourToPixel(colour));
  return MclOk;
}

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
      auto mix = [a](std::uint32_t sc, std::uint32_t dc) { return (sc * a + dc * (255 - a) + 127) / 255; };
      const std::uint32_t r = mix((s >> 16) & 0xFF, (d >> 16) & 0xFF);
      const std::uint32_t g = mix((s >> 8) & 0xFF, (d >> 8) & 0xFF);
      const std::uint32_t b = mix(s & 0xFF, d & 0xFF);
      // Coverage accumulates: a translucent pixel over a translucent one.
      const std::uint32_t da = d >> 24;
      const std::uint32_t outA = dst->bitsPerPixel == 32 ? a + (da * (255 - a) + 127) / 255 : 255;
      out[col] = outA << 24 | r << 16 | g << 8 | b;
    }
  }
  return MclOk;
}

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
  if (width <= 0 || height <= 0 || !validSize(width, height)) return MclErrorArgument;
  if (width == image->width && height == image->height) return MclOk;
  if (image->empty()) return MclErrorArgument;
  try {
    Image resized;
    resized.resize(width, height, image->bitsPerPixel);
    if (!mcl::resampleImage(*image, resized)) return MclErrorInternal;
    *image = std::move(resized);
  } catch (const std::bad_alloc&) {
    return MclErrorInternal;
  }
  return MclOk;
}

namespace {

bool copyBitmap(const MclBitmap& bitmap, Image& image) {
  if (!validDepth(bitmap.bitsPerPixel) || !validSize(bitmap.width, bitmap.height)) return false;
  if (bitmap.pixels.size() < static_cast<std::size_t>(bitmap.stride()) * bitmap.height) return false;
  if (image.width != bitmap.width || image.height != bitmap.height)
    image.resize(bitmap.width, bitmap.height, bitmap.bitsPerPixel);
  image.bitsPerPixel = bitmap.bitsPerPixel;
  const int bytes = bitmap.bitsPerPixel / 8;
  for (int y = 0; y < bitmap.height; ++y) {
    const std::uint8_t* in = bitmap.pixels.data() + static_cast<std::size_t>(y) * bitmap.stride();
    std::uint32_t* out = image.row(y);
    if (bytes == 4) {
      std::memcpy(out, in, static_cast<std::size_t>(bitmap.width) * 4);
      continue;
    }
    for (int x = 0; x < bitmap.width; ++x, in += 3)
      out[x] = 0xFF000000u | static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[1]) << 8 | in[0];
  }
  return true;
}

}  // namespace

MclHandle MclDIBToImg(const MclBitmap& bitmap) {
  try {
    auto image = std::make_unique<Image>();
    if (!copyBitmap(bitmap, *image)) return 0;
    return mcl::handles().add(std::move(image));
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int MclImgFromDIB(MclHandle handle, const MclBitmap& bitmap) {
  Image* image = imageOf(handle);
  if (!image) return MclErrorHandle;
  try {
    return copyBitmap(bitmap, *image) ? MclOk : MclErrorArgument;
  } catch (const std::bad_alloc&) {
    return MclErrorInternal;
  }
}

int MclImgToDIB(MclHandle handle, MclBitmap& bitmap) {
  Image* image = imageOf(handle);
  if (!image) return MclErrorHandle;
  try {
    bitmap.resize(image->width, image->height, image->bitsPerPixel);
  } catch (const std::bad_alloc&) {
    return MclErrorInternal;
  }
  return MclImgShow(handle, bitmap, 0, 0);
}

void MclReleaseDIB(MclBitmap& bitmap) {
  bitmap.pixels.clear();
  bitmap.pixels.shrink_to_fit();
  bitmap.width = bitmap.height = 0;
}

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
