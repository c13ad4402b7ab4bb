#pragma once
// Draws a stage with cairo into 32-bit premultiplied pixels (cairo's ARGB32:
// blue, green, red, alpha in memory), with the stage scale modes. Outlines of
// shapes, glyphs and morph steps are cached between pictures.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/Stage.h"

namespace rwtplayer {

enum class ScaleMode : std::int32_t { kShowAll = 0, kNoBorder = 1, kExactFit = 2, kNoScale = 3 };

struct RenderOptions {
  int width = 0, height = 0;
  ScaleMode scaleMode = ScaleMode::kShowAll;
  std::optional<Rgba> background;  // overrides the movie's background colour
  bool paintBackground = true;     // false for levels drawn over level 0
  bool antialias = true;           // false at low quality
  std::string align;               // letters L, R, T, B: edges the stage keeps to (else centred)
};

// Maps the movie's stage (twips) to the picture (pixels), centred unless aligned.
Matrix stageToPicture(const Rect& frameSize, const RenderOptions& options);

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // pixels: height rows of stride bytes, ARGB32 premultiplied.
  void render(const Stage& stage, std::uint8_t* pixels, int stride, const RenderOptions& options);
  // Forgets cached outlines (a new movie was loaded).
  void clearCache();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace rwtplayer
