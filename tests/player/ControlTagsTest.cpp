// PlaceObject3 fields after the filters: visibility and the opaque background have a flag each.
#include <gtest/gtest.h>

#include <vector>

#include "swf/ControlTags.h"

using namespace rwtplayer;

namespace {

// PlaceObject3 placing character 5 at depth 1 with the given flags and trailing fields.
std::vector<std::uint8_t> place3(std::uint8_t flags3, std::vector<std::uint8_t> tail) {
  std::vector<std::uint8_t> body{0x02, flags3, 1, 0, 5, 0};
  body.insert(body.end(), tail.begin(), tail.end());
  return body;
}

}  // namespace

TEST(PlaceObject3, VisibilityAndBackgroundHaveTheirOwnFlags) {
  struct Case {
    std::uint8_t flags3;
    std::vector<std::uint8_t> tail;
    std::optional<bool> visible;
    bool background;
  };
  const Case cases[] = {
      {0x40, {0x00, 0xFF, 0x00, 0xFF}, std::nullopt, true},  // background only
      {0x20, {0x00}, false, false},                          // visibility only
      {0x60, {0x01, 0x00, 0xFF, 0x00, 0xFF}, true, true},    // both, visibility first
  };
  for (const Case& c : cases) {
    PlaceCommand place = parsePlaceObject3(place3(c.flags3, c.tail), 11);
    ASSERT_TRUE(place.characterId.has_value());
    EXPECT_EQ(*place.characterId, 5);
    EXPECT_EQ(place.visible, c.visible) << int(c.flags3);
    ASSERT_EQ(place.backgroundColor.has_value(), c.background) << int(c.flags3);
    if (c.background) {
      EXPECT_EQ(place.backgroundColor->g, 0xFF);
      EXPECT_EQ(place.backgroundColor->r, 0x00);
    }
  }
}
