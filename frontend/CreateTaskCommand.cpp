// createtask: a task file from a source movie, with the defaults of a target format.
#include <filesystem>

#include "frontend/Commands.h"
#include "platform/ProgramFolder.h"
#include "source/qvxSWFStreamReader.h"
#include "task/IniStore.h"
#include "task/qvxReelwrightTask.h"

namespace rwt::commands {

namespace {

bool fileExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// A number option; anything that is not a valid integer counts as 0.
int32_t integerOption(const std::string& text) {
  int32_t value = 0;
  return parseIniInteger(text, value) ? value : 0;
}

}  // namespace

int createTask(const CommandLineOptions& options) {
  // The query part of the source stays attached; only the path is checked.
  const std::string source = applyPathRuleToSource(options.sourceFile);
  const std::string sourcePath = SplitSourcePath(source);
  if (!fileExists(sourcePath)) return 0;

  TqvxReelwrightTaskItem task;
  std::string taskFile = options.taskFile;
  if (taskFile.empty()) taskFile = std::filesystem::path(sourcePath).replace_extension(".tsk").string();
  taskFile = applyPathRule(taskFile);

  const auto format = static_cast<uint8_t>(integerOption(options.format) & 0xFF);
  // A refused source still leaves a task file: the identifier and the
  // settings as they stand.
  task.CreateFromSource(source, format, integerOption(options.videoCodec), integerOption(options.audioCodec), 1);
  task.SaveToFile(taskFile, true, true);
  return 0;
}

}  // namespace rwt::commands
