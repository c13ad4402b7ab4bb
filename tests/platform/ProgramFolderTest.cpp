/*
 * Checks that programFolder gives an absolute folder path that ends in a slash and lies under
 * tests/bin, and that the path rules put that folder in front of names only when they contain no
 * slash.
 */
#include "platform/ProgramFolder.h"

#include <gtest/gtest.h>

namespace rwt {
namespace {

TEST(ProgramFolder, IsTheExecutablesFolderWithTrailingSlash) {
  const std::string& folder = programFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(folder.front(), '/');
  EXPECT_NE(folder.find("tests/bin"), std::string::npos) << folder;
}

TEST(ProgramFolder, PathRuleOnlyTouchesBareNames) {
  EXPECT_EQ(applyPathRule("t.tsk"), programFolder() + "t.tsk");
  EXPECT_EQ(applyPathRule("Mixed.TSK"), programFolder() + "Mixed.TSK");
  EXPECT_EQ(applyPathRule("./t.tsk"), "./t.tsk");
  EXPECT_EQ(applyPathRule("sub/t.tsk"), "sub/t.tsk");
  EXPECT_EQ(applyPathRule("/d/T.tsk"), "/d/T.tsk");
}

TEST(ProgramFolder, SourcePathRuleJudgesTheTextBeforeTheQuery) {
  EXPECT_EQ(applyPathRuleToSource("intro.swf?count=3"), programFolder() + "intro.swf?count=3");
  // A slash inside the query does not count; only the text before the question mark decides
  // whether the folder is added.
  EXPECT_EQ(applyPathRuleToSource("intro.swf?path=a/b"), programFolder() + "intro.swf?path=a/b");
  EXPECT_EQ(applyPathRuleToSource("/m/intro.swf?x=1"), "/m/intro.swf?x=1");
}

}  // namespace
}  // namespace rwt
