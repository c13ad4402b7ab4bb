/*
 * Runs bodies through runWithTopLevelHandler and checks two outcomes: an escaping exception
 * becomes exit code 1 with its message and a newline on standard error, and a normal return passes
 * its code through unchanged.
 */
#include "platform/TopLevelHandler.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace rwt {
namespace {

TEST(TopLevelHandler, EscapingExceptionPrintsItsMessageAndGivesOne) {
  testing::internal::CaptureStderr();
  int code = runWithTopLevelHandler([]() -> int { throw std::runtime_error("Stream read error"); });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Stream read error\n");
}

TEST(TopLevelHandler, NormalEndKeepsTheBodysCode) {
  EXPECT_EQ(runWithTopLevelHandler([] { return 0; }), 0);
}

}  // namespace
}  // namespace rwt
