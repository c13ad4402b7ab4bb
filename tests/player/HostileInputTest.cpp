// Damaged and hostile movies must neither crash nor hang the player.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "render/Renderer.h"
#include "swf/TextTags.h"
#include "swfbuilder/SwfBuilder.h"

using namespace rwtplayer;
namespace fs = std::filesystem;

namespace {

// Parses, plays and draws; false when the data was refused as not a movie.
bool playAndDraw(std::span<const std::uint8_t> data, int frames = 3) {
  std::shared_ptr<MovieDefinition> movie;
  try {
    movie = parseMovie(data);
  } catch (const SwfError&) {
    // Only SwfError counts as a refusal; any other exception escapes and fails the test.
    return false;
  }
  Stage stage;
  stage.load(movie);
  Renderer renderer;
  // A 32 × 32 RGBA target with a row stride of 32 × 4 = 128 bytes.
  std::vector<std::uint8_t> pixels(32 * 32 * 4);
  RenderOptions options;
  options.width = 32;
  options.height = 32;
  // Each loaded movie is stepped and drawn frames times, so damage that only shows in later tags
  // or in drawing is reached too.
  for (int i = 0; i < frames; ++i) {
    stage.advanceFrame();
    renderer.render(stage, pixels.data(), 32 * 4, options);
  }
  return true;
}

swfbuilder::Bytes richMovie() {
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  swfbuilder::ShapeBuilder shape;
  // A filled, stroked rectangle plus a curve gives the shape parser fill styles, line styles, and
  // straight and curved edges to cut through.
  shape.solidFill(255, 0, 0).lineStyle(20, 0, 0, 0).rectangle(0, 0, 500, 500).curveTo(600, 600, 0, 1000);
  swfbuilder::TagWriter inner;
  inner.placeObject2(swfbuilder::Place().at(1).character(1)).showFrame().removeObject2(1).showFrame();
  movie.tags().defineShape(1, shape).defineSprite(2, inner);
  // Sprite 2 is placed as a clipping layer up to depth 3, with the shape above it, so truncations
  // also land inside clip and sprite placement.
  movie.tags().placeObject2(swfbuilder::Place().at(1).character(2).clipping(3)).placeObject2(swfbuilder::Place().at(2).character(1)).showFrame();
  movie.tags().doAction(swfbuilder::actionStop()).showFrame();
  return movie.build();
}

}  // namespace

TEST(HostileInputTest, EveryTruncationOfAMovieIsSafe) {
  swfbuilder::Bytes data = richMovie();
  int loaded = 0;
  // Tries every prefix from empty to whole, one byte longer each time. The count shows that at
  // least some prefixes still parse.
  for (std::size_t size = 0; size <= data.size(); ++size)
    loaded += playAndDraw(std::span<const std::uint8_t>(data.data(), size));
  EXPECT_GT(loaded, 0);
  EXPECT_TRUE(playAndDraw(data));
}

TEST(HostileInputTest, SelfNestingSpritesAreBounded) {
  // Sprite 1 places itself; sprites 2..400 each place the previous one.
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  swfbuilder::TagWriter self;
  self.placeObject2(swfbuilder::Place().at(1).character(1)).showFrame();
  movie.tags().defineSprite(1, self);
  for (std::uint16_t id = 2; id <= 400; ++id) {
    swfbuilder::TagWriter chain;
    chain.placeObject2(swfbuilder::Place().at(1).character(static_cast<std::uint16_t>(id - 1))).showFrame();
    movie.tags().defineSprite(id, chain);
  }
  // Placing sprite 400 starts a chain 400 deep that ends in the self-placing sprite 1, which must
  // be cut off instead of recursing.
  movie.tags().placeObject2(swfbuilder::Place().at(1).character(400)).showFrame();
  EXPECT_TRUE(playAndDraw(movie.build()));
}

TEST(HostileInputTest, HugeCountsAndSizesAreRefusedNotAllocated) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  swfbuilder::BitWriter bitmap;  // a 65535 x 65535 lossless bitmap with a tiny body
  bitmap.u16(1);
  bitmap.u8(5);
  bitmap.u16(65535);
  bitmap.u16(65535);
  // The compressed body is far too small for 65535 × 65535 pixels.
  bitmap.bytes({0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  movie.tags().tag(swfbuilder::kDefineBitsLossless, bitmap.data());
  swfbuilder::BitWriter font;  // DefineFont2 announcing 65535 glyphs
  font.u16(2);
  font.u8(0);
  font.u8(0);
  font.u8(0);
  font.u16(65535);
  movie.tags().tag(swfbuilder::kDefineFont2, font.data());
  movie.tags().frameLabel("x").showFrame();
  // The header claims 65535 frames although only one ShowFrame exists; the parsed count follows
  // the tags.
  movie.frameCountOverride(65535);
  auto parsed = parseMovie(movie.build());
  EXPECT_EQ(parsed->root->frameCount(), 1);
  EXPECT_GE(parsed->features.damagedTags, 1);
  EXPECT_TRUE(playAndDraw(movie.build()));
}

TEST(HostileInputTest, CorpusMoviesSurviveCutsAndFlippedBytes) {
  std::string root = std::string(RWT_CORPUS_DIR) + "/flash-suite/visual";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no corpus at " << root;
  int movies = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Takes only files named test.swf of at most 20000 bytes.
    if (entry.path().filename() != "test.swf" || fs::file_size(entry.path()) > 20000) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Work on the inflated form, so the damage reaches the tags.
    SwfFile swf;
    try {
      swf = readSwfFile(data);
    } catch (const SwfError&) {
      continue;
    }
    // Rebuilds an uncompressed header from the parsed version, frame size and frame count with a
    // fixed frame rate, then appends the inflated body. The four length bytes are left zero.
    std::vector<std::uint8_t> plain = {'F', 'W', 'S', static_cast<std::uint8_t>(swf.header.version), 0, 0, 0, 0};
    swfbuilder::BitWriter head;
    swfbuilder::writeRect(head, {swf.header.frameSize.xMin, swf.header.frameSize.xMax, swf.header.frameSize.yMin,
                                 swf.header.frameSize.yMax});
    head.u16(0x0C00);
    head.u16(swf.header.frameCount);
    plain.insert(plain.end(), head.data().begin(), head.data().end());
    plain.insert(plain.end(), swf.body.begin(), swf.body.end());
    // A fixed seed makes the damage the same on every run.
    std::uint32_t seed = 12345;
    for (int round = 0; round < 6; ++round) {
      std::vector<std::uint8_t> damaged = plain;
      for (int flip = 0; flip < 8; ++flip) {
        seed = seed * 1103515245u + 12345u;
        // Flips land past the first 8 bytes, at a position taken from the generator's middle bits.
        std::size_t at = 8 + (seed >> 8) % (damaged.size() - 8);
        damaged[at] ^= static_cast<std::uint8_t>(seed >> 24);
      }
      // Round r keeps (r + 1) / 6 of the body: a sixth in round 0 and all of it in round 5.
      damaged.resize(8 + (damaged.size() - 8) * (round + 1) / 6);
      playAndDraw(damaged, 2);
    }
    ++movies;
  }
  EXPECT_GT(movies, 5);
}

TEST(HostileInputTest, ScriptNestingIsBoundedAndTheStageStillWorks) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  movie.tags().showFrame().showFrame();
  Stage stage;
  stage.load(parseMovie(movie.build()));
  stage.advanceFrame();
  MovieClip* clip = stage.root();
  int made = 0;
  // Keeps nesting a new clip inside the last one until creation returns null.
  for (int i = 0; i < 1000 && clip; ++i) {
    clip = clip->createEmptyClip("c", 1);
    made += clip != nullptr;
  }
  // Counting the root as the first level, the chain stops at kMaxTreeDepth levels in all.
  EXPECT_EQ(made, kMaxTreeDepth - 1);
  for (int i = 0; i < 10; ++i) stage.advanceFrame();
  Renderer renderer;
  std::vector<std::uint8_t> pixels(16 * 16 * 4);
  RenderOptions options;
  options.width = options.height = 16;
  renderer.render(stage, pixels.data(), 64, options);
  // Unloading after deep nesting must still clear the root.
  stage.unload();
  EXPECT_EQ(stage.root(), nullptr);
}

TEST(HostileInputTest, RefusedNestingLeavesLaterClipsWhole) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  swfbuilder::ShapeBuilder shape;
  shape.solidFill(255, 0, 0).rectangle(0, 0, 100, 100);
  swfbuilder::TagWriter self;
  self.placeObject2(swfbuilder::Place().at(1).character(1)).showFrame();
  swfbuilder::TagWriter plain;
  plain.placeObject2(swfbuilder::Place().at(1).character(3)).showFrame();
  movie.tags().defineSprite(1, self).defineSprite(2, plain).defineShape(3, shape);
  // Sprite 1 places itself and is refused past the nesting limit. Sprite 2, placed in the next
  // frame, must not inherit that refusal.
  movie.tags().placeObject2(swfbuilder::Place().at(1).character(1)).showFrame();
  movie.tags().placeObject2(swfbuilder::Place().at(2).character(2)).showFrame();
  Stage stage;
  stage.load(parseMovie(movie.build()));
  stage.advanceFrame();
  stage.advanceFrame();
  auto* later = dynamic_cast<MovieClip*>(stage.root()->childAt(2));
  ASSERT_NE(later, nullptr);
  ASSERT_NE(later->childAt(1), nullptr);  // its own first frame still ran
  EXPECT_EQ(later->childAt(1)->characterId(), 3);
}

// Glyph advances that add up beyond 32 bits keep the next run's position at the edge of the
// twip range instead of wrapping around.
TEST(HostileInputTest, TextAdvancesBeyondTheTwipRangeStayAtItsEdge) {
  swfbuilder::BitWriter body;
  body.u16(1);
  swfbuilder::writeRect(body, {0, 100, 0, 100});
  swfbuilder::writeMatrix(body, swfbuilder::Matrix{});
  body.u8(1);   // glyph bits
  body.u8(32);  // advance bits
  for (int run = 0; run < 2; ++run) {
    body.u8(0x02);  // a glyph record of two glyphs without a style header
    for (int glyph = 0; glyph < 2; ++glyph) {
      body.ub(1, 0);
      body.sb(32, 2000000000);
    }
    body.align();
  }
  body.u8(0);
  // Two runs of two glyphs, each glyph advancing 2000000000 twips. Run 1 would start at
  // 4000000000, which is past INT32_MAX (2147483647).
  StaticTextDefinition text = parseDefineText(body.data(), 1);
  ASSERT_EQ(text.runs.size(), 2u);
  EXPECT_EQ(text.runs[0].x, 0);
  EXPECT_EQ(text.runs[1].x, INT32_MAX);
}
