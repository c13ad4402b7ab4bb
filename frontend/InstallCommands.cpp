// createexamples, deleteexamples, openexamples, setsysenv, resetsysenv:
// installation helpers that report nothing.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "frontend/Commands.h"
#include "frontend/ExampleScripts.h"
#include "frontend/SystemPath.h"
#include "platform/ProgramFolder.h"
#include "platform/Shell.h"

namespace rwt::commands {

int createExamples(const CommandLineOptions&) {
  std::string folder = examplesFolder();
  std::error_code ignored;
  // Errors are ignored; if the folder cannot be made, each open below fails and that script is
  // skipped.
  std::filesystem::create_directories(folder, ignored);
  for (const ExampleScript& script : buildExampleScripts(folder)) {
    std::string path = folder + script.fileName;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) continue;
    out << script.text;
    out.close();
    // Marks each written script executable (rwxr-xr-x) so it can be run directly.
    chmod(path.c_str(), 0755);
  }
  return 0;
}

int deleteExamples(const CommandLineOptions&) {
  // Every script createexamples writes, so that the folder can go too.
  std::string folder = examplesFolder();
  std::error_code ignored;
  // Uses the same list and folder as createExamples, so the same nine names are removed; missing
  // files are ignored.
  for (const ExampleScript& script : buildExampleScripts(folder)) {
    std::filesystem::remove(folder + script.fileName, ignored);
  }
  std::filesystem::remove(folder, ignored);  // only succeeds when empty
  return 0;
}

int openExamples(const CommandLineOptions&) {
  // Without a display nothing happens.
  if (hasDisplay()) shellOpen(programFolder() + "examples");
  return 0;
}

int setSystemPath(const CommandLineOptions&) {
  // The result of editSystemPath is dropped; the command ends with 0 whether or not the file
  // changed.
  editSystemPath(systemEnvironmentFile(), pathWithFolder, programFolder());
  return 0;
}

int resetSystemPath(const CommandLineOptions&) {
  editSystemPath(systemEnvironmentFile(), pathWithoutFolder, programFolder());
  return 0;
}

}  // namespace rwt::commands
