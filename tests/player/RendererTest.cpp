/*
 * Renders small built movies through Stage and Renderer and checks single pixels of the result.
 * Each test builds a one-frame movie, parses it with parseMovie, loads it into a Stage, advances
 * once and renders into a buffer of four bytes a pixel. draw does these steps for most tests; the
 * script-drawing test does them itself so it can change the root clip between load and render. The
 * 100x100 stage spans 2000 twips, 20 to a pixel, so shapes are given in twips and checked points
 * in pixels.
 */
#include "render/Renderer.h"

#include <gtest/gtest.h>

#include "swfbuilder/SwfBuilder.h"

using namespace rwtplayer;



namespace {

// A rendered frame with rows packed without padding, so the row stride is width * 4.
struct Picture {
  int width, height;
  std::vector<std::uint8_t> pixels;
  // r, g, b of a pixel (the memory order is blue, green, red, alpha).
  Rgba at(int x, int y) const {
    // For (30, 30) in a 100-wide picture the offset is (30 * 100 + 30) * 4 = 12120.
    const std::uint8_t* p = pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    return {p[2], p[1], p[0], p[3]};
  }
};

// The buffer starts zeroed, so any pixel the renderer leaves unwritten reads as transparent black.
Picture draw(const swfbuilder::SwfBuilder& movie, int width, int height, ScaleMode mode = ScaleMode::kShowAll) {
  Stage stage;
  stage.load(parseMovie(movie.build()));
  stage.advanceFrame();
  Renderer renderer;
  Picture picture{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  RenderOptions options;
  options.width = width;
  options.height = height;
  options.scaleMode = mode;
  renderer.render(stage, picture.pixels.data(), width * 4, options);
  return picture;
}

// One solid-fill rectangle at (x, y), w by h twips, opaque unless a is given.
swfbuilder::ShapeBuilder rect(std::uint8_t r, std::uint8_t g, std::uint8_t b, int x, int y, int w, int h,
                              std::uint8_t a = 255) {
  swfbuilder::ShapeBuilder shape;
  shape.solidFill(r, g, b, a).rectangle(x, y, w, h);
  return shape;
}

}  // namespace

TEST(RendererTest, ShapeOnTheBackground) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  movie.tags().backgroundColor(0, 0, 255).defineShape(1, rect(255, 0, 0, 0, 0, 1000, 1000));
  movie.tags().placeObject2(swfbuilder::Place().at(1).character(1).transform(swfbuilder::Matrix::translate(200, 200))).showFrame();
  Picture picture = draw(movie, 100, 100);
  EXPECT_EQ(picture.at(30, 30), (Rgba{255, 0, 0, 255}));  // inside 10..60
  EXPECT_EQ(picture.at(5, 5), (Rgba{0, 0, 255, 255}));
  EXPECT_EQ(picture.at(70, 70), (Rgba{0, 0, 255, 255}));
}

TEST(RendererTest, ScaleModesPlaceTheStage) {
  // A 100x100 stage fully covered in red, drawn into 200x100.
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  movie.tags().backgroundColor(255, 255, 255).defineShape(1, rect(255, 0, 0, 0, 0, 2000, 2000));
  movie.tags().placeObject2(swfbuilder::Place().at(1).character(1)).showFrame();
  // For the 100x100 stage in a 200x100 picture, show-all keeps scale 1 and centres it, leaving
  // white margins at 0..50 and 150..200; exact-fit doubles the width, so x = 5 is already red.
  struct Case {
    ScaleMode mode;
    int x, y;
    bool red;
  } cases[] = {
      {ScaleMode::kShowAll, 20, 50, false},  // letterbox at the sides
      {ScaleMode::kShowAll, 100, 50, true},
      {ScaleMode::kExactFit, 5, 50, true},   // stretched over the width
      {ScaleMode::kNoScale, 40, 50, false},  // 100 px wide, centred: 50..150
      {ScaleMode::kNoScale, 60, 50, true},
      {ScaleMode::kNoBorder, 5, 50, true},
  };
  for (const Case& c : cases) {
    Picture picture = draw(movie, 200, 100, c.mode);
    // Red is told from the white background by green alone: 0 for red, 255 for white.
    EXPECT_EQ(picture.at(c.x, c.y).g == 0, c.red) << static_cast<int>(c.mode) << " at " << c.x;
  }
}

TEST(RendererTest, MaskShowsOnlyWhatItCoversUpToItsClipDepth) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  movie.tags().backgroundColor(255, 255, 255);
  movie.tags().defineShape(1, rect(0, 0, 0, 0, 0, 1000, 2000));     // mask: left half
  movie.tags().defineShape(2, rect(255, 0, 0, 0, 0, 2000, 2000));   // masked: everything red
  movie.tags().defineShape(3, rect(0, 255, 0, 1000, 1000, 1000, 1000));  // above the mask's range
  // The mask at depth 1 with clip depth 2 covers only depth 2, so shape 3 at depth 3 is drawn
  // unmasked.
  movie.tags()
      .placeObject2(swfbuilder::Place().at(1).character(1).clipping(2))
      .placeObject2(swfbuilder::Place().at(2).character(2))
      .placeObject2(swfbuilder::Place().at(3).character(3))
      .showFrame();
  Picture picture = draw(movie, 100, 100);
  EXPECT_EQ(picture.at(25, 25), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(picture.at(75, 25), (Rgba{255, 255, 255, 255}));  // masked away
  EXPECT_EQ(picture.at(75, 75), (Rgba{0, 255, 0, 255}));      // not masked
}

TEST(RendererTest, ColourTransformsComposeDownTheTree) {
  swfbuilder::TagWriter inner;
  // The child turns red into blue...
  inner.placeObject2(swfbuilder::Place().at(1).character(1).colour(swfbuilder::ColorTransform{0, 256, 256, 256, 0, 0, 255, 0}))
      .showFrame();
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  movie.tags().backgroundColor(255, 255, 255).defineShape(1, rect(255, 0, 0, 0, 0, 2000, 2000)).defineSprite(2, inner);
  // ...and the parent halves the alpha.
  movie.tags().placeObject2(swfbuilder::Place().at(1).character(2).colour(swfbuilder::ColorTransform{256, 256, 256, 128})).showFrame();
  Picture picture = draw(movie, 100, 100);
  // Blue at half alpha over white: r and g come to about 255 * 0.5 = 127, b stays 255.
  Rgba c = picture.at(50, 50);
  EXPECT_NEAR(c.r, 127, 2);
  EXPECT_NEAR(c.g, 127, 2);
  EXPECT_NEAR(c.b, 255, 1);
}

TEST(RendererTest, GradientFillCoversItsShape) {
  swfbuilder::BitWriter linear;
  linear.u8(0x10);
  // The gradient square (32768 twips) scaled to the 2000-twip stage, centred.
  swfbuilder::writeMatrix(linear, {2000.0 / 32768, 0, 0, 2000.0 / 32768, 1000, 1000});
  linear.u8(2);
  for (std::uint8_t v : {0, 0, 0, 0, 255, 255, 255, 255, 255, 255}) linear.u8(v);
  swfbuilder::ShapeBuilder shape;
  shape.rawFill(linear.data()).rectangle(0, 0, 2000, 2000);
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  movie.tags().defineShape(1, shape).placeObject2(swfbuilder::Place().at(1).character(1)).showFrame();
  Picture picture = draw(movie, 100, 100);
  // Over 100 pixels red climbs from near 0 at the left through about 128 at the middle to near
  // 255.
  EXPECT_LT(picture.at(2, 50).r, 20);
  EXPECT_NEAR(picture.at(50, 50).r, 128, 6);
  EXPECT_GT(picture.at(97, 50).r, 235);
}

TEST(RendererTest, ScriptDrawingLiesUnderTheChildren) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  movie.tags().backgroundColor(255, 255, 255).defineShape(1, rect(0, 0, 255, 1000, 1000, 1000, 1000)).showFrame();
  Stage stage;
  stage.load(parseMovie(movie.build()));
  stage.advanceFrame();
  MovieClip& root = *stage.root();
  // Placed after the load, shape 1 at depth 5 is a child of the root and is drawn above the root's
  // scripted drawing.
  root.placeCharacter(1, 5, "blue");  // over the drawing: bottom-right quarter
  Drawing& drawing = root.drawing();
  FillStyle red;
  red.color = {255, 0, 0, 255};
  // A 40-twip, 2-pixel green line on each lineTo edge; the filled square spans 200..1800 twips,
  // pixels 10..90.
  drawing.lineStyle(40, {0, 255, 0, 255});
  drawing.beginFill(red);
  drawing.moveTo(200, 200);
  drawing.lineTo(1800, 200);
  drawing.lineTo(1800, 1800);
  drawing.lineTo(200, 1800);
  drawing.endFill();  // closes back to (200, 200)
  Renderer renderer;
  std::vector<std::uint8_t> pixels(100 * 100 * 4);
  RenderOptions options;
  options.width = options.height = 100;
  renderer.render(stage, pixels.data(), 400, options);
  // Same blue, green, red, alpha byte order as Picture::at.
  auto at = [&](int x, int y) {
    const std::uint8_t* p = pixels.data() + (y * 100 + x) * 4;
    return Rgba{p[2], p[1], p[0], p[3]};
  };
  EXPECT_EQ(at(30, 30), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(at(75, 75), (Rgba{0, 0, 255, 255}));  // the child covers the drawing
  EXPECT_EQ(at(30, 10), (Rgba{0, 255, 0, 255}));  // the top edge's line
  EXPECT_EQ(at(8, 30), (Rgba{255, 255, 255, 255}));  // endFill's closing edge has no line
  EXPECT_EQ(at(5, 5), (Rgba{255, 255, 255, 255}));

  drawing.clear();  // a cleared drawing leaves nothing, and the new picture shows it
  renderer.render(stage, pixels.data(), 400, options);
  EXPECT_EQ(at(30, 30), (Rgba{255, 255, 255, 255}));
}
