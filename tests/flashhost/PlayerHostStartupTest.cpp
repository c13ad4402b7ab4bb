/*
 * Checks startup when the carried module resource holds bytes that are not a module. Startup
 * returns a non-empty error and gives the same error on a second call. A host then has no player
 * but still keeps the movie path it's given.
 */
#include "flashhost/PlayerHostStartup.h"

#include <gtest/gtest.h>

#include "flashhost/FlashPlayerHost.h"
#include "platform/Resources.h"

namespace rwt {
namespace {

TEST(PlayerHostStartup, ACarriedModuleThatCannotBeMappedLeavesAHostWithoutPlayers) {
  static const char garbage[] = "this is no player module";
  registerResource(kPlayerModuleResourceType, kPlayerModuleResourceName, garbage, sizeof garbage);
  std::string error = StartPlayerHost();
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(StartPlayerHost(), error);  // once per process
  TFlashPlayerHost host;
  EXPECT_FALSE(host.HasPlayer());
  host.SetMovie("/movies/a.swf");
  EXPECT_EQ(host.Movie(), "/movies/a.swf");
}

}  // namespace
}  // namespace rwt
