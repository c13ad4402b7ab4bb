#pragma once
#include <cstdint>
#include <string>
#include <utility>

#include "engine/MclDef.h"
#include "platform/PlatformBitmap.h"
#include "task/qvxReelwrightType.h"

namespace rwt {

// The watermark overlays of one conversion: the picture and the rendered
// text (with alpha) and where each goes on the captured frame.
struct TFrameOverlays {
  bool HasOverlay = false;
  TMclImage WatermarkImage;
  TMclImage WatermarkTextImage;
  int32_t WatermarkImageX = 0, WatermarkImageY = 0;
  int32_t WatermarkTextX = 0, WatermarkTextY = 0;
};

// Reads the watermark picture and renders the watermark text of the video
// settings, placed within the source movie's stage. A picture that cannot be
// read is left out; the text is still drawn.
void PrepareOverlays(TFrameOverlays& overlays, const TqvxVideoSettings& video, const TqvxFlashFileInfo& source);

// Where an overlay of w x h goes in an area of W x H for a position code
// (0 centre, 1-6 corners and edge centres, 7 the custom place, above 7 centre).
std::pair<int32_t, int32_t> PlaceOverlay(uint8_t position, int32_t margin, int32_t areaWidth,
                                         int32_t areaHeight, int32_t overlayWidth, int32_t overlayHeight,
                                         int32_t customLeft, int32_t customTop);

// Cuts the crop rectangle out of the picture when the settings crop;
// parts of the rectangle outside the picture become black.
void CropPicture(PlatformBitmap& picture, const TqvxVideoSettings& video);

// Draws the watermark picture and text over the picture.
void DrawOverlays(PlatformBitmap& picture, const TFrameOverlays& overlays);

// The text with a grey shadow as a 32-bit library image with alpha (0 on
// failure); colour is 0x00BBGGRR.
MclHandle RenderTextImage(const std::string& text, const std::string& fontName, int32_t size,
                          int32_t style, uint32_t colour);

// Flattens a picture with alpha onto white (24 bits); white is then the GIF
// loop's transparent colour.
void FlattenForGIF(PlatformBitmap& picture);

// Resamples the frame image to the aspect ratio of the code (0 1:1, 1 4:3,
// 2 16:9, 3 2.21:1, 5 and 6 the source's own); 4 and other codes leave it.
void FitAspect(MclHandle image, int aspectCode, int32_t sourceWidth, int32_t sourceHeight);

}  // namespace rwt
