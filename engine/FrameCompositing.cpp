/*
 * Prepares watermark overlays once per conversion, then works on each captured picture: cropping,
 * stamping overlays, flattening onto white for GIF, and resampling to an aspect ratio.
 * PrepareOverlays loads the watermark image, renders the watermark text and places each with
 * PlaceOverlay against the source size. DrawOverlays then converts each picture into a library
 * image, inserts both overlays and copies the result back. RenderTextImage draws the text over
 * black and over white and merges the pair with AlphaFromPair, as transparent frames are.
 */
#include "engine/FrameCompositing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "engine/qvxReelwrightAlpha.h"

namespace rwt {

namespace {

// Codes as PlaceOverlay reads them; any value above 7 falls to the default and centres the
// overlay.
enum Position : uint8_t {
  kCenter = 0, kTopLeft, kTopCenter, kTopRight, kBottomLeft, kBottomCenter, kBottomRight, kCustom
};

// Owns a library text object.
struct TextObject {
  MclHandle handle = MclTextCreate();
  ~TextObject() {
    if (handle != 0) MclTextFree(handle);
  }
};

}  // namespace

// Returns the top-left corner of a w x h overlay in a W x H frame with margin m. For example,
// kBottomRight with W 550, H 400, w 100, h 30 and m 0 gives (450, 370). The result is negative
// when the overlay is larger than the frame.
std::pair<int32_t, int32_t> PlaceOverlay(uint8_t position, int32_t m, int32_t W, int32_t H, int32_t w,
                                         int32_t h, int32_t customLeft, int32_t customTop) {
  switch (position) {
    case kTopLeft: return {m, m};
    case kTopCenter: return {(W - w) / 2, m};
    case kTopRight: return {W - w - m, m};
    case kBottomLeft: return {m, H - h - m};
    case kBottomCenter: return {(W - w) / 2, H - h - m};
    case kBottomRight: return {W - w - m, H - h - m};
    case kCustom: return {customLeft, customTop};
    default: return {(W - w) / 2, (H - h) / 2};
  }
}

void PrepareOverlays(TFrameOverlays& overlays, const TqvxVideoSettings& video, const TqvxFlashFileInfo& source) {
  overlays.HasOverlay = false;
  if (!video.IsWaterMarkIncluded) return;
  // An empty 24-bit image for the file read to fill. If the file name is empty or the read fails,
  // the image is dropped again.
  overlays.WatermarkImage.Reset(MclImgCreate(0, 0, 24));
  if (!video.WaterMarkImageFileName.empty() &&
      MclSimpleReadFirstImage(overlays.WatermarkImage.Get(), video.WaterMarkImageFileName) == MclOk) {
    int32_t w = 0, h = 0, bits = 0;
    MclImgGetInfo(overlays.WatermarkImage.Get(), w, h, bits);
    std::tie(overlays.WatermarkImageX, overlays.WatermarkImageY) =
        PlaceOverlay(video.WaterMarkImagePosition, 0, source.Width, source.Height, w, h,
                     video.WaterMarkImageLeft, video.WaterMarkImageTop);
    overlays.HasOverlay = true;
  } else {
    overlays.WatermarkImage.Reset();
  }
  if (!video.WaterMarkText.empty()) {
    overlays.WatermarkTextImage.Reset(RenderTextImage(
        video.WaterMarkText, video.WaterMarkTextFontName, video.WaterMarkTextFontSize, video.WaterMarkTextFontStyle,
        MclRGB(video.WaterMarkTextFontColorR, video.WaterMarkTextFontColorG, video.WaterMarkTextFontColorB)));
    if (overlays.WatermarkTextImage.Get() != 0) {
      int32_t w = 0, h = 0, bits = 0;
      MclImgGetInfo(overlays.WatermarkTextImage.Get(), w, h, bits);
      std::tie(overlays.WatermarkTextX, overlays.WatermarkTextY) =
          PlaceOverlay(video.WaterMarkTextPosition, 0, source.Width, source.Height, w, h,
                       video.WaterMarkTextLeft, video.WaterMarkTextTop);
      overlays.HasOverlay = true;
    }
  }
}

void CropPicture(PlatformBitmap& picture, const TqvxVideoSettings& video) {
  // The crop rectangle may reach outside the picture. Only the overlap is copied, shifted by the
  // crop origin: CropLeft -10 with width 100 on a 550-wide picture copies columns 0 to 89 into
  // columns 10 to 99.
  if (!video.IsFrameCropped || video.CropWidth <= 0 || video.CropHeight <= 0) return;
  PlatformBitmap cropped(video.CropWidth, video.CropHeight, picture.bitsPerPixel);
  const int bytes = picture.bytesPerPixel();
  const int left = std::max(0, video.CropLeft), top = std::max(0, video.CropTop);
  const int right = std::min(picture.width, video.CropLeft + video.CropWidth);
  const int bottom = std::min(picture.height, video.CropTop + video.CropHeight);
  for (int y = top; y < bottom; ++y) {
    // With no horizontal overlap the copy length would go negative before its size_t cast.
    if (right <= left) break;
    std::memcpy(cropped.row(y - video.CropTop) + (left - video.CropLeft) * bytes, picture.row(y) + left * bytes,
                static_cast<size_t>(right - left) * bytes);
  }
  picture = std::move(cropped);
}

void DrawOverlays(PlatformBitmap& picture, const TFrameOverlays& overlays) {
  // The pixels go to the library bitmap and always come back through GiveBackFromMclBitmap, even
  // when conversion to an image fails.
  MclBitmap bitmap = TakeAsMclBitmap(picture);
  TMclImage frame(MclDIBToImg(bitmap));
  if (frame.Get() != 0) {
    if (overlays.WatermarkImage.Get() != 0)
      MclImgInsert(frame.Get(), overlays.WatermarkImage.Get(), overlays.WatermarkImageX, overlays.WatermarkImageY);
    if (overlays.WatermarkTextImage.Get() != 0)
      MclImgInsert(frame.Get(), overlays.WatermarkTextImage.Get(), overlays.WatermarkTextX,
                   overlays.WatermarkTextY);
    MclImgShow(frame.Get(), bitmap, 0, 0);
  }
  GiveBackFromMclBitmap(bitmap, picture);
}

MclHandle RenderTextImage(const std::string& text, const std::string& fontName, int32_t size, int32_t style,
                          uint32_t colour) {
  TextObject textObject;
  if (textObject.handle == 0) return 0;
  MclTextSetFont(textObject.handle, fontName, size, style, 1);
  MclTextShadow(textObject.handle, 2, 1, 1);
  MclTextSetColor(textObject.handle, colour, MclRGB(96, 96, 96), 0x808080, -1);
  int32_t w = 0, h = 0;
  // An empty text or failed measurement returns 0, which PrepareOverlays treats as no text
  // overlay.
  if (MclTextGetExtents(textObject.handle, text, w, h) != MclOk || w <= 0 || h <= 0) return 0;
  TMclImage work(MclImgCreate(w, h, 32));
  if (work.Get() == 0) return 0;
  // The text over black and over white gives its coverage, as for frames.
  MclBitmap overBlack, overWhite;
  overBlack.resize(w, h, 32);
  overWhite.resize(w, h, 32);
  MclImgClear(work.Get(), MclRGB(0, 0, 0));
  MclImgText(work.Get(), textObject.handle, 0, 0, text);
  MclImgShow(work.Get(), overBlack, 0, 0);
  MclImgClear(work.Get(), MclRGB(255, 255, 255));
  MclImgText(work.Get(), textObject.handle, 0, 0, text);
  MclImgShow(work.Get(), overWhite, 0, 0);
  PlatformBitmap black, white;
  GiveBackFromMclBitmap(overBlack, black);
  GiveBackFromMclBitmap(overWhite, white);
  // Pixels that differ between the two drawings show partial coverage, so the merged image carries
  // the text's transparency, shadow included.
  PlatformBitmap merged = AlphaFromPair(black, white);
  MclBitmap result = TakeAsMclBitmap(merged);
  return MclDIBToImg(result);
}

// Puts the picture over a white 24-bit page. If any step fails, the picture is left as it was.
void FlattenForGIF(PlatformBitmap& picture) {
  TMclImage source(ImageFromPicture(picture));
  TMclImage page(MclImgCreate(picture.width, picture.height, 24));
  if (source.Get() == 0 || page.Get() == 0) return;
  MclImgClear(page.Get(), MclRGB(255, 255, 255));
  MclImgInsert(page.Get(), source.Get(), 0, 0);
  MclBitmap flat;
  if (MclImgToDIB(page.Get(), flat) != MclOk) return;
  GiveBackFromMclBitmap(flat, picture);
}

// Resamples the image to the aspect d:c by shrinking the dimension that is too large. Codes 5 and
// 6 use the source size; any other unlisted code leaves the image as it is.
void FitAspect(MclHandle image, int aspectCode, int32_t sourceWidth, int32_t sourceHeight) {
  double d = 0, c = 0;
  switch (aspectCode) {
    case 0: d = 1, c = 1; break;
    case 1: d = 4, c = 3; break;
    case 2: d = 16, c = 9; break;
    case 3: d = 221, c = 100; break;
    case 5:
    case 6: d = sourceWidth, c = sourceHeight; break;
    default: return;
  }
  if (d <= 0 || c <= 0) return;
  int32_t w = 0, h = 0, bits = 0;
  if (MclImgGetInfo(image, w, h, bits) != MclOk || w <= 0 || h <= 0) return;
  int32_t newWidth = w, newHeight = h;
  // For example, 550 x 400 at 16:9: 1.778 > 1.375, so l = round(400 - 309.4) / 2 = 45 and the
  // height becomes 310. At 4:3 the width shrinks instead: k = 17 / 2 = 8, giving 534.
  if (d / c > double(w) / h) {
    int32_t l = static_cast<int32_t>(std::nearbyint(h - w * c / d)) / 2;
    newHeight = h - 2 * l;
  } else {
    int32_t k = static_cast<int32_t>(std::nearbyint(w - d * h / c)) / 2;
    newWidth = w - 2 * k;
  }
  // Resampling happens only for a positive, changed size.
  if (newWidth > 0 && newHeight > 0 && (newWidth != w || newHeight != h)) MclImgResample(image, newWidth, newHeight);
}

}  // namespace rwt
