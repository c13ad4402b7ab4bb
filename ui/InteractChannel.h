#pragma once
#include <cstdint>
#include <string>

namespace rwt {

// The status, progress and command channel that a running conversion shares
// with other processes through the task file's [Interact] section. Every call
// loads the file afresh, changes its keys and rewrites it only if they changed.
namespace interact {

inline constexpr const char* kSection = "Interact";

// Status codes of Interact/Status.
inline constexpr int32_t kStatusTaskFileMissing = -1;
inline constexpr int32_t kStatusTaskNotLoaded = -2;
inline constexpr int32_t kStatusCreated = 0;
inline constexpr int32_t kStatusConverting = 1;
inline constexpr int32_t kStatusFinished = 2;

void writeStatus(const std::string& taskPath, int32_t status);
void writeProgress(const std::string& taskPath, int32_t progress, double playedSeconds,
                   double capturedSeconds, double consumedSeconds);
// Why the run ended: LastStatus (the validation code or the library's
// result) and Message, one line in plain words.
void writeOutcome(const std::string& taskPath, int32_t lastStatus, const std::string& message);
void writeCommand(const std::string& taskPath, const std::string& command);
// Returns the pending command and clears it in the file ("Command=").
std::string takeCommand(const std::string& taskPath);
// One value in any section (modifytask); an empty key removes the section.
void modifyKey(const std::string& taskPath, const std::string& section, const std::string& key,
               const std::string& value);

}  // namespace interact
}  // namespace rwt
