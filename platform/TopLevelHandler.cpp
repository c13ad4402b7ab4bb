/*
 * Runs the body and turns any escaping exception into one line on stderr and exit code 1; a normal
 * return passes through unchanged.
 */
#include "platform/TopLevelHandler.h"

#include <cstdio>
#include <exception>

namespace rwt {

int runWithTopLevelHandler(const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "unknown error\n");
  }
  return 1;
}

}  // namespace rwt
