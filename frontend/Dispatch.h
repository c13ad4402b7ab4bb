#pragma once
#include "frontend/CommandLine.h"

namespace rwt {

// Runs the one command of this process and returns its exit code (0 when it
// ends normally). An unknown command does nothing.
int dispatchCommand(const CommandLineOptions& options);

}  // namespace rwt
