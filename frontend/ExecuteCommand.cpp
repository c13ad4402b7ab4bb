/*
 * Runs a conversion. It first checks that the task file exists, then drives the main window, which
 * owns an engine built on the flash capture system and a view chosen by the window mode.
 */
#include <filesystem>

#include "engine/FlashCaptureSystem.h"
#include "engine/qvxReelwright.h"
#include "frontend/Commands.h"
#include "platform/ProgramFolder.h"
#include "ui/InteractChannel.h"
#include "ui/smain.h"

namespace rwt::commands {

int execute(const CommandLineOptions& options) {
  std::string taskPath = applyPathRule(options.taskFile);
  std::error_code error;
  if (options.taskFile.empty() || !std::filesystem::is_regular_file(taskPath, error)) {
    // No task file: the caller learns it from a file holding only Status=-1.
    if (!options.taskFile.empty()) interact::writeStatus(taskPath, interact::kStatusTaskFileMissing);
    return 0;
  }
  MainWindowOptions window{taskPath, options.windowMode, options.windowCaption, options.interval};
  TfrmMain form(window, std::make_unique<TqvxReelwright>(CreateFlashCaptureSystem()),
                CreateMainWindowView(options.windowMode));
  form.Run();
  return 0;
}

}  // namespace rwt::commands
