#pragma once
#include <cstdint>
#include <string>

#include "task/qvxReelwrightType.h"

namespace rwt {

// The identifier in a task file's [Identifier] section; compared exactly.
inline constexpr const char* kTaskFileID = "Korvane Reelwright Task File";

// One task in memory: the settings record with its source facts, created
// from a source movie with per-format defaults or loaded from a task file.
class TqvxReelwrightTaskItem {
 public:
  // Reads the source's facts (SWF, projector, FLV or F4V by the extension of
  // the part before '?') and applies the creation and per-format defaults.
  // False for a missing, invalid or unknown source (the settings keep what
  // they held) or when a default could not be applied (the fields set until
  // then stay). Errors opening or reading an existing SWF propagate.
  bool CreateFromSource(const std::string& source, uint8_t format, int32_t videoCodec,
                        int32_t audioCodec, int32_t priority);
  // False for a missing file, an identifier that differs in any way, a
  // source movie that no longer exists or a colour that is not hexadecimal.
  bool LoadFromFile(const std::string& path, int32_t priority);
  // Writes the identifier and the four settings sections; -1 when deleteFirst
  // is set and the old file cannot be deleted, else 1.
  int SaveToFile(const std::string& path, bool deleteFirst, bool clearFirst);

  // The creation defaults, then the defaults of target format F with video
  // codec V and audio codec A (the media library's where it has them).
  void ApplyDefaults(uint8_t format, int32_t videoCodec, int32_t audioCodec);

  TqvxReelwrightSettings& Settings() { return settings_; }
  const TqvxReelwrightSettings& Settings() const { return settings_; }
  bool Loaded() const { return loaded_; }
  bool Checked() const { return checked_; }
  int32_t Priority() const { return priority_; }
  int32_t Reserved() const { return reserved_; }
  const std::string& SourceFileName() const { return sourceFileName_; }
  const std::string& SourceVars() const { return sourceVars_; }

 private:
  void applyCreationDefaults();
  void applyFormatDefaults(uint8_t format, int32_t videoCodec, int32_t audioCodec);

  bool loaded_ = false;
  bool checked_ = false;
  int32_t priority_ = 0;
  int32_t reserved_ = 0;
  std::string sourceFileName_;
  std::string sourceVars_;
  TqvxReelwrightSettings settings_;
};

}  // namespace rwt
