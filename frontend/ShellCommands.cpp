// help and home: handed to the desktop when there is one.
#include <cstdio>

#include "frontend/Commands.h"
#include "frontend/HelpText.h"
#include "platform/ProgramFolder.h"
#include "platform/Shell.h"

namespace rwt::commands {

namespace {
constexpr const char* kHomePage = "https://www.reelwright.org/";
constexpr const char* kHelpFileName = "rwtcmdln.html";
}  // namespace

int help(const CommandLineOptions&) {
  if (hasDisplay()) {
    shellOpen(programFolder() + kHelpFileName);
  } else {
    std::fputs(kHelpText, stdout);
  }
  return 0;
}

int home(const CommandLineOptions&) {
  if (hasDisplay()) shellOpen(kHomePage);
  return 0;
}

}  // namespace rwt::commands
