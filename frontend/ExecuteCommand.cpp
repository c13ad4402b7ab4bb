#include <filesystem>

#include "frontend/Commands.h"
#include "platform/ProgramFolder.h"
#include "ui/InteractChannel.h"

namespace rwt::commands {

int execute(const CommandLineOptions& options) {
  std::string taskPath = applyPathRule(options.taskFile);
  std::error_code error;
  if (options.taskFile.empty() || !std::filesystem::is_regular_file(taskPath, error)) {
    // No task file: the caller learns it from a file holding only Status=-1.
    if (!options.taskFile.empty()) interact::writeStatus(taskPath, interact::kStatusTaskFileMissing);
    return 0;
  }
  // Running an existing task (the main window and the conversion) is not built yet.
  return 0;
}

}  // namespace rwt::commands
