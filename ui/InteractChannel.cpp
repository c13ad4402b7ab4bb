/*
 * Each call stands alone: it loads the task file into a fresh THexIniStore, sets keys and calls
 * UpdateFile, keeping no state between calls. Status, progress and outcome flow outward from the
 * run, and commands flow in.
 */
#include "ui/InteractChannel.h"

#include "task/IniStore.h"

namespace rwt::interact {

void writeStatus(const std::string& taskPath, int32_t status) {
  THexIniStore store(taskPath);
  store.WriteInteger(kSection, "Status", status);
  store.UpdateFile();
}

void writeProgress(const std::string& taskPath, int32_t progress, double playedSeconds,
                   double capturedSeconds, double consumedSeconds) {
  THexIniStore store(taskPath);
  store.WriteInteger(kSection, "Progress", progress);
  store.WriteFloat(kSection, "PlayedTime", playedSeconds);
  store.WriteFloat(kSection, "CapturedTime", capturedSeconds);
  store.WriteFloat(kSection, "ConsumedTime", consumedSeconds);
  store.UpdateFile();
}

void writeOutcome(const std::string& taskPath, int32_t lastStatus, const std::string& message) {
  // The message stays on its line: line breaks would split the INI entry.
  std::string line = message;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  THexIniStore store(taskPath);
  store.WriteInteger(kSection, "LastStatus", lastStatus);
  store.WriteString(kSection, "Message", line);
  store.UpdateFile();
}

void writeCommand(const std::string& taskPath, const std::string& command) {
  THexIniStore store(taskPath);
  store.WriteString(kSection, "Command", command);
  store.UpdateFile();
}

// Clearing the command after reading it means each command is returned only once. The file is
// rewritten only when a command was pending, so idle polling never writes to it.
std::string takeCommand(const std::string& taskPath) {
  THexIniStore store(taskPath);
  std::string command = store.ReadString(kSection, "Command", "");
  if (!command.empty()) {
    store.WriteString(kSection, "Command", "");
    store.UpdateFile();
  }
  return command;
}

void modifyKey(const std::string& taskPath, const std::string& section, const std::string& key,
               const std::string& value) {
  THexIniStore store(taskPath);
  store.WriteString(section, key, value);
  store.UpdateFile();
}

}  // namespace rwt::interact
