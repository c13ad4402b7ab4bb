#pragma once
#include <cstdint>
#include <string>

namespace rwt {

// Source kinds, the FileFormat of a source record.
enum TqvxSourceKind : uint8_t {
  skUncompressedSWF = 0,
  skCompressedSWF = 1,
  skUncompressedExeSWF = 2,
  skCompressedExeSWF = 3,
  skFLV = 4,
  skInvalid = 5,
};

// The facts of a source movie, stored in the task file's Source_FileInfo
// section under the same key names.
struct TqvxFlashFileInfo {
  std::string FileName;  // the source path, without the query part
  std::string FileVars;  // the query part from the first '?' on, or empty
  int32_t FileSize = 0;
  uint8_t FileFormat = 0;
  uint8_t Version = 0;
  int32_t Width = 0;   // pixels
  int32_t Height = 0;  // pixels
  float FPS = 0;
  int32_t FramesCount = 0;
  double Duration = 0;  // seconds
};

}  // namespace rwt
