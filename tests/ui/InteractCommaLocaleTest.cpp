// Runs with LC_ALL=de_DE.UTF-8: floats are written with a comma and read back.
#include <gtest/gtest.h>

#include "platform/FloatText.h"
#include "support/TempDir.h"
#include "task/IniStore.h"
#include "ui/InteractChannel.h"

namespace rwt {
namespace {

TEST(InteractCommaLocale, FloatsUseTheLocaleSeparatorBothWays) {
  // Without the German locale the comma cannot be tested, so the test stops here instead of
  // passing on the C locale.
  ASSERT_EQ(localeDecimalSeparator(), ',') << "the de_DE.UTF-8 locale is not installed";
  test::TempDir dir;
  std::string task = dir.file("t.tsk");
  interact::writeProgress(task, 37, 12.5, 0.25, 30);
  // Only the two fractional values change; the integers Progress and ConsumedTime have no
  // separator to write.
  EXPECT_EQ(test::readFile(task),
            "[Interact]\nProgress=37\nPlayedTime=12,5\nCapturedTime=0,25\nConsumedTime=30\n\n");
  TIniStore store(task);
  // Reading back goes through the same locale, so the comma text parses to the original numbers.
  EXPECT_DOUBLE_EQ(store.ReadFloat("Interact", "PlayedTime", 0), 12.5);
  EXPECT_DOUBLE_EQ(store.ReadFloat("Interact", "CapturedTime", 0), 0.25);
}

}  // namespace
}  // namespace rwt
