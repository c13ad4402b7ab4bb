#pragma once
#include <cstdint>
#include <string>

#include "source/qvxFlashFileInfo.h"

struct AVFormatContext;

namespace rwt {

// Probes an FLV or F4V source with FFmpeg for its size, duration and video
// stream. The record it fills holds fixed values for the frame rate (21.6)
// and the frame count (1): FLV sources are played through the program's own
// player movie, not by frames of their own.
class TqvxFLVInfo {
 public:
  TqvxFLVInfo() = default;
  ~TqvxFLVInfo();
  TqvxFLVInfo(const TqvxFLVInfo&) = delete;
  TqvxFLVInfo& operator=(const TqvxFLVInfo&) = delete;

  // Opens and analyses the file named by the argument's path part. False when
  // it cannot be opened or analysed; never throws for a bad file.
  bool Probe(const std::string& source);
  // Writes the facts into a source record; call after a successful Probe.
  void Fill(const std::string& source, TqvxFlashFileInfo& info) const;

  // 0 no video stream, 1 Sorenson H.263, 2 any other video codec.
  uint8_t VideoVersion() const { return videoVersion_; }
  int32_t VideoWidth() const { return videoWidth_; }
  int32_t VideoHeight() const { return videoHeight_; }
  double Duration() const { return duration_; }
  int32_t FileSize() const { return fileSize_; }

  static constexpr float kFrameRate = 21.6f;
  static constexpr int32_t kFramesCount = 1;

 private:
  uint8_t videoVersion_ = 0;
  int32_t videoWidth_ = -1;
  int32_t videoHeight_ = -1;
  double duration_ = -1.0;
  int32_t fileSize_ = 0;
  AVFormatContext* format_ = nullptr;
  int audioStream_ = -1;
  int videoStream_ = -1;
};

}  // namespace rwt
