/*
 * Checks the SWF container layer: readSwfFile splits a byte buffer into header and body, readTags
 * cuts the body into tags, and parseMovie builds the movie definition with its root timeline,
 * characters, exports, init actions and scenes. Each movie is made with SwfBuilder and is
 * sometimes damaged by hand afterwards. This shows how truncated, over-long or non-SWF input is
 * treated: refused with SwfError, clipped, or kept up to what arrived.
 */
#include "swf/SwfFile.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/MovieDefinition.h"
#include "swfbuilder/SwfBuilder.h"

using namespace rwtplayer;

namespace {
// Two frames with a label on the second; `compressed` selects the zlib-compressed container, so
// the tests cover both header paths.
swfbuilder::Bytes twoFrameMovie(bool compressed) {
  swfbuilder::SwfBuilder movie(8, 320, 240, 12.5);
  movie.compressed(compressed);
  movie.tags().backgroundColor(10, 20, 30).showFrame().frameLabel("second").showFrame();
  return movie.build();
}
}  // namespace

TEST(SwfFileTest, HeaderOfPlainAndCompressedMovies) {
  for (bool compressed : {false, true}) {
    SwfFile file = readSwfFile(twoFrameMovie(compressed));
    EXPECT_EQ(file.header.version, 8);
    EXPECT_EQ(file.header.compressed, compressed);
    // The frame size is in twips, twenty per pixel, so 320 x 240 pixels become 6400 x 4800.
    EXPECT_EQ(file.header.frameSize, (Rect{0, 6400, 0, 4800}));
    EXPECT_DOUBLE_EQ(file.header.frameRate, 12.5);
    EXPECT_EQ(file.header.frameCount, 2);
    std::vector<Tag> tags = readTags(file.body);
    // Background colour, ShowFrame, FrameLabel, ShowFrame: four tags, so index 0 is the colour tag
    // (code 9) and index 2 the label (code 43).
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_EQ(tags[0].code, 9);
    EXPECT_EQ(tags[2].code, 43);
  }
}

TEST(SwfFileTest, NotAMovieIsRefused) {
  // Empty input, a signature with nothing behind it, and a GIF header must all throw rather than
  // yield an empty movie.
  std::vector<std::vector<std::uint8_t>> bad = {{}, {'F', 'W', 'S'}, {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0}};
  for (const auto& data : bad) EXPECT_THROW(readSwfFile(data), SwfError);
}

TEST(SwfFileTest, TruncatedCompressedMovieKeepsWhatArrived) {
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  movie.compressed(true);
  for (int i = 0; i < 200; ++i) movie.tags().frameLabel("frame" + std::to_string(i)).showFrame();
  swfbuilder::Bytes data = movie.build();
  // Halving the file cuts the compressed stream midway; parsing still succeeds and keeps the
  // frames inflated before the cut, so the count lies strictly between 1 and 200.
  data.resize(data.size() / 2);
  auto parsed = parseMovie(data);
  EXPECT_GT(parsed->root->frameCount(), 1);
  EXPECT_LT(parsed->root->frameCount(), 200);
}

TEST(SwfFileTest, TagLongerThanTheDataIsCut) {
  // A tag header announcing 100 bytes with only 3 present.
  std::vector<std::uint8_t> stream = {static_cast<std::uint8_t>((9 << 6) | 0x3F), 0, 100, 0, 0, 0, 1, 2, 3};
  // The header's low six bits 0x3F select the long form, so the next four bytes give the length
  // 100; readTags keeps the tag but clips its body to the three bytes present instead of throwing.
  std::vector<Tag> tags = readTags(stream);
  ASSERT_EQ(tags.size(), 1u);
  EXPECT_EQ(tags[0].body.size(), 3u);
}

// Labels map to zero-based frame indices, so label "two" on the second frame is 1; the sprite's
// DoAction stays in its own timeline, apart from the root's single action.
TEST(SwfFileTest, MovieDefinitionKeepsLabelsActionsAndExports) {
  swfbuilder::SwfBuilder movie(6, 100, 100, 12);
  swfbuilder::TagWriter sprite;
  sprite.doAction(swfbuilder::actionStop()).showFrame();
  movie.tags()
      .defineSprite(5, sprite)
      .exportAsset(5, "clip")
      .doInitAction(5, swfbuilder::actionTrace("init"))
      .doAction(swfbuilder::actionTrace("one"))
      .showFrame()
      .frameLabel("two")
      .showFrame();
  auto parsed = parseMovie(movie.build());
  ASSERT_EQ(parsed->root->frameCount(), 2);
  EXPECT_EQ(parsed->root->frames[0].actions.size(), 1u);
  EXPECT_EQ(parsed->root->labels.at("two"), 1);
  // exportAsset and doInitAction are both keyed by the character id 5.
  EXPECT_EQ(parsed->exports.at("clip"), 5);
  EXPECT_TRUE(parsed->initActions.count(5));
  EXPECT_TRUE(parsed->features.actions);
  const Character* c = parsed->character(5);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind(), CharacterKind::kSprite);
  EXPECT_EQ(static_cast<const SpriteCharacter*>(c)->timeline->frames[0].actions.size(), 1u);
}

TEST(SwfFileTest, TimelinesKnowWhereTheirActionsStandAndWhetherTheyWereReadWhole) {
  swfbuilder::TagWriter inner;
  inner.doAction(swfbuilder::actionStop()).showFrame().doAction(swfbuilder::actionPlay());
  swfbuilder::Bytes loading(4 + inner.bytes().size());  // sprite 6, one frame, no End tag
  loading[0] = 6;
  loading[2] = 1;
  std::copy(inner.bytes().begin(), inner.bytes().end(), loading.begin() + 4);
  swfbuilder::SwfBuilder movie(6, 100, 100, 12);
  // Tag 39 is DefineSprite, written raw here so that it lacks the End tag that defineSprite adds.
  movie.tags()
      .defineSprite(5, inner)
      .tag(39, loading)
      .doAction(swfbuilder::actionTrace("before"))
      .placeObject2(swfbuilder::Place{}.at(1).character(5))
      .doAction(swfbuilder::actionTrace("after"))
      .showFrame();
  auto parsed = parseMovie(movie.build());
  const FrameDefinition& first = parsed->root->frames[0];
  ASSERT_EQ(first.actions.size(), 2u);
  // Positions count the display-list commands before each action: "before" precedes the one
  // PlaceObject2 and "after" follows it.
  EXPECT_EQ(first.actionPositions, (std::vector<std::size_t>{0, 1}));
  EXPECT_TRUE(parsed->root->loaded());
  // A frame after the last ShowFrame is still loading; so is a sprite without its End tag.
  const auto& ended = *static_cast<const SpriteCharacter*>(parsed->character(5))->timeline;
  // The DoAction after the inner ShowFrame opens a second frame that never completes: two frames,
  // one complete, so loaded() is false even though the End tag arrived.
  EXPECT_EQ(ended.frameCount(), 2);
  EXPECT_EQ(ended.completeFrames, 1);
  EXPECT_TRUE(ended.ended);
  EXPECT_FALSE(ended.loaded());
  const auto& open = *static_cast<const SpriteCharacter*>(parsed->character(6))->timeline;
  EXPECT_FALSE(open.ended);
  EXPECT_FALSE(open.loaded());
}

TEST(SwfFileTest, BytesBeyondTheDeclaredLengthAreNotPartOfTheMovie) {
  for (bool compressed : {false, true}) {
    swfbuilder::SwfBuilder movie(8, 100, 100, 12);
    movie.compressed(compressed);
    movie.tags().showFrame().showFrame();
    swfbuilder::Bytes data = movie.build();
    // Bytes 4 to 7 hold the declared file length, little-endian; for the compressed case it counts
    // the inflated size, so the trim acts on the decompressed body too.
    std::uint32_t declared = data[4] | (data[5] << 8) | (data[6] << 16) | (data[7] << 24);
    declared -= 4;  // cuts the second ShowFrame (2 bytes) and the End tag
    for (int i = 0; i < 4; ++i) data[4 + i] = static_cast<std::uint8_t>(declared >> (8 * i));
    auto parsed = parseMovie(data);
    // Only one ShowFrame lies within the shortened length, so the bytes past it, though present,
    // yield no second frame.
    EXPECT_EQ(parsed->root->frameCount(), 1) << compressed;
  }
}

TEST(SwfFileTest, ScenesAndLabelsFromTheSceneTag) {
  swfbuilder::BitWriter tag;
  // Tag 86 carries scene offsets and labels as variable-length integers; a byte below 128 stands
  // for itself.
  tag.u8(2);  // two scenes
  tag.u8(0);
  tag.string("Scene 1");
  tag.u8(3);
  tag.string("Scene 2");
  tag.u8(1);  // one label
  tag.u8(4);
  tag.string("end");
  swfbuilder::BitWriter hostile;  // a count of 2^28 with no entries behind it
  // Four continuation bytes and then 0x01 give 1 << 28; the parse must not fail on it, and no
  // scenes may result.
  for (std::uint8_t b : {0x80, 0x80, 0x80, 0x80, 0x01}) hostile.u8(b);
  swfbuilder::SwfBuilder movie(8, 100, 100, 12);
  movie.tags().tag(86, tag.data());
  for (int i = 0; i < 5; ++i) movie.tags().showFrame();
  auto parsed = parseMovie(movie.build());
  ASSERT_EQ(parsed->scenes.size(), 2u);
  // Scenes are pairs of starting frame offset and name.
  EXPECT_EQ(parsed->scenes[1], (std::pair<std::uint32_t, std::string>{3, "Scene 2"}));
  EXPECT_EQ(parsed->root->labels.at("end"), 4);
  swfbuilder::SwfBuilder bad(8, 100, 100, 12);
  bad.tags().tag(86, hostile.data()).showFrame();
  EXPECT_TRUE(parseMovie(bad.build())->scenes.empty());
}
