/*
 * Checks that TqvxFramesList refuses a null bitmap, keeps added bitmaps in order, and returns null
 * for indices outside 0 to Count() - 1. Clear empties the list.
 */
#include "engine/qvxFramesList.h"

#include <gtest/gtest.h>

namespace rwt {
namespace {

TEST(qvxFramesList, OwnsWhatItHoldsAndAnswersOnlyValidIndices) {
  TqvxFramesList list;
  EXPECT_FALSE(list.Add(nullptr));
  EXPECT_TRUE(list.Add(std::make_unique<PlatformBitmap>(4, 2, 24)));
  EXPECT_TRUE(list.Add(std::make_unique<PlatformBitmap>(3, 3, 32)));
  EXPECT_EQ(list.Count(), 2);
  ASSERT_NE(list.Item(1), nullptr);
  EXPECT_EQ(list.Item(1)->bitsPerPixel, 32);
  EXPECT_EQ(list.Item(-1), nullptr);
  EXPECT_EQ(list.Item(2), nullptr);
  EXPECT_TRUE(list.Clear());
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Item(0), nullptr);
}

}  // namespace
}  // namespace rwt
