#include <string>
#include <vector>

#include "frontend/CommandLine.h"
#include "frontend/Dispatch.h"
#include "flashhost/PlayerHostStartup.h"
#include "platform/EventLoop.h"
#include "platform/TopLevelHandler.h"

int main(int argc, char** argv) {
  return rwt::runWithTopLevelHandler([&] {
    // Every command maps the carried player module first. A module that
    // cannot be mapped leaves a host without players; only a conversion
    // notices that.
    rwt::StartPlayerHost();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    rwt::processOptions() = rwt::parseCommandLine(
        arguments, [] { rwt::EventLoop::main().processPendingMessages(); });
    return rwt::dispatchCommand(rwt::processOptions());
  });
}
