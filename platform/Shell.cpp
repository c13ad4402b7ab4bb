#include "platform/Shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

extern char** environ;

namespace rwt {

bool hasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

bool shellOpen(const std::string& target) {
  // Started through a short-lived intermediate shell so the opener is
  // re-parented and never left as a zombie of ours.
  std::string script = "xdg-open \"$0\" >/dev/null 2>&1 &";
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), target.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    return false;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace rwt
