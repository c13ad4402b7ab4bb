// modifytask, deletetask, stop: single edits of a task file.
#include <filesystem>

#include "frontend/Commands.h"
#include "platform/ProgramFolder.h"
#include "ui/InteractChannel.h"

namespace rwt::commands {

namespace {
bool fileExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}
}  // namespace

int modifyTask(const CommandLineOptions& options) {
  std::string taskPath = applyPathRule(options.taskFile);
  if (fileExists(taskPath)) {
    interact::modifyKey(taskPath, options.section, options.key, options.value);
  }
  return 0;
}

int deleteTask(const CommandLineOptions& options) {
  // The path rule does not apply here: a bare name is relative to the current folder.
  std::error_code ignored;
  if (!options.taskFile.empty()) std::filesystem::remove(options.taskFile, ignored);
  return 0;
}

int stop(const CommandLineOptions& options) {
  std::string taskPath = applyPathRule(options.taskFile);
  if (fileExists(taskPath)) interact::writeCommand(taskPath, "stop");
  return 0;
}

}  // namespace rwt::commands
