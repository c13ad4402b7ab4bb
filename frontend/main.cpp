#include <string>
#include <vector>

#include "frontend/CommandLine.h"
#include "frontend/Dispatch.h"
#include "platform/EventLoop.h"
#include "platform/TopLevelHandler.h"

int main(int argc, char** argv) {
  return rwt::runWithTopLevelHandler([&] {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    rwt::processOptions() = rwt::parseCommandLine(
        arguments, [] { rwt::EventLoop::main().processPendingMessages(); });
    return rwt::dispatchCommand(rwt::processOptions());
  });
}
