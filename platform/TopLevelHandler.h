#pragma once
#include <functional>

namespace rwt {

// Runs the program's body; an exception that escapes it prints its message on
// stderr and gives exit code 1 (the counterpart of the run-time's message box).
int runWithTopLevelHandler(const std::function<int()>& body);

}  // namespace rwt
